/*
 * Runs DirStore against real folders below a temporary HOME and compares its answers with what is
 * actually on disk. The fixture builds the store through default_for, so HOME has to be set first;
 * several tests also construct a second store on the same root with a replaced rename or move to
 * force a failure or a race at an exact moment. Tables of steps run in order on one store, each
 * step starting from the disk the previous one left. The later tests add a second process and the
 * library import on top of the same store.
 */
#include "varnel_host_native/dir_store.hpp"

#include "varnel/preset_library.hpp"
#include "varnel/text_file.hpp"
#include "varnel_model/preset.hpp"
#include "file_contents.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using testing::ElementsAre;
using varnel::Folder;
using varnel::PresetPath;
using varnel_host_native::DirStore;

namespace {

// Creates missing parent folders and replaces any old text. The stream is a temporary, so the file
// is flushed and closed when the statement ends.
void put(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// The names in `dir`, hidden ones included, in directory order.
std::vector<std::string> entries(const fs::path& dir) {
  // The order is whatever the file system gives, so a test that expects several names has to
  // compare them unordered.
  std::vector<std::string> out;
  for (const fs::directory_entry& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  return out;
}

// Every test runs with HOME set to a fresh temporary folder, removed afterwards.
class DirStoreTest : public ::testing::Test {
 protected:
  // The order matters: the old HOME is saved before it is replaced, and the store is made only
  // afterwards because default_for derives the root from HOME.
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "varnel-dir-store-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    home_ = pattern;
    // Copied into a string at once, since setenv may invalidate the pointer getenv returned.
    if (const char* old = std::getenv("HOME")) saved_home_ = old;
    ::setenv("HOME", home_.c_str(), 1);
    // Written out by hand as the path default_for is expected to reach. Nothing is created here,
    // so each test starts without a root folder.
    root_ = home_ / "Library" / "Audio" / "Presets" / "Orvane Labs" / "Tessik";
    auto store = DirStore::default_for("Orvane Labs", "Tessik");
    ASSERT_TRUE(store);
    store_.emplace(std::move(*store));
  }
  void TearDown() override {
    // An empty optional means HOME was not set at all, which differs from set but empty, so it is
    // unset again.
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
  // Optional because the store can only be built in SetUp, after HOME has changed.
  std::optional<DirStore> store_;
};

// One operation and its expected outcome. The error is a bare pointer, so a message built at run
// time must live in a named string until run_steps returns.
struct Step {
  const char* what;
  std::function<varnel_core::Status(DirStore&)> run;
  const char* error;  // empty: succeeds
};

// The steps share one store and one disk, so reordering a table changes what its later steps find.
void run_steps(DirStore& store, std::span<const Step> steps) {
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    const varnel_core::Status status = s.run(store);
    if (*s.error == '\0') {
      EXPECT_TRUE(status) << status.error();
    } else {
      // A step that wrongly succeeds has changed the disk, so this leaves run_steps and skips the
      // remaining steps; the calling test still goes on to its own checks.
      ASSERT_FALSE(status);
      EXPECT_EQ(status.error(), s.error);
    }
  }
}

}  // namespace

TEST_F(DirStoreTest, TheFirstWriteCreatesTheFoldersUnderHome) {
  EXPECT_EQ(store().root_path(), root_);
  // A Folder holds the preset names first and then its own name, nullopt for the root. The root is
  // listed even while it does not exist on disk.
  EXPECT_THAT(store().tree(), ElementsAre(Folder{{}, std::nullopt}));
  EXPECT_FALSE(fs::exists(home_ / "Library"));  // listing creates nothing

  // The spaces around Pad are trimmed, so the file is Pad.preset and the plain name reads it back.
  ASSERT_TRUE(store().write(PresetPath("Keys", " Pad "), "name = Pad\n"));
  EXPECT_EQ(contents(root_ / "Keys" / "Pad.preset"), "name = Pad\n");
  EXPECT_THAT(store().tree(), ElementsAre(Folder{{}, std::nullopt}, Folder{{"Pad"}, "Keys"}));
  EXPECT_EQ(store().read(PresetPath("Keys", "Pad")), "name = Pad\n");
  // The same name in the root is a different preset; a read does not search other folders.
  EXPECT_EQ(store().read(PresetPath(std::nullopt, "Pad")), std::nullopt);

  ::setenv("HOME", "relative/home", 1);
  // Both a relative HOME and a missing one must yield no store, or presets would land wherever the
  // host happened to be started.
  EXPECT_FALSE(DirStore::default_for("Orvane Labs", "Tessik"));
  ::unsetenv("HOME");
  EXPECT_FALSE(DirStore::default_for("Orvane Labs", "Tessik"));
}

TEST_F(DirStoreTest, ListingSkipsLinksHiddenEntriesLeftoversAndDeepFolders) {
  put(root_ / "Pad.preset", "name = Pad\n");
  // The extension is matched by case, so this one stays out of the list.
  put(root_ / "Lead.PRESET", "");
  put(root_ / ".Hidden.preset", "");
  put(root_ / ".Pad.preset.tmp", "");
  put(root_ / "notes.txt", "");
  put(root_ / " Spaced.preset", "");  // would address "Spaced" once trimmed
  fs::create_directories(root_ / "Dir.preset");
  fs::create_symlink(root_ / "Pad.preset", root_ / "Linked.preset");  // a linked preset is a preset
  put(root_ / ".git" / "x.preset", "");
  // A folder with the root's own display name is skipped too, since it could not be told apart
  // from the root.
  put(root_ / "uncategorised" / "y.preset", "");
  put(root_ / "Keys" / "EP.preset", "");
  // Folders go one level deep: Deep and its preset are not listed, while Keys still is.
  put(root_ / "Keys" / "Deep" / "z.preset", "");
  fs::create_directory_symlink(root_ / "Keys", root_ / "KeysLink");

  // A folder named like a preset file is a folder like any other.
  EXPECT_THAT(store().tree(), ElementsAre(Folder{{"Linked", "Pad"}, std::nullopt}, Folder{{}, "Dir.preset"},
                                          Folder{{"EP"}, "Keys"}));
  EXPECT_EQ(store().read(PresetPath(std::nullopt, "Linked")), "name = Pad\n");
  // The link leads to a real folder, yet removal must refuse it; following it would delete the
  // presets in Keys.
  const varnel_core::Status removed = store().remove_folder("KeysLink");
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error(), "\"KeysLink\" is not a folder");
  EXPECT_TRUE(fs::exists(root_ / "Keys" / "EP.preset"));
}

