// SPDX-License-Identifier: MIT
// The 16-bit integer and the array of the program's own steps. A checked
// build (SPREDIX_CHECKED=1) raises "Overflow" and "Subscript out of range";
// a fast build wraps its arithmetic and does not check subscripts.
#pragma once

#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

#include "formats/errors.h"

#ifndef SPREDIX_CHECKED
#error "SPREDIX_CHECKED must be defined as 0 or 1 by the build"
#endif

namespace spredix {

inline constexpr bool kChecked = SPREDIX_CHECKED != 0;

template <bool Checked>
class BasicInt16 {
 public:
  constexpr BasicInt16() = default;
  // From an integer: checked builds raise "Overflow" outside 16 bits.
  constexpr BasicInt16(int v) : value_(narrow(v)) {}  // NOLINT(google-explicit-constructor)

  // A real stored into the integer: nearest, an exact half to the even
  // neighbour. "Overflow" outside 16 bits in every build: the conversion is a
  // service, not arithmetic.
  static BasicInt16 round_from(double v) {
    const double r = std::nearbyint(v);  // default rounding mode: half to even
    if (!(r >= -32768.0 && r <= 32767.0)) throw RuntimeError(ErrorKind::Overflow);
    BasicInt16 out;
    out.value_ = static_cast<std::int16_t>(r);
    return out;
  }

  // A value that the caller has shown to lie in 16 bits (a range argument
  // in a comment where it is used): no check in any build.
  static constexpr BasicInt16 unchecked(int v) {
    BasicInt16 out;
    out.value_ = static_cast<std::int16_t>(v);
    return out;
  }

  constexpr std::int16_t get() const { return value_; }

  friend constexpr BasicInt16 operator+(BasicInt16 a, BasicInt16 b) {
    return BasicInt16(int{a.value_} + b.value_);
  }
  friend constexpr BasicInt16 operator-(BasicInt16 a, BasicInt16 b) {
    return BasicInt16(int{a.value_} - b.value_);
  }
  friend constexpr BasicInt16 operator*(BasicInt16 a, BasicInt16 b) {
    return BasicInt16(int{a.value_} * b.value_);
  }
  constexpr BasicInt16& operator+=(BasicInt16 b) { return *this = *this + b; }
  constexpr BasicInt16& operator-=(BasicInt16 b) { return *this = *this - b; }
  constexpr BasicInt16& operator++() { return *this += 1; }
  constexpr BasicInt16& operator--() { return *this -= 1; }

  friend constexpr bool operator==(BasicInt16 a, BasicInt16 b) { return a.value_ == b.value_; }
  friend constexpr auto operator<=>(BasicInt16 a, BasicInt16 b) { return a.value_ <=> b.value_; }

 private:
  static constexpr std::int16_t narrow(int v) {
    if constexpr (Checked) {
      if (v < -32768 || v > 32767) throw RuntimeError(ErrorKind::Overflow);
    }
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(v));
  }
  std::int16_t value_ = 0;
};

// An array with subscripts first..last. Checked builds raise "Subscript out
// of range"; fast builds send an out-of-range subscript to one spare element
// past the end, so nothing is ever written outside the array.
template <class T, bool Checked>
class BasicArray {
 public:
  BasicArray() = default;

  // A new array, every element zero. "Out of memory" when it cannot be had.
  static BasicArray create(int first, int last) {
    BasicArray a;
    a.renew(first, last);
    return a;
  }
  // The same as assigning create(first, last), in the storage this array
  // already has where it is large enough.
  void renew(int first, int last) {
    first_ = first;
    count_ = last >= first ? last - first + 1 : 0;
    try {
      items_.assign(static_cast<std::size_t>(count_) + 1, T{});
    } catch (const std::bad_alloc&) {
      count_ = 0;
      items_.clear();
      throw RuntimeError(ErrorKind::OutOfMemory);
    }
  }

  T& operator[](int i) { return items_[slot(i)]; }
  const T& operator[](int i) const { return items_[slot(i)]; }
  template <bool C>
  T& operator[](BasicInt16<C> i) {
    return (*this)[int{i.get()}];
  }
  template <bool C>
  const T& operator[](BasicInt16<C> i) const {
    return (*this)[int{i.get()}];
  }

  // A subscript that the caller has shown to lie in first..last (a range
  // argument in a comment where it is used): no check in any build.
  T& unchecked(int i) { return items_[static_cast<std::size_t>(i - first_)]; }
  const T& unchecked(int i) const { return items_[static_cast<std::size_t>(i - first_)]; }

  int first() const { return first_; }
  int last() const { return first_ + count_ - 1; }
  int size() const { return count_; }
  // The elements first..last, contiguous.
  const T* data() const { return items_.data(); }

 private:
  std::size_t slot(int i) const {
    const long offset = static_cast<long>(i) - first_;
    if (offset >= 0 && offset < count_) return static_cast<std::size_t>(offset);
    if constexpr (Checked) throw RuntimeError(ErrorKind::SubscriptOutOfRange);
    return static_cast<std::size_t>(count_);  // the spare element
  }
  int first_ = 0;
  int count_ = 0;
  std::vector<T> items_;
};

using Int16 = BasicInt16<kChecked>;
template <class T>
using Array = BasicArray<T, kChecked>;

}  // namespace spredix
