// Preset store contract: name rules, listing order, the shared wrapper and interface
// defaults. Main thread.
#include "varnel/presets.hpp"

#include "case_tables.hpp"
#include "varnel_core/utf8.hpp"

#include <algorithm>
#include <numeric>

namespace varnel {

using varnel_core::failure;
using varnel_core::Result;
using varnel_core::Status;

// Checks and trims preset and folder names, lower-cases and sorts them, and supplies the default
// methods of the store and sharing interfaces. Comparisons go through one lower-casing routine
// that decodes UTF-8 and looks letters up in sorted tables, so listing and name search agree on
// case. The shared wrapper forwards each call to a store in a shared cell and borrows it for that
// call alone. If the cell is already borrowed, the call gives a busy message, an empty answer or
// no effect.
std::string PresetPath::display() const { return folder ? *folder + "/" + name : name; }

// ---- name rules ----

namespace {

// ASCII folding is enough, as the one name compared this way is plain ASCII.
bool ascii_equal_ignoring_case(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// The code point of the valid UTF-8 sequence at s[i] of length n.
char32_t decode_at(std::string_view s, std::size_t i, std::size_t n) {
  // Goes through unsigned char because plain char may be signed, and a byte such as 0xC3 would
  // then widen to a huge value.
  const auto b = [&](std::size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(s[i + k])); };
  switch (n) {
    // The lead byte gives its low 5, 4 or 3 bits and each later byte six: C3 A9 becomes 3 << 6 |
    // 0x29 = 0xE9.
    case 1: return b(0);
    case 2: return (b(0) & 0x1Fu) << 6 | (b(1) & 0x3Fu);
    case 3: return (b(0) & 0x0Fu) << 12 | (b(1) & 0x3Fu) << 6 | (b(2) & 0x3Fu);
    default: return (b(0) & 0x07u) << 18 | (b(1) & 0x3Fu) << 12 | (b(2) & 0x3Fu) << 6 | (b(3) & 0x3Fu);
  }
}

// A name that is not UTF-8 could be written but never listed again, so it is refused like a
// name with a slash; the message shows it with replacement characters.
bool refused_name(std::string_view name) {
  // Validity is tested before decoding, because the loop relies on it: a malformed byte has
  // sequence length 0 and i would not advance. The name must not be empty, as front() is read;
  // checked_name sees to that.
  if (!varnel_core::is_valid_utf8(name) || name.front() == '.') return true;
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t n = varnel_core::utf8_sequence_length(name, i);
    const char32_t c = decode_at(name, i, n);
    // Besides the separators, this refuses the control characters 0 to 31 and 127 to 159.
    if (c == '/' || c == '\\' || c == ':' || c <= 31 || (c >= 127 && c <= 159)) return true;
    i += n;
  }
  return false;
}

// Trims before testing, so a name of spaces counts as empty, and returns the trimmed name. `kind`
// only words the message.
Result<std::string> checked_name(std::string_view text, const char* empty_message, const char* kind) {
  const std::string_view name = varnel_core::trim(text);
  if (name.empty()) return failure(empty_message);
  if (refused_name(name)) {
    return failure("\"" + varnel_core::utf8_lossy(name) + "\" can't be a " + kind + " name (no / \\ : or leading dot)");
  }
  return std::string(name);
}

}  // namespace

Result<std::string> valid_name(std::string_view text) { return checked_name(text, "a preset needs a name", "preset"); }

// Refuses the root's name in any ASCII case, as a folder so called could not be told from the root
// in a listing.
Result<std::string> valid_folder_name(std::string_view text) {
  auto name = checked_name(text, "a folder needs a name", "folder");
  if (name && ascii_equal_ignoring_case(*name, "Uncategorised")) {
    return failure("\"" + *name + "\" is the root's name; choose another");
  }
  return name;
}

// No folder means the root and passes, but a folder given as blank text fails. The result holds
// the trimmed names, so use it from there on instead of the argument.
Result<PresetPath> valid_path(const PresetPath& path) {
  std::optional<std::string> folder;
  if (path.folder) {
    auto checked = valid_folder_name(*path.folder);
    if (!checked) return failure(checked.error());
    folder = std::move(checked).value();
  }
  auto name = valid_name(path.name);
  if (!name) return failure(name.error());
  return PresetPath(std::move(folder), std::move(name).value());
}

// ---- lower-casing and order ----

