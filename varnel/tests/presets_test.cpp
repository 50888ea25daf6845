#include "varnel/presets.hpp"

#include "memory_store.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using testing::ElementsAre;

// Listing order rests on lower-casing; the expected forms are Python's str.lower.
TEST(PresetNamesTest, LowerCasingCoversOtherScriptsAndItsSpecialCases) {
  struct Case {
    const char* text;
    const char* lower;
  };
  const Case kCases[] = {
      {"\u00C0\u00C9\u00CE \u0178", "\u00E0\u00E9\u00EE \u00FF"},  // Latin-1, and Ÿ from Latin Extended-A
      {"\u01C5\u1E9E", "\u01C6\u00DF"},                             // titlecase digraph, capital sharp s
      {"\u0414\u041E\u041C", "\u0434\u043E\u043C"},                 // Cyrillic
      {"\u039F\u0394\u039F\u03A3", "\u03BF\u03B4\u03BF\u03C2"},     // a word-final sigma
      {"\u03A3\u0391", "\u03C3\u03B1"},                             // a sigma starting a word
      {"\u03A3", "\u03C3"},                                         // alone
      {"\u0391\u03A3.", "\u03B1\u03C2."},                           // final before punctuation
      {"A\u0301\u03A3", "a\u0301\u03C2"},                           // a combining mark is skipped
      {"\u0130stanbul", "i\u0307stanbul"},                          // İ becomes two characters
      {"Pad \xFF\xFE X", "pad \xFF\xFE x"},                         // bytes that are not UTF-8 stay
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(varnel::lower_case(c.text), c.lower);
  }
}

TEST(PresetNamesTest, SortsByLowerCaseThenAsGiven) {
  struct Case {
    std::vector<std::string> names;
    std::vector<std::string> sorted;
  };
  const Case kCases[] = {
      {{"b", "A", "a", "B"}, {"A", "a", "B", "b"}},
      {{"gamma", "beta", "Beta", "alpha"}, {"alpha", "Beta", "beta", "gamma"}},
      {{"pad", "Pad", "Pad 2", "Pa"}, {"Pa", "Pad", "pad", "Pad 2"}},
      {{"\u00C9clair", "eclair", "Zebra", "\u00E9clair"}, {"eclair", "Zebra", "\u00C9clair", "\u00E9clair"}},
      {{"\u0414\u043E\u043C", "\u0434\u043E\u043C", "\u0416"}, {"\u0414\u043E\u043C", "\u0434\u043E\u043C", "\u0416"}},
  };
  for (const Case& c : kCases) {
    std::vector<std::string> names = c.names;
    varnel::sort_names(names);
    EXPECT_EQ(names, c.sorted);
  }
}

// A store call that re-enters the shared store (a callback from inside another call) must
// fail with a message: stopping the program would take the host down with it.
TEST(SharedStoreTest, ACallThatFindsTheStoreBorrowedFailsWithAMessage) {
  using varnel::PresetPath;
  using varnel_core::Status;
  auto cell = varnel_core::SharedCell<varnel::PresetStore>::adopt(std::make_unique<varnel_testing::MemoryStore>());
  varnel::SharedStore shared(cell);
  const PresetPath pad(std::nullopt, "Pad");
  ASSERT_TRUE(shared.write(pad, "name = Pad\n"));
  ASSERT_TRUE(shared.add_folder("Keys"));
  {
    const auto held = cell.try_borrow();  // as a store call still running would
    ASSERT_TRUE(held);
    struct Case {
      const char* what;
      std::function<Status()> run;
    };
    const Case kCases[] = {
        {"write", [&] { return shared.write(pad, "name = Pad 2\n"); }},
        {"remove", [&] { return shared.remove(pad); }},
        {"add_folder", [&] { return shared.add_folder("Bass"); }},
        {"rename_folder", [&] { return shared.rename_folder("Keys", "Bass"); }},
        {"remove_folder", [&] { return shared.remove_folder("Keys"); }},
        {"rename", [&] { return shared.rename(pad, "Lead"); }},
        {"move_to", [&] { return shared.move_to(pad, "Keys"); }},
        {"create_folder", [&]() -> Status {
           auto made = shared.create_folder();
           if (made) return {};
           return varnel_core::failure(made.error());
         }},
    };
    for (const Case& c : kCases) {
      SCOPED_TRACE(c.what);
      const Status status = c.run();
      ASSERT_FALSE(status);
      EXPECT_EQ(status.error(), "the preset store is busy");
    }
    EXPECT_THAT(shared.tree(), ElementsAre(varnel::Folder{}));
    EXPECT_EQ(shared.read(pad), std::nullopt);
    EXPECT_FALSE(shared.exists(pad));
    EXPECT_EQ(shared.problem(), "the preset store is busy");
  }
  // Nothing reached the store, and it answers again once the other call is over.
  EXPECT_EQ(shared.read(pad), "name = Pad\n");
  EXPECT_THAT(shared.tree(), ElementsAre(varnel::Folder{{"Pad"}, std::nullopt}, varnel::Folder{{}, "Keys"}));
  EXPECT_EQ(shared.problem(), std::nullopt);
}
