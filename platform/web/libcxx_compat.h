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
requires(sizeof(To) == sizeof(From) && is_trivially_copyable_v<To> &&
         is_trivially_copyable_v<From>) constexpr To bit_cast(const From& from) noexcept {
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
#include <cstring>
#include <string>
#include <system_error>

namespace std {

template <class T, class Convert>
from_chars_result spredix_from_chars_real(const char* first, const char* last, T& value,
                                          Convert convert) {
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
  return spredix_from_chars_real(first, last, value,
                                 [](const char* s, char** e) { return strtod(s, e); });
}

inline from_chars_result from_chars(const char* first, const char* last, float& value) {
  return spredix_from_chars_real(first, last, value,
                                 [](const char* s, char** e) { return strtof(s, e); });
}

inline to_chars_result to_chars(char* first, char* last, double value, chars_format format,
                                int precision) {
  const char* conversion = format == chars_format::scientific ? "%.*e"
                           : format == chars_format::fixed    ? "%.*f"
                                                              : "%.*g";
  const auto room = static_cast<size_t>(last - first);
  const int length = snprintf(first, room, conversion, precision, value);
  if (length < 0 || static_cast<size_t>(length) >= room) return {last, errc::value_too_large};
  return {first + length, errc{}};
}

// The fewest significant digits that read back as the same value: the value rounded to d
// digits is never farther from it than rounded to fewer, so once d digits
// read back, more do too, and a binary search finds the fewest. That needs
// the values that read back as `value` to lie as far below it as above,
// which holds but for a power of two (the step below it is half the step
// above): those and the non-finite try 1, 2, 3... digits.
template <class T, int kMostDigits, class Convert>
int spredix_shortest_digits(T value, Convert convert) {
  char scientific[48];
  const auto reads_back = [&](int digits) {
    snprintf(scientific, sizeof scientific, "%.*e", digits - 1, static_cast<double>(value));
    return convert(scientific, nullptr) == value;
  };
  int exponent = 0;
  if (!isfinite(value) || fabs(frexp(value, &exponent)) == static_cast<T>(0.5)) {
    int digits = 1;
    while (digits < kMostDigits && !reads_back(digits)) ++digits;
    return digits;
  }
  int low = 1, high = kMostDigits;  // kMostDigits always reads back
  while (low < high) {
    const int middle = (low + high) / 2;
    if (reads_back(middle)) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  return low;
}

inline to_chars_result spredix_copy_chars(char* first, char* last, const char* text,
                                          size_t length) {
  if (length > static_cast<size_t>(last - first)) return {last, errc::value_too_large};
  return {copy(text, text + length, first), errc{}};
}

// The shortest text that reads back as the same value, fixed or scientific
// as std::to_chars(first, last, value) writes it: whichever is shorter,
// fixed on a tie.
template <class T, int kMostDigits, class Convert>
to_chars_result spredix_to_chars_shortest(char* first, char* last, T value, Convert convert) {
  if (value == 0)
    return spredix_copy_chars(first, last, signbit(value) ? "-0" : "0", signbit(value) ? 2 : 1);
  char scientific[48];
  const int digits = spredix_shortest_digits<T, kMostDigits>(value, convert);
  const auto length = static_cast<size_t>(
      snprintf(scientific, sizeof scientific, "%.*e", digits - 1, static_cast<double>(value)));
  if (!isfinite(value)) return spredix_copy_chars(first, last, scientific, length);
  // The scientific form as printed ("2e+10", "-2.5e-03"), its digits, and
  // the same digits in fixed form: whichever is shorter, fixed on a tie.
  const bool negative = scientific[0] == '-';
  const char* e = strchr(scientific, 'e');
  const int exponent = atoi(e + 1);
  char all[24];
  int count = 0;
  for (const char* p = scientific + (negative ? 1 : 0); p < e; ++p) {
    if (*p != '.') all[count++] = *p;
  }
  char fixed[400];
  size_t n = 0;
  if (negative) fixed[n++] = '-';
  if (exponent < 0) {
    fixed[n++] = '0';
    fixed[n++] = '.';
    n += static_cast<size_t>(-exponent - 1);
    fill(fixed + n - static_cast<size_t>(-exponent - 1), fixed + n, '0');
    n = static_cast<size_t>(copy(all, all + count, fixed + n) - fixed);
  } else if (exponent >= count - 1) {  // a whole number: all its digits, as %.0f has them
    n += static_cast<size_t>(
        snprintf(fixed + n, sizeof fixed - n, "%.0f", fabs(static_cast<double>(value))));
  } else {
    n = static_cast<size_t>(copy(all, all + exponent + 1, fixed + n) - fixed);
    fixed[n++] = '.';
    n = static_cast<size_t>(copy(all + exponent + 1, all + count, fixed + n) - fixed);
  }
  return n <= length ? spredix_copy_chars(first, last, fixed, n)
                     : spredix_copy_chars(first, last, scientific, length);
}

inline to_chars_result to_chars(char* first, char* last, float value) {
  return spredix_to_chars_shortest<float, 9>(first, last, value,
                                             [](const char* s, char** e) { return strtof(s, e); });
}

inline to_chars_result to_chars(char* first, char* last, double value) {
  return spredix_to_chars_shortest<double, 17>(
      first, last, value, [](const char* s, char** e) { return strtod(s, e); });
}

}  // namespace std
#endif