namespace {

// Marks a byte outside any valid sequence. It lies above 0x10FFFF, so no real code point equals
// it.
constexpr char32_t kNotUtf8 = 0xFFFFFFFF;

// Finds the first range that does not end before c; c is inside if that range also starts at or
// before it. The ranges must be sorted and must not overlap.
bool in_ranges(std::span<const detail::CodeRange> ranges, char32_t c) {
  const auto it = std::lower_bound(ranges.begin(), ranges.end(), c,
                                   [](const detail::CodeRange& r, char32_t x) { return r.last < x; });
  return it != ranges.end() && it->first <= c;
}

// A malformed byte is neither cased nor ignorable, so it ends the scans around a capital sigma.
bool is_cased(char32_t c) { return c != kNotUtf8 && in_ranges(detail::kCased, c); }
bool is_case_ignorable(char32_t c) { return c != kNotUtf8 && in_ranges(detail::kCaseIgnorable, c); }

// A run covers every stride-th code point from its first. One that starts at 0x100 with stride 2
// and delta 1 would turn 0x102 into 0x103 and leave 0x101 alone. Code points outside the runs come
// back unchanged.
char32_t simple_lower(char32_t c) {
  const auto runs = std::span(detail::kLowerRuns);
  const auto it = std::lower_bound(runs.begin(), runs.end(), c,
                                   [](const detail::LowerRun& r, char32_t x) { return r.last < x; });
  if (it == runs.end() || it->first > c || (c - it->first) % it->stride != 0) return c;
  // Worked out in signed 64 bits so that a negative delta comes out right.
  return static_cast<char32_t>(static_cast<std::int64_t>(c) + it->delta);
}

}  // namespace

// Takes any bytes: those that are not UTF-8 are copied through one at a time, so the result is
// valid UTF-8 only if the text was. The result may differ in length from the text.
std::string lower_case(std::string_view text) {
  // Decode first: the capital sigma's form depends on its neighbours.
  struct Unit {
    char32_t c;
    std::size_t at, size;
  };
  std::vector<Unit> units;
  units.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = varnel_core::utf8_sequence_length(text, i);
    units.push_back(n == 0 ? Unit{kNotUtf8, i, 1} : Unit{decode_at(text, i, n), i, n});
    i += n == 0 ? 1 : n;
  }
  std::string out;
  out.reserve(text.size());
  for (std::size_t k = 0; k < units.size(); ++k) {
    const Unit& u = units[k];
    if (u.c == kNotUtf8) {
      out.append(text.substr(u.at, u.size));
    } else if (u.c == 0x130) {
      out.append("i\xCC\x87");  // LATIN CAPITAL LETTER I WITH DOT ABOVE: "i" + COMBINING DOT ABOVE
    } else if (u.c == 0x3A3) {
      // Final sigma: a cased letter before (case-ignorables skipped) and none after.
      std::size_t j = k;
      while (j > 0 && is_case_ignorable(units[j - 1].c)) --j;
      // A capital sigma that ends a word becomes 0x3C2. One standing alone has no cased letter
      // before it and becomes 0x3C3.
      bool final_sigma = j > 0 && is_cased(units[j - 1].c);
      if (final_sigma) {
        std::size_t m = k + 1;
        while (m < units.size() && is_case_ignorable(units[m].c)) ++m;
        final_sigma = m == units.size() || !is_cased(units[m].c);
      }
      varnel_core::append_utf8(out, final_sigma ? 0x3C2 : 0x3C3);
    } else {
      varnel_core::append_utf8(out, simple_lower(u.c));
    }
  }
  return out;
}

// Orders by lower-case name and then by exact bytes, so "Bass" comes before "bass" whatever the
// input order. Indices are sorted in place of names, which keeps each key matched to its name and
// computes it once.
void sort_names(std::span<std::string> names) {
  std::vector<std::string> keys;
  keys.reserve(names.size());
  for (const std::string& name : names) keys.push_back(lower_case(name));
  std::vector<std::size_t> order(names.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // std::string compares bytes as unsigned char, which is UTF-8 code point order.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (const int c = keys[a].compare(keys[b]); c != 0) return c < 0;
    return names[a] < names[b];
  });
  // Collected in a second vector first, since writing straight into `names` would overwrite some
  // that are still to be moved.
  std::vector<std::string> sorted;
  sorted.reserve(names.size());
  for (std::size_t i : order) sorted.push_back(std::move(names[i]));
  std::move(sorted.begin(), sorted.end(), names.begin());
}

// The ending counts in any case, so "Pad.PRESET" passes.
bool is_import_file(std::string_view file_name) {
  const std::string lower = lower_case(file_name);
  return std::string_view(lower).ends_with(".preset") || std::string_view(lower).ends_with(".presetbank");
}

