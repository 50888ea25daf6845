/*
 * Checks the preset operations of an EditorState from the outside: dropping files, importing
 * libraries, saving, stepping and randomising. Each test drives the state and then compares what
 * it left behind, which is the parameter values, the fields of presets, the undo history, the
 * messages sent to the engine and the contents of the store. The fixture gives the state a
 * recording link and a MemoryStore and keeps pointers to both. Preset texts name parameters by id,
 * while values and messages use their position in kSpecs.
 */
#include "varnel/editor_state.hpp"
#include "varnel/preset_random.hpp"

#include "memory_store.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using testing::ElementsAre;
using varnel::EditorState;
using varnel::UserPlace;
using varnel_bridge::Message;
using varnel_model::ParamSpec;
using varnel_testing::MemoryStore;

namespace {

// Only send leaves a trace; polling and loading do nothing, so sent holds just what the state
// chose to tell the engine.
class FakeLink final : public varnel_bridge::EngineLink {
 public:
  void send(const Message& m) override { sent.push_back(m); }
  void poll_host(varnel_bridge::ValueFn) override {}
  void load(std::span<const float>) override {}
  varnel_bridge::TelemetryReader& telemetry() override { return parts.second; }

  std::vector<Message> sent;
  // The reader is handed out by reference, so the pair has to live as long as the link.
  std::pair<varnel_bridge::TelemetryTap, varnel_bridge::TelemetryReader> parts = varnel_bridge::telemetry_with_frame(0);
};

constexpr std::string_view kModes[] = {"Off", "Soft", "Hard"};
// Positions and ids differ on purpose: a text's "p34 = 500" must reach index 3, and "p36 = 2"
// index 1. Code that mixed up the two would show in the values.
const std::array kSpecs = {
    ParamSpec::continuous("Gain", -24, 24, 0).with_id(1).with_unit("dB"),
    ParamSpec::stepped("Mode", kModes, 0, 2, 1).with_id(36),
    ParamSpec::toggle("On", 1).with_id(2),
    ParamSpec::continuous("Xover", 20, 1000, 200).with_id(34).with_taper(varnel_model::Taper::skewed(200)),
};
constexpr varnel_core::Control kControls[] = {
    {.rect = {0, 0, 64, 64}, .name = "gain", .kind = varnel_core::ControlKind::Knob, .id = 0},
};
constexpr varnel_core::Layout kLayout{.controls = kControls, .size = {400, 300}};
// Must match the defaults in kSpecs, in the same order; the tests use it to say that nothing was
// loaded or that undo went all the way back.
const std::vector<float> kDefaults = {0.0f, 1.0f, 1.0f, 200.0f};

// Version 0.2.5 is newer than the app's 0.2.0 but has the same minor version, so it is still read.
// The hashes in name and comment belong to the values.
const char* const kLead =
    "# varnel preset\nformat = 1\nproduct = Tessik\nversion = 0.2.5\nname = Lead #2\ncomment = bright # and loud\n"
    "p1 = 6\np36 = 2\np2 = 0\np34 = 500\n";

std::vector<float> values_of(const EditorState& state) {
  return {state.model().values().begin(), state.model().values().end()};
}

// The state owns the link and the store; link_ and store_ only look into them. They are valid
// while the state holds those objects, so store_ must not be used once set_presets has put
// something else in its place.
class PresetOpsTest : public ::testing::Test {
 protected:
  PresetOpsTest() {
    auto link = std::make_unique<FakeLink>();
    link_ = link.get();
    std::vector<std::unique_ptr<varnel_model::Binding>> b;
    b.push_back(std::make_unique<varnel_model::ParamKnob>(0));
    state_ = std::make_unique<EditorState>(kLayout, kSpecs, std::move(b), std::move(link));
    auto store = std::make_unique<MemoryStore>();
    store_ = store.get();
    state_->set_presets(std::move(store), {});
    state_->presets.app_version = varnel_model::AppVersion{"Tessik", "0.2.0"};
    // mkdtemp replaces the six X's in the string itself, so it needs a writable buffer, and the
    // pattern holds the real path afterwards.
    std::string pattern = (fs::temp_directory_path() / "varnel-preset-ops-XXXXXX").string();
    EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    // Drops whatever the setup above sent, so the tests see only the messages of their own
    // operations.
    link_->sent.clear();
  }
  ~PresetOpsTest() override {
    // With an error code remove_all reports a failure instead of throwing, which a destructor must
    // not do.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string file(const std::string& name, const std::string& text) {
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before the path is returned. Binary mode keeps "\r\n" and the byte-order mark as given.
    std::ofstream(dir_ / name, std::ios::binary) << text;
    return (dir_ / name).string();
  }

