// Preset text: writing, reading, resolving and version checks.
#include "varnel_model/preset.hpp"

#include "varnel_core/utf8.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>

namespace varnel_model {

using varnel_core::failure;
using varnel_core::trim;

// Moves presets between the `Preset` record and its line-based text, and judges whether one fits
// the running product. `capture` pairs table ids with current values, `to_text` writes them
// through `one_line` and `float_text`, and `parse` reads them back without looking at any
// parameter table. Ids, repeats and out-of-range numbers therefore stay in the record until
// `values_for` resolves them against the specs. `AppVersion::accepts` is a separate step that
// neither `parse` nor `values_for` calls, so a caller has to run it itself. Entries compare by bit
// pattern, so two identical NaNs are equal while -0.0 and 0.0 are not.
bool operator==(const PresetValue& a, const PresetValue& b) noexcept {
  return a.id == b.id && std::bit_cast<std::uint32_t>(a.value) == std::bit_cast<std::uint32_t>(b.value);
}

namespace {

// A decimal u32: optional '+', digits (leading zeros fine), no overflow.
std::optional<std::uint32_t> parse_u32(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    // Cannot wrap: v is at most 4294967295 before each step, so ten times that plus a digit fits
    // easily in 64 bits. "4294967296" is rejected on its last digit.
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
    if (v > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  return static_cast<std::uint32_t>(v);
}

// Whether an unsigned decimal that from_chars found out of range is too large for a float
// (else too small). Decided from the text: the power of ten of its first non-zero digit plus
// its exponent. Reading it again as a double would not do: 1e400 is out of range there too.
bool too_large(std::string_view s) {
  // Expects text that from_chars has already matched to its end, with the leading sign removed, so
  // whatever follows the exponent's own sign is digits.
  const std::size_t e = s.find_first_of("eE");
  const std::string_view mantissa = s.substr(0, e);
  const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
  const std::size_t first = mantissa.find_first_of("123456789");
  if (first == std::string_view::npos) return false;  // zero is never out of range
  // Power of ten of the leading non-zero digit: "12.5" has point 2 and first 0, giving 1; "0.05"
  // has point 1 and first 3, giving -2.
  std::int64_t magnitude = first < point ? static_cast<std::int64_t>(point - first - 1)
                                         : -static_cast<std::int64_t>(first - point);
  if (e != std::string_view::npos) {
    std::string_view digits = s.substr(e + 1);
    const bool negative = !digits.empty() && digits.front() == '-';
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) digits.remove_prefix(1);
    // Saturated: far beyond any float, and no text is long enough to come back from there.
    constexpr std::int64_t kCap = std::int64_t{1} << 40;
    std::int64_t exponent = 0;
    // Capping at every step keeps the product within 64 bits however many digits the exponent has.
    for (char c : digits) exponent = std::min(kCap, exponent * 10 + (c - '0'));
    magnitude += negative ? -exponent : exponent;
  }
  // The sign alone decides, because out-of-range numbers lie far from 1 on either side. "1e400"
  // gives 0 + 400, too large; "0.001e-60" gives -3 - 60, too small.
  return magnitude >= 0;
}

// Sign, digits, fraction, exponent; or inf, infinity, nan in any case. The whole text.
std::optional<float> parse_float(std::string_view s) {
  bool negative = false;
  // from_chars accepts a '-' but no '+', so both are taken off here and the sign is applied to the
  // result, which also makes "-1e400" negative infinity.
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
    // A second sign is not a number.
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) return std::nullopt;
  }
  if (s.empty()) return std::nullopt;
  float v = 0.0f;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  // Tested before the error code because from_chars reports the end of the matched number even
  // when it is out of range; trailing characters thus reject the text in either case.
  if (end != s.data() + s.size()) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    // Overflow reads as infinity (loading clamps it to the range like any value), underflow
    // as zero: both are still numbers.
    v = too_large(s) ? std::numeric_limits<float>::infinity() : 0.0f;
  } else if (ec != std::errc()) {
    return std::nullopt;
  }
  return negative ? -v : v;
}

// Absent and blank values both write no line, so an empty string reads back as an absent field.
// Flattening with `one_line` keeps a line break inside a value from starting a new line that
// `parse` would read as a key.
void field_line(std::string& out, std::string_view key, const std::optional<std::string>& value) {
  if (!value) return;
  const std::string text = one_line(*value);
  if (text.empty()) return;
  out.append(key).append(" = ").append(text).append("\n");
}

