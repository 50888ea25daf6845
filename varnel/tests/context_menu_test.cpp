// The context menu in a running editor view: where it opens, what it offers over a control and
// over the bare faceplate, and what each choice does (resets and typed values as one undo
// entry each, undo and redo through the edit-menu queue, preset actions, zoom requests); the
// typed-value panel; the status message strip.
#include "varnel/context_menu.hpp"
#include "varnel/editor_view.hpp"
#include "varnel/message_strip.hpp"
#include "varnel/value_entry.hpp"

#include "memory_store.hpp"
#include "panel_fixture.hpp"
#include "varnel_testing/view_harness.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace panel_test;
using testing::ElementsAre;
using varnel_bridge::Message;
using varnel_core::Key;
using varnel_core::Rect;
using varnel_testing::ViewHarness;
namespace menu = varnel::context_menu;

namespace {

constexpr varnel_core::RasterSet kPlate{.size = {400, 300}};
// A control id, not a parameter id: labels() and harness_.centre() take this one, while the model
// and the link's messages are addressed with kGain.
constexpr varnel_core::ControlId kKnob = 4;  // Gain, 0..20 dB

// Records the editor's own Undo and Redo instead of doing them.
class FakeEditCommands final : public varnel::EditCommands {
 public:
  void queue(varnel::EditCommand command) override { queued.push_back(command); }
  std::vector<varnel::EditCommand> queued;
};

class ContextMenuTest : public ::testing::Test {
 protected:
  ContextMenuTest() : harness_(make()) {
    harness_.tick();
    harness_.render();
  }
  ViewHarness make() {
    auto state = std::make_unique<varnel::EditorState>(kLayout, kSpecs, bindings(),
                                                        std::make_unique<varnel_testing::RecordingLink>(record_));
    return ViewHarness(std::move(state), record_, kPlate);
  }
  varnel::EditorState& state() { return harness_.state(); }

  // Asks the menu for its rows directly, without opening it. The rows follow the state at the
  // moment of the call, so a test calls this again after each change.
  std::vector<std::string> labels(std::optional<varnel_core::ControlId> control) {
    std::vector<std::string> out;
    for (const menu::Item& item : menu::items(state(), control)) out.push_back(item.label);
    return out;
  }
  // Gives nothing over the bare faceplate; the menu then leaves out the reset and typed-value
  // rows.
  std::optional<varnel_core::ControlId> control_at(float x, float y) {
    return kLayout.hit_test_shown(std::span<const std::uint16_t>(), x, y);
  }
  // A right-click at (x, y); returns the menu's rectangle (the view builds the same menu).
  Rect right_click(float x, float y) {
    // This menu is built only to be measured. It has to get the control, position and scale that
    // the view will use, and before the click, so that both have the same rows and place.
    const Rect rect = menu::open(state(), control_at(x, y), x, y, harness_.view().compositor().scale())->rect();
    harness_.advance(50);
    harness_.move(x, y);
    harness_.press(x, y, {}, varnel_core::Button::Secondary);
    harness_.release(x, y, varnel_core::Button::Secondary);
    return rect;
  }
  // Right-clicks at (x, y) and clicks the row labelled `label`.
  void choose(float x, float y, const std::string& label) {
    const std::vector<std::string> rows = labels(control_at(x, y));
    const auto it = std::find(rows.begin(), rows.end(), label);
    ASSERT_NE(it, rows.end()) << label;
    const Rect rect = right_click(x, y);
    ASSERT_EQ(harness_.view().panel_count(), 1u);
    // Rows are 18 high under a 3 pixel edge and groups add no height, so the index alone gives the
    // row's middle: row 2 lies 3 + 36 + 9 = 48 below the menu's top.
    const float row_y = rect.y + 3.0f + 18.0f * static_cast<float>(it - rows.begin()) + 9.0f;
    harness_.advance(100);
    harness_.move(rect.x + 40.0f, row_y);
    harness_.press(rect.x + 40.0f, row_y);
    harness_.release(rect.x + 40.0f, row_y);
  }
  void type(std::string_view text) {
    for (char c : text) harness_.key(Key::from_char(static_cast<char32_t>(c)));
  }
  // The typed-value panel on top, if that is what is on top.
  template <typename T>
  std::optional<T> on_top(const std::function<T(varnel::ValueEntry&)>& read) {
    // The caller names T, since it cannot be deduced from a lambda through std::function. With no
    // panel on top, or one of another type, the result is nullopt, which then fails the caller's
    // comparison.
    varnel::SharedPanel top = harness_.view().top_panel();
    if (!top) return std::nullopt;
    auto panel = top.try_borrow();
    auto* entry = dynamic_cast<varnel::ValueEntry*>(&*panel);
    if (entry == nullptr) return std::nullopt;
    return read(*entry);
  }
  void set_gain(float db) {
    varnel_model::Edit edit = state().edit(varnel_model::EditOrigin::User);
    edit.begin(kGain);
    edit.set(kGain, db);
    edit.end(kGain);
    // Flushed before the clear, so that this change's messages are in the record when it is
    // emptied and record_->sent later holds only what the menu caused.
    state().flush_engine();
    record_->sent.clear();
  }
  // Compares the picture built up from partial repaints with one drawn afresh. Setting the scale
  // again, even to its current value, is what makes the second render repaint everything; any
  // difference means that a changed area was left with old pixels.
  void expect_damage_repaint_matches_full_repaint() {
    harness_.render();
    const varnel_core::PixelBuffer partial = harness_.frame();
    harness_.view().set_scale(harness_.view().compositor().scale());
    harness_.render();
    EXPECT_EQ(varnel_testing::max_channel_difference(partial, harness_.frame()), 0);
  }

