#include "varnel/editor_view.hpp"

#include "varnel/plugin_ui.hpp"
#include "varnel_testing/view_harness.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>

using varnel::EditorState;
using varnel::EditorView;
using varnel_core::Control;
using varnel_core::ControlKind;
using varnel_model::Cursor;
using varnel_model::EditorAction;
using varnel_model::ParamSpec;
namespace ce = varnel_core::control_event;

namespace {

const std::array kSpecs = {
    ParamSpec::continuous("Drive", 0, 20, 0).with_id(1).with_unit("dB").with_precision(1),
};

constexpr varnel_core::RasterSet kPlate{.size = {400, 100}};
constexpr varnel_core::RasterSet kPages[] = {kPlate, kPlate};
// The pages cover the lower half only; the controls, tabs included, lie above it.
constexpr varnel_core::PageGroup kGroups[] = {{.name = "main", .pages = kPages, .region = {0, 50, 400, 50}}};
constexpr Control kControls[] = {
    {.rect = {0, 0, 40, 40}, .name = "drive", .kind = ControlKind::Knob, .id = 0},
    {.rect = {50, 0, 30, 30}, .name = "do", .kind = ControlKind::Button, .id = 1},
    {.rect = {100, 0, 40, 20}, .name = "tab_a", .kind = ControlKind::tab("main", 0), .id = 2},
    {.rect = {150, 0, 40, 20}, .name = "tab_b", .kind = ControlKind::tab("main", 1), .id = 3},
    {.rect = {200, 0, 50, 40}, .name = "picture", .kind = ControlKind::Canvas, .id = 4},
};
constexpr varnel_core::Layout kLayout{.controls = kControls, .page_groups = kGroups, .size = {400, 100}};

// A canvas widget that reports a change when told to, and counts its updates.
class Picture final : public varnel::EditorWidget {
 public:
  explicit Picture(bool* changed) : changed_(changed) {}
  // Reading the flag also clears it, so one change is reported once and not again at the next
  // tick.
  bool update(EditorState&) override { return std::exchange(*changed_, false); }
  void draw(varnel_core::PixelView, const varnel_core::Rect&, const varnel_core::Transform&,
            const varnel_core::ControlState&) override {}

 private:
  // Borrowed from the test, which must keep it alive as long as the widget.
  bool* changed_;
};

// Lies below and to the right of the controls, so a click on button 1 falls outside an open panel.
class Sheet final : public varnel::Panel {
 public:
  varnel_core::Rect rect() const override { return {260, 50, 100, 40}; }
  void draw(varnel_core::PixelView, const varnel_core::Transform&) override {}
  Cursor cursor(float, float) const override { return Cursor::Text; }
  varnel::Reply input(const varnel_core::RawEvent&, EditorState&) override { return varnel::Reply::none(); }
};

// Builds a state with its bindings in control order: the knob, three that request an action, and
// an empty one for the canvas. The bindings store the pointer action and read through it at the
// click, so its target must outlive the state.
std::unique_ptr<EditorState> make_state(std::shared_ptr<varnel_testing::LinkRecord> record, const EditorAction* action) {
  std::vector<std::unique_ptr<varnel_model::Binding>> bindings;
  bindings.push_back(std::make_unique<varnel_model::ParamKnob>(0));
  // The button queues whatever action the test holds in `action` when clicked.
  auto request = [action](const varnel_core::ControlEvent& e, varnel_model::Edit& edit) {
    // Other events of the same press are ignored, so that one click requests one action.
    if (std::holds_alternative<ce::Click>(e)) edit.request(*action);
  };
  auto none = [](const varnel_model::Model&) { return varnel_core::ControlState{}; };
  bindings.push_back(std::make_unique<varnel_model::FnBinding>(std::vector<std::uint32_t>{}, request, none));
  bindings.push_back(std::make_unique<varnel_model::FnBinding>(std::vector<std::uint32_t>{}, request, none));
  bindings.push_back(std::make_unique<varnel_model::FnBinding>(std::vector<std::uint32_t>{}, request, none));
  bindings.push_back(std::make_unique<varnel_model::Unbound>());
  return std::make_unique<EditorState>(kLayout, kSpecs, std::move(bindings),
                                       std::make_unique<varnel_testing::RecordingLink>(std::move(record)));
}

class EditorViewTest : public ::testing::Test {
 protected:
  EditorViewTest() : harness_(build()) {
    harness_.tick();
    harness_.render();
  }