  FakeLink* link_ = nullptr;
  MemoryStore* store_ = nullptr;
  std::unique_ptr<EditorState> state_;
  fs::path dir_;
};

}  // namespace

TEST_F(PresetOpsTest, DroppingAPresetFileLoadsItAsOneUndoStep) {
  // Starts from a place in the store so that the check below can see it cleared: a preset from a
  // file has no place there.
  state_->presets.place = UserPlace{"Keys"};
  ASSERT_TRUE(state_->import_drop(varnel_core::DropFiles{file("Lead.preset", kLead)}));

  EXPECT_EQ(state_->presets.status, "Imported \u201cLead #2\u201d");
  EXPECT_EQ(values_of(*state_), (std::vector<float>{6.0f, 2.0f, 0.0f, 500.0f}));
  EXPECT_EQ(state_->presets.name, "Lead #2");
  EXPECT_EQ(state_->presets.comment, "bright # and loud");
  EXPECT_EQ(state_->presets.place, std::nullopt);
  EXPECT_FALSE(state_->presets.modified);
  EXPECT_FALSE(state_->presets.loading);
  // The engine hears of the load before any of its values.
  ASSERT_FALSE(link_->sent.empty());
  EXPECT_EQ(link_->sent.front(), Message::preset_load());
  EXPECT_THAT(link_->sent, testing::Contains(Message::value_of(3, 500.0f)));
  EXPECT_TRUE(state_->host_flush_wanted);

  // All four values changed, yet one undo must bring them all back and leave nothing more to undo.
  ASSERT_EQ(state_->model().history().undo_entries().size(), 1u);
  EXPECT_TRUE(state_->undo());
  EXPECT_EQ(values_of(*state_), kDefaults);
  EXPECT_FALSE(state_->undo());
}

TEST_F(PresetOpsTest, DropsTakeOnlyPresetFilesAndShowTheLastOutcome) {
  struct Case {
    const char* label;
    std::vector<std::pair<std::string, std::string>> files;  // name, text ("" = not written)
    // True when a path has a preset extension, in upper or lower case, even if the import then
    // fails: a missing .preset file is taken and reported, while a .txt file is passed over
    // without a status.
    bool taken;
    std::optional<std::string> status;
    std::vector<float> values;
  };
  // With several presets each is loaded in turn, so "B" with p1 = 4 is what remains. In the last
  // case the text file after the bad preset is ignored and must not wipe out its error.
  const Case cases[] = {
      {"text file", {{"notes.txt", kLead}}, false, std::nullopt, kDefaults},
      {"two presets", {{"A.preset", "version = 0.2.0\nname = A\np1 = 3\n"}, {"B.PRESET", "version = 0.2.0\nname = B\np1 = 4\n"}},
       true, "Imported \u201cB\u201d", {4.0f, 1.0f, 1.0f, 200.0f}},
      {"missing file", {{"missing.preset", ""}}, true, "Couldn't import: No such file or directory", kDefaults},
      {"not UTF-8", {{"bytes.preset", "name = \xFF\n"}}, true, "Couldn't import: not UTF-8 text", kDefaults},
      {"byte-order mark", {{"Bom.preset", "\xEF\xBB\xBFversion = 0.2.0\r\nname = Bom\r\np1 = 5\r\n"}}, true,
       "Imported \u201cBom\u201d", {5.0f, 1.0f, 1.0f, 200.0f}},
      {"library with a byte-order mark",
       {{"Bom.presetbank", "\xEF\xBB\xBF# varnel preset library\nlibrary = 1\nversion = 0.2.0\n[B]\nversion = 0.2.0\nname = B\n"}},
       true, "Imported 1 preset", kDefaults},
      {"bad text, then a text file", {{"bad.preset", "name = x\nfoo = 1\n"}, {"x.txt", "name = y\n"}}, true,
       "Couldn't import: line 2: unknown key \"foo\" (expected `format`, `product`, `version`, `name`, `category`, "
       "`author`, `comment` or `p<id>`)",
       kDefaults},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The cases share one state, so values go back to their defaults and the status is emptied;
    // otherwise a drop that did nothing would show the outcome of the case before.
    state_->init_preset();
    state_->presets.status.reset();
    varnel_core::DropFiles paths;
    for (const auto& [name, text] : c.files) paths.push_back(text.empty() ? (dir_ / name).string() : file(name, text));
    EXPECT_EQ(state_->import_drop(paths), c.taken);
    EXPECT_EQ(state_->presets.status, c.status);
    EXPECT_EQ(values_of(*state_), c.values);
  }
  // Values are offered to the preset I/O, which alone may take them.
  EXPECT_FALSE(state_->import_drop(varnel_core::DropValues{1, 2}));
  struct TakesValues final : varnel::PresetIo {
    void export_text(std::string_view, std::string_view) override {}
    void import_file() override {}
    // The answer depends on the number of values, so a true result shows that both of them arrived
    // here.
    bool import_dropped(std::span<const std::uint32_t> v) override { return v.size() == 2; }
    std::optional<varnel::IoEvent> take_event() override { return std::nullopt; }
  };
  state_->set_preset_io(std::make_shared<TakesValues>());
  EXPECT_TRUE(state_->import_drop(varnel_core::DropValues{1, 2}));
}