TEST_F(DirStoreTest, RenamesAllowCaseChangesButNeverReplaceAnotherPreset) {
  put(root_ / "Pad.preset", "pad text");
  put(root_ / "Lead.preset", "lead text");
  put(root_ / "Solo.preset", "upper solo");
  // This needs a file system that tells case apart; elsewhere it would overwrite Solo.preset.
  put(root_ / "solo.preset", "lower solo");  // a different file on this file system
  fs::create_directories(root_ / "Keys");
  fs::create_directories(root_ / "Bass");
  // The steps build on each other: Pad becomes pad, and the refused rename leaves it there. A new
  // name that differs only by case is allowed unless a separate file already has it, as solo does.
  // Renaming Lead to itself succeeds and changes nothing, and KEYS exists for the last move only
  // because of the folder rename before it.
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
  // Sorting ignores case, so pad comes before Solo; Solo and solo are equal that way and the
  // capital goes first.
  EXPECT_THAT(store().tree(), ElementsAre(Folder{{"pad", "Solo", "solo"}, std::nullopt}, Folder{{}, "Bass"},
                                          Folder{{"Lead"}, "KEYS"}));
  EXPECT_EQ(contents(root_ / "pad.preset"), "pad text");
  EXPECT_EQ(contents(root_ / "solo.preset"), "lower solo");
  EXPECT_EQ(contents(root_ / "KEYS" / "Lead.preset"), "lead text");
}

TEST_F(DirStoreTest, RefusesNamesThatCouldLeaveTheRoot) {
  put(root_ / "Pad.preset", "pad");
  fs::create_directories(root_ / "Keys");
  // Each operation that takes a name gets a bad one. The message quotes the trimmed name, so a
  // space before .hidden does not hide the dot. ../Tessik/Pad would lead straight back to the
  // existing Pad, but names are judged by their text and not by where they end up.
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
  // This path also resolves to the real Pad.preset, so nullopt shows that the name was refused and
  // not merely that no file was found.
  EXPECT_EQ(store().read(PresetPath("..", "Tessik/Pad")), std::nullopt);
  // Nothing appeared anywhere but the root and the folders leading to it.
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(home_)) {
    const bool in_root = e.path() == root_ / "Pad.preset" || e.path() == root_ / "Keys";
    // A folder is on the way when its path plus a slash begins the root's path. Without the slash
    // a stray folder named Tess would pass as the start of Tessik.
    const bool on_the_way = root_.string().starts_with(e.path().string() + "/") || e.path() == root_;
    EXPECT_TRUE(in_root || on_the_way) << e.path();
  }
}

