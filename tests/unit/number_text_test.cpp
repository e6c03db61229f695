// Our double-to-text against the C++ library's std::to_chars, which it replaces in the client:
// the same characters for a table of the awkward cases and for sweeps over every binary exponent,
// over random bit patterns and over short decimals.
#include "core/base/number_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

namespace virel {
namespace {

std::string library_shortest(double value) {
  char buffer[512];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
  return {buffer, written.ptr};
}

std::string library_integral(double value) {
  char buffer[512];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  return {buffer, written.ptr};
}

std::string ours_shortest(double value) {
  std::string out;
  append_shortest(out, value);
  return out;
}

std::string ours_integral(double value) {
  std::string out;
  append_integral(out, value);
  return out;
}

// Counts the disagreements and reports the first few, so that a sweep does not flood the log.
class Comparison {
 public:
  void shortest(double value) { check(value, ours_shortest(value), library_shortest(value)); }
  void integral(double value) { check(value, ours_integral(value), library_integral(value)); }
  ~Comparison() { EXPECT_EQ(failures_, 0) << "of " << checked_ << " values"; }

 private:
  void check(double value, const std::string& ours, const std::string& library) {
    ++checked_;
    if (ours == library) return;
    if (++failures_ <= 10) {
      ADD_FAILURE() << "bits 0x" << std::hex << std::bit_cast<std::uint64_t>(value) << std::dec << ": ours " << ours
                    << ", the library's " << library;
    }
  }
  long checked_ = 0;
  long failures_ = 0;
};

TEST(NumberText, WritesWhatTheLibraryWritesForTheAwkwardCases) {
  constexpr double kMin = std::numeric_limits<double>::min();
  constexpr double kMax = std::numeric_limits<double>::max();
  constexpr double kTrue = std::numeric_limits<double>::denorm_min();
  const std::pair<double, const char*> cases[] = {
      {0.1, "0.1"}, {0.3, "0.3"}, {1.0 / 3, "0.3333333333333333"}, {2.0 / 3, "0.6666666666666666"},
      {123.456, "123.456"}, {-2.5, "-2.5"}, {-0.0, "-0"}, {0.001, "0.001"}, {0.0001, "1e-04"}, {2.5e-5, "2.5e-05"},
      {1e21, "1e+21"}, {1e22, "1e+22"}, {1e23, "1e+23"}, {1e100, "1e+100"}, {1.5e300, "1.5e+300"},
      {123456789012345678901.0, "123456789012345683968"}, {9007199254740993.0, "9007199254740992"},
      {kTrue, "5e-324"}, {kMin, "2.2250738585072014e-308"}, {kMin - kTrue, "2.225073858507201e-308"},
      {kMax, "1.7976931348623157e+308"}, {5e-310, "5e-310"}, {0.1 + 0.2, "0.30000000000000004"},
      {1.0000000000000002, "1.0000000000000002"}, {4503599627370495.5, "4503599627370495.5"},
      {9.5367431640625e-07, "9.5367431640625e-07"},  // 2^-20: exact, no shorter form reads back
  };
  for (const auto& [value, text] : cases) {
    EXPECT_EQ(ours_shortest(value), text) << library_shortest(value);
    EXPECT_EQ(library_shortest(value), text) << "the table disagrees with the library";
  }
}

TEST(NumberText, WritesIntegralValuesWithAllTheirDigits) {
  const std::pair<double, const char*> cases[] = {
      {0.0, "0"}, {-0.0, "-0"}, {7, "7"}, {-42, "-42"}, {1e20, "100000000000000000000"},
      {9223372036854775807.0, "9223372036854775808"}, {-9223372036854775808.0, "-9223372036854775808"},
      {18446744073709551616.0, "18446744073709551616"}, {123456789012345678901.0, "123456789012345683968"},
      {1e23, "99999999999999991611392"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(ours_integral(value), text);
  Comparison compare;
  for (const auto& [value, text] : cases) compare.integral(value);
  compare.integral(std::numeric_limits<double>::max());
  for (double value = 1; value < 1e22; value *= 1.37) {
    compare.integral(std::trunc(value));
    compare.integral(-std::trunc(value));
  }
  for (int shift = 53; shift < 80; ++shift) {  // where the neighbours are integral too
    const double power = std::ldexp(1.0, shift);
    compare.integral(power);
    compare.integral(std::nextafter(power, 0.0));
    compare.integral(std::nextafter(power, 1e300));
  }
}

// Every binary exponent, normal and subnormal, with the smallest, the largest and a few other
// mantissas, and the neighbours of each power of two (where the gap below is half the gap above).
TEST(NumberText, MatchesTheLibraryAcrossEveryExponent) {
  Comparison compare;
  std::mt19937_64 random(20261221);
  for (std::uint64_t exponent = 0; exponent < 2047; ++exponent) {
    for (std::uint64_t mantissa : {std::uint64_t{0}, std::uint64_t{1}, (std::uint64_t{1} << 52) - 1, random(),
                                   random(), random()}) {
      const double value = std::bit_cast<double>(exponent << 52 | (mantissa & ((std::uint64_t{1} << 52) - 1)));
      if (value == 0) continue;
      compare.shortest(value);
      compare.shortest(std::nextafter(value, 0.0));
    }
  }
}

TEST(NumberText, MatchesTheLibraryOnRandomDoubles) {
  Comparison compare;
  std::mt19937_64 random(7);
  for (int i = 0; i < 20000; ++i) {
    const double value = std::bit_cast<double>(random());
    if (std::isfinite(value)) compare.shortest(value);
  }
}

// Short decimals and their neighbours: where the fewest digits are a close call between the two
// forms, and between the decimals on either side of the double.
TEST(NumberText, MatchesTheLibraryOnShortDecimals) {
  Comparison compare;
  for (int exponent = -30; exponent <= 30; ++exponent) {
    for (int digits = 1; digits < 1000; digits += 7) {
      const double value = digits * std::pow(10.0, exponent);
      compare.shortest(value);
      compare.shortest(std::nextafter(value, 0.0));
      compare.shortest(std::nextafter(value, 1e300));
    }
  }
}

}  // namespace
}  // namespace virel