TEST_F(PresetOpsTest, APresetbankDropImportsIntoTheStoreWithTheSummary) {
  const std::string library =
      "# varnel preset library\nlibrary = 1\nproduct = Tessik\nversion = 0.2.1\n"
      "\n[Pad]\nversion = 0.2.0\nname = Pad\np1 = 1\n"
      "\n[Keys/Lead]\n" + std::string(kLead) +
      "\n[Keys/Bad]\nname = Bad\nformat = 1\np3 = x\n";
  ASSERT_TRUE(state_->import_drop(varnel_core::DropFiles{file("Mine.presetbank", library)}));
  EXPECT_EQ(state_->presets.status,
            "Imported 2 presets (1 skipped: \u201cKeys/Bad\u201d: line 3: \"x\" is not a number)");
  EXPECT_THAT(store_->tree(), ElementsAre(varnel::Folder{{"Pad"}, std::nullopt}, varnel::Folder{{"Lead"}, "Keys"}));
  // The stored text is the section as it stood, with its own version line and hashes, not a
  // rewritten preset.
  EXPECT_EQ(store_->read(varnel::PresetPath("Keys", "Lead")), kLead);
  // A library fills the store; it loads nothing.
  EXPECT_EQ(values_of(*state_), kDefaults);
  EXPECT_TRUE(link_->sent.empty());

  // Here the version in the library's header is too new, so the whole import is refused, unlike
  // the single bad preset above, which is only skipped.
  const std::string old = "# varnel preset library\nlibrary = 1\nproduct = Tessik\nversion = 0.3.0\n\n[New]\nname = New\n";
  ASSERT_TRUE(state_->import_drop(varnel_core::DropFiles{file("Old.presetbank", old)}));
  EXPECT_EQ(state_->presets.status, "Couldn't import: it was made by Tessik 0.3.0; this is 0.2.0, which reads 0.2.x");
  state_->set_presets(nullptr, {});
  ASSERT_TRUE(state_->import_drop(varnel_core::DropFiles{file("Mine.presetbank", library)}));
  EXPECT_EQ(state_->presets.status, "Couldn't import: this editor keeps no user presets");
}

TEST_F(PresetOpsTest, OperationsThatFindTheStoreBorrowedFailWithAMessage) {
  // Gives the state a current preset in the store, so that saving in place gets as far as needing
  // the store.
  ASSERT_TRUE(state_->write_user_preset("Pad", std::nullopt));
  const int writes = store_->writes;
  const std::string library = "# varnel preset library\nlibrary = 1\nversion = 0.2.0\n[B]\nversion = 0.2.0\nname = B\n";
  {
    // As a store call still running would hold it when a callback re-enters the editor.
    const auto held = state_->presets.store.try_borrow();
    ASSERT_TRUE(held);
    const varnel_core::Status stepped = state_->step_preset(true);
    ASSERT_FALSE(stepped);
    EXPECT_EQ(stepped.error(), "the preset store is busy");
    const varnel_core::Status written = state_->write_user_preset("Lead", std::nullopt);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), "the preset store is busy");
    const varnel::SaveInPlace saved = state_->save_preset_in_place();
    EXPECT_EQ(saved.outcome, varnel::SaveInPlace::Outcome::Failed);
    EXPECT_EQ(saved.message, "the preset store is busy");
    state_->import_and_flash(library);
    EXPECT_EQ(state_->presets.status, "Couldn't import: the preset store is busy");
  }
  EXPECT_EQ(store_->writes, writes);
  EXPECT_EQ(state_->presets.name, "Pad");
  // The same library now goes in, which shows that the borrow alone made it fail.
  state_->import_and_flash(library);
  EXPECT_EQ(state_->presets.status, "Imported 1 preset");
}

