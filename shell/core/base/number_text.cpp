#include "core/base/number_text.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

namespace virel {
namespace {

// The exact value of a positive finite double, in decimal: `digits` (no leading zero) times
// 10^-fraction_digits. Its scientific exponent is digits.size() - 1 - fraction_digits.
struct ExactDecimal {
  std::string digits;
  int fraction_digits = 0;

  int exponent() const { return static_cast<int>(digits.size()) - 1 - fraction_digits; }
};

// A non-negative integer in base 10^9, least significant limb first: big enough for the 767
// digits of the smallest subnormal's exact value.
class BigDecimal {
 public:
  explicit BigDecimal(std::uint64_t value) {
    while (value != 0) {
      limbs_.push_back(static_cast<std::uint32_t>(value % kBase));
      value /= kBase;
    }
  }

  // `factor` below 2^31 keeps every product and carry below 2^64.
  void multiply(std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (std::uint32_t& limb : limbs_) {
      carry += std::uint64_t{limb} * factor;
      limb = static_cast<std::uint32_t>(carry % kBase);
      carry /= kBase;
    }
    while (carry != 0) {
      limbs_.push_back(static_cast<std::uint32_t>(carry % kBase));
      carry /= kBase;
    }
  }

  void multiply_by_power(std::uint32_t base, std::uint32_t largest_power, int step, int count) {
    for (; count >= step; count -= step) multiply(largest_power);
    std::uint32_t rest = 1;
    for (; count > 0; --count) rest *= base;
    multiply(rest);
  }

  std::string digits() const {
    std::string out = std::to_string(limbs_.empty() ? 0 : limbs_.back());
    for (std::size_t i = limbs_.size() - 1; i-- > 0;) {
      const std::string limb = std::to_string(limbs_[i]);
      out.append(9 - limb.size(), '0');
      out += limb;
    }
    return out;
  }

 private:
  static constexpr std::uint64_t kBase = 1000000000;
  std::vector<std::uint32_t> limbs_;
};

// value = mantissa * 2^exponent, with mantissa odd, written out in decimal: an integer when the
// exponent is not negative, else mantissa * 5^-exponent tenths^-exponent.
ExactDecimal exact_decimal(double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
  int exponent = -1074;
  if (biased != 0) {
    mantissa |= std::uint64_t{1} << 52;
    exponent = biased - 1075;
  }
  const int trailing_zeros = std::countr_zero(mantissa);
  mantissa >>= trailing_zeros;
  exponent += trailing_zeros;

  BigDecimal number(mantissa);
  ExactDecimal exact;
  if (exponent >= 0) {
    number.multiply_by_power(2, std::uint32_t{1} << 30, 30, exponent);
  } else {
    number.multiply_by_power(5, 1220703125, 13, -exponent);  // 5^13
    exact.fraction_digits = -exponent;
  }
  exact.digits = number.digits();
  return exact;
}

// Significant digits (no trailing zero unless the only digit) and their scientific exponent.
struct Candidate {
  std::string digits;
  int exponent = 0;
};

std::string scientific(const Candidate& candidate) {
  std::string out(1, candidate.digits[0]);
  if (candidate.digits.size() > 1) {
    out += '.';
    out.append(candidate.digits, 1);
  }
  out += candidate.exponent < 0 ? "e-" : "e+";
  const int magnitude = candidate.exponent < 0 ? -candidate.exponent : candidate.exponent;
  if (magnitude < 10) out += '0';
  out += std::to_string(magnitude);
  return out;
}

bool reads_back_as(const Candidate& candidate, double value) {
  const std::string text = scientific(candidate);
  double read = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), read);
  return error == std::errc() && end == text.data() + text.size() && read == value;
}

void drop_trailing_zeros(Candidate& candidate) {
  while (candidate.digits.size() > 1 && candidate.digits.back() == '0') candidate.digits.pop_back();
}

