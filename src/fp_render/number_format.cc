#include "fp_render/number_format.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

constexpr uint64_t kPowersOfTen[] = {1,           10,           100,           1000,
                                     10000,       100000,       1000000,       10000000,
                                     100000000,   1000000000};
constexpr int kFastDecimals = 9;
// Below 2^32 with at most nine places, the scaled value stays under 2^62.
constexpr double kFastLimit = 4294967296.0;

// |value| * 10^decimals rounded to the nearest integer, ties to even, on the
// exact binary value: a double is m * 2^e with an integer m below 2^53, so
// m * 10^decimals fits 128 bits and the shift by -e keeps the remainder
// that decides the rounding. REQUIRES: |value| < kFastLimit, decimals at
// most kFastDecimals. Out of line: it is rarely needed, and inlined it
// would keep scaled_magnitude from being inlined.
[[gnu::noinline]] uint64_t exactly_scaled_magnitude(double value, int decimals) {
  const uint64_t bits = std::bit_cast<uint64_t>(value);
  const int exponent_field = int(bits >> 52) & 0x7ff;
  const uint64_t fraction = bits & ((uint64_t(1) << 52) - 1);
  const uint64_t m = exponent_field == 0 ? fraction : fraction | (uint64_t(1) << 52);
  const int shift = 1075 - (exponent_field == 0 ? 1 : exponent_field);  // -e, at least 21 here
  // m * 10^9 < 2^83: shifted by 84 or more it is below a half.
  if (shift >= 84) return 0;
  const unsigned __int128 scaled = (unsigned __int128)m * kPowersOfTen[decimals];
  uint64_t q = uint64_t(scaled >> shift);
  const unsigned __int128 rest = scaled - ((unsigned __int128)q << shift);
  const unsigned __int128 half = (unsigned __int128)1 << (shift - 1);
  if (rest > half || (rest == half && (q & 1) != 0)) ++q;
  return q;
}

// The same integer, from one multiplication in double arithmetic wherever
// that cannot round the other way, which is nearly always. Below 2^32 the
// product lies within 2^-22 of the exact one (10^decimals is exact), so a
// fraction further than kTieMargin from a half decides as the exact value
// would; near an integer both round to it. Only products near a half, or
// too large, take the 128-bit path. REQUIRES: as exactly_scaled_magnitude.
uint64_t scaled_magnitude(double value, int decimals) {
  constexpr double kTieMargin = 1.0 / (1 << 20);
  const double product = std::fabs(value) * double(kPowersOfTen[decimals]);
  if (product < kFastLimit) {
    const auto whole = uint64_t(product);
    const double fraction = product - double(whole);  // exact
    if (fraction < 0.5 - kTieMargin) return whole;
    if (fraction > 0.5 + kTieMargin) return whole + 1;
  }
  return exactly_scaled_magnitude(value, decimals);
}

// "00" to "99": two digits a step halve the divisions.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes the last `count` digits of `n`, zeros in front where it has fewer,
// ending just before `end`; returns the first byte written.
char* write_places_backwards(char* end, uint64_t n, int count) {
  for (; count >= 2; count -= 2, n /= 100) {
    end -= 2;
    std::copy_n(kDigitPairs + 2 * (n % 100), 2, end);
  }
  if (count == 1) *--end = char('0' + n % 10);
  return end;
}

// "000" to "999": the three places of a coordinate in one copy.
constexpr auto kDigitTriples = [] {
  std::array<char, 3000> table{};
  for (int i = 0; i < 1000; ++i) {
    table[3 * i] = char('0' + i / 100);
    table[3 * i + 1] = char('0' + i / 10 % 10);
    table[3 * i + 2] = char('0' + i % 10);
  }
  return table;
}();

// Writes `n` in decimal, ending just before `end`; returns the first byte.
char* write_digits_backwards(char* end, uint64_t n) {
  for (; n >= 100; n /= 100) {
    end -= 2;
    std::copy_n(kDigitPairs + 2 * (n % 100), 2, end);
  }
  if (n >= 10) {
    end -= 2;
    std::copy_n(kDigitPairs + 2 * n, 2, end);
    return end;
  }
  *--end = char('0' + n);
  return end;
}

