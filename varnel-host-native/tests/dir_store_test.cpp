#include "varnel_host_native/dir_store.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

namespace fs = std::filesystem;
using testing::ElementsAre;
using varnel::Folder;
using varnel::PresetPath;
using varnel_host_native::DirStore;

namespace {

void put(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

std::string contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Every test runs with HOME set to a fresh temporary folder, removed afterwards.
class DirStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "varnel-dir-store-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    home_ = pattern;
    if (const char* old = std::getenv("HOME")) saved_home_ = old;
    ::setenv("HOME", home_.c_str(), 1);
    root_ = home_ / "Library" / "Audio" / "Presets" / "Orvane Labs" / "Tessik";
    auto store = DirStore::default_for("Orvane Labs", "Tessik");
    ASSERT_TRUE(store);
    store_.emplace(std::move(*store));
  }
  void TearDown() override {
    if (saved_home_) {
      ::setenv("HOME", saved_home_->c_str(), 1);
    } else {
      ::unsetenv("HOME");
    }
    std::error_code ec;
    fs::remove_all(home_, ec);
  }
  DirStore& store() { return *store_; }

  fs::path home_, root_;
  std::optional<std::string> saved_home_;
  std::optional<DirStore> store_;
};

struct Step {
  const char* what;
  std::function<varnel_core::Status(DirStore&)> run;
  const char* error;  // empty: succeeds
};

void run_steps(DirStore& store, std::span<const Step> steps) {
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    const varnel_core::Status status = s.run(store);
    if (*s.error == '\0') {
      EXPECT_TRUE(status) << status.error();
    } else {
      ASSERT_FALSE(status);
      EXPECT_EQ(status.error(), s.error);
    }
  }
}

}  // namespace

TEST_F(DirStoreTest, TheFirstWriteCreatesTheFoldersUnderHome) {
  EXPECT_EQ(store().root_path(), root_);
  EXPECT_THAT(store().tree(), ElementsAre(Folder{{}, std::nullopt}));
  EXPECT_FALSE(fs::exists(home_ / "Library"));  // listing creates nothing

  ASSERT_TRUE(store().write(PresetPath("Keys", " Pad "), "name = Pad\n"));
  EXPECT_EQ(contents(root_ / "Keys" / "Pad.preset"), "name = Pad\n");
  EXPECT_THAT(store().tree(), ElementsAre(Folder{{}, std::nullopt}, Folder{{"Pad"}, "Keys"}));
  EXPECT_EQ(store().read(PresetPath("Keys", "Pad")), "name = Pad\n");
  EXPECT_EQ(store().read(PresetPath(std::nullopt, "Pad")), std::nullopt);

  ::setenv("HOME", "relative/home", 1);
  EXPECT_FALSE(DirStore::default_for("Orvane Labs", "Tessik"));
  ::unsetenv("HOME");
  EXPECT_FALSE(DirStore::default_for("Orvane Labs", "Tessik"));
}

TEST_F(DirStoreTest, ListingSkipsLinksHiddenEntriesLeftoversAndDeepFolders) {
  put(root_ / "Pad.preset", "name = Pad\n");
  put(root_ / "Lead.PRESET", "");
  put(root_ / ".Hidden.preset", "");
  put(root_ / ".Pad.preset.tmp", "");
  put(root_ / "notes.txt", "");
  put(root_ / " Spaced.preset", "");  // would address "Spaced" once trimmed
  fs::create_directories(root_ / "Dir.preset");
  fs::create_symlink(root_ / "Pad.preset", root_ / "Linked.preset");  // a linked preset is a preset
  put(root_ / ".git" / "x.preset", "");
  put(root_ / "uncategorised" / "y.preset", "");
  put(root_ / "Keys" / "EP.preset", "");
  put(root_ / "Keys" / "Deep" / "z.preset", "");
  fs::create_directory_symlink(root_ / "Keys", root_ / "KeysLink");

  // A folder named like a preset file is a folder like any other.
  EXPECT_THAT(store().tree(), ElementsAre(Folder{{"Linked", "Pad"}, std::nullopt}, Folder{{}, "Dir.preset"},
                                          Folder{{"EP"}, "Keys"}));
  EXPECT_EQ(store().read(PresetPath(std::nullopt, "Linked")), "name = Pad\n");
  const varnel_core::Status removed = store().remove_folder("KeysLink");
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error(), "\"KeysLink\" is not a folder");
  EXPECT_TRUE(fs::exists(root_ / "Keys" / "EP.preset"));
}

