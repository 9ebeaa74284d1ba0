// What the libc++ of older Emscripten releases (Debian's 3.1.6) lacks:
// std::bit_cast, and the floating-point std::from_chars and std::to_chars.
// The compiler's __builtin_bit_cast and musl's strtod, strtof and snprintf
// (which are exact) stand in for them. cmake/Emscripten.cmake includes this
// header in every source of the browser build (-include) and says what the
// toolchain has through SPREDIX_LIBCXX_HAS_BIT_CAST and
// SPREDIX_LIBCXX_HAS_FLOAT_CHARCONV (0 or 1).
#pragma once

#if !defined(SPREDIX_LIBCXX_HAS_BIT_CAST) || !defined(SPREDIX_LIBCXX_HAS_FLOAT_CHARCONV)
#error "set by cmake/Emscripten.cmake from its checks of the toolchain"
#endif

#if !SPREDIX_LIBCXX_HAS_BIT_CAST
#include <bit>
#include <type_traits>

namespace std {

template <class To, class From>
  requires(sizeof(To) == sizeof(From) && is_trivially_copyable_v<To> && is_trivially_copyable_v<From>)
constexpr To bit_cast(const From& from) noexcept {
  return __builtin_bit_cast(To, from);
}

}  // namespace std
#endif

#if !SPREDIX_LIBCXX_HAS_FLOAT_CHARCONV
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>

namespace std {

template <class T, class Convert>
from_chars_result spredix_from_chars_real(const char* first, const char* last, T& value, Convert convert) {
  const string text(first, last);
  char* end = nullptr;
  errno = 0;
  const T parsed = convert(text.c_str(), &end);
  const char* stop = first + (end - text.c_str());
  if (stop == first) return {first, errc::invalid_argument};
  if (errno == ERANGE) return {stop, errc::result_out_of_range};
  value = parsed;
  return {stop, errc{}};
}

inline from_chars_result from_chars(const char* first, const char* last, double& value) {
  return spredix_from_chars_real(first, last, value, [](const char* s, char** e) { return strtod(s, e); });
}

inline from_chars_result from_chars(const char* first, const char* last, float& value) {
  return spredix_from_chars_real(first, last, value, [](const char* s, char** e) { return strtof(s, e); });
}

inline to_chars_result to_chars(char* first, char* last, double value, chars_format format, int precision) {
  const char* conversion = format == chars_format::scientific ? "%.*e"
                           : format == chars_format::fixed    ? "%.*f"
                                                              : "%.*g";
  const auto room = static_cast<size_t>(last - first);
  const int length = snprintf(first, room, conversion, precision, value);
  if (length < 0 || static_cast<size_t>(length) >= room) return {last, errc::value_too_large};
  return {first + length, errc{}};
}

}  // namespace std
#endif