TEST_F(PresetOpsTest, APresetFromVersion030IsRefusedAndChangesNothing) {
  ASSERT_TRUE(state_->import_preset_text(kLead));
  ASSERT_TRUE(state_->write_user_preset("Lead", "Keys"));
  // The state is set up so that a refused import has something to spoil: a name, a comment, a
  // place in Keys and a modified flag that a load would clear.
  state_->presets.modified = true;
  link_->sent.clear();
  const std::vector<float> before = values_of(*state_);
  const std::size_t undo_steps = state_->model().history().undo_entries().size();
  const int writes = store_->writes;

  const std::string newer = std::string(kLead).replace(std::string(kLead).find("0.2.5"), 5, "0.3.0");
  ASSERT_TRUE(state_->import_drop(varnel_core::DropFiles{file("Newer.preset", newer)}));

  EXPECT_EQ(state_->presets.status, "Couldn't import: it was made by Tessik 0.3.0; this is 0.2.0, which reads 0.2.x");
  EXPECT_EQ(values_of(*state_), before);
  EXPECT_EQ(state_->presets.name, "Lead");
  EXPECT_EQ(state_->presets.comment, "bright # and loud");
  EXPECT_EQ(state_->presets.place, (varnel::Place{UserPlace{"Keys"}}));
  EXPECT_TRUE(state_->presets.modified);
  EXPECT_TRUE(link_->sent.empty());
  EXPECT_EQ(state_->model().history().undo_entries().size(), undo_steps);
  EXPECT_EQ(store_->writes, writes);
}

TEST(PresetRandomTest, SeedsAndStreamsMatchTheReferenceGenerator) {
  // Reference values from an independent splitmix64 / xorshift64* implementation.
  EXPECT_EQ(varnel::PresetRng::seeded(0).state(), 0xE220A8397B1DCDAFu);  // splitmix64's first output for 0
  struct Case {
    std::uint32_t seed;
    const char* text;
  };
  // The text is five base-32 digits of 5 bits each, which covers seeds up to 33554431, or 2^25 -
  // 1. The letters leave out I, L, O and U: 626665 has the digits 0, 19, 3, 31 and 9, and 19 is
  // written K.
  const Case kTexts[] = {{0, "00000"}, {33554431, "ZZZZZ"}, {626665, "0K3Z9"}, {838141, "0SJFX"}};
  for (const Case& c : kTexts) EXPECT_EQ(varnel::seed_text(c.seed), c.text);

  varnel::PresetRng rng = varnel::PresetRng::seeded(626665);
  // A braced list is evaluated from left to right, so the four calls land in the order of the
  // expected outputs. The outer parentheses keep the commas from splitting the macro's arguments.
  EXPECT_THAT((std::array{rng.next(), rng.next(), rng.next(), rng.next()}),
              ElementsAre(0x4DCBC0858131EFD2u, 0x59DB09B8BCAA1F8Cu, 0x2530734937E27841u, 0x8C329A08E1E5C3AEu));
}

TEST_F(PresetOpsTest, ARandomPresetNamesItsSeedAndTheSameSeedGivesTheSameValues) {
  state_->presets.place = UserPlace{std::nullopt};
  state_->randomise_preset_seeded(626665);
  EXPECT_EQ(state_->presets.name, "Random");
  EXPECT_EQ(state_->presets.comment, "Random, seed 0K3Z9");
  EXPECT_EQ(state_->presets.place, std::nullopt);
  EXPECT_FALSE(state_->presets.modified);
  const std::vector<float> first = values_of(*state_);
  // Gain is linear (24 random bits over its range), Mode and On take r mod n.
  EXPECT_EQ(first[0], -9.41326904296875f);
  EXPECT_EQ(first[1], 1.0f);
  EXPECT_EQ(first[2], 1.0f);
  EXPECT_GE(first[3], 200.0f);
  EXPECT_LE(first[3], 1000.0f);

  state_->init_preset();
  EXPECT_EQ(values_of(*state_), kDefaults);
  state_->randomise_preset_seeded(626665);
  const std::vector<float> again = values_of(*state_);
  // Comparing bits is stricter than comparing floats, as it would also tell 0 from -0.
  for (std::size_t i = 0; i < first.size(); ++i) EXPECT_EQ(std::bit_cast<std::uint32_t>(again[i]), std::bit_cast<std::uint32_t>(first[i]));

  // A randomisation from the generator state: the state moves to the first output and the
  // seed is the low 25 bits of the second (reference: state 0 gives seed 838141).
  state_->presets.seed_state = 0;
  state_->randomise_preset();
  EXPECT_EQ(state_->presets.seed_state, 0x7BBCB40D550682D0u);
  EXPECT_EQ(state_->presets.comment, "Random, seed 0SJFX");
  // Setting the state again makes this check independent of the one before; it shows that the
  // result follows from the stored state alone.
  state_->presets.seed_state = 12345;
  state_->randomise_preset();
  EXPECT_EQ(state_->presets.seed_state, 0x47EDFD1CD809B6DCu);
  EXPECT_EQ(state_->presets.comment, "Random, seed K3HNT");
}
