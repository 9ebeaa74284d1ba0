# SPDX-License-Identifier: MIT
# The hardening Debian gives its packages, in the optimised builds
# (Release, RelWithDebInfo, MinSizeRel): fortified C library calls, a stack
# protector, a read-only relocation table bound at start-up, and a
# position-independent program. Debug builds keep their plain code, and the
# sanitizer and fuzzing builds their own instrumentation.
option(SPREDIX_HARDENING "Harden the optimised builds" ON)
if(SPREDIX_HARDENING AND NOT EMSCRIPTEN AND NOT SPREDIX_SANITIZE AND NOT SPREDIX_THREAD_SANITIZER
   AND NOT SPREDIX_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  set(spredix_optimised "$<CONFIG:Release,RelWithDebInfo,MinSizeRel>")
  # A compiler that fortifies by itself (Ubuntu's) would warn of the
  # definition given twice.
  add_compile_options("$<${spredix_optimised}:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>"
    "$<${spredix_optimised}:-fstack-protector-strong;-fPIE>")
  add_link_options("$<${spredix_optimised}:-pie;LINKER:-z,relro,-z,now>")
endif()
