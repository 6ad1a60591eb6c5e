#include "fp_render/number_format.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <bit>
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace {

std::string printf_fixed(double value, int decimals) {
  char buffer[400];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  return buffer;
}

TEST(FormatFixed, ExactCases) {
  struct Case {
    double value;
    int decimals;
    const char* want;
  } cases[] = {
      {0, 3, "0.000"},
      {-0.0, 3, "-0.000"},
      {-0.0004, 3, "-0.000"},
      {1.0005, 3, "1.000"},  // the binary value lies below the tie
      {0.0005, 3, "0.001"},  // ... and here above it
      {0.125, 2, "0.12"},    // exact tie: to even
      {0.375, 2, "0.38"},
      {-2.5, 0, "-2"},
      {12.34567, 4, "12.3457"},
      {1e20, 3, "100000000000000000000.000"},
      {-90, 3, "-90.000"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format_fixed(c.value, c.decimals), c.want)
        << c.value << " at " << c.decimals;
    EXPECT_EQ(format_fixed(c.value, c.decimals),
              printf_fixed(c.value, c.decimals));
  }
}

TEST(FormatFixed, MatchesPrintfOnRandomValues) {
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> wide(-1e6, 1e6);
  std::uniform_int_distribution<int> eighths(-80000, 80000);
  for (int i = 0; i < 20000; ++i) {
    double values[] = {wide(random), eighths(random) / 8.0,
                       eighths(random) / 2000.0,
                       std::ldexp(wide(random), -static_cast<int>(i % 60))};
    for (double v : values) {
      for (int decimals : {2, 3, 4}) {
        ASSERT_EQ(format_fixed(v, decimals), printf_fixed(v, decimals))
            << v << " at " << decimals;
      }
    }
  }
  double largest = std::numeric_limits<double>::max();
  EXPECT_EQ(format_fixed(-largest, 3), printf_fixed(-largest, 3));
}

// The general formatter, which the direct one must equal.
std::string to_chars_fixed(double value, int decimals) {
  char buffer[400];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  return std::string(buffer, result.ptr);
}

// Values at the edges of the direct formatting: the smallest doubles, ties
// and their neighbours, the largest magnitudes it takes and the first it
// leaves to the general formatter.
TEST(FormatFixed, EqualsGeneralFormatterAtEdges) {
  std::vector<double> values = {0.0,
                                -0.0,
                                std::numeric_limits<double>::denorm_min(),
                                -std::numeric_limits<double>::denorm_min(),
                                std::numeric_limits<double>::min(),
                                1e-300,
                                0.0625,
                                0.1875,
                                -0.0625,
                                0.5,
                                1.5,
                                2.5,
                                -2.5,
                                0.0005,
                                1.0005,
                                2.0005,
                                -1.0005,
                                999.9995,
                                0.49999999999999994,
                                4294967295.9995,
                                4294967295.5,
                                4294967296.0,
                                4294967296.5,
                                -4294967296.5,
                                9007199254740993.0,
                                1e300};
  for (int k = 0; k < 5000; ++k) {
    // Decimal ties at three places, and the doubles on either side.
    double tie = (2 * k + 1) / 2000.0;
    values.push_back(tie);
    values.push_back(std::nextafter(tie, 0.0));
    values.push_back(std::nextafter(tie, 1.0));
    values.push_back(-tie);
    values.push_back(std::ldexp(2 * k + 1, -12));  // exact binary ties
  }
  for (double v : values) {
    for (int decimals = 0; decimals <= 17; ++decimals) {
      ASSERT_EQ(format_fixed(v, decimals), to_chars_fixed(v, decimals)) << v << " at " << decimals;
    }
  }
}

TEST(FormatFixed, EqualsGeneralFormatterOnRandomBits) {
  std::mt19937_64 random(11);
  for (int i = 0; i < 200000; ++i) {
    // Any bit pattern, its exponent narrowed to magnitudes near the
    // direct formatter's range.
    uint64_t bits = random();
    bits = (bits & ~(uint64_t(0x7ff) << 52)) | (uint64_t(990 + bits % 80) << 52);
    double v = std::bit_cast<double>(bits);
    for (int decimals : {0, 2, 3, 4, 9}) {
      ASSERT_EQ(format_fixed(v, decimals), to_chars_fixed(v, decimals)) << v << " at " << decimals;
    }
  }
}

TEST(FormatFixed, NonFiniteValuesPrintAsZero) {
  for (double v : {std::numeric_limits<double>::quiet_NaN(),
                   std::numeric_limits<double>::infinity(),
                   -std::numeric_limits<double>::infinity()}) {
    EXPECT_EQ(format_fixed(v, 3), "0.000") << v;
  }
}

}  // namespace
