/*
 * Checks that a whole preset store can be written out as one text and read back into another
 * store. The path is export_library, then parse_library, then import_library: parsing judges only
 * the header and the sections, while names, numbers and versions are judged on import, where a bad
 * preset is skipped and reported and the rest still go in. Most tests run against a MemoryStore
 * and compare its folders or its tree; two wrap one in a local store class to hide the listing or
 * to log calls.
 */
#include "varnel/preset_library.hpp"

#include "memory_store.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using testing::ElementsAre;
using varnel::Folder;
using varnel::Library;
using varnel::LibraryEntry;
using varnel::PresetPath;
using varnel_model::AppVersion;
using varnel_model::Preset;
using varnel_testing::MemoryStore;

namespace {

// The version that presets are measured against: texts from 0.2.x are read, and one from 0.3.0 is
// refused.
const AppVersion kApp{"Tessik", "0.2.0"};

// The comment value holds a " # " on purpose, so a round trip that cut values at the hash would
// change the text and fail the byte comparison.
std::string preset_text(const std::string& name, float value, const char* version = "0.2.0") {
  Preset p;
  p.name = name;
  p.product = "Tessik";
  p.version = version;
  p.comment = "made for " + name + " # kept";
  p.values = {{1, value}, {34, 200.5f}};
  return p.to_text({});
}

MemoryStore sample_store() {
  MemoryStore store;
  // "bass" is lower case so that the listing's order shows: it comes before "Pad", which a plain
  // byte order would put first.
  store.folders[""] = {{"Pad", preset_text("Pad", 1.0f)}, {"bass", preset_text("bass", -3.25f)}};
  // EP holds a preset whose own name line says "Electric". The section title must come from the
  // store's name and not from the text, or the import would file it under the wrong name.
  store.folders["Keys"] = {{"Lead", preset_text("Lead", 0.5f)}, {"EP", preset_text("Electric", 0.125f)}};
  store.folders["Empty"] = {};
  return store;
}

}  // namespace

TEST(LibraryTest, ExportWritesHeaderSectionsAndEmptyFolders) {
  MemoryStore store;
  // The blank lines and spaces at the end must shrink to a single newline in the export. The count
  // below is 1 because folders are not counted as presets.
  store.folders[""] = {{"Pad", "name = Pad\np1 = 2\n\n  "}};
  store.folders["Keys"] = {};
  const varnel::LibraryExport out = varnel::export_library(store, kApp);
  EXPECT_EQ(out.count, 1u);
  EXPECT_EQ(out.text,
            "# varnel preset library\nlibrary = 1\nproduct = Tessik\nversion = 0.2.0\n"
            "\n[Pad]\nname = Pad\np1 = 2\n"
            "\n[Keys/]\n");
  // Without an app version the product and version lines are left out, and an empty store still
  // gives a header that can be parsed.
  EXPECT_EQ(varnel::export_library(MemoryStore{}, std::nullopt).text, "# varnel preset library\nlibrary = 1\n");
}

TEST(LibraryTest, ExportThenImportIntoAnEmptyStoreReproducesTheStore) {
  const MemoryStore original = sample_store();
  const varnel::LibraryExport out = varnel::export_library(original, kApp);
  ASSERT_EQ(out.count, 4u);
  auto library = varnel::parse_library(out.text);
  ASSERT_TRUE(library) << library.error();
  EXPECT_EQ(library->product, "Tessik");
  EXPECT_EQ(library->version, "0.2.0");

  MemoryStore copy;
  const varnel::LibraryImport done = varnel::import_library(copy, *library, kApp);
  EXPECT_EQ(done.summary(), "Imported 4 presets");
  EXPECT_EQ(copy.folders, original.folders);  // texts byte for byte, the empty folder too
  EXPECT_EQ(copy.tree(), original.tree());
}

TEST(LibraryTest, ImportingTwiceRenamesEveryPresetWithTwo) {
  const MemoryStore original = sample_store();
  auto library = varnel::parse_library(varnel::export_library(original, kApp).text);
  ASSERT_TRUE(library);
  MemoryStore store;
  (void)varnel::import_library(store, *library, kApp);
  // Each name is now taken, so each preset gets the suffix " 2". The folder Empty exists already
  // too, but that counts neither as renamed nor as skipped.
  const varnel::LibraryImport again = varnel::import_library(store, *library, kApp);
  EXPECT_EQ(again.imported, 4u);
  EXPECT_EQ(again.renamed, 4u);
  EXPECT_EQ(again.summary(), "Imported 4 presets (4 renamed)");
  EXPECT_THAT(store.tree(), ElementsAre(Folder{{"bass", "bass 2", "Pad", "Pad 2"}, std::nullopt},
                                        Folder{{}, "Empty"}, Folder{{"EP", "EP 2", "Lead", "Lead 2"}, "Keys"}));
  // The library's text is written as it was: the copy keeps its own "name" line.
  EXPECT_EQ(store.folders["Keys"]["EP 2"], original.folders.at("Keys").at("EP"));
}

