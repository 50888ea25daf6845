// Preset libraries: recognising, reading, exporting a store and importing into one.
// Main thread.
#include "varnel/preset_library.hpp"

#include "varnel_core/utf8.hpp"

#include <algorithm>
#include <limits>

namespace varnel {

using varnel_core::failure;
using varnel_core::Result;
using varnel_model::AppVersion;

namespace {

// Turns a preset store into one text and back. Export writes a header and then a bracketed section
// for each preset it can read; parsing splits such a text into folders and entries without looking
// inside the presets. Import then checks each entry, finds or adds its folder, and writes it under
// a name that is still free. An entry that fails is listed in the result and the rest go on.
constexpr std::string_view kHeader = "# varnel preset library";

std::string_view trim_end(std::string_view t) {
  while (const std::size_t n = varnel_core::trailing_space_len(t)) t.remove_suffix(n);
  return t;
}

// Calls `line(number, text)` for every line: split at LF, the CRs before the LF dropped (a
// line left ending in CR would read differently once exported and read again), the last line
// without terminator. Stops early when `line` returns false.
template <typename Fn>
void for_each_line(std::string_view text, Fn&& line) {
  std::size_t start = 0, number = 0;
  // The search that finds no further LF clears `more`, and the rest is still passed on as a line,
  // even when empty: "a\n" gives "a" and then "".
  for (bool more = true; more;) {
    const std::size_t stop = text.find('\n', start);
    more = stop != std::string_view::npos;
    std::string_view l = text.substr(start, more ? stop - start : std::string_view::npos);
    start = more ? stop + 1 : text.size();
    while (more && !l.empty() && l.back() == '\r') l.remove_suffix(1);
    if (!line(++number, l)) return;
  }
}

// A decimal u32: optional '+', digits, no overflow.
std::optional<std::uint32_t> parse_u32(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
    // Tested after each digit, so v starts every round below 2^32 and v * 10 + 9 cannot wrap in 64
    // bits. 4294967296 is refused at its last digit.
    if (v > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  return static_cast<std::uint32_t>(v);
}

std::string in_quotes(std::string_view what, std::string_view message) {
  return "\u201c" + std::string(what) + "\u201d: " + std::string(message);
}

}  // namespace

// The first line that is not blank decides, and the walk stops there. Text with nothing but blank
// lines is no library.
bool is_library(std::string_view text) {
  text = varnel_core::without_bom(text);
  bool found = false;
  for_each_line(text, [&](std::size_t, std::string_view line) {
    const std::string_view t = varnel_core::trim(line);
    if (t.empty()) return true;
    found = t == kHeader;
    return false;
  });
  return found;
}

// Walks the lines once with at most one section open. A bracketed line closes the open section and
// may start another; other lines go unchanged into the open section, or are read as `key = value`
// when none is open. Without a `library` line the whole text is refused, however sound its
// sections are.
Result<Library> parse_library(std::string_view text) {
  if (!is_library(text)) return failure("not a preset library (its first line isn't \"# varnel preset library\")");
  text = varnel_core::without_bom(text);
  Library library;
  bool versioned = false;
  std::optional<PresetPath> section;  // the open preset section
  std::vector<std::string_view> lines;
  // The callback can do no more than stop the walk, so it leaves its message here to be returned
  // afterwards.
  std::optional<std::string> error;

  // Ends the open section, if there is one, and stores it as an entry. Empty lines at both ends
  // are dropped and the text ends in a single LF; a section without content becomes just that LF.
  const auto close = [&] {
    if (!section) return;
    std::string joined;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (i > 0) joined += '\n';
      joined.append(lines[i]);
    }
    const std::size_t first = joined.find_first_not_of('\n');
    joined = first == std::string::npos ? std::string() : joined.substr(first, joined.find_last_not_of('\n') - first + 1);
    joined += '\n';
    library.entries.push_back({std::move(*section), std::move(joined)});
    section.reset();
    lines.clear();
  };

