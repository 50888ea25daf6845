/*
 * Checks the building blocks of a save on a real temporary folder: a hidden temporary file beside
 * the target, moves that refuse to replace anything, and the clean-up of temporaries left behind.
 * The fixture gives each test an empty folder plus helpers to write files and list names. Failures
 * are brought about by passing in a failing move function, and age by passing in a later time, so
 * no test has to wait or break a disk.
 */
#include "atomic_file.hpp"
#include "file_contents.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

namespace fs = std::filesystem;
using namespace varnel_host_native::detail;

namespace {

class AtomicFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp needs the six trailing X characters and overwrites them in place, so the path has to
    // sit in a writable string.
    std::string pattern = (fs::temp_directory_path() / "varnel-atomic-file-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    // The error_code overload keeps a failed clean-up from throwing out of TearDown.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  void put(const std::string& name, const std::string& text) { std::ofstream(dir_ / name, std::ios::binary) << text; }
  // A directory is listed in no fixed order; the set sorts the names so that tests can compare
  // them in sequence.
  std::set<std::string> names() const {
    std::set<std::string> out;
    for (const fs::directory_entry& e : fs::directory_iterator(dir_)) out.insert(e.path().filename().string());
    return out;
  }

  fs::path dir_;
};

// Stands in for rename and fails the way a system call does, with -1 and errno set, because place
// reports that errno.
int failing_move(const char*, const char*) {
  errno = EIO;
  return -1;
}

}  // namespace

TEST_F(AtomicFileTest, TemporaryFilesAreHiddenUniqueAndGoneUnlessPlaced) {
  const fs::path target = dir_ / "Pad.preset";
  put("Pad.preset", "old");
  auto first = TemporaryFile::create_for(target);
  auto second = TemporaryFile::create_for(target);
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(second) << second.error();
  EXPECT_NE(first->path(), second->path());
  for (const fs::path& p : {first->path(), second->path()}) {
    EXPECT_EQ(p.parent_path(), dir_);
    EXPECT_THAT(p.filename().string(), testing::MatchesRegex("\\.Pad\\.preset\\.tmp\\.[0-9A-Za-z]{6}"));
    // The extra is 12 bytes: a leading dot, the five of .tmp. and six random ones, so Pad.preset
    // grows from 10 to 22.
    EXPECT_EQ(p.filename().string().size(), target.filename().string().size() + kTemporaryNameExtra);
  }

  ASSERT_TRUE(first->write("new", true));
  EXPECT_EQ(first->place(target, &std::rename), 0);
  EXPECT_EQ(contents(target), "new");

  ASSERT_TRUE(second->write("newer", false));
  // place returns the error number itself, not -1. The object is still alive at the listing below,
  // so the failed place has to delete the file without waiting for the destructor.
  EXPECT_EQ(second->place(target, &failing_move), EIO);
  EXPECT_EQ(contents(target), "new");
  EXPECT_THAT(names(), testing::ElementsAre("Pad.preset"));  // the failed one removed itself

  {
    // Never placed, so leaving this scope must delete the half-written file.
    auto abandoned = TemporaryFile::create_for(target);
    ASSERT_TRUE(abandoned);
    ASSERT_TRUE(abandoned->write("half", false));
  }
  EXPECT_THAT(names(), testing::ElementsAre("Pad.preset"));

  const auto nowhere = TemporaryFile::create_for(dir_ / "missing" / "Pad.preset");
  ASSERT_FALSE(nowhere);
  EXPECT_EQ(nowhere.error(), "No such file or directory");
  // The pattern is worked out from the path alone; the folder it names does not exist.
  EXPECT_EQ(TemporaryFile::pattern_for(dir_ / "missing" / "Pad.preset"), dir_ / "missing" / ".Pad.preset.tmp.XXXXXX");
}

