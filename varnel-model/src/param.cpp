// ParamSpec operations: limiting, tapers, value text and text parsing. Pure functions of the
// spec; any thread. Only format() allocates.
#include "varnel_model/param.hpp"

#include "varnel_core/internal_error.hpp"
#include "varnel_core/utf8.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace varnel_model {
namespace {

constexpr std::array<std::string_view, 2> kToggleLabels = {"Off", "On"};

// The tapers are evaluated in double and rounded to float once at the end, so normalised 0
// and 1 land exactly on min and max and round trips lose no more than the final rounding.
double to_d(float x) noexcept { return static_cast<double>(x); }
float to_f(double x) noexcept { return static_cast<float>(x); }

// Comparison-based on purpose: a NaN passes through unchanged, as it would through any
// limiting a caller writes by hand; callers that must not see NaN filter it first.
double limit(double x, double lo, double hi) noexcept {
  if (x < lo) return lo;
  if (x > hi) return hi;
  return x;
}

// min > max or a NaN bound can only come from a broken static table.
void require_valid_range(const ParamSpec& s) noexcept {
  if (!(s.min <= s.max)) varnel_core::internal_error("ParamSpec range has min > max or a NaN bound");
}

float limit_to_range(const ParamSpec& s, float x) noexcept {
  require_valid_range(s);
  return to_f(limit(to_d(x), to_d(s.min), to_d(s.max)));
}

// Skewed with a centre strictly inside a range that starts above 0: logarithmic on each half.
bool has_geometric_halves(const ParamSpec& s) noexcept {
  const float f = s.taper.centre;
  return s.max > f && s.min > 0.0f && s.min < f;
}

bool has_bipolar_skew(const ParamSpec& s) noexcept {
  const float f = s.taper.centre;
  return f < 0.5f * s.max && s.max > 0.0f && f > 0.0f;
}

// Exponential skew from 0 through `centre` at mid travel: e = a * (exp(L * n) - 1), which puts
// e(0.5) = centre and e(1) = max.
struct ExpSkew {
  double a = 0.0;
  double l = 0.0;
  // r = 1 (centre at half of max) is the linear limit of the curve and r <= 0 (centre at or
  // beyond max, or not above 0) has no curve at all; both fall back to the straight line.
  bool usable = false;
};

ExpSkew exp_skew(const ParamSpec& s) noexcept {
  const double f = to_d(s.taper.centre);
  const double r = to_d(s.max) / f - 1.0;
  ExpSkew k;
  k.a = f / (r - 1.0);
  k.l = 2.0 * std::log(r);
  k.usable = r > 0.0 && r != 1.0 && std::isfinite(k.a) && std::isfinite(k.l) && k.l != 0.0;
  return k;
}

double linear_normalize(const ParamSpec& s, double c) noexcept {
  return limit((c - to_d(s.min)) / (to_d(s.max) - to_d(s.min)), 0.0, 1.0);
}

using varnel_core::trim;
using varnel_core::trim_start;

char ascii_lower(char ch) noexcept {
  return (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch;
}

bool equals_ascii_ci(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

bool is_digit(char ch) noexcept { return ch >= '0' && ch <= '9'; }

// The number at the start of `s`: optional sign, then the longest run of digits and '.'.
// Anything after that run is ignored. none when the run is not a decimal number (no digit,
// or a second '.'); an overflowing number gives infinity.
std::optional<float> parse_number_prefix(std::string_view s) noexcept {
  std::size_t end = 0;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) end = 1;
  const std::size_t body_start = end;
  while (end < s.size() && (is_digit(s[end]) || s[end] == '.')) ++end;
  const std::string_view body = s.substr(body_start, end - body_start);
  const bool negative = body_start == 1 && s[0] == '-';

  if (std::count(body.begin(), body.end(), '.') > 1) return std::nullopt;
  if (std::none_of(body.begin(), body.end(), is_digit)) return std::nullopt;

  // from_chars is correctly rounded to float but takes no '+', so the sign is applied here.
  float value = 0.0f;
  const auto [ptr, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
  if (ec == std::errc::result_out_of_range) {
    // Out of range means overflow when the integer part has a non-zero digit, else underflow.
    const std::string_view int_part = body.substr(0, body.find('.'));
    const bool overflow = int_part.find_first_not_of('0') != std::string_view::npos;
    value = overflow ? std::numeric_limits<float>::infinity() : 0.0f;
  } else if (ec != std::errc{} || ptr != body.data() + body.size()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

bool starts_with_inf(std::string_view t) noexcept {
  return t.size() >= 3 && equals_ascii_ci(t.substr(0, 3), "inf");
}

}  // namespace

float round_half_away(float x) noexcept {
  // 0.49999997 is the float just below 0.5: adding 0.5 itself would carry 0.49999997 up to 1.
  return std::trunc(x + std::copysign(0.49999997f, x));
}

std::span<const std::string_view> ParamSpec::effective_labels() const noexcept {
  if (kind == ParamKindCode::Toggle && labels.empty()) return kToggleLabels;
  return labels;
}

float ParamSpec::clamp(float x) const noexcept {
  const float c = limit_to_range(*this, x);
  return is_discrete() ? round_half_away(c) : c;
}

float ParamSpec::normalize(float x) const noexcept {
  if (max - min <= 0.0f) return 0.0f;
  const double c = to_d(clamp(x));
  const double lo = to_d(min);
  const double hi = to_d(max);
  const double f = to_d(taper.centre);

  switch (taper.code) {
    case TaperCode::Linear:
    case TaperCode::BipolarLinear:
      break;
    case TaperCode::Skewed:
      if (has_geometric_halves(*this)) {
        if (c <= f) return to_f(0.5 * std::log(c / lo) / std::log(f / lo));
        return to_f(0.5 + 0.5 * std::log(c / f) / std::log(hi / f));
      }
      if (const ExpSkew k = exp_skew(*this); k.usable) {
        return to_f(limit(std::log(c / k.a + 1.0) / k.l, 0.0, 1.0));
      }
      break;
    case TaperCode::BipolarSkewed:
      if (has_bipolar_skew(*this)) {
        const ExpSkew k = exp_skew(*this);
        const double h = 0.5 * limit(std::log(std::fabs(c) / k.a + 1.0) / k.l, 0.0, 1.0);
        return to_f(c < 0.0 ? 0.5 - h : 0.5 + h);
      }
      break;
  }
  return to_f(linear_normalize(*this, c));
}

float ParamSpec::denormalize(float n) const noexcept {
  const double t = limit(to_d(n), 0.0, 1.0);
  const double lo = to_d(min);
  const double hi = to_d(max);
  const double f = to_d(taper.centre);
  double e = lo + t * (hi - lo);

  switch (taper.code) {
    case TaperCode::Linear:
    case TaperCode::BipolarLinear:
      break;
    case TaperCode::Skewed:
      if (has_geometric_halves(*this)) {
        e = t <= 0.5 ? lo * std::pow(f / lo, 2.0 * t) : f * std::pow(hi / f, 2.0 * t - 1.0);
      } else if (const ExpSkew k = exp_skew(*this); k.usable) {
        e = k.a * (std::exp(k.l * t) - 1.0);
      }
      break;
    case TaperCode::BipolarSkewed:
      if (has_bipolar_skew(*this)) {
        const ExpSkew k = exp_skew(*this);
        // fmin, not a comparison: a NaN magnitude must become max.
        const double m = std::fmin(k.a * (std::exp(k.l * std::fabs(2.0 * t - 1.0)) - 1.0), hi);
        e = t < 0.5 ? -m : m;
      }
      break;
  }
  return clamp(to_f(e));
}

std::string ParamSpec::format(float x) const {
  const std::span<const std::string_view> names = effective_labels();
  if (is_discrete()) {
    const float k = clamp(x);
    // As an unsigned index: negative and NaN become 0, huge values saturate.
    std::size_t index = 0;
    if (k > 0.0f) {
      index = k >= 4294967295.0f ? std::size_t{0xFFFFFFFFu} : static_cast<std::size_t>(k);
    }
    if (index < names.size()) return std::string(names[index]);
  }

  const float v = to_display != nullptr ? to_display(clamp(x)) : x;
  std::string text;
  if (std::isnan(v)) {
    text = "nan";  // without the sign glibc would print for a negative NaN
  } else {
    // to_chars prints the exact binary value rounded to nearest, ties to even, and ignores the
    // C locale (a host may have set a decimal comma). The widest float needs 39 integer digits.
    std::array<char, 1 + 39 + 1 + 255 + 8> buf{};
    const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), to_d(v),
                                   std::chars_format::fixed, static_cast<int>(precision));
    text.assign(buf.data(), res.ptr);
  }
  if (!unit.empty()) {
    text += ' ';
    text += unit;
  }
  return text;
}

std::optional<float> ParamSpec::parse(std::string_view text) const {
  if (is_discrete()) {
    const std::string_view t = trim(text);
    const std::span<const std::string_view> names = effective_labels();
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (equals_ascii_ci(t, names[i])) return static_cast<float>(i);
    }
  }

  const std::string_view s = trim_start(text);
  float v = 0.0f;
  if (const std::optional<float> number = parse_number_prefix(s)) {
    v = *number;
    if (std::isfinite(v) && kind == ParamKindCode::Continuous && from_display != nullptr) {
      v = from_display(v);
    }
  } else {
    if (from_display == nullptr) return std::nullopt;
    const bool has_sign = !s.empty() && (s[0] == '+' || s[0] == '-');
    if (!starts_with_inf(s.substr(has_sign ? 1 : 0))) return std::nullopt;
    v = (has_sign && s[0] == '-') ? -std::numeric_limits<float>::infinity()
                                  : std::numeric_limits<float>::infinity();
    if (kind == ParamKindCode::Continuous) v = from_display(v);
  }

  if (!std::isfinite(v)) return std::nullopt;
  return clamp(v);
}

}  // namespace varnel_model