  // Has to stand before harness_, because make() already hands this record to the link and the
  // harness while harness_ is being initialised.
  std::shared_ptr<varnel_testing::LinkRecord> record_ = std::make_shared<varnel_testing::LinkRecord>();
  ViewHarness harness_;
};

}  // namespace

TEST(ContextMenuPlaceTest, OpensAtThePointerAndFlipsWhereTheFrameEnds) {
  const varnel_core::Size frame{400, 300};
  // Stands for an unknown pointer position. The menu then sits 2 from the right and bottom edges:
  // x is 400 - 2 - 150 = 248 and y is 300 - 2 - 78 = 220.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    float width;
    std::size_t rows;
    float x, y;
    Rect expected;
  };
  // A menu is 18 per row plus 3 above and below, so four rows are 78 high. At x 300 a width of 150
  // would end at 450, so it opens leftwards from 300 - 150 = 150; at y 250 it would end at 328, so
  // it starts at 250 - 78 = 172. Of 40 rows, 16 fit between the 2 pixel margins: 16 * 18 + 6 =
  // 294.
  const Case kCases[] = {
      {"room everywhere", 150, 4, 100, 50, {100, 50, 150, 78}},
      {"right edge: opens leftwards", 150, 4, 300, 50, {150, 50, 150, 78}},
      {"bottom edge: opens upwards", 150, 4, 100, 250, {100, 172, 150, 78}},
      {"bottom right corner", 150, 4, 390, 290, {240, 212, 150, 78}},
      {"left of the pointer would leave the frame", 250, 4, 200, 10, {2, 10, 250, 78}},
      {"taller than the frame: the rows that fit, scrolling", 150, 40, 100, 50, {100, 2, 150, 294}},
      {"wider than the frame", 900, 1, 100, 50, {2, 50, 396, 24}},
      {"no pointer position: the bottom right corner", 150, 4, nan, nan, {248, 220, 150, 78}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(menu::place(c.width, c.rows, c.x, c.y, frame), c.expected);
  }
}

TEST_F(ContextMenuTest, OffersResetAndTypedValueOnlyOverAControlThatSetsAParameter) {
  // The fixture installs no preset store, so there are no preset rows and the zoom steps follow
  // Redo directly.
  const std::vector<std::string> common = {"Undo", "Redo", "Zoom 75 %", "Zoom 100 %", "Zoom 125 %", "Zoom 150 %",
                                           "Zoom 200 %"};
  std::vector<std::string> over_knob = {"Reset to default", "Enter value\u2026"};
  over_knob.insert(over_knob.end(), common.begin(), common.end());
  EXPECT_EQ(labels(kKnob), over_knob);
  EXPECT_EQ(labels(std::nullopt), common);
  // At its default the reset has nothing to do; the history is empty: all three dimmed.
  const std::vector<menu::Item> items = menu::items(state(), kKnob);
  EXPECT_FALSE(items[0].enabled);
  EXPECT_TRUE(items[1].enabled);
  EXPECT_FALSE(items[2].enabled);
  EXPECT_FALSE(items[3].enabled);
}

