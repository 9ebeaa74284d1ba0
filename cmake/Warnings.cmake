# SPDX-License-Identifier: MIT
# Compiler warnings for the project's own targets; -DSPREDIX_WERROR=ON (the
# test command's build) makes them errors.
option(SPREDIX_WERROR "Treat the project's warnings as errors" OFF)
function(spredix_warnings target)
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow
      -Wnon-virtual-dtor -Wold-style-cast -Wcast-align -Woverloaded-virtual
      -Wconversion -Wno-sign-conversion)
    # GCC before 13 also warns of the members a designated initializer
    # leaves out on purpose (they keep their defaults).
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
      target_compile_options(${target} PRIVATE -Wno-missing-field-initializers)
    endif()
    if(SPREDIX_WERROR)
      target_compile_options(${target} PRIVATE -Werror)
    endif()
  endif()
endfunction()