TEST_F(DirStoreTest, AFolderLinkedOutsideTheRootIsRefusedByTheContainmentGuard) {
  // Outside the root but still below the temporary home, so TearDown removes it as well.
  const fs::path outside = home_ / "outside";
  put(outside / "Secret.preset", "secret");
  put(root_ / "Pad.preset", "pad");
  // Out is a valid name, so the name check lets it pass and the refusal has to come from looking
  // at the disk.
  fs::create_directory_symlink(outside, root_ / "Out");
  // The message gives the path as addressed, then the root with its links resolved, hence
  // canonical for the second one only.
  const std::string outside_message =
      (root_ / "Out").string() + " is outside the preset folder " + fs::canonical(root_).string();
  const std::string not_a_folder = "\"Out\" is not a folder";
  // Two refusals are expected. Writing, removing and moving out reach the containment guard;
  // renaming in Out, moving into it and the folder operations stop earlier because a link does not
  // count as a folder.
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
  // Listing and reading the outside folder directly shows that no refused step added, changed or
  // deleted anything there.
  EXPECT_THAT(left, ElementsAre("Secret.preset"));
  EXPECT_EQ(contents(outside / "Secret.preset"), "secret");
  EXPECT_EQ(contents(root_ / "Pad.preset"), "pad");
}

TEST_F(DirStoreTest, AWriteInterruptedBeforeTheRenameLeavesThePreviousPresetIntact) {
  ASSERT_TRUE(store().write(PresetPath(std::nullopt, "Pad"), "first"));
  // The second constructor argument replaces the rename that puts a finished temporary file in
  // place. The new text is thus already written when the save fails, as it would be after a crash
  // at that point.
  DirStore crashing(root_, [](const char*, const char*) {
    errno = EIO;
    return -1;
  });
  const varnel_core::Status interrupted = crashing.write(PresetPath(std::nullopt, "Pad"), "second");
  ASSERT_FALSE(interrupted);
  // The error names the final file under the resolved root, not the temporary one, followed by the
  // system's text for EIO.
  EXPECT_EQ(interrupted.error(), (fs::canonical(root_) / "Pad.preset").string() + ": Input/output error");
  EXPECT_EQ(store().read(PresetPath(std::nullopt, "Pad")), "first");
  EXPECT_THAT(entries(root_), ElementsAre("Pad.preset"));  // the failed write took its temporary file along
  EXPECT_THAT(store().tree(), ElementsAre(Folder{{"Pad"}, std::nullopt}));

  // A normal store can save the same name afterwards, so the failure left nothing that blocks it.
  ASSERT_TRUE(store().write(PresetPath(std::nullopt, "Pad"), "third"));
  EXPECT_EQ(store().read(PresetPath(std::nullopt, "Pad")), "third");
  EXPECT_THAT(entries(root_), ElementsAre("Pad.preset"));
}