std::string line_prefix(std::size_t n) { return "line " + std::to_string(n) + ": "; }

}  // namespace

// The buffer holds the longest fixed forms: the largest float has 39 integer digits, the smallest
// needs 45 decimals. `parse_float` reads the result back, "nan" and "inf" included.
std::string float_text(float value) {
  char buffer[64];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  if (ec != std::errc()) return "nan";
  return std::string(buffer, end);
}

// Cuts at each '\r' or '\n', so a "\r\n" pair yields an empty piece that is dropped: "a\r\n\r\n b
// " becomes "a b".
std::string one_line(std::string_view text) {
  std::string out;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t stop = text.find_first_of("\r\n", start);
    const std::string_view piece = trim(text.substr(start, stop == std::string_view::npos ? std::string_view::npos : stop - start));
    if (!piece.empty()) {
      if (!out.empty()) out += ' ';
      out.append(piece);
    }
    if (stop == std::string_view::npos) break;
    start = stop + 1;
  }
  return out;
}

Preset Preset::capture(std::string name, std::span<const ParamSpec> specs, std::span<const float> values) {
  Preset p;
  p.name = std::move(name);
  p.values.reserve(specs.size());
  // Values are matched to specs by position, so they must be in table order. Missing ones take the
  // spec's default and surplus ones are ignored.
  for (std::size_t i = 0; i < specs.size(); ++i)
    p.values.push_back({specs[i].id, i < values.size() ? values[i] : specs[i].default_value});
  return p;
}

std::string Preset::to_text(std::span<const ParamSpec> specs) const {
  std::string out = "# varnel preset\nformat = 1\n";
  field_line(out, "product", product);
  field_line(out, "version", version);
  // Written even when the name is empty, since `parse` refuses a text that has no name line.
  out.append("name = ").append(one_line(name)).append("\n");
  field_line(out, "category", category);
  field_line(out, "author", author);
  field_line(out, "comment", comment);
  for (const PresetValue& v : values) {
    out.append("p").append(std::to_string(v.id)).append(" = ").append(float_text(v.value));
    // The annotation follows a '#', which `parse` cuts off, so it never affects loading. For a
    // toggle with id 7 and no labels of its own, value 1 gives "p7 = 1" and a note ending in ":
    // On". An id missing from the table gets no note.
    for (const ParamSpec& spec : specs) {
      if (spec.id != v.id) continue;
      out.append("  # ").append(spec.name);
      if (spec.is_discrete()) out.append(": ").append(spec.format(v.value));
      break;
    }
    out.append("\n");
  }
  return out;
}

varnel_core::Result<Preset> Preset::parse(std::string_view text) {
  text = varnel_core::without_bom(text);
  Preset preset;
  bool named = false;
  std::size_t number = 0;
  std::size_t start = 0;
  for (bool more = true; more;) {
    const std::size_t stop = text.find('\n', start);
    more = stop != std::string_view::npos;
    std::string_view line = text.substr(start, more ? stop - start : std::string_view::npos);
    start = more ? stop + 1 : text.size();
    ++number;
    if (more && !line.empty() && line.back() == '\r') line.remove_suffix(1);

    // Cutting at '#' first means an '=' found in `content` is also the first '=' of the whole
    // line, which the text fields rely on below. "comment = take #2" is recognised by its key here
    // and then reread as "take #2".
    const std::string_view content = trim(line.substr(0, line.find('#')));
    if (content.empty()) continue;
    const std::size_t eq = content.find('=');
    if (eq == std::string_view::npos) {
      return failure(line_prefix(number) + "expected `key = value`, found \"" + std::string(content) + "\"");
    }
    const std::string_view key = trim(content.substr(0, eq));
    const std::string_view value = trim(content.substr(eq + 1));

    // A repeated text key overwrites the earlier one, so the last line wins, unlike parameter
    // entries, where `values_for` takes the first.
    std::optional<std::string>* field = nullptr;
    if (key == "product") field = &preset.product;
    if (key == "version") field = &preset.version;
    if (key == "category") field = &preset.category;
    if (key == "author") field = &preset.author;
    if (key == "comment") field = &preset.comment;
    if (field != nullptr || key == "name") {
      // Text fields take the whole line after its first '=': a '#' belongs to the value.
      const std::string whole(trim(line.substr(line.find('=') + 1)));
      if (field != nullptr) {
        *field = whole;
      } else {
        preset.name = whole;
        // Separates a present but empty name, which is accepted, from a missing name line.
        named = true;
      }
      continue;
    }
    if (key == "format") {
      // An unreadable number compares as unequal and is refused the same way, while "+1" and "01"
      // pass. A text without any format line is accepted.
      if (parse_u32(value) != kPresetFormat) {
        return failure(line_prefix(number) + "preset format \"" + std::string(value) +
                       "\" is not supported (this build reads format 1)");
      }
      continue;
    }
    if (key.size() > 1 && key.front() == 'p') {
      std::string_view digits = key.substr(1);
      if (digits.front() == '+') digits.remove_prefix(1);
      // Needed because `parse_u32` would itself skip a '+', letting "p++5" through. An id too
      // large for 32 bits, like any other word starting with 'p', falls through to the unknown key
      // error.
      const bool only_digits = !digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos;
      if (const auto id = only_digits ? parse_u32(digits) : std::nullopt) {
        const std::optional<float> v = parse_float(value);
        if (!v) return failure(line_prefix(number) + "\"" + std::string(value) + "\" is not a number");
        preset.values.push_back({*id, *v});
        continue;
      }
    }
    return failure(line_prefix(number) + "unknown key \"" + std::string(key) +
                   "\" (expected `format`, `product`, `version`, `name`, `category`, `author`, `comment` or `p<id>`)");
  }
  if (!named) return failure("no `name = ...` line");
  return preset;
}