TEST(LibraryTest, ImportSkipsWhatItCannotUseAndSaysWhy) {
  struct Case {
    const char* label;
    std::string text;
    const char* summary;
    std::map<std::string, std::map<std::string, std::string>> folders;  // names only checked
  };
  const std::string ok = preset_text("X", 1.0f);
  const std::string head = "# varnel preset library\nlibrary = 1\n";
  const Case cases[] = {
      {"header only", head, "Imported 0 presets", {{"", {}}}},
      {"slash in the name", head + "\n[a/b/c]\n" + ok,
       "Imported 0 presets (1 skipped: \u201ca/b/c\u201d: \"b/c\" can't be a preset name (no / \\ : or leading dot))",
       {{"", {}}}},
      {"same folder, other case", head + "\n[Keys/Lead]\n" + ok + "\n[keys/lead]\n" + ok,
       "Imported 2 presets (1 renamed)", {{"", {}}, {"Keys", {{"Lead", ""}, {"lead 2", ""}}}}},
      {"bad number", head + "\n[Keys/Bad]\nname = Bad\nformat = 1\np3 = x\n\n[Good]\n" + ok,
       "Imported 1 preset (1 skipped: \u201cKeys/Bad\u201d: line 3: \"x\" is not a number)", {{"", {{"Good", ""}}}}},
      {"other version", head + "\n[Old]\n" + preset_text("Old", 1.0f, "0.3.0"),
       "Imported 0 presets (1 skipped: \u201cOld\u201d: it was made by Tessik 0.3.0; this is 0.2.0, which reads 0.2.x)",
       {{"", {}}}},
      {"root's name as folder", head + "\n[UNCATEGORISED/]\n",
       "Imported 0 presets (1 skipped: folder \u201cUNCATEGORISED\u201d: \"UNCATEGORISED\" is the root's name; choose another)",
       {{"", {}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto library = varnel::parse_library(c.text);
    ASSERT_TRUE(library) << library.error();
    MemoryStore store;
    EXPECT_EQ(varnel::import_library(store, *library, kApp).summary(), c.summary);
    // Copying each folder's map first and then blanking its texts keeps empty folders in the
    // comparison; the root "" is expected even when nothing was imported.
    std::map<std::string, std::map<std::string, std::string>> names;
    for (const auto& [folder, presets] : store.folders)
      for (auto& entry : names[folder] = presets) entry.second.clear();
    EXPECT_EQ(names, c.folders);
  }
}

TEST(LibraryTest, ImportNeverOverwritesAPresetTheListingMissed) {
  // A store whose tree misses a preset must still not lose it.
  class Hiding final : public varnel::PresetStore {
   public:
    MemoryStore inner;
    // The listing claims that the root is empty, while read still finds what is there. A free name
    // therefore can't be decided from the tree alone.
    std::vector<Folder> tree() const override { return {Folder{{}, std::nullopt}}; }
    std::optional<std::string> read(const PresetPath& p) const override { return inner.read(p); }
    varnel_core::Status write(const PresetPath& p, std::string_view t) override { return inner.write(p, t); }
    varnel_core::Status remove(const PresetPath& p) override { return inner.remove(p); }
    varnel_core::Status add_folder(std::string_view n) override { return inner.add_folder(n); }
    varnel_core::Status rename_folder(std::string_view a, std::string_view b) override { return inner.rename_folder(a, b); }
    varnel_core::Status remove_folder(std::string_view n) override { return inner.remove_folder(n); }
    varnel_core::Status rename(const PresetPath& p, std::string_view n) override { return inner.rename(p, n); }
    varnel_core::Status move_to(const PresetPath& p, const std::optional<std::string>& f) override { return inner.move_to(p, f); }
  } store;
  // The text isn't even a valid preset: what matters is that the name is occupied, and that these
  // exact bytes survive.
  store.inner.folders[""]["Pad"] = "mine";
  auto library = varnel::parse_library("# varnel preset library\nlibrary = 1\n[Pad]\n" + preset_text("Pad", 2.0f));
  ASSERT_TRUE(library);
  EXPECT_EQ(varnel::import_library(store, *library, kApp).summary(), "Imported 1 preset (1 renamed)");
  EXPECT_EQ(store.inner.folders[""]["Pad"], "mine");
  EXPECT_TRUE(store.inner.folders[""].contains("Pad 2"));
}

TEST(LibraryTest, AnImportRunsAsOneBatchOfWrites) {
  // A store that logs the calls that matter to durability.
  class Logging final : public varnel::PresetStore {
   public:
    MemoryStore inner;
    std::vector<std::string> log;
    std::vector<Folder> tree() const override { return inner.tree(); }
    std::optional<std::string> read(const PresetPath& p) const override { return inner.read(p); }
    varnel_core::Status write(const PresetPath& p, std::string_view t) override {
      log.push_back("write " + p.display());
      return inner.write(p, t);
    }
    varnel_core::Status remove(const PresetPath& p) override { return inner.remove(p); }
    varnel_core::Status add_folder(std::string_view n) override {
      log.push_back("add folder " + std::string(n));
      return inner.add_folder(n);
    }
    varnel_core::Status rename_folder(std::string_view a, std::string_view b) override { return inner.rename_folder(a, b); }
    varnel_core::Status remove_folder(std::string_view n) override { return inner.remove_folder(n); }
    varnel_core::Status rename(const PresetPath& p, std::string_view n) override { return inner.rename(p, n); }
    varnel_core::Status move_to(const PresetPath& p, const std::optional<std::string>& f) override { return inner.move_to(p, f); }
    // Batch calls have a default in PresetStore, as the store class in the test above does without
    // them; here they are logged to show where the batch starts and ends.
    void begin_batch() override { log.push_back("begin batch"); }
    void end_batch() override { log.push_back("end batch"); }
  } store;
  auto library = varnel::parse_library("# varnel preset library\nlibrary = 1\n[Empty/]\n[Pad]\n" +
                                       preset_text("Pad", 1.0f) + "[Keys/Lead]\n" + preset_text("Lead", 2.0f));
  ASSERT_TRUE(library);
  EXPECT_EQ(varnel::import_library(store, *library, kApp).summary(), "Imported 2 presets");
  // Keys has no section of its own in the library, so it is added just before its first preset is
  // written. A preset in the root needs no folder call.
  EXPECT_THAT(store.log, ElementsAre("begin batch", "add folder Empty", "write Pad", "add folder Keys", "write Keys/Lead",
                                     "end batch"));
}

TEST(LibraryTest, ParsesSectionsAndRefusesBadHeaders) {
  struct Case {
    std::string text;
    std::string error;                  // empty: parses
    std::vector<std::string> folders;   // when it parses
    std::vector<LibraryEntry> entries;  // when it parses
  };
  const Case cases[] = {
      {"\n  # varnel preset library  \r\nlibrary = +1\r\n[Pad]\r\n# varnel preset\r\nname = Pad # 2\r\n\r\n[Keys/]\r\n",
       "", {"Keys"}, {{PresetPath(std::nullopt, "Pad"), "# varnel preset\nname = Pad # 2\n"}}},
      {"# varnel preset library\nlibrary = 1 # one\nproduct = Tessik\n[]\n[Keys/Lead]  \n\n\nname = L\n\n[a/b/c]",
       "", {}, {{PresetPath("Keys", "Lead"), "name = L\n"}, {PresetPath("a", "b/c"), "\n"}}},
      {"\xEF\xBB\xBF# varnel preset library\r\nlibrary = 1\r\n[Pad]\r\nname = Pad\r\n", "", {},
       {{PresetPath(std::nullopt, "Pad"), "name = Pad\n"}}},
      {"\xEF\xBB\xBF\n\n# varnel preset library\nlibrary = 1\n", "", {}, {}},
      // A run of CRs ends the line like one CR: the blank line they leave is no preset text.
      {"# varnel preset library\nlibrary = 1\n[Pad]\n\r\r\nname = Pad\r\r\r\n", "", {},
       {{PresetPath(std::nullopt, "Pad"), "name = Pad\n"}}},
      {"# varnel preset\nname = Pad\n", "not a preset library (its first line isn't \"# varnel preset library\")", {}, {}},
      {"", "not a preset library (its first line isn't \"# varnel preset library\")", {}, {}},
      {"# varnel preset library\n\nlibrary = 2\n",
       "line 3: preset library version \"2\" is not supported (this build reads version 1)", {}, {}},
      {"# varnel preset library\r\nlibrary = 1\r\nname = x # y\r\n",
       "line 3: expected `library = 1` or a `[folder/name]` section, found \"name = x\"", {}, {}},
      {"# varnel preset library\nlibrary\n", "line 2: expected `library = 1` or a `[folder/name]` section, found \"library\"",
       {}, {}},
      {"# varnel preset library\n[Pad]\nname = Pad\n", "no `library = ...` line", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto library = varnel::parse_library(c.text);
    if (!c.error.empty()) {
      ASSERT_FALSE(library);
      EXPECT_EQ(library.error(), c.error);
      // A refused text has no library to look into, so the checks below must not run for it.
      continue;
    }
    ASSERT_TRUE(library) << library.error();
    EXPECT_EQ(library->folders, c.folders);
    EXPECT_EQ(library->entries, c.entries);
  }
}