TEST_F(DirStoreTest, ASaveRemovesWhatACrashedSaveLeftButNotAnotherInstancesSaveInProgress) {
  // Well past the ten minutes after which a temporary file is stale, and taken from the file clock
  // because last_write_time expects that clock.
  const auto an_hour_ago = fs::file_time_type::clock::now() - std::chrono::hours(1);
  put(root_ / "Pad.preset", "first");
  // Both forms count as leftovers: the one with a random suffix and the fixed name.
  for (const char* crashed : {".Pad.preset.tmp.Ab3xY9", ".Pad.preset.tmp"}) {
    put(root_ / crashed, "half");
    fs::last_write_time(root_ / crashed, an_hour_ago);
  }
  // Its name fits the pattern for Pad, so only its fresh time protects it.
  put(root_ / ".Pad.preset.tmp.Cd4zW0", "running");  // another instance, a moment ago
  // Old enough to be stale, but a save of Pad clears up after Pad only.
  put(root_ / ".Lead.preset.tmp.Ef5vU1", "other");   // another preset's
  fs::last_write_time(root_ / ".Lead.preset.tmp.Ef5vU1", an_hour_ago);
  put(root_ / "Keys" / "Pad.preset", "keys");
  // Something at the fixed temporary name that no save can open blocked this name for good.
  fs::create_directory(root_ / "Keys" / ".Pad.preset.tmp");

  ASSERT_TRUE(store().write(PresetPath(std::nullopt, "Pad"), "second"));
  // Succeeds although a folder occupies the fixed temporary name, since a save writes to a name
  // with a random suffix.
  ASSERT_TRUE(store().write(PresetPath("Keys", "Pad"), "keys 2"));
  EXPECT_EQ(store().read(PresetPath(std::nullopt, "Pad")), "second");
  EXPECT_EQ(store().read(PresetPath("Keys", "Pad")), "keys 2");
  // The two crashed files are gone; the recent one and the one for Lead remain.
  EXPECT_THAT(entries(root_), testing::UnorderedElementsAre("Pad.preset", "Keys", ".Pad.preset.tmp.Cd4zW0",
                                                           ".Lead.preset.tmp.Ef5vU1"));
  EXPECT_THAT(store().tree(), ElementsAre(Folder{{"Pad"}, std::nullopt}, Folder{{"Pad"}, "Keys"}));
}