TEST_F(DirStoreTest, RenamesAllowCaseChangesButNeverReplaceAnotherPreset) {
  put(root_ / "Pad.preset", "pad text");
  put(root_ / "Lead.preset", "lead text");
  put(root_ / "Solo.preset", "upper solo");
  put(root_ / "solo.preset", "lower solo");  // a different file on this file system
  fs::create_directories(root_ / "Keys");
  fs::create_directories(root_ / "Bass");
  const Step steps[] = {
      {"Pad to pad", [](DirStore& s) { return s.rename(PresetPath(std::nullopt, "Pad"), "pad"); }, ""},
      {"pad to Lead", [](DirStore& s) { return s.rename(PresetPath(std::nullopt, "pad"), "Lead"); },
       "a preset called \"Lead\" already exists"},
      {"Lead to Lead", [](DirStore& s) { return s.rename(PresetPath(std::nullopt, "Lead"), "Lead"); }, ""},
      {"Solo to solo", [](DirStore& s) { return s.rename(PresetPath(std::nullopt, "Solo"), "solo"); },
       "a preset called \"solo\" already exists"},
      {"gone", [](DirStore& s) { return s.rename(PresetPath(std::nullopt, "Gone"), "New"); }, "no preset \"Gone\""},
      {"Keys to KEYS", [](DirStore& s) { return s.rename_folder("Keys", "KEYS"); }, ""},
      {"KEYS to Bass", [](DirStore& s) { return s.rename_folder("KEYS", "Bass"); }, "a folder called \"Bass\" already exists"},
      {"to a missing folder", [](DirStore& s) { return s.move_to(PresetPath(std::nullopt, "Lead"), "Nope"); },
       "no folder \"Nope\""},
      {"into KEYS", [](DirStore& s) { return s.move_to(PresetPath(std::nullopt, "Lead"), "KEYS"); }, ""},
  };
  run_steps(store(), steps);
  EXPECT_THAT(store().tree(), ElementsAre(Folder{{"pad", "Solo", "solo"}, std::nullopt}, Folder{{}, "Bass"},
                                          Folder{{"Lead"}, "KEYS"}));
  EXPECT_EQ(contents(root_ / "pad.preset"), "pad text");
  EXPECT_EQ(contents(root_ / "solo.preset"), "lower solo");
  EXPECT_EQ(contents(root_ / "KEYS" / "Lead.preset"), "lead text");
}

TEST_F(DirStoreTest, RefusesNamesThatCouldLeaveTheRoot) {
  put(root_ / "Pad.preset", "pad");
  fs::create_directories(root_ / "Keys");
  const Step steps[] = {
      {"write ../x", [](DirStore& s) { return s.write(PresetPath(std::nullopt, "../x"), "t"); },
       "\"../x\" can't be a preset name (no / \\ : or leading dot)"},
      {"write into ../x", [](DirStore& s) { return s.write(PresetPath("../x", "p"), "t"); },
       "\"../x\" can't be a folder name (no / \\ : or leading dot)"},
      {"write into ..", [](DirStore& s) { return s.write(PresetPath("..", "p"), "t"); },
       "\"..\" can't be a folder name (no / \\ : or leading dot)"},
      {"write .hidden", [](DirStore& s) { return s.write(PresetPath(std::nullopt, ".hidden"), "t"); },
       "\".hidden\" can't be a preset name (no / \\ : or leading dot)"},
      {"write a\\b", [](DirStore& s) { return s.write(PresetPath(std::nullopt, "a\\b"), "t"); },
       "\"a\\b\" can't be a preset name (no / \\ : or leading dot)"},
      {"add a/b", [](DirStore& s) { return s.add_folder("a/b"); }, "\"a/b\" can't be a folder name (no / \\ : or leading dot)"},
      {"add .hidden", [](DirStore& s) { return s.add_folder(" .hidden"); },
       "\".hidden\" can't be a folder name (no / \\ : or leading dot)"},
      {"add the root's name", [](DirStore& s) { return s.add_folder("UNCATEGORISED"); },
       "\"UNCATEGORISED\" is the root's name; choose another"},
      {"rename to ../x", [](DirStore& s) { return s.rename(PresetPath(std::nullopt, "Pad"), "../x"); },
       "\"../x\" can't be a preset name (no / \\ : or leading dot)"},
      {"move to ..", [](DirStore& s) { return s.move_to(PresetPath(std::nullopt, "Pad"), ".."); },
       "\"..\" can't be a folder name (no / \\ : or leading dot)"},
      {"rename folder to ../Keys", [](DirStore& s) { return s.rename_folder("Keys", "../Keys"); },
       "\"../Keys\" can't be a folder name (no / \\ : or leading dot)"},
      {"remove folder ..", [](DirStore& s) { return s.remove_folder(".."); },
       "\"..\" can't be a folder name (no / \\ : or leading dot)"},
      {"remove ../Tessik/Pad", [](DirStore& s) { return s.remove(PresetPath("../Tessik", "Pad")); },
       "\"../Tessik\" can't be a folder name (no / \\ : or leading dot)"},
  };
  run_steps(store(), steps);
  EXPECT_EQ(store().read(PresetPath("..", "Tessik/Pad")), std::nullopt);
  // Nothing appeared anywhere but the root and the folders leading to it.
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(home_)) {
    const bool in_root = e.path() == root_ / "Pad.preset" || e.path() == root_ / "Keys";
    const bool on_the_way = root_.string().starts_with(e.path().string() + "/") || e.path() == root_;
    EXPECT_TRUE(in_root || on_the_way) << e.path();
  }
}

