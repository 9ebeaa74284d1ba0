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
endif()
if(SPREDIX_THREAD_SANITIZER)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
