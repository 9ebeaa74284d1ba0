// SPDX-License-Identifier: MIT
// What the libc++ of older Emscripten releases (Debian's 3.1.6) lacks:
// std::bit_cast, and the floating-point std::from_chars and std::to_chars
// (with a precision, and the shortest round trip).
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
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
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

// The shortest text that reads back as the same value, fixed or scientific
// as std::to_chars(first, last, value) writes it: whichever is shorter,
// fixed on a tie.
template <class T, int kMostDigits, class Convert>
to_chars_result spredix_to_chars_shortest(char* first, char* last, T value, Convert convert) {
  char scientific[48];
  int digits = 1;
  for (; digits < kMostDigits; ++digits) {
    snprintf(scientific, sizeof scientific, "%.*e", digits - 1, static_cast<double>(value));
    if (convert(scientific, nullptr) == value) break;
  }
  snprintf(scientific, sizeof scientific, "%.*e", digits - 1, static_cast<double>(value));
  string text = scientific;
  if (value == 0 || text.find_first_of("in") != string::npos) {  // zero, inf, nan
    text = value == 0 ? (signbit(value) ? "-0" : "0") : text;
  } else {
    const size_t e = text.find('e');
    const bool negative = text[0] == '-';
    string mantissa = text.substr(negative ? 1 : 0, e - (negative ? 1 : 0));
    const int exponent = atoi(text.c_str() + e + 1);
    string sign = negative ? "-" : "";
    string e_part = text.substr(e);
    if (mantissa.size() > 1 && mantissa.find('.') == string::npos) mantissa.insert(1, ".");
    const string shortest_scientific = sign + mantissa + e_part;
    string all = mantissa;  // the digits alone
    all.erase(remove(all.begin(), all.end(), '.'), all.end());
    const int count = static_cast<int>(all.size());
    string fixed;
    if (exponent < 0) {
      fixed = "0." + string(static_cast<size_t>(-exponent - 1), '0') + all;
    } else if (exponent >= count - 1) {  // a whole number: all its digits, as %.0f has them
      char whole[320];
      snprintf(whole, sizeof whole, "%.0f", fabs(static_cast<double>(value)));
      fixed = whole;
    } else {
      fixed = all.substr(0, static_cast<size_t>(exponent + 1)) + "." + all.substr(static_cast<size_t>(exponent + 1));
    }
    fixed = sign + fixed;
    text = fixed.size() <= shortest_scientific.size() ? fixed : shortest_scientific;
  }
  if (text.size() > static_cast<size_t>(last - first)) return {last, errc::value_too_large};
  return {copy(text.begin(), text.end(), first), errc{}};
}

inline to_chars_result to_chars(char* first, char* last, float value) {
  return spredix_to_chars_shortest<float, 9>(first, last, value, [](const char* s, char** e) { return strtof(s, e); });
}

inline to_chars_result to_chars(char* first, char* last, double value) {
  return spredix_to_chars_shortest<double, 17>(first, last, value,
                                               [](const char* s, char** e) { return strtod(s, e); });
}

}  // namespace std
#endif
