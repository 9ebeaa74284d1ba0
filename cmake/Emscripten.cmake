# SPDX-License-Identifier: MIT
# The browser build (Emscripten): each program becomes NAME.js and
# NAME.wasm, a module factory window.NAME() that the page in platform/web/page/ loads.
# tools/web.sh builds it (Release, here -O2); it needs no Emscripten port.

# The "many runs" panel's batch runs about two and a half times as fast at
# -O2 as at -Os (MinSizeRel), for a module a tenth larger; -O3 gains nothing
# over -O2 (bench/web_batch.mjs).
set(CMAKE_C_FLAGS_RELEASE "-O2 -DNDEBUG")
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG")

# The program's steps end through C++ exceptions (end of program, Break,
# run-time errors), so catching them is built in everywhere.
add_compile_options(-fexceptions)

# A browser without wasm SIMD (Safari before 16.4, on the older tablets
# schools keep) cannot load a module with a single SIMD instruction, so the
# programs are built without it. Each is built again as NAME_simd for the
# "many runs" worker of the browsers that have it (batch_worker.js), with
# the counting across scales in SIMD lanes (-msimd128): a batch with scales
# at density 1 takes less than half the time there. Only the counting: the
# rest of the program gains nothing, and its random steps, whose 64-bit
# multiplies the vectoriser would put into lanes the browsers have no
# instruction for, lose about a fifth (bench/web_batch.mjs).
set(SPREDIX_WEB_SIMD_FLAGS -msimd128)

# Older Emscripten releases (Debian's 3.1.6) ship a libc++ without
# std::bit_cast and without the floating-point std::from_chars and
# std::to_chars: platform/web/libcxx_compat.h, included in every source,
# stands in for what these checks do not find.
include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_FLAGS -std=c++20)
check_cxx_source_compiles([=[
#include <bit>
#include <cstdint>
int main() { return static_cast<int>(std::bit_cast<std::uint32_t>(1.0f) & 1u); }
]=] SPREDIX_HAVE_BIT_CAST)
check_cxx_source_compiles([=[
#include <charconv>
int main() {
  const char text[] = "1.5";
  double d = 0;
  float f = 0;
  std::from_chars(text, text + 3, d);
  std::from_chars(text, text + 3, f);
  char out[64];
  std::to_chars(out, out + 64, d, std::chars_format::scientific, 20);
  return d == 1.5 && f == 1.5f ? 0 : 1;
}
]=] SPREDIX_HAVE_FLOAT_CHARCONV)
unset(CMAKE_REQUIRED_FLAGS)
foreach(feature BIT_CAST FLOAT_CHARCONV)
  if(SPREDIX_HAVE_${feature})
    add_compile_definitions(SPREDIX_LIBCXX_HAS_${feature}=1)
  else()
    add_compile_definitions(SPREDIX_LIBCXX_HAS_${feature}=0)
  endif()
endforeach()
add_compile_options("SHELL:-include ${PROJECT_SOURCE_DIR}/platform/web/libcxx_compat.h")

# Asyncify instruments every function that may be on the stack when a wait
# hands the thread back to the browser; behind an indirect call it has to
# assume anything. These library functions never call back into the
# program's code, so they can never be on such a stack: left alone, the
# module is about a fifth smaller. Nor can the batch's reading and writing of its sums, which
# calls nothing of the program's.
set(SPREDIX_ASYNCIFY_REMOVE ${CMAKE_BINARY_DIR}/spredix_asyncify_remove.txt)
file(CONFIGURE OUTPUT ${SPREDIX_ASYNCIFY_REMOVE} @ONLY CONTENT [=[
std::__2::locale*
std::__2::ios_base*
std::__2::basic_ios*
std::__2::basic_ostream*
std::__2::basic_istream*
std::__2::basic_streambuf*
std::__2::basic_filebuf*
std::__2::__stdinbuf*
std::__2::__stdoutbuf*
std::__2::ctype*
std::__2::codecvt*
std::__2::numpunct*
std::__2::num_put*
std::__2::num_get*
std::__2::time_get*
std::__2::time_put*
std::__2::__time_get*
std::__2::money*
std::__2::messages*
std::__2::collate*
std::__2::basic_string*
std::__2::__fs::*
printf_core
pop_arg
vsnprintf
snprintf
__fwritex
fwrite
fflush
fread
fclose
__uflow
__toread
__fseeko_unlocked
__ftello_unlocked
spredix::read_sums*
spredix::serialise*
spredix::sums_checksum*
spredix::ScalesSums*
spredix::(anonymous namespace)::BlockLines*
spredix::(anonymous namespace)::read_*
]=])

# The browser's side of the backend: JavaScript functions that the C++
# side calls (platform/web/web_js.h).
set(SPREDIX_WEB_LIBRARY ${PROJECT_SOURCE_DIR}/platform/web/web_library.js)

set(SPREDIX_WEB_LINK_OPTIONS
  -fexceptions
  "SHELL:--js-library ${SPREDIX_WEB_LIBRARY}"
  # Waits and long busy loops hand the page's thread back to the browser:
  # the library's sleep and yield return once it gives the thread back.
  -sASYNCIFY=1
  -sASYNCIFY_IMPORTS=spredix_web_sleep,spredix_web_yield
  -sASYNCIFY_STACK_SIZE=65536
  -sASYNCIFY_REMOVE=@${SPREDIX_ASYNCIFY_REMOVE}
  -sALLOW_MEMORY_GROWTH=1
  # The page runs the program; its "many runs" panel runs the batch mode
  # of the same module in a worker.
  -sENVIRONMENT=web,worker
  -sMODULARIZE=1
  # The page starts main itself (ccall with async) to learn its exit code
  # once the last wait has returned, and passes the arguments through
  # malloc'ed memory.
  -sEXPORTED_FUNCTIONS=_main,_malloc
  # FS: the worker reads the batch's chart from the module's files.
  -sEXPORTED_RUNTIME_METHODS=ccall,FS
)

function(spredix_web_program target)
  target_link_libraries(${target} PRIVATE spredix_platform_web)
  target_link_options(${target} PRIVATE ${SPREDIX_WEB_LINK_OPTIONS} -sEXPORT_NAME=${target})
  set_target_properties(${target} PROPERTIES SUFFIX ".js"
    LINK_DEPENDS "${SPREDIX_WEB_LIBRARY};${SPREDIX_ASYNCIFY_REMOVE}")
endfunction()

# A program's SIMD build: the objects of the counting in SIMD lanes
# (spredix_scale_counts_simd, steps/CMakeLists.txt) stand on the link line
# before every library, so the linker takes the counting from them and
# never from spredix_experiment_*'s archive; the rest is the program's own
# build, objects and all.
function(spredix_web_simd_program target)
  target_link_libraries(${target} PRIVATE spredix_scale_counts_simd)
  target_link_options(${target} PRIVATE ${SPREDIX_WEB_SIMD_FLAGS})
endfunction()