  // The link and the harness share the record, which lets tests read what was sent after the link
  // has gone into the state.
  varnel_testing::ViewHarness build() {
    auto record = std::make_shared<varnel_testing::LinkRecord>();
    auto state = make_state(record, &action_);
    // Control 4 needs a widget; without one the view stops on construction, as the last test
    // shows.
    state->set_widget(4, [this](EditorState&) { return std::make_unique<Picture>(&picture_changed_); });
    state->set_panel(1, [](EditorState&) { return std::make_unique<Sheet>(); });
    return varnel_testing::ViewHarness(std::move(state), record, kPlate);
  }

  // The action must be in place before the click, because the binding reads it at that moment.
  void perform(EditorAction action) {
    action_ = action;
    harness_.click(1, 500.0);
  }

  EditorAction action_;
  bool picture_changed_ = false;
  // Keep this member last. build() hands out the addresses of action_ and picture_changed_, which
  // are thus initialised before the harness and destroyed after it.
  varnel_testing::ViewHarness harness_;
};

TEST_F(EditorViewTest, ControlPanelActionOpensTheFactorysPanel) {
  perform({.kind = varnel::editor_action::kControlPanel, .control = 1});
  EXPECT_EQ(harness_.view().panel_count(), 1u);
  perform({.kind = varnel::editor_action::kControlPanel, .control = 0});  // no factory: the press closes the panel only
  EXPECT_EQ(harness_.view().panel_count(), 0u);
  // With no panel left to close, the click now reaches the button, and the action itself finds no
  // factory. The press before could not show this.
  perform({.kind = varnel::editor_action::kControlPanel, .control = 0});
  EXPECT_EQ(harness_.view().panel_count(), 0u);
}

TEST_F(EditorViewTest, TabActionShowsItsPageAndReselectsTheTabs) {
  // control names the tab, not the page: control 3 is tab_b, which stands for page 1 of main.
  perform({.kind = varnel::editor_action::kShowTabPage, .control = 3});
  EXPECT_EQ(harness_.state().pages()[0], 1u);
  EXPECT_EQ(harness_.record().sent.back(), varnel_bridge::Message::page(0, 1));
  harness_.leave();
  const auto drawn = harness_.render();
  // The page region and both tabs are repainted; the tab of the shown page is selected.
  EXPECT_TRUE(harness_.controls_in(drawn).contains(2));
  EXPECT_TRUE(harness_.controls_in(drawn).contains(3));
  EXPECT_FALSE(harness_.view().control_states()[2].selected);
  EXPECT_TRUE(harness_.view().control_states()[3].selected);
}

TEST_F(EditorViewTest, MatchLevelActionSetsTheParameterFromTheSlotsPeak) {
  harness_.state().live.engine_peaks[2] = {0.25f, 0.5f};
  // For this action control is the slot and index the parameter. The level travels as the bits of
  // a double, so it must be 6.0 and not 6.0f: bit_cast needs both types to have the same size.
  perform({.kind = varnel::editor_action::kMatchLevel, .control = 2, .index = 0,
           .value = std::bit_cast<std::uint64_t>(6.0)});
  // +6 dB over a 0.5 peak: 10^(6/20) / 0.5.
  EXPECT_NEAR(harness_.state().model().value(0), std::pow(10.0f, 0.3f) / 0.5f, 1e-5f);
  EXPECT_EQ(harness_.state().model().history().undo_entries().size(), 1u);
}

TEST_F(EditorViewTest, PresetBrowserAndSaveAsSayWhenTheyCannotOpen) {
  for (std::uint8_t kind : {varnel::editor_action::kPresetBrowser, varnel::editor_action::kSaveAs}) {
    SCOPED_TRACE(kind);
    // Clear the message of the round before, so that each kind has to set its own.
    harness_.state().presets.status.reset();
    perform({.kind = kind});
    EXPECT_EQ(harness_.view().panel_count(), 0u);
    EXPECT_TRUE(harness_.view().status().has_value());
  }
}

TEST_F(EditorViewTest, CursorFollowsTheControlKind) {
  struct Case {
    varnel_core::ControlId control;
    Cursor cursor;
  };
  const Case cases[] = {{0, Cursor::ResizeVertical}, {1, Cursor::Pointer}, {3, Cursor::Pointer}, {4, Cursor::Default}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    const auto [x, y] = harness_.centre(c.control);
    harness_.move(x, y);
    EXPECT_EQ(harness_.view().cursor(harness_.state()), c.cursor);
  }
  harness_.leave();
  EXPECT_EQ(harness_.view().cursor(harness_.state()), Cursor::Default);
}

TEST_F(EditorViewTest, CustomWidgetsAreRedrawnOnlyWhenTheyReportAChange) {
  // A tick with the flag down must leave nothing to repaint, so the damage found further on is due
  // to the widget alone.
  harness_.tick();
  EXPECT_TRUE(harness_.damage().empty());
  picture_changed_ = true;
  harness_.tick();
  EXPECT_EQ(harness_.controls_in(harness_.damage()), std::set<varnel_core::ControlId>{4});
}

// Native dialogs whose outcomes the test queues.
class QueuedIo final : public varnel::PresetIo {
 public:
  void export_text(std::string_view, std::string_view) override {}
  void import_file() override {}
  // Gives out one event a call, oldest first; nullopt tells the caller that the queue is empty.
  std::optional<varnel::IoEvent> take_event() override {
    if (events.empty()) return std::nullopt;
    varnel::IoEvent event = std::move(events.front());
    events.erase(events.begin());
    return event;
  }
  std::vector<varnel::IoEvent> events;
};

TEST_F(EditorViewTest, TickReportsEveryFinishedExportOrFailure) {
  // Shared with the state, so the test can go on queuing events after handing it over.
  auto io = std::make_shared<QueuedIo>();
  harness_.state().presets.io = io;
  io->events.push_back({varnel::IoEvent::Exported{"Warm.tessik"}});
  harness_.tick();
  EXPECT_EQ(harness_.view().status(), "Exported \u201cWarm.tessik\u201d");
  io->events.push_back({varnel::IoEvent::Exported{"Cold.tessik"}});
  // Two outcomes wait for a single tick, so the view has to drain the queue and not take one event
  // each time.
  io->events.push_back({varnel::IoEvent::Failed{"Couldn't export: disk full"}});
  harness_.tick();
  EXPECT_TRUE(io->events.empty());
  EXPECT_EQ(harness_.view().status(), "Couldn't export: disk full");  // the last one stays
}

TEST_F(EditorViewTest, WheelStepsAKnobWithOneUndoEntryPerNotch) {
  const auto [x, y] = harness_.centre(0);
  harness_.wheel(x, y, 1.0f);
  harness_.advance(20.0);
  harness_.wheel(x, y, 1.0f);
  // 0.01 of the 0..20 dB range per notch.
  EXPECT_NEAR(harness_.state().model().value(0), 0.4f, 1e-5f);
  EXPECT_EQ(harness_.state().model().history().undo_entries().size(), 2u);
  EXPECT_EQ(harness_.controls_in(harness_.damage()), std::set<varnel_core::ControlId>{0});
}

// Does without the fixture, which would give the canvas its widget.
TEST(EditorViewDeathTest, CanvasWithoutAWidgetStopsTheView) {
  // Declared before the state, whose bindings keep its address.
  const EditorAction action;
  auto state = make_state(std::make_shared<varnel_testing::LinkRecord>(), &action);
  EXPECT_DEATH(EditorView(*state, varnel::PluginUi::raster(kPlate)),
               "control \"picture\" has nothing to paint it: give it a widget with EditorState::set_widget");
}

}  // namespace