std::vector<float> Preset::values_for(std::span<const ParamSpec> specs) const {
  std::vector<float> out;
  out.reserve(specs.size());
  for (const ParamSpec& spec : specs) {
    // The default is returned as the table has it, without clamping. Only the first entry with the
    // id counts: if that one is NaN, a later repeat is not consulted. An entry read as infinity
    // ends up at the range's maximum.
    float v = spec.default_value;
    for (const PresetValue& entry : values) {
      if (entry.id != spec.id) continue;
      // A NaN from a file must never reach the engine: it loads as the default.
      if (!std::isnan(entry.value)) v = spec.clamp(entry.value);
      break;
    }
    out.push_back(v);
  }
  return out;
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> major_minor(std::string_view text) {
  text = trim(text);
  std::uint64_t parts[3] = {};
  std::size_t pos = 0;
  // All three parts must be decimal and fit 64 bits, though the patch number is then discarded.
  // "1.4.0-beta" gives (1, 4), since the third part stops at the '-'.
  for (int k = 0; k < 3; ++k) {
    const std::size_t stop = text.find_first_of(".-+", pos);
    const std::string_view piece = text.substr(pos, stop == std::string_view::npos ? std::string_view::npos : stop - pos);
    if (piece.empty() || piece.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    const auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), parts[k]);
    if (ec != std::errc() || end != piece.data() + piece.size()) return std::nullopt;
    // Running out of text before the third part means a form like "1.4", which is refused.
    if (k < 2 && stop == std::string_view::npos) return std::nullopt;
    pos = stop == std::string_view::npos ? text.size() : stop + 1;
  }
  return std::make_pair(parts[0], parts[1]);
}

varnel_core::Status AppVersion::accepts(const std::optional<std::string>& given_product,
                                        const std::optional<std::string>& preset_version) const {
  // A preset that names no product passes this check; otherwise the names must match apart from
  // ASCII case.
  if (given_product) {
    const std::string_view p = trim(*given_product);
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    const bool same = p.size() == product.size() &&
                      std::equal(p.begin(), p.end(), product.begin(), [&](char a, char b) { return lower(a) == lower(b); });
    if (!same) return failure("it is a " + std::string(p) + " preset, not " + product);
  }
  // A preset without a version is treated as 0.1.0, so only a 0.1.x product accepts it.
  const std::string v = preset_version ? std::string(trim(*preset_version)) : std::string("0.1.0");
  const auto theirs = major_minor(v);
  if (!theirs) return failure("its version \u201c" + v + "\u201d isn't major.minor.patch");
  const auto ours = major_minor(version);
  // Major and minor must both be equal: 1.4.9 accepts 1.4.2 but refuses 1.3.0 and 1.5.0. If the
  // product's own version does not parse, every preset reaching this point is refused.
  if (ours && *ours == *theirs) return {};
  const std::string reads = ours ? std::to_string(ours->first) + "." + std::to_string(ours->second) : version;
  return failure("it was made by " + product + " " + v + "; this is " + version + ", which reads " + reads + ".x");
}

}  // namespace varnel_model