  for_each_line(text, [&](std::size_t number, std::string_view line) {
    const std::string_view bare = trim_end(line);
    // This test comes before the one for an open section, so a bracketed line inside a preset's
    // text would split it there.
    if (bare.size() >= 2 && bare.front() == '[' && bare.back() == ']') {
      close();
      const std::string_view inside = bare.substr(1, bare.size() - 2);
      // The first slash parts folder from name: [Bass/Deep] is a preset in Bass, [Deep] one at the
      // root, and [Bass/] a folder alone. An empty [] closes the open section and starts none.
      const std::size_t slash = inside.find('/');
      if (inside.empty()) return true;
      if (slash == std::string_view::npos) {
        section = PresetPath(std::nullopt, std::string(inside));
      } else if (slash + 1 < inside.size()) {
        section = PresetPath(std::string(inside.substr(0, slash)), std::string(inside.substr(slash + 1)));
      } else {
        library.folders.emplace_back(inside.substr(0, slash));
      }
      return true;
    }
    if (section) {
      lines.push_back(line);
      return true;
    }
    // Without a '#', find returns npos and substr keeps the whole line.
    const std::string_view content = varnel_core::trim(line.substr(0, line.find('#')));
    if (content.empty()) return true;
    const std::size_t eq = content.find('=');
    const std::string_view key = varnel_core::trim(content.substr(0, eq));
    const std::string_view value = eq == std::string_view::npos ? std::string_view() : varnel_core::trim(content.substr(eq + 1));
    const std::string at = "line " + std::to_string(number) + ": ";
    if (eq != std::string_view::npos && key == "library") {
      // A value that is not a number gives an empty optional, which compares unequal to the
      // version, so one test refuses both cases.
      if (parse_u32(value) != kLibraryFormat) {
        error = at + "preset library version \"" + std::string(value) + "\" is not supported (this build reads version 1)";
        return false;
      }
      versioned = true;
    } else if (eq != std::string_view::npos && key == "product") {
      library.product = std::string(value);
    } else if (eq != std::string_view::npos && key == "version") {
      library.version = std::string(value);
    } else {
      error = at + "expected `library = 1` or a `[folder/name]` section, found \"" + std::string(content) + "\"";
      return false;
    }
    return true;
  });
  if (error) return failure(std::move(*error));
  // No bracketed line follows the last section, so it is closed here.
  close();
  if (!versioned) return failure("no `library = ...` line");
  return library;
}

// Follows the order of the store's tree. A named folder without presets gets a [name/] line so
// that it survives the round trip; an empty root gets nothing. Presets that cannot be read are
// left out of both text and count.
LibraryExport export_library(const PresetStore& store, const std::optional<AppVersion>& app) {
  LibraryExport out;
  out.text = std::string(kHeader) + "\nlibrary = 1\n";
  if (app) out.text += "product = " + app->product + "\nversion = " + app->version + "\n";
  for (const Folder& folder : store.tree()) {
    if (folder.presets.empty()) {
      if (folder.name) out.text += "\n[" + *folder.name + "/]\n";
      continue;
    }
    for (const std::string& name : folder.presets) {
      const PresetPath path(folder.name, name);
      const std::optional<std::string> text = store.read(path);
      if (!text) continue;
      out.text += "\n[" + path.display() + "]\n";
      // Trailing space is cut and one LF put back. The blank line written before the next section
      // is dropped again when the text is parsed.
      out.text.append(trim_end(*text));
      out.text += '\n';
      ++out.count;
    }
  }
  return out;
}

// Lists the store's folders with their preset names in lower case, ready for comparing without
// regard to case. The root, the folder with no name, is put first, and is added if the store did
// not list it.
std::vector<KnownFolder> known_folders(const PresetStore& store) {
  std::vector<KnownFolder> known;
  for (const Folder& folder : store.tree()) {
    KnownFolder k{folder.name, {}};
    for (const std::string& name : folder.presets) k.presets.push_back(lower_case(name));
    known.push_back(std::move(k));
  }
  const auto root = std::find_if(known.begin(), known.end(), [](const KnownFolder& k) { return !k.name; });
  if (root == known.end()) {
    known.insert(known.begin(), KnownFolder{});
  } else if (root != known.begin()) {
    // Moves the root to the front and shifts those before it by one, keeping their order: A, B,
    // root, C becomes root, A, B, C.
    std::rotate(known.begin(), root, root + 1);
  }
  return known;
}

// Finds the folder in `known`, or adds it to the store and then to `known`, so a later entry for
// the same folder finds it there. The result is an index because push_back may move the elements.
Result<std::size_t> folder_index(PresetStore& store, std::vector<KnownFolder>& known,
                                 const std::optional<std::string>& folder) {
  const auto index_of = [&](auto pred) -> std::optional<std::size_t> {
    const auto it = std::find_if(known.begin(), known.end(), pred);
    if (it == known.end()) return std::nullopt;
    return static_cast<std::size_t>(it - known.begin());
  };
  if (!folder) {
    if (const auto root = index_of([](const KnownFolder& k) { return !k.name; })) return *root;
    known.push_back(KnownFolder{});
    return known.size() - 1;
  }
  auto name = valid_folder_name(*folder);
  if (!name) return failure(name.error());
  // Compared in lower case, so "bass" from a library lands in an existing "Bass", which keeps its
  // spelling.
  const std::string lower = lower_case(*name);
  if (const auto found = index_of([&](const KnownFolder& k) { return k.name && lower_case(*k.name) == lower; }))
    return *found;
  // The store is asked first; if it refuses, `known` gains no folder that does not exist.
  if (varnel_core::Status added = store.add_folder(*name); !added) return failure(added.error());
  known.push_back(KnownFolder{std::move(name).value(), {}});
  return known.size() - 1;
}

// Folders go first, so those without presets are created too. `known` grows with each successful
// write, which gives two entries of the same name within one library different names.
LibraryImport import_library(PresetStore& store, const Library& library, const std::optional<AppVersion>& app) {
  LibraryImport result;
  // Written one by one, made durable together at the end: a sync per preset would hold the
  // host's window for seconds on a large library.
  const StoreBatch batch(store);
  std::vector<KnownFolder> known = known_folders(store);
  for (const std::string& folder : library.folders) {
    if (auto index = folder_index(store, known, folder); !index) result.skipped.push_back("folder " + in_quotes(folder, index.error()));
  }
  for (const LibraryEntry& entry : library.entries) {
    const std::string shown = entry.path.display();
    auto name = valid_name(entry.path.name);
    if (!name) {
      result.skipped.push_back(in_quotes(shown, name.error()));
      continue;
    }
    // Parsed to check the text and to learn its product and version; what gets written is the
    // entry's own text.
    auto preset = varnel_model::Preset::parse(entry.text);
    if (!preset) {
      result.skipped.push_back(in_quotes(shown, preset.error()));
      continue;
    }
    if (app) {
      if (varnel_core::Status ok = app->accepts(preset->product, preset->version); !ok) {
        result.skipped.push_back(in_quotes(shown, ok.error()));
        continue;
      }
    }
    const auto index = folder_index(store, known, entry.path.folder);
    if (!index) {
      result.skipped.push_back(in_quotes(shown, index.error()));
      continue;
    }
    // Taken after folder_index, which may have grown the vector. Nothing below adds a folder, so
    // the reference holds until the next entry.
    KnownFolder& target = known[*index];
    // The listing may miss presets (unreadable folder, another program writing); asking the
    // store as well keeps the promise that an import never overwrites.
    const auto taken = [&](const std::string& candidate) {
      const std::string lower = lower_case(candidate);
      return std::find(target.presets.begin(), target.presets.end(), lower) != target.presets.end() ||
             store.exists(PresetPath(target.name, candidate));
    };
    std::string chosen = *name;
    // With "Pad" and "pad 2" already there, a new "Pad" tries "Pad" and "Pad 2" and settles on
    // "Pad 3".
    for (std::size_t n = 2; taken(chosen); ++n) chosen = *name + " " + std::to_string(n);
    if (varnel_core::Status written = store.write(PresetPath(target.name, chosen), entry.text); !written) {
      result.skipped.push_back(in_quotes(shown, written.error()));
      continue;
    }
    ++result.imported;
    if (chosen != *name) ++result.renamed;
    target.presets.push_back(lower_case(chosen));
  }
  return result;
}

// Zero counts are left out and just the first reason is shown: 3 imported, 1 renamed and 2 skipped
// gives "Imported 3 presets (1 renamed, 2 skipped: ...)".
std::string LibraryImport::summary() const {
  std::string text = "Imported " + std::to_string(imported) + (imported == 1 ? " preset" : " presets");
  std::vector<std::string> parts;
  if (renamed > 0) parts.push_back(std::to_string(renamed) + " renamed");
  if (!skipped.empty()) parts.push_back(std::to_string(skipped.size()) + " skipped: " + skipped.front());
  for (std::size_t i = 0; i < parts.size(); ++i) text += (i == 0 ? " (" : ", ") + parts[i];
  if (!parts.empty()) text += ")";
  return text;
}

}  // namespace varnel