// `direction` mirrors the arrow about x: 1 points right and -1 left. At x = 10 the tip lies at
// 11.5 or 8.5.
void arrow(varnel_core::Canvas& canvas, Rgba8 color, float x, float y, float direction,
           const varnel_core::Transform& transform) {
  varnel_core::Path path;
  path.move_to(x - 1.5f * direction, y - 3.0f).line_to(x + 1.5f * direction, y).line_to(x - 1.5f * direction, y + 3.0f);
  varnel_core::Stroke stroke;
  stroke.width = 1.2f;
  stroke.cap = varnel_core::LineCap::Round;
  stroke.join = varnel_core::LineJoin::Miter;
  stroke.miter_limit = 4.0f;
  canvas.stroke_path(path, varnel_core::Color::rgba8(color.r, color.g, color.b, color.a), stroke, transform);
}

// ---- interface defaults ----

std::optional<std::string> PresetStore::problem() const { return std::nullopt; }

// Reads the whole preset to answer, and one that cannot be read counts as absent. A store with a
// cheaper or stricter test can override this.
bool PresetStore::exists(const PresetPath& path) const { return read(path).has_value(); }

// Tries "New Folder", "New Folder 2" and so on against the listed names in lower case, and returns
// the name it added. With "new folder" present the result is "New Folder 2".
Result<std::string> PresetStore::create_folder() {
  std::vector<std::string> taken;
  for (const Folder& folder : tree())
    if (folder.name) taken.push_back(lower_case(*folder.name));
  std::string candidate = "New Folder";
  for (std::size_t n = 2; std::find(taken.begin(), taken.end(), lower_case(candidate)) != taken.end(); ++n)
    candidate = "New Folder " + std::to_string(n);
  if (Status added = add_folder(candidate); !added) return failure(added.error());
  return candidate;
}

// Batching is optional: a store that makes each write durable at once can leave both calls empty.
void PresetStore::begin_batch() {}

void PresetStore::end_batch() {}

bool PresetIo::import_dropped(std::span<const std::uint32_t>) { return false; }

bool PresetIo::can_share() const { return false; }

Status PresetIo::share(const varnel_model::Preset&) { return failure("sharing isn't available here"); }

// ---- SharedStore ----

varnel_core::SharedCell<PresetStore>::Borrow SharedStore::borrow() const { return cell_.try_borrow(); }

namespace {

Status busy() { return failure(std::string(kStoreBusy)); }

}  // namespace

std::vector<Folder> SharedStore::tree() const {
  // The borrow lasts for the whole if statement, so it is still held while the store works. A call
  // that comes back through this wrapper meanwhile takes the busy path.
  if (auto store = borrow()) return store->tree();
  return {Folder{}};  // the root is always listed
}
std::optional<std::string> SharedStore::read(const PresetPath& path) const {
  if (auto store = borrow()) return store->read(path);
  return std::nullopt;
}
Status SharedStore::write(const PresetPath& path, std::string_view text) {
  if (auto store = borrow()) return store->write(path, text);
  return busy();
}
Status SharedStore::remove(const PresetPath& path) {
  if (auto store = borrow()) return store->remove(path);
  return busy();
}
Status SharedStore::add_folder(std::string_view name) {
  if (auto store = borrow()) return store->add_folder(name);
  return busy();
}
Status SharedStore::rename_folder(std::string_view old_name, std::string_view new_name) {
  if (auto store = borrow()) return store->rename_folder(old_name, new_name);
  return busy();
}
Status SharedStore::remove_folder(std::string_view name) {
  if (auto store = borrow()) return store->remove_folder(name);
  return busy();
}
std::optional<std::string> SharedStore::problem() const {
  // A busy store is reported as a problem, so the bare root that tree() then lists comes with an
  // explanation.
  if (auto store = borrow()) return store->problem();
  return std::string(kStoreBusy);
}
// Nothing is known to be there; a write that follows fails with the same message.
bool SharedStore::exists(const PresetPath& path) const {
  auto store = borrow();
  return store && store->exists(path);
}
Status SharedStore::rename(const PresetPath& path, std::string_view new_name) {
  if (auto store = borrow()) return store->rename(path, new_name);
  return busy();
}
Status SharedStore::move_to(const PresetPath& path, const std::optional<std::string>& folder) {
  if (auto store = borrow()) return store->move_to(path, folder);
  return busy();
}
// Forwards as one call instead of inheriting the default, so that listing the names and adding the
// folder happen under a single borrow.
Result<std::string> SharedStore::create_folder() {
  if (auto store = borrow()) return store->create_folder();
  return failure(std::string(kStoreBusy));
}
void SharedStore::begin_batch() {
  if (auto store = borrow()) store->begin_batch();
}
void SharedStore::end_batch() {
  if (auto store = borrow()) store->end_batch();
}

}  // namespace varnel
