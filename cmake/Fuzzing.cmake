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

# Every static library of the project defined so far.
get_property(spredix_fuzz_all_targets DIRECTORY ${PROJECT_SOURCE_DIR} PROPERTY BUILDSYSTEM_TARGETS)
foreach(lib IN LISTS spredix_fuzz_all_targets)
  get_target_property(lib_type ${lib} TYPE)
  if(lib_type STREQUAL "STATIC_LIBRARY")
    target_compile_options(${lib} PRIVATE -fsanitize=fuzzer-no-link ${SPREDIX_FUZZ_SANITIZERS})
    target_link_options(${lib} INTERFACE -fsanitize=address,undefined)
  endif()
endforeach()

add_custom_target(spredix_fuzz)

# spredix_fuzz_target(NAME SOURCE LIBRARIES...): tests/fuzz/SOURCE as the
# libFuzzer target NAME.
function(spredix_fuzz_target name source)
  add_executable(${name} ${PROJECT_SOURCE_DIR}/tests/fuzz/${source})
  target_link_libraries(${name} PRIVATE ${ARGN})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer ${SPREDIX_FUZZ_SANITIZERS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer ${SPREDIX_FUZZ_SANITIZERS})
  spredix_warnings(${name})
  add_dependencies(spredix_fuzz ${name})
endfunction()

spredix_fuzz_target(fuzz_input_value fuzz_input_value.cpp spredix_formats)
spredix_fuzz_target(fuzz_print_using fuzz_print_using.cpp spredix_formats)
spredix_fuzz_target(fuzz_music fuzz_music.cpp spredix_formats)
spredix_fuzz_target(fuzz_key_script fuzz_key_script.cpp spredix_formats)
spredix_fuzz_target(fuzz_session fuzz_session.cpp spredix_app_checked spredix_texts_en)
spredix_fuzz_target(fuzz_session_fast fuzz_session.cpp spredix_app_fast spredix_texts_en)