namespace {

// Records the file requests the menu makes.
class FakeIo final : public varnel::PresetIo {
 public:
  void export_text(std::string_view name, std::string_view text) override {
    exported.emplace_back(name, text);
  }
  void import_file() override { ++imports; }
  std::optional<varnel::IoEvent> take_event() override { return std::nullopt; }
  std::vector<std::pair<std::string, std::string>> exported;
  int imports = 0;
};

}  // namespace

TEST_F(ContextMenuTest, PresetItemsComeWithAStoreAndTheFileItemsWithPresetIo) {
  state().set_presets(std::make_unique<varnel_testing::MemoryStore>(), {});
  const std::vector<std::string> rows = labels(std::nullopt);
  // Skips Undo and Redo at 0 and 1 and stops before the zoom steps, leaving the seven preset rows.
  EXPECT_EQ(std::vector<std::string>(rows.begin() + 2, rows.begin() + 9),
            (std::vector<std::string>{"Browse Presets\u2026", "Save Preset As\u2026", "Previous Preset", "Next Preset",
                                      "Initial Settings", "Import\u2026", "Export\u2026"}));
  // Builds the rows anew on each call, so it sees the preset I/O installed further down. A label
  // that is not in the menu also counts as disabled.
  auto enabled = [&](const std::string& label) {
    for (const menu::Item& item : menu::items(state(), std::nullopt))
      if (item.label == label) return item.enabled;
    return false;
  };
  EXPECT_FALSE(enabled("Import\u2026"));  // no file dialogs without the window's preset I/O
  EXPECT_FALSE(enabled("Export\u2026"));
  auto io = std::make_shared<FakeIo>();
  state().set_preset_io(io);
  EXPECT_TRUE(enabled("Import\u2026"));

  choose(300, 250, "Export\u2026");
  ASSERT_EQ(io->exported.size(), 1u);
  EXPECT_EQ(io->exported[0].first, "Init.preset");
  EXPECT_THAT(io->exported[0].second, testing::StartsWith("# varnel preset"));
  choose(300, 250, "Import\u2026");
  EXPECT_EQ(io->imports, 1);
  EXPECT_EQ(harness_.view().panel_count(), 0u);

  // The browser and the save-as dialog open in place of the menu.
  choose(300, 250, "Browse Presets\u2026");
  EXPECT_EQ(harness_.view().panel_count(), 1u);
  EXPECT_TRUE(harness_.view().wants_keyboard());  // its search field takes text
  harness_.key(Key::Escape);
  choose(300, 250, "Save Preset As\u2026");
  EXPECT_EQ(harness_.view().panel_count(), 1u);
  harness_.key(Key::Escape);
  EXPECT_EQ(harness_.view().panel_count(), 0u);
  // Stepping through an empty store says why nothing happened.
  choose(300, 250, "Next Preset");
  EXPECT_EQ(state().presets.status, "No presets yet");
}

TEST_F(ContextMenuTest, ResetToDefaultIsOneUndoEntryAndOneGesture) {
  set_gain(6.0f);
  const auto [x, y] = harness_.centre(kKnob);
  choose(x, y, "Reset to default");
  EXPECT_EQ(harness_.view().panel_count(), 0u);
  EXPECT_EQ(state().model().value(kGain), 0.0f);
  // One entry from set_gain() and one from the reset. set_gain() has emptied the record, so the
  // messages checked next are the reset's alone.
  EXPECT_EQ(state().model().history().undo_entries().size(), 2u);
  EXPECT_THAT(record_->sent,
              ElementsAre(Message::gesture_begin(kGain), Message::value_of(kGain, 0.0f), Message::gesture_end(kGain)));
  expect_damage_repaint_matches_full_repaint();
}