TEST_F(DirStoreTest, ExistsSeesAnythingAtTheNameEvenWhatCannotBeRead) {
  put(root_ / "Plain.preset", "name = Plain\n");
  // A lone byte E9 followed by a line break is not valid UTF-8, so this file exists but cannot be
  // read as text.
  put(root_ / "Latin1.preset", "name = caf\xe9\n");
  put(root_ / "Locked.preset", "name = Locked\n");
  // Only exists is asked about this file: a test run as root could still read it without any
  // permission bits.
  fs::permissions(root_ / "Locked.preset", fs::perms::none);
  put(root_ / "Huge.preset", "");
  fs::resize_file(root_ / "Huge.preset", varnel::kTextFileLimit + 1);  // sparse: no disk used
  // The link's target is missing, so a check that follows links would call the name free.
  fs::create_symlink(root_ / "nowhere", root_ / "Dangling.preset");
  fs::create_directories(root_ / "Dir.preset");
  put(root_ / "Keys" / "EP.preset", "name = EP\n");
  struct Case {
    std::optional<std::string> folder;
    const char* name;
    bool exists;
  };
  // Anything at the name counts, including a folder or a broken link. Names are trimmed, so Plain
  // with spaces is found; the folder is part of the address, so Plain in Keys is not. An invalid
  // name such as .Plain answers false.
  const Case kCases[] = {
      {std::nullopt, "Plain", true},   {std::nullopt, "Latin1", true},  {std::nullopt, "Locked", true},
      {std::nullopt, "Huge", true},    {std::nullopt, "Dangling", true}, {std::nullopt, "Dir", true},
      {"Keys", "EP", true},            {std::nullopt, " Plain ", true},  {std::nullopt, "Missing", false},
      {"Keys", "Plain", false},        {"Nope", "EP", false},            {std::nullopt, ".Plain", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(store().exists(PresetPath(c.folder, c.name)), c.exists);
  }
  // Reading finds none of these, which is why exists must not read.
  EXPECT_EQ(store().read(PresetPath(std::nullopt, "Latin1")), std::nullopt);
  EXPECT_EQ(store().read(PresetPath(std::nullopt, "Huge")), std::nullopt);
}

TEST_F(DirStoreTest, EveryOperationRefusesNamesTooLongToSave) {
  // The limit leaves room for the temporary file: 236 bytes of name, 7 for .preset and the 12 a
  // temporary name adds make 255, the usual longest file name on Linux.
  const std::string longest(DirStore::kNameLimit, 'a');
  const std::string too_long = longest + "b";
  std::string accented;  // 118 characters, 237 bytes
  // Each é takes two bytes in UTF-8, so 118 of them fill the limit of 236 exactly and the x goes
  // one over.
  for (int i = 0; i < 118; ++i) accented += "\u00e9";
  accented += "x";
  const std::string longest_folder(DirStore::kFolderNameLimit, 'f');
  const std::string too_long_folder = longest_folder + "g";
  // With .preset this is 247 bytes, which the disk accepts, but its temporary name would need 259.
  const std::string disk_made(240, 'd');  // made by another program: listed, read, renamed shorter
  put(root_ / "Pad.preset", "pad");
  put(root_ / (disk_made + ".preset"), "disk");
  fs::create_directories(root_ / "Keys");
  const std::string preset_message = "\"" + too_long + "\" can't be a preset name (at most 236 bytes)";
  const std::string accented_message = "\"" + accented + "\" can't be a preset name (at most 236 bytes)";
  const std::string disk_message = "\"" + disk_made + "\" can't be a preset name (at most 236 bytes)";
  const std::string folder_message = "\"" + too_long_folder + "\" can't be a folder name (at most 255 bytes)";
  const std::string taken_message = "a preset called \"" + longest + "\" already exists";
  // The refusals come first and leave the disk unchanged. A move keeps the name, so the 240-byte
  // one is refused; a rename checks the new name only, so the same preset can be made shorter and
  // then saved. The rename to the longest name must follow the write that takes it, and its
  // trailing space is trimmed before the length counts.
  const Step steps[] = {
      {"write", [&](DirStore& s) { return s.write(PresetPath(std::nullopt, too_long), "t"); }, preset_message.c_str()},
      {"write bytes, not characters", [&](DirStore& s) { return s.write(PresetPath(std::nullopt, accented), "t"); },
       accented_message.c_str()},
      {"rename", [&](DirStore& s) { return s.rename(PresetPath(std::nullopt, "Pad"), too_long); }, preset_message.c_str()},
      {"move", [&](DirStore& s) { return s.move_to(PresetPath(std::nullopt, disk_made), "Keys"); }, disk_message.c_str()},
      {"add folder", [&](DirStore& s) { return s.add_folder(too_long_folder); }, folder_message.c_str()},
      {"rename folder", [&](DirStore& s) { return s.rename_folder("Keys", too_long_folder); }, folder_message.c_str()},
      {"write into a folder", [&](DirStore& s) { return s.write(PresetPath(too_long_folder, "p"), "t"); },
       folder_message.c_str()},
      {"write the longest", [&](DirStore& s) { return s.write(PresetPath(std::nullopt, longest), "long"); }, ""},
      {"write into the longest folder", [&](DirStore& s) { return s.write(PresetPath(longest_folder, longest), "deep"); }, ""},
      {"rename to the longest", [&](DirStore& s) { return s.rename(PresetPath(std::nullopt, "Pad"), longest + " "); },
       taken_message.c_str()},
      {"rename a long one shorter", [&](DirStore& s) { return s.rename(PresetPath(std::nullopt, disk_made), "Disk"); }, ""},
      {"save it again", [&](DirStore& s) { return s.write(PresetPath(std::nullopt, "Disk"), "disk 2"); }, ""},
  };
  run_steps(store(), steps);
  EXPECT_EQ(store().read(PresetPath(std::nullopt, longest)), "long");
  EXPECT_EQ(store().read(PresetPath(longest_folder, longest)), "deep");
  EXPECT_EQ(store().read(PresetPath(std::nullopt, "Disk")), "disk 2");
  // Ignoring case puts the row of a before Disk and the row of f before Keys; plain byte order
  // would reverse both.
  EXPECT_THAT(store().tree(), ElementsAre(Folder{{longest, "Disk", "Pad"}, std::nullopt}, Folder{{longest}, longest_folder},
                                          Folder{{}, "Keys"}));
}

TEST_F(DirStoreTest, RenamesAndMovesNeverReplaceAPresetThatAppearsAfterTheCheck) {
  put(root_ / "Pad.preset", "pad");
  fs::create_directories(root_ / "Keys");
  fs::create_directories(root_ / "Bass");
  // Another instance saves at the target between the check and the move.
  DirStore racing(root_, &DirStore::system_rename, [](const char* from, const char* to) {
    // Runs after the store has found the target free. It creates a target of the same kind as the
    // source, a folder with a preset in it or a single file, so the real move that follows meets
    // something already there.
    if (fs::is_directory(from)) {
      fs::create_directory(to);
      std::ofstream(fs::path(to) / "Saved.preset") << "saved meanwhile";
    } else {
      std::ofstream(to) << "saved meanwhile";
    }
    // The real move decides the outcome: it has to fail on the new target instead of replacing it.
    return DirStore::system_move(from, to);
  });
  // The messages match those of the ordinary check, so a caller cannot tell a lost race from a
  // name that was taken all along. Pad stays in place after the first refusal, which the second
  // step relies on.
  const Step steps[] = {
      {"rename", [](DirStore& s) { return s.rename(PresetPath(std::nullopt, "Pad"), "Lead"); },
       "a preset called \"Lead\" already exists"},
      {"move", [](DirStore& s) { return s.move_to(PresetPath(std::nullopt, "Pad"), "Keys"); },
       "a preset called \"Keys/Pad\" already exists"},
      {"rename folder", [](DirStore& s) { return s.rename_folder("Bass", "Drums"); },
       "a folder called \"Drums\" already exists"},
  };
  run_steps(racing, steps);
  EXPECT_EQ(contents(root_ / "Pad.preset"), "pad");
  EXPECT_EQ(contents(root_ / "Lead.preset"), "saved meanwhile");
  EXPECT_EQ(contents(root_ / "Keys" / "Pad.preset"), "saved meanwhile");
  // An empty folder could be replaced by a plain rename, so the file inside shows that this one
  // was left alone.
  EXPECT_EQ(contents(root_ / "Drums" / "Saved.preset"), "saved meanwhile");
  EXPECT_TRUE(fs::is_directory(root_ / "Bass"));
}

namespace {

// Shared by the writer and the checker: numbered_text puts this many values in and whole expects
// exactly as many back.
constexpr int kValueLines = 300;

// A preset text a reader can tell is whole: every value line and the author line last.
std::string numbered_text(int writer, int save) {
  // The name tells which writer and save a text came from; ids run from 1 to 300 and every value
  // equals the save number.
  varnel_model::Preset p;
  p.name = "W" + std::to_string(writer) + " " + std::to_string(save);
  for (int i = 0; i < kValueLines; ++i) p.values.push_back({static_cast<std::uint32_t>(i + 1), static_cast<float>(save)});
  // The author line is added by hand after the rest, so a text cut off anywhere before it fails
  // the check for author.
  return p.to_text({}) + "author = whole\n";
}

// A missing preset counts as broken too, because a reader must never find the name empty between
// two saves.
bool whole(const std::optional<std::string>& text) {
  if (!text) return false;
  auto p = varnel_model::Preset::parse(*text);
  return p && p->author == "whole" && p->values.size() == static_cast<std::size_t>(kValueLines);
}

}  // namespace

TEST_F(DirStoreTest, TwoProcessesSavingOneNameNeverShowABrokenPresetNorLeaveATemporaryFile) {
  constexpr int kSaves = 150;
  const PresetPath pad(std::nullopt, "Pad");
  // Written before the processes start, so even the first load has a whole preset to find.
  ASSERT_TRUE(store().write(pad, numbered_text(0, 0)));
  std::vector<pid_t> writers;
  for (int w = 1; w <= 2; ++w) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child must end through _exit. Returning would run TearDown here and delete the folder
    // the others are using, and would carry on with the remaining tests in a second process.
    if (pid == 0) {
      // Another instance of the plug-in in another host: its own store over the same folder.
      DirStore mine(root_);
      for (int i = 0; i < kSaves; ++i) {
        if (!mine.write(pad, numbered_text(w, i))) ::_exit(1);
        // The text read back may be the other writer's, so this asks only whether it is whole, not
        // whose it is.
        if (!whole(mine.read(pad))) ::_exit(2);  // a success must leave a whole preset
      }
      ::_exit(0);
    }
    writers.push_back(pid);
  }
  int loads = 0, broken = 0, running = 2;
  std::vector<int> statuses;
  // The parent keeps loading for as long as a writer runs, so its reads fall between and during
  // the saves.
  while (running > 0) {
    ++loads;
    if (!whole(store().read(pad))) ++broken;
    // Taken by reference because a finished writer's entry is set to 0 below.
    for (pid_t& pid : writers) {
      int status = 0;
      // WNOHANG returns at once while the child still runs, so the loop goes back to reading. The
      // test for pid > 0 skips a finished writer; waitpid with 0 would wait for any child in the
      // process group.
      if (pid > 0 && ::waitpid(pid, &status, WNOHANG) == pid) {
        statuses.push_back(status);
        pid = 0;
        --running;
      }
    }
  }
  // A status of 0 means a normal exit with code 0. An exit code appears multiplied by 256, so a
  // failed save shows up as 256 and a broken preset as 512.
  EXPECT_THAT(statuses, ElementsAre(0, 0)) << "1: a save failed, 2: a save left a broken preset";
  EXPECT_EQ(broken, 0) << "of " << loads << " loads";
  // Guards the test itself: with only a few loads, finding none broken would prove little.
  EXPECT_GT(loads, kSaves);
  EXPECT_THAT(entries(root_), ElementsAre("Pad.preset"));
}