TEST_F(DirStoreTest, AFolderLinkedOutsideTheRootIsRefusedByTheContainmentGuard) {
  const fs::path outside = home_ / "outside";
  put(outside / "Secret.preset", "secret");
  put(root_ / "Pad.preset", "pad");
  fs::create_directory_symlink(outside, root_ / "Out");
  const std::string outside_message =
      (root_ / "Out").string() + " is outside the preset folder " + fs::canonical(root_).string();
  const std::string not_a_folder = "\"Out\" is not a folder";
  const Step steps[] = {
      {"write", [](DirStore& s) { return s.write(PresetPath("Out", "x"), "t"); }, outside_message.c_str()},
      {"remove", [](DirStore& s) { return s.remove(PresetPath("Out", "Secret")); }, outside_message.c_str()},
      {"rename", [](DirStore& s) { return s.rename(PresetPath("Out", "Secret"), "Mine"); }, not_a_folder.c_str()},
      {"move out", [](DirStore& s) { return s.move_to(PresetPath("Out", "Secret"), std::nullopt); }, outside_message.c_str()},
      {"move in", [](DirStore& s) { return s.move_to(PresetPath(std::nullopt, "Pad"), "Out"); }, not_a_folder.c_str()},
      {"remove folder", [](DirStore& s) { return s.remove_folder("Out"); }, not_a_folder.c_str()},
      {"rename folder", [](DirStore& s) { return s.rename_folder("Out", "In"); }, not_a_folder.c_str()},
  };
  run_steps(store(), steps);
  EXPECT_EQ(store().read(PresetPath("Out", "Secret")), std::nullopt);
  EXPECT_THAT(store().tree(), ElementsAre(Folder{{"Pad"}, std::nullopt}));
  std::vector<fs::path> left;
  for (const fs::directory_entry& e : fs::directory_iterator(outside)) left.push_back(e.path().filename());
  EXPECT_THAT(left, ElementsAre("Secret.preset"));
  EXPECT_EQ(contents(outside / "Secret.preset"), "secret");
  EXPECT_EQ(contents(root_ / "Pad.preset"), "pad");
}

TEST_F(DirStoreTest, AWriteInterruptedBeforeTheRenameLeavesThePreviousPresetIntact) {
  ASSERT_TRUE(store().write(PresetPath(std::nullopt, "Pad"), "first"));
  DirStore crashing(root_, [](const char*, const char*) {
    errno = EIO;
    return -1;
  });
  const varnel_core::Status interrupted = crashing.write(PresetPath(std::nullopt, "Pad"), "second");
  ASSERT_FALSE(interrupted);
  EXPECT_EQ(interrupted.error(), (fs::canonical(root_) / "Pad.preset").string() + ": Input/output error");
  EXPECT_EQ(store().read(PresetPath(std::nullopt, "Pad")), "first");
  EXPECT_EQ(contents(root_ / ".Pad.preset.tmp"), "second");  // left behind, never listed
  EXPECT_THAT(store().tree(), ElementsAre(Folder{{"Pad"}, std::nullopt}));

  ASSERT_TRUE(store().write(PresetPath(std::nullopt, "Pad"), "third"));
  EXPECT_EQ(store().read(PresetPath(std::nullopt, "Pad")), "third");
  EXPECT_FALSE(fs::exists(root_ / ".Pad.preset.tmp"));
}