TEST_F(AtomicFileTest, RenamesWithoutReplacingRefuseAnyExistingTarget) {
  using Move = int (*)(const char*, const char*) noexcept;
  struct Way {
    const char* name;
    Move move;
  };
  // Both ways must behave alike, so each one runs through the same four cases, eight moves in all.
  const Way kWays[] = {{"renameat2", &rename_no_replace}, {"link, else check", &rename_no_replace_fallback}};
  struct Case {
    const char* what;
    bool folder;       // move a folder (else a file)
    bool target_there; // something is at the target already
  };
  const Case kCases[] = {
      {"file to a free name", false, false},
      {"file over a file", false, true},
      {"folder to a free name", true, false},
      {"folder over an empty folder", true, true},  // plain rename(2) would replace that one
  };
  for (const Way& way : kWays) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::string(way.name) + ": " + c.what);
      const fs::path from = dir_ / "from", to = dir_ / "to";
      if (c.folder) {
        fs::create_directory(from);
        put("from/inside", "kept");
      } else {
        put("from", "moved");
      }
      if (c.target_there) {
        if (c.folder) {
          fs::create_directory(to);
        } else {
          put("to", "there");
        }
      }
      // Cleared so that the EEXIST checked below can only come from this move.
      errno = 0;
      const int result = way.move(from.c_str(), to.c_str());
      if (c.target_there) {
        EXPECT_EQ(result, -1);
        EXPECT_EQ(errno, EEXIST);
        EXPECT_TRUE(fs::exists(from));
        // For a folder the source's inner file shows that nothing moved; for a file the target's
        // old text shows that nothing was overwritten.
        EXPECT_EQ(c.folder ? contents(from / "inside") : contents(to), c.folder ? "kept" : "there");
      } else {
        EXPECT_EQ(result, 0) << std::strerror(errno);
        EXPECT_FALSE(fs::exists(from));
        EXPECT_EQ(contents(c.folder ? to / "inside" : to), c.folder ? "kept" : "moved");
      }
      // Every round reuses the names from and to, so both must go before the next; remove_all
      // accepts a path that is already missing.
      fs::remove_all(from);
      fs::remove_all(to);
    }
  }
}

TEST_F(AtomicFileTest, OnlyTemporaryFilesOfThatNameOlderThanTenMinutesAreStale) {
  struct Case {
    const char* name;
    bool stale;  // removed once ten minutes have passed
  };
  const Case kCases[] = {
      {".Pad.preset.tmp.Ab3xY9", true},
      {".Pad.preset.tmp", true},  // the fixed name of earlier versions
      {".Pad.preset.tmp.Ab3xY", false},
      {".Pad.preset.tmp.Ab3xY9z", false},
      {".Pad.preset.tmp.Ab-xY9", false},
      {".Pad.preset.tmpAb3xY9", false},
      {".Pad 2.preset.tmp.Ab3xY9", false},
      {".Pad.preset.tmp.Ab3xY9.preset.tmp.Cd4zW0", false},  // preset "Pad.preset.tmp.Ab3xY9" of its own
      {"Pad.preset", false},
      {".Pad.preset", false},
  };
  for (const Case& c : kCases) put(c.name, "x");
  // The name fits the pattern and the link leads to a regular file, so only a check of the link
  // itself can spare it.
  fs::create_symlink(dir_ / "Pad.preset", dir_ / ".Pad.preset.tmp.Lnk123");  // never one of ours
  fs::create_directory(dir_ / ".Pad.preset.tmp.Dir123");

  const auto now = std::chrono::system_clock::now();
  // The files keep their real times and the clock argument moves instead. Five seconds short of
  // the limit nothing may go: ten cases plus the link and the folder are still there.
  remove_stale_temporaries(dir_, "Pad.preset", now + kStaleAfter - std::chrono::seconds(5));
  EXPECT_EQ(names().size(), std::size(kCases) + 2) << "a save still running may own them";

  // Five seconds past the limit, the margin covers the moment between writing the files and
  // reading the clock.
  remove_stale_temporaries(dir_, "Pad.preset", now + kStaleAfter + std::chrono::seconds(5));
  const std::set<std::string> left = names();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(left.contains(c.name), !c.stale);
  }
  EXPECT_TRUE(left.contains(".Pad.preset.tmp.Lnk123"));
  EXPECT_TRUE(left.contains(".Pad.preset.tmp.Dir123"));
}