// The count of decimal digits of `n`.
int digit_count(uint64_t n) {
  int count = 1;
  for (; n >= 10; n /= 10) ++count;
  return count;
}

// The usual coordinate, below 1000 mm, at three places: copies from
// kDigitTriples only, each of three bytes, as a copy of a fixed size needs
// no call; the bytes past the whole part's digits are written over next.
// REQUIRES: 8 bytes of room.
char* write_three_places(char* to, uint64_t whole, uint64_t places) {
  const size_t count = whole >= 100 ? 3 : whole >= 10 ? 2 : 1;
  std::memcpy(to, &kDigitTriples[3 * whole + 3 - count], 3);
  to += count;
  *to++ = '.';
  std::memcpy(to, &kDigitTriples[3 * places], 3);
  return to + 3;
}

// The digits of `scaled` with `decimals` places, any count of them and any
// whole part, at `to`; returns the end. Out of line, so that the usual case
// in write_fixed_fast saves no registers for it.
[[gnu::noinline]] char* write_fixed_digits(char* to, uint64_t scaled, int decimals) {
  const uint64_t unit = kPowersOfTen[decimals];
  const uint64_t whole = scaled / unit;
  char* const end = to + digit_count(whole) + (decimals > 0 ? decimals + 1 : 0);
  char* first = end;
  if (decimals > 0) {
    first = write_places_backwards(first, scaled % unit, decimals);
    *--first = '.';
  }
  write_digits_backwards(first, whole);
  return end;
}

// Writes at `to` the text printf("%.*f") gives, for the values most
// drawings hold, and returns the end. The count of places is a template
// argument for the three of every coordinate, whose divisions then become
// multiplications; kAnyPlaces takes it from `decimals`.
// REQUIRES: the conditions of scaled_magnitude, 32 bytes of room.
constexpr int kAnyPlaces = -1;
template <int kPlaces>
char* write_fixed_fast(char* to, double value, int decimals) {
  if constexpr (kPlaces != kAnyPlaces) decimals = kPlaces;
  const uint64_t scaled = scaled_magnitude(value, decimals);
  // As printf, the sign of the value, also when it rounds to zero.
  if (std::signbit(value)) *to++ = '-';
  if (kPlaces == 3 && scaled < 1000000) return write_three_places(to, scaled / 1000, scaled % 1000);
  return write_fixed_digits(to, scaled, decimals);
}

template <int kPlaces>
void append_fixed_fast(std::string& out, double value, int decimals) {
  char buffer[32];
  out.append(buffer, write_fixed_fast<kPlaces>(buffer, value, decimals));
}

}  // namespace

void append_fixed(std::string& out, double value, int decimals) {
  if (!std::isfinite(value)) value = 0.0;
  if (std::fabs(value) < kFastLimit && decimals >= 0 && decimals <= kFastDecimals) {
    return decimals == 3 ? append_fixed_fast<3>(out, value, 3) : append_fixed_fast<kAnyPlaces>(out, value, decimals);
  }
  // The largest double has 309 integral digits; 17 places, a sign and a
  // point fit easily.
  char buffer[352];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                              std::chars_format::fixed, decimals);
  out.append(buffer, result.ptr);
}

char* write_mm(char* to, double value) {
  if (!std::isfinite(value)) value = 0.0;
  if (std::fabs(value) < kFastLimit) return write_fixed_fast<3>(to, value, 3);
  return std::to_chars(to, to + kMaxMmChars, value, std::chars_format::fixed, 3).ptr;
}

std::string format_fixed(double value, int decimals) {
  std::string out;
  append_fixed(out, value, decimals);
  return out;
}

void append_mm_attr(std::string& out, std::string_view name, double value) {
  // One append of the whole attribute: most of the drawing is such
  // attributes, and each append of a piece costs a call.
  char buffer[64];
  if (name.size() > 24 || !(std::fabs(value) < kFastLimit)) {
    out += ' ';
    out += name;
    out += "=\"";
    append_mm(out, value);
    out += '"';
    return;
  }
  char* at = buffer;
  *at++ = ' ';
  at = std::copy(name.begin(), name.end(), at);
  *at++ = '=';
  *at++ = '"';
  at = write_fixed_fast<3>(at, value, 3);
  *at++ = '"';
  out.append(buffer, at);
}