TEST_F(ContextMenuTest, UndoAndRedoNameWhatTheyChangeAndGoThroughTheEditMenuQueue) {
  set_gain(6.0f);
  const auto [x, y] = harness_.centre(kKnob);
  EXPECT_THAT(labels(kKnob), testing::IsSupersetOf({"Undo Gain", "Redo"}));

  // With the window's queue installed the choice is queued, not done.
  auto commands = std::make_shared<FakeEditCommands>();
  // Handing the choice to the queue must leave the model alone, which is why Gain still reads 6
  // and the row is still called "Undo Gain" for the second try.
  state().edit_commands = commands;
  choose(x, y, "Undo Gain");
  EXPECT_THAT(commands->queued, ElementsAre(varnel::EditCommand::Undo));
  EXPECT_EQ(state().model().value(kGain), 6.0f);

  // Without one it is done at once.
  state().edit_commands.reset();
  choose(x, y, "Undo Gain");
  EXPECT_EQ(state().model().value(kGain), 0.0f);
  // The undone change has moved to the redo side and taken its name along; Undo is bare again
  // because set_gain() made the only entry.
  EXPECT_THAT(labels(kKnob), testing::IsSupersetOf({"Undo", "Redo Gain"}));
  choose(x, y, "Redo Gain");
  EXPECT_EQ(state().model().value(kGain), 6.0f);

  // A preset load is named by its preset.
  varnel_model::Preset preset;
  preset.name = "Warm Lead";
  preset.values = {{3, 9.0f}};
  state().load_preset(preset);
  EXPECT_THAT(labels(std::nullopt), testing::Contains("Undo \u201cWarm Lead\u201d"));
}

TEST_F(ContextMenuTest, ATypedValueIsReadByTheParameterAndSetAsOneGesture) {
  struct Case {
    const char* text;
    std::optional<float> gain;  // none: refused, the panel stays
  };
  // Outer spaces and the unit are accepted, and a number beyond the range is clamped: "25" sets
  // 20, the top of 0 to 20 dB. Text without a number is refused.
  const Case kCases[] = {{"6", 6.0f}, {" 12.5 dB ", 12.5f}, {"25", 20.0f}, {"abc", std::nullopt}, {"", std::nullopt}};
  const auto [x, y] = harness_.centre(kKnob);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    // The cases share one view, so each starts from 3 dB again. The entries are counted after this
    // call, which makes the one entry more the typed value's.
    set_gain(3.0f);
    const std::size_t entries = state().model().history().undo_entries().size();
    choose(x, y, "Enter value\u2026");
    // The field holds the value's text, all selected, so typing replaces it.
    ASSERT_EQ(on_top<std::string>([](varnel::ValueEntry& e) { return e.field().text(); }), "3 dB");
    EXPECT_TRUE(harness_.view().wants_keyboard());
    // Clears the selected text. The empty case depends on it: typing nothing would leave "3 dB" in
    // the field, and Enter would read that.
    harness_.key(Key::Delete);
    type(c.text);
    harness_.key(Key::Enter);
    if (c.gain) {
      EXPECT_EQ(harness_.view().panel_count(), 0u);
      EXPECT_EQ(state().model().value(kGain), *c.gain);
      EXPECT_EQ(state().model().history().undo_entries().size(), entries + 1);
      EXPECT_THAT(record_->sent, ElementsAre(Message::gesture_begin(kGain), Message::value_of(kGain, *c.gain),
                                             Message::gesture_end(kGain)));
    } else {
      // A refusal leaves the panel open with a reason that quotes the typed text, and starts no
      // gesture, so the link receives nothing.
      EXPECT_EQ(harness_.view().panel_count(), 1u);
      EXPECT_EQ(on_top<std::optional<std::string>>([](varnel::ValueEntry& e) { return e.reason(); }),
                "\u201c" + std::string(c.text) + "\u201d is not a value; type 0 dB to 20 dB");
      EXPECT_EQ(state().model().value(kGain), 3.0f);
      EXPECT_TRUE(record_->sent.empty());
      expect_damage_repaint_matches_full_repaint();
      harness_.key(Key::Escape);  // cancels
      EXPECT_EQ(harness_.view().panel_count(), 0u);
      EXPECT_FALSE(harness_.view().wants_keyboard());
    }
  }
}