namespace {

// Set by the test before each use; a plain function has no other place to keep its count.
int renames_left = 0;

int rename_until_the_disk_fills(const char* from, const char* to) {
  // The value is compared before it is lowered: starting from 6, six calls see 6 down to 1 and go
  // through, and the seventh sees 0 and fails, as does each one after it.
  if (renames_left-- <= 0) {
    errno = ENOSPC;
    return -1;
  }
  return std::rename(from, to);
}

// Even numbers go into the root and odd ones into Keys. For i = 3 the section is [Keys/P3] with
// the lines name = P3 and p1 = 3.
std::string library_of(int presets) {
  std::string text = "# varnel preset library\nlibrary = 1\n";
  for (int i = 0; i < presets; ++i) {
    const std::string name = "P" + std::to_string(i);
    text += "\n[" + std::string(i % 2 == 0 ? "" : "Keys/") + name + "]\nname = " + name + "\np1 = " + std::to_string(i) + "\n";
  }
  return text;
}

}  // namespace

TEST_F(DirStoreTest, ALibraryImportKeepsWhatItWroteWholeWhenWritesStartFailing) {
  auto library = varnel::parse_library(library_of(10));
  ASSERT_TRUE(library) << library.error();
  // Each saved preset takes one rename, so P0 to P5 are stored and P6 to P9 fail, which gives the
  // 4 skipped below.
  renames_left = 6;
  DirStore filling(root_, &rename_until_the_disk_fills);
  const varnel::LibraryImport done = varnel::import_library(filling, *library, std::nullopt);
  // The summary counts every skipped preset but quotes only the first failure, P6, with its error.
  EXPECT_EQ(done.summary(), "Imported 6 presets (4 skipped: \u201cP6\u201d: " +
                                (fs::canonical(root_) / "P6.preset").string() + ": No space left on device)");
  EXPECT_THAT(store().tree(), ElementsAre(Folder{{"P0", "P2", "P4"}, std::nullopt}, Folder{{"P1", "P3", "P5"}, "Keys"}));
  for (int i = 0; i < 6; ++i) {
    const PresetPath path(i % 2 == 0 ? std::nullopt : std::optional<std::string>("Keys"), "P" + std::to_string(i));
    // A stored preset holds the lines of its section without the header in brackets.
    EXPECT_EQ(store().read(path), "name = P" + std::to_string(i) + "\np1 = " + std::to_string(i) + "\n");
  }
  // Exact lists, hidden names included, so the four failed writes left no temporary file in either
  // folder.
  EXPECT_THAT(entries(root_), testing::UnorderedElementsAre("P0.preset", "P2.preset", "P4.preset", "Keys"));
  EXPECT_THAT(entries(root_ / "Keys"), testing::UnorderedElementsAre("P1.preset", "P3.preset", "P5.preset"));
}

TEST_F(DirStoreTest, ALibraryImportNeverReplacesAPresetItCannotRead) {
  // Not valid UTF-8, so read returns nothing for it. An import that took an unreadable preset for
  // a free name would overwrite it.
  put(root_ / "Pad.preset", "name = caf\xe9\n");
  auto library = varnel::parse_library("# varnel preset library\nlibrary = 1\n[Pad]\nname = Pad\n");
  ASSERT_TRUE(library);
  // Pad counts as taken, so the imported one is saved as Pad 2 and reported as renamed.
  EXPECT_EQ(varnel::import_library(store(), *library, std::nullopt).summary(), "Imported 1 preset (1 renamed)");
  EXPECT_EQ(contents(root_ / "Pad.preset"), "name = caf\xe9\n");
  EXPECT_EQ(store().read(PresetPath(std::nullopt, "Pad 2")), "name = Pad\n");
}
