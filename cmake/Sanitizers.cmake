# SPDX-License-Identifier: MIT
# -DSPREDIX_SANITIZE=ON builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, -DSPREDIX_THREAD_SANITIZER=ON with
# ThreadSanitizer (the two cannot share a build); any report fails the run.
option(SPREDIX_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(SPREDIX_THREAD_SANITIZER "Build with ThreadSanitizer" OFF)
if(SPREDIX_SANITIZE AND SPREDIX_THREAD_SANITIZER)
  message(FATAL_ERROR "SPREDIX_SANITIZE and SPREDIX_THREAD_SANITIZER cannot be on in one build")
endif()
if(SPREDIX_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
  # With ASan's checks in the code, GCC's flow analysis at -O1 takes
  # std::regex's std::function members for read before they are set, a
  # false alarm; the test build, without the sanitizers, keeps the warning.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-maybe-uninitialized)
  endif()
endif()
# The hot loops' copies for wider vector instructions are chosen by ifunc
# resolvers, which run before ThreadSanitizer's runtime is ready: that build
# has only the baseline copy.
if(SPREDIX_THREAD_SANITIZER)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_compile_definitions(SPREDIX_NO_VECTOR_CLONES)
  add_link_options(-fsanitize=thread)
endif()