// The nearest decimal of `length` significant digits to `exact` on either side: below, and above
// (one unit further in the last digit; ten to the next power when the digits were all nines).
// `nearer_above` says which is nearer, ties going to the even last digit.
struct Bracket {
  Candidate below;
  Candidate above;
  bool nearer_above = false;
};

Bracket bracket(const ExactDecimal& exact, std::size_t length) {
  Bracket result;
  result.below = {exact.digits.substr(0, length), exact.exponent()};
  result.above = result.below;
  std::string& up = result.above.digits;
  std::size_t at = up.size();
  while (at > 0 && up[at - 1] == '9') up[--at] = '0';
  if (at == 0) {
    up.insert(up.begin(), '1');
    up.pop_back();
    ++result.above.exponent;
  } else {
    ++up[at - 1];
  }

  const std::string_view rest = std::string_view(exact.digits).substr(length);
  if (rest[0] != '5') {
    result.nearer_above = rest[0] > '5';
  } else if (rest.find_first_not_of('0', 1) != std::string_view::npos) {
    result.nearer_above = true;
  } else {
    result.nearer_above = (result.below.digits.back() - '0') % 2 == 1;
  }
  drop_trailing_zeros(result.below);
  drop_trailing_zeros(result.above);
  return result;
}

// The fewest significant digits that read back as `value` (positive), nearest the exact value.
Candidate shortest_digits(double value, const ExactDecimal& exact) {
  for (std::size_t length = 1; length < exact.digits.size(); ++length) {
    const Bracket candidates = bracket(exact, length);
    const Candidate& nearer = candidates.nearer_above ? candidates.above : candidates.below;
    const Candidate& farther = candidates.nearer_above ? candidates.below : candidates.above;
    if (reads_back_as(nearer, value)) return nearer;
    if (reads_back_as(farther, value)) return farther;
    // 17 significant digits always read back; this stops the search should from_chars disagree.
    if (length == 17) return nearer;
  }
  Candidate whole{exact.digits, exact.exponent()};
  drop_trailing_zeros(whole);
  return whole;
}

void append_fixed(std::string& out, const Candidate& candidate) {
  const int exponent = candidate.exponent;
  if (exponent < 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-exponent - 1), '0');
    out += candidate.digits;
    return;
  }
  const auto whole = static_cast<std::size_t>(exponent) + 1;
  out.append(candidate.digits, 0, whole);
  out += '.';
  out.append(candidate.digits, whole);
}

}  // namespace

void append_integral(std::string& out, double value) {
  if (value < 0 || std::signbit(value)) {
    out += '-';
    value = -value;
  }
  // Below 2^63 the integer conversion is exact and quicker.
  if (value < 9223372036854775808.0) {
    char buffer[20];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::int64_t>(value));
    out.append(buffer, written.ptr);
    return;
  }
  out += exact_decimal(value).digits;
}

void append_shortest(std::string& out, double value) {
  if (std::signbit(value)) {
    out += '-';
    value = -value;
  }
  if (value == 0) {
    out += '0';
    return;
  }
  const ExactDecimal exact = exact_decimal(value);
  const Candidate shortest = shortest_digits(value, exact);
  const auto length = static_cast<int>(shortest.digits.size());
  const int exponent = shortest.exponent;

  // The shorter form, fixed on a tie, as printf's "%f" or "%e" would write these digits.
  const int magnitude = exponent < 0 ? -exponent : exponent;
  const int scientific_length = length + (length > 1 ? 1 : 0) + 2 + (magnitude >= 100 ? 3 : 2);
  const bool integral = exact.fraction_digits == 0;
  const int fixed_length = integral ? exponent + 1 : exponent >= 0 ? length + 1 : length + 1 - exponent;
  if (fixed_length > scientific_length) {
    out += scientific(shortest);
  } else if (integral) {
    out += exact.digits;  // an integral value in fixed form is written with all its digits
  } else {
    append_fixed(out, shortest);
  }
}

}  // namespace virel
