# SPDX-License-Identifier: MIT
# -DSPREDIX_FUZZ=ON with clang: the libFuzzer targets of tests/fuzz/, built
# with -fsanitize=fuzzer,address,undefined. The project's libraries are
# instrumented for coverage in this build too (-fsanitize=fuzzer-no-link), so
# the fuzzer is guided by the code it tests, and everything that links them
# gets the sanitizer runtimes. tools/fuzz.sh builds and runs the targets.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(WARNING "SPREDIX_FUZZ needs clang (CC=clang CXX=clang++); no fuzz targets are built")
  return()
endif()

set(SPREDIX_FUZZ_SANITIZERS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)

# Every static library of the project, in every folder.
function(spredix_fuzz_instrument dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(lib IN LISTS targets)
    get_target_property(lib_type ${lib} TYPE)
    if(lib_type STREQUAL "STATIC_LIBRARY")
      target_compile_options(${lib} PRIVATE -fsanitize=fuzzer-no-link ${SPREDIX_FUZZ_SANITIZERS})
      target_link_options(${lib} INTERFACE -fsanitize=address,undefined)
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    spredix_fuzz_instrument(${sub})
  endforeach()
endfunction()
spredix_fuzz_instrument(${PROJECT_SOURCE_DIR})

add_custom_target(spredix_fuzz)

add_subdirectory(${PROJECT_SOURCE_DIR}/tests/fuzz ${CMAKE_BINARY_DIR}/tests/fuzz)