TEST_F(ContextMenuTest, ValueEntryOpensBesideItsControlInsideTheFrame) {
  const varnel_core::Size frame{400, 300};
  struct Case {
    const char* what;
    Rect anchor;
    Rect expected;
  };
  // The panel is 184 by 54, stands 6 from the control and is centred on its height: x is 100 + 64
  // + 6 = 170 and y is 132 - 27 = 105. On the right, 300 + 64 + 6 + 184 runs past 400, so x
  // becomes 300 - 6 - 184 = 110. Near the bottom, centring would give 290 - 27 = 263; the panel
  // moves up to 216, which leaves 30 under it.
  const Case kCases[] = {
      {"right of the control", {100, 100, 64, 64}, {170, 105, 184, 54}},
      {"left of it near the right edge", {300, 100, 64, 64}, {110, 105, 184, 54}},
      {"kept off the top", {100, 0, 20, 10}, {126, 2, 184, 54}},
      // Room for two reason lines below.
      {"kept off the bottom", {100, 280, 20, 20}, {126, 216, 184, 54}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(varnel::ValueEntry::place(c.anchor, frame), c.expected);
  }
}

TEST_F(ContextMenuTest, TheZoomStepsMarkTheCurrentOneAndAChoiceAsksForAnother) {
  state().zoom = 1.25f;
  std::vector<std::string> marked;
  for (const menu::Item& item : menu::items(state(), std::nullopt))
    if (item.marked) marked.push_back(item.label);
  EXPECT_THAT(marked, ElementsAre("Zoom 125 %"));
  choose(20, 150, "Zoom 150 %");
  // The choice leaves a request here, apart from state().zoom, which the menu reads for its mark.
  EXPECT_EQ(state().zoom_wanted, 1.5f);
  EXPECT_EQ(harness_.view().panel_count(), 0u);
}

TEST_F(ContextMenuTest, TheMenuHoldsTheKeyboardAndAnswersArrowsEnterAndEscape) {
  EXPECT_FALSE(harness_.view().wants_keyboard());
  set_gain(6.0f);
  const auto [x, y] = harness_.centre(kKnob);
  right_click(x, y);
  ASSERT_EQ(harness_.view().panel_count(), 1u);
  EXPECT_TRUE(harness_.view().wants_keyboard());
  // A menu takes its keys, not text: the host keeps every other key.
  EXPECT_TRUE(harness_.view().takes_text({Key::ArrowDown, {}, true}));
  EXPECT_TRUE(harness_.view().takes_text({Key::Escape, {}, true}));
  EXPECT_FALSE(harness_.view().takes_text({Key::from_char(U'z'), {}, true}));
  harness_.key(Key::Escape);
  EXPECT_EQ(harness_.view().panel_count(), 0u);
  EXPECT_FALSE(harness_.view().wants_keyboard());

  right_click(x, y);
  harness_.key(Key::ArrowDown);  // Reset to default
  harness_.key(Key::Enter);
  EXPECT_EQ(state().model().value(kGain), 0.0f);
  EXPECT_EQ(harness_.view().panel_count(), 0u);

  // A dimmed row does nothing: the reset again, now at the default.
  right_click(x, y);
  harness_.key(Key::ArrowDown);
  harness_.key(Key::Enter);
  EXPECT_EQ(harness_.view().panel_count(), 1u);
  harness_.key(Key::Escape);
}

TEST_F(ContextMenuTest, ARightClickWhileAPanelIsOpenOnlyClosesIt) {
  const auto [x, y] = harness_.centre(kKnob);
  right_click(x, y);
  ASSERT_EQ(harness_.view().panel_count(), 1u);
  harness_.press(20, 150, {}, varnel_core::Button::Secondary);  // outside the menu
  harness_.release(20, 150, varnel_core::Button::Secondary);
  // The press outside is used up by closing the menu; a count of 1 would mean that it had also
  // opened a new one at the pointer.
  EXPECT_EQ(harness_.view().panel_count(), 0u);
  EXPECT_TRUE(record_->sent.empty());
}

TEST_F(ContextMenuTest, AStatusMessageShowsInAStripForItsLifetime) {
  // Not the strip the view shows, but a second one built from the same text, frame size and scale
  // to learn where the view will draw its own.
  const varnel::MessageStrip strip("Imported \u201cWarm Lead\u201d", varnel::Lettering::shared(), kLayout.size, 1.0f);
  const Rect r = strip.rect();
  EXPECT_EQ(r.y + r.height, 300.0f - varnel::MessageStrip::kBottom);
  EXPECT_NEAR(r.x + r.width / 2.0f, 200.0f, 0.5f);
  // Reads the current frame at each call, 4 in from the strip's corner, where its background shows
  // and no lettering.
  const auto pixel = [&] {
    return harness_.frame().view().at(static_cast<std::uint32_t>(r.x + 4), static_cast<std::uint32_t>(r.y + 4));
  };
  harness_.render();
  const std::uint32_t plate = pixel();

  state().presets.status = "Imported \u201cWarm Lead\u201d";
  harness_.tick();
  harness_.render();
  EXPECT_EQ(pixel(), varnel_text::pack_premultiplied(24, 24, 27, 255));  // the theme's background
  expect_damage_repaint_matches_full_repaint();
  // A zoom keeps it, measured afresh.
  harness_.view().set_scale(2.0f);
  harness_.render();
  EXPECT_EQ(harness_.frame().view().at(static_cast<std::uint32_t>((r.x + 4) * 2), static_cast<std::uint32_t>((r.y + 4) * 2)),
            varnel_text::pack_premultiplied(24, 24, 27, 255));
  harness_.view().set_scale(1.0f);
  harness_.render();

  // Stops 32 ms short of the lifetime, where the strip must still show; the next 32 ms complete
  // kStatusMs and end it.
  harness_.tick(varnel::EditorView::kStatusMs - 32.0);
  harness_.render();
  EXPECT_NE(pixel(), plate);
  harness_.tick(32.0);
  harness_.render();
  EXPECT_EQ(pixel(), plate);  // gone with the message
  EXPECT_EQ(state().presets.status, std::nullopt);
}

TEST_F(ContextMenuTest, AMessageTooLongForTheFrameIsCutShort) {
  const std::string long_text(400, 'x');
  const varnel::MessageStrip strip(long_text, varnel::Lettering::shared(), kLayout.size, 1.0f);
  // The strip keeps kMargin free on both sides, and a text too wide for the rest is shortened and
  // ends in an ellipsis.
  EXPECT_LE(strip.rect().width, 400.0f - 2.0f * varnel::MessageStrip::kMargin);
  EXPECT_GE(strip.rect().x, varnel::MessageStrip::kMargin);
  EXPECT_THAT(strip.shown(), testing::EndsWith("\u2026"));
}

TEST_F(ContextMenuTest, AFileDropTheImporterCannotReadSaysSo) {
  struct Case {
    varnel_core::DropPayload payload;
    std::optional<std::string> status;
  };
  // Only the first file is named, and without its folder: b.wav is not mentioned. An empty list of
  // files is no failure and sets no message.
  const Case kCases[] = {
      {varnel_core::DropFiles{"/home/u/notes.txt", "/home/u/b.wav"},
       "Couldn't import \u201cnotes.txt\u201d: drop a .preset or .presetbank file"},
      {varnel_core::DropFiles{}, std::nullopt},
      {varnel_core::DropValues{1, 2}, std::nullopt},  // values are the controls' business
  };
  for (const Case& c : kCases) {
    // The old message has to leave both the state and the view before the next drop. The tick
    // makes the view notice the reset; without it the cases that expect no status could still see
    // the previous one.
    state().presets.status.reset();
    harness_.tick();
    harness_.input(varnel_core::raw::Drop{c.payload, 20, 150});
    EXPECT_EQ(state().presets.status, c.status);
    EXPECT_EQ(harness_.view().status(), c.status);  // shown at once
  }
}

TEST_F(ContextMenuTest, SectionsStartAtUndoThePresetsAndTheZoomSteps) {
  state().set_presets(std::make_unique<varnel_testing::MemoryStore>(), {});
  std::vector<std::string> starts;
  // The flag marks a break between groups: "Reset to default" heads the menu here without it, and
  // the rows that have it follow another group.
  for (const menu::Item& item : menu::items(state(), kKnob))
    if (item.starts_group) starts.push_back(item.label);
  EXPECT_THAT(starts, ElementsAre("Undo", "Browse Presets\u2026", "Zoom 75 %"));
}
