// Preset libraries from files and drops: parsing never crashes; whatever parses imports into
// a store, and that store exports to a library that imports into an empty store as the same
// store again.
#include "memory_store.hpp"
#include "varnel/preset_library.hpp"
#include "varnel_core/utf8.hpp"

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "property broken: %s\n", what);
  std::abort();
}

// What a library round trip may change in a preset's text without changing the preset: the
// export trims trailing white space (the format's white space: Unicode White_Space, so a
// final no-break space goes too; reading trims it from the last line anyway), and each
// reading drops the CRs before a line break (CRLF files). Everything else must survive byte for
// byte.
std::string normalised(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      const std::size_t next = text.find_first_not_of('\r', i);
      if (next != std::string_view::npos && text[next] == '\n') continue;
    }
    out += text[i];
  }
  while (const std::size_t n = varnel_core::trailing_space_len(out)) out.resize(out.size() - n);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto library = varnel::parse_library(text);
  if (!varnel::is_library(text)) check(!library, "only a library parses");
  if (!library) return 0;

  varnel_testing::MemoryStore store;
  const varnel::LibraryImport done = varnel::import_library(store, *library, std::nullopt);
  check(done.imported + done.skipped.size() >= library->entries.size(), "every entry is imported or skipped");
  (void)done.summary();

  const varnel::LibraryExport out = varnel::export_library(store, std::nullopt);
  check(out.count == done.imported, "every imported preset is exported");
  auto reread = varnel::parse_library(out.text);
  check(reread.has_value(), "an exported library parses");
  varnel_testing::MemoryStore copy;
  const varnel::LibraryImport again = varnel::import_library(copy, *reread, std::nullopt);
  check(again.skipped.empty() && again.renamed == 0 && again.imported == out.count, "re-import is clean");
  check(copy.tree() == store.tree(), "same folders and presets");
  for (const auto& [folder, presets] : store.folders) {
    for (const auto& [name, preset_text] : presets) {
      const auto& copied = copy.folders.at(folder).at(name);
      check(normalised(copied) == normalised(preset_text), "same texts");
    }
  }
  return 0;
}
