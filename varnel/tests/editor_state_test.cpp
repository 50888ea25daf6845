/*
 * Exercises EditorState as the link between controls, parameter model, engine and host, without a
 * window. The fixture gives it a layout, specs, one binding per control and a FakeLink, and keeps
 * a bare pointer to the link to see what goes out. Control events go in through handle_control and
 * come out as messages in sent. Host changes wait in the link until pump collects them, while a
 * whole set loaded by the host ends up in loads. Later tests cover saved page and preset state,
 * level matching and the registration of widgets.
 */
#include "varnel/editor_state.hpp"
#include "varnel/editor_widget.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>

using testing::ElementsAre;
using varnel::EditorState;
using varnel::UiPair;
using varnel_bridge::Message;
using varnel_core::Control;
using varnel_core::ControlKind;
using varnel_model::ParamSpec;
namespace ce = varnel_core::control_event;

namespace {

// Records what the editor sends; host changes are queued by the test.
class FakeLink final : public varnel_bridge::EngineLink {
 public:
  void send(const Message& m) override { sent.push_back(m); }
  // Hands over the queued changes in order, then empties the queue so that the next pump does not
  // deliver them again.
  void poll_host(varnel_bridge::ValueFn callback) override {
    for (auto [i, v] : host) callback(i, v);
    host.clear();
  }
  // Copies the values, because the span need not stay valid after the call.
  void load(std::span<const float> values) override { loads.emplace_back(values.begin(), values.end()); }
  varnel_bridge::TelemetryReader& telemetry() override { return parts.second; }

  std::vector<Message> sent;
  std::vector<std::vector<float>> loads;
  std::vector<std::pair<std::uint32_t, float>> host;
  std::pair<varnel_bridge::TelemetryTap, varnel_bridge::TelemetryReader> parts = varnel_bridge::telemetry_with_frame(0);
};

// Messages and bindings refer to a parameter by its place in this array, 0 to 2, not by its
// with_id number, 1 to 3.
const std::array kSpecs = {
    ParamSpec::continuous("Low Gain", 0, 20, 0).with_id(1).with_unit("dB").with_precision(1),
    ParamSpec::toggle("Low On", 1).with_id(2),
    ParamSpec::continuous("Level", -24, 12, 0).with_id(3).with_unit("dB").with_precision(1),
};

constexpr varnel_core::RasterSet kPage{};
// Three pages make 0 to 2 valid; the tests use 3 as the first missing one.
constexpr varnel_core::RasterSet kThreePages[] = {kPage, kPage, kPage};
constexpr varnel_core::PageGroup kGroups[] = {{.name = "main", .pages = kThreePages}};
// Control 2 has no parameter, so control and parameter numbers part there: control 3 turns
// parameter 2.
constexpr Control kControls[] = {
    {.rect = {0, 0, 64, 64}, .name = "low_gain", .kind = ControlKind::Knob, .id = 0},
    {.rect = {100, 0, 30, 30}, .name = "low_on", .kind = ControlKind::Button, .id = 1},
    {.rect = {200, 0, 50, 50}, .name = "display", .kind = ControlKind::Canvas, .id = 2},
    {.rect = {300, 0, 64, 64}, .name = "level", .kind = ControlKind::Knob, .id = 3},
};
constexpr varnel_core::Layout kLayout{.controls = kControls, .page_groups = kGroups, .size = {400, 100}};

class EditorStateTest : public ::testing::Test {
 protected:
  EditorStateTest() {
    auto link = std::make_unique<FakeLink>();
    // Taken before the link is moved into the state. The pointer owns nothing and is good only
    // while the state keeps the link.
    link_ = link.get();
    std::vector<std::unique_ptr<varnel_model::Binding>> b;
    const std::uint32_t on[] = {1};
    // The function reads v by parameter number: on has a single entry, yet the value is at v[1].
    // Low On at 0 dims the knob; its default of 1 does not.
    b.push_back(varnel_model::dimmed_when(std::make_unique<varnel_model::ParamKnob>(0), on,
                                          [](std::span<const float> v) { return v[1] < 0.5f; }));
    b.push_back(std::make_unique<varnel_model::ParamToggle>(1));
    b.push_back(std::make_unique<varnel_model::Unbound>());
    b.push_back(std::make_unique<varnel_model::ParamKnob>(2));
    state_ = std::make_unique<EditorState>(kLayout, kSpecs, std::move(b), std::move(link));
    // Construction has already sent the starting page. Drop it, so that tests see only their own
    // messages.
    link_->sent.clear();
  }
  // Plays a whole gesture on one control. A negative dy raises the value: -100 takes the 0..20
  // knob from 0 to 10.
  void drag(varnel_core::ControlId id, float dy) {
    state_->handle_control(id, ce::DragStart{});
    ce::Drag d;
    d.dy = dy;
    state_->handle_control(id, d);
    state_->handle_control(id, ce::DragEnd{});
  }

  FakeLink* link_ = nullptr;
  std::unique_ptr<EditorState> state_;
};

}  // namespace

TEST(EditorStateStartTest, EveryPageGroupStartsOnPageZeroForTheEngine) {
  // Built by hand, because the fixture clears the messages sent during construction and those are
  // what counts here.
  auto link = std::make_unique<FakeLink>();
  FakeLink* seen = link.get();
  std::vector<std::unique_ptr<varnel_model::Binding>> b;
  b.push_back(std::make_unique<varnel_model::ParamKnob>(0));
  b.push_back(std::make_unique<varnel_model::ParamToggle>(1));
  b.push_back(std::make_unique<varnel_model::Unbound>());
  b.push_back(std::make_unique<varnel_model::ParamKnob>(2));
  EditorState state(kLayout, kSpecs, std::move(b), std::move(link));
  EXPECT_THAT(seen->sent, ElementsAre(Message::page(0, 0)));
  EXPECT_THAT(state.param_controls(1), ElementsAre(1));
}

TEST_F(EditorStateTest, ADragReachesTheEngineAsOneGesture) {
  drag(0, -100);
  EXPECT_THAT(link_->sent, ElementsAre(Message::gesture_begin(0), Message::value_of(0, 10.0f), Message::gesture_end(0)));
  EXPECT_TRUE(state_->host_flush_wanted);
  EXPECT_TRUE(state_->presets.modified);
  // Clear first, so that the value found below can only come from the undo.
  link_->sent.clear();
  EXPECT_TRUE(state_->undo());
  EXPECT_THAT(link_->sent, testing::Contains(Message::value_of(0, 0.0f)));
}

TEST_F(EditorStateTest, HostChangesReachTheModelButNotTheEngineOrTheHistory) {
  link_->host = {{2, 6.0f}, {0, 4.0f}};
  state_->pump();
  EXPECT_EQ(state_->model().value(2), 6.0f);
  EXPECT_EQ(state_->model().value(0), 4.0f);
  EXPECT_TRUE(link_->sent.empty());
  EXPECT_FALSE(state_->host_flush_wanted);
  EXPECT_FALSE(state_->undo());
}

TEST_F(EditorStateTest, WithNoViewTheLogStaysFlatAndABurstIsGivenBack) {
  const auto host_changes = [&](int rounds) {
    for (int k = 0; k < rounds; ++k) {
      // Both values stay in range, 0..19 and -24..11, and differ from those of the round before,
      // so a long burst does not repeat itself.
      link_->host = {{0, static_cast<float>(k % 20)}, {2, static_cast<float>(k % 36 - 24)}};
      state_->pump();
    }
  };
  // Editor closed: the engine is the only reader, so nothing is kept.
  host_changes(50'000);
  EXPECT_EQ(state_->model().log().size(), 0u);
  EXPECT_LE(state_->model().log().capacity(), varnel_model::EventLog::kInitialCapacity);

  // An open view that has not read yet keeps everything for itself...
  std::shared_ptr<const void> view = state_->attach_view();
  host_changes(50'000);
  // Two events a round: 2 * 50,000.
  EXPECT_EQ(state_->model().log().size(), 100'000u);
  EXPECT_GE(state_->model().log().capacity(), 100'000u);

  // ...and once it is gone the next pump drops its share and gives the storage back.
  view.reset();
  host_changes(1);
  EXPECT_EQ(state_->model().log().size(), 0u);
  EXPECT_LE(state_->model().log().capacity(), varnel_model::EventLog::kInitialCapacity);
  // The last round ran with k = 0, so its value reached the model although its event was not kept.
  EXPECT_EQ(state_->model().value(0), 0.0f);
}

TEST_F(EditorStateTest, AViewAttachedLaterReadsOnlyWhatCameAfterIt) {
  link_->host = {{0, 3.0f}};
  state_->pump();
  // Keep this handle in scope until the read: once no view holds one, the next pump drops the
  // events.
  std::shared_ptr<const void> view = state_->attach_view();
  EXPECT_FALSE(state_->view_behind());
  link_->host = {{0, 4.0f}};
  state_->pump();
  ASSERT_TRUE(state_->view_behind());
  const varnel_model::EventRuns runs = state_->read_for_view();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].value, 4.0f);
}

TEST_F(EditorStateTest, AHostLoadPublishesTheWholeSet) {
  state_->handle_host(varnel_model::HostUpdate::all({{0, 5.0f}, {2, -3.0f}}));
  ASSERT_EQ(link_->loads.size(), 1u);
  // Parameter 1 is not in the update and comes through as 1.0, because the engine is given a full
  // set.
  EXPECT_THAT(link_->loads[0], ElementsAre(5.0f, 1.0f, -3.0f));
  EXPECT_TRUE(link_->sent.empty());
  EXPECT_TRUE(state_->host_flush_wanted);
}

TEST_F(EditorStateTest, LoadingAPresetDoesNotMarkItModifiedButALaterEditDoes) {
  state_->presets.loading = true;
  link_->sent.clear();
  const std::vector<float> values = {3.0f, 1.0f, 2.0f};
  {
    // model() gives const access only. The cast lets the test write all the values at once without
    // a control event.
    varnel_model::Model& model = const_cast<varnel_model::Model&>(state_->model());
    model.edit(varnel_model::EditOrigin::User).group(values);
  }
  // Flush while loading is still set; the flag goes down only after the preset's changes have been
  // sent.
  state_->flush_engine();
  state_->presets.loading = false;
  EXPECT_FALSE(state_->presets.modified);
  EXPECT_FALSE(link_->sent.empty());
  drag(3, -10);
  EXPECT_TRUE(state_->presets.modified);
}

TEST_F(EditorStateTest, DescribeNamesTheFirstParameterAndItsValue) {
  EXPECT_EQ(state_->describe(0), "Low Gain  0.0 dB");
  EXPECT_EQ(state_->describe(1), "Low On  On");
  EXPECT_EQ(state_->describe(2), std::nullopt);  // a canvas with no parameters
  EXPECT_EQ(state_->describe(9), std::nullopt);
  EXPECT_FALSE(state_->controller().binding(0).display(state_->model()).dimmed);
}

TEST_F(EditorStateTest, UiStateRoundTripsPresetAndPages) {
  EXPECT_THAT(state_->ui_state(), ElementsAre(UiPair{"page.main", "0"}));
  state_->show_page(0, 2);
  EXPECT_TRUE(state_->pages_changed);
  EXPECT_THAT(link_->sent, ElementsAre(Message::page(0, 2)));
  state_->presets.name = "Grit";
  state_->presets.comment = "dirty";
  state_->presets.place = varnel::UserPlace{"Drums"};
  state_->presets.modified = true;
  const std::vector<UiPair> saved = state_->ui_state();
  EXPECT_THAT(saved, ElementsAre(UiPair{"page.main", "2"}, UiPair{"preset.name", "Grit"},
                                 UiPair{"preset.comment", "dirty"}, UiPair{"preset.place", "user:Drums"},
                                 UiPair{"preset.modified", "1"}));
  // An empty list is not ignored: it clears the preset fields.
  state_->restore_ui_state({});
  EXPECT_EQ(state_->presets.name, std::nullopt);
  EXPECT_EQ(state_->presets.place, std::nullopt);
  EXPECT_FALSE(state_->presets.modified);
  // Leave page 2, so that the restore has to bring it back.
  state_->show_page(0, 0);
  state_->restore_ui_state(saved);
  EXPECT_EQ(state_->ui_state(), saved);
}

TEST_F(EditorStateTest, RestoreSkipsInvalidPairs) {
  struct Case {
    UiPair pair;
    std::uint16_t page;
    std::optional<varnel::Place> place;
  };
  // Only pages 0 to 2 exist, and 70000 does not fit a 16-bit page number. A leading plus is
  // accepted. "user:" with nothing after the colon is a valid place without a folder name, but the
  // colon is required.
  const Case cases[] = {
      {{"page.main", "+2"}, 2, std::nullopt},
      {{"page.main", "70000"}, 0, std::nullopt},
      {{"page.main", "-1"}, 0, std::nullopt},
      {{"page.main", "3"}, 0, std::nullopt},
      {{"page.main", ""}, 0, std::nullopt},
      {{"page.other", "1"}, 0, std::nullopt},
      {{"preset.place", "user:"}, 0, varnel::UserPlace{std::nullopt}},
      {{"preset.place", "factory:Bass"}, 0, std::nullopt},  // no such factory group
      {{"preset.place", "user"}, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pair.first + "=" + c.pair.second);
    // The first case leaves page 2 showing, so go back to 0 before each one.
    state_->show_page(0, 0);
    const std::array pairs = {c.pair};
    state_->restore_ui_state(pairs);
    EXPECT_EQ(state_->pages()[0], c.page);
    // place is not reset between cases. The case after "user:" expects none, so a refused place
    // must not leave the old one standing.
    EXPECT_EQ(state_->presets.place, c.place);
  }
}

TEST_F(EditorStateTest, MatchLevelSetsTheParameterFromThePeak) {
  // The NaN of the pair is passed over and 0.5 is used.
  state_->live.engine_peaks[1] = {0.5f, NAN};
  EXPECT_TRUE(state_->match_level(1, 2, -12.0f));
  // 10^(-12/20) / 0.5 = 0.50238, clamped into the Level range
  EXPECT_NEAR(state_->model().value(2), std::pow(10.0f, -0.6f) / 0.5f, 1e-6f);
  state_->live.engine_peaks[2] = {0.001f, 0.0005f};
  // A peak of 0.001 is too low to match.
  EXPECT_FALSE(state_->match_level(2, 2, 0.0f));
  EXPECT_FALSE(state_->match_level(4, 2, 0.0f));
  EXPECT_FALSE(state_->match_level(1, 9, 0.0f));
  // Only the first call succeeded; the refused ones leave no entry.
  EXPECT_EQ(state_->model().history().undo_entries().size(), 1u);
}

TEST_F(EditorStateTest, ShowingAMissingPageStops) {
  // The call runs in a child process, so its stop does not end the test run.
  EXPECT_DEATH(state_->show_page(0, 3), "page group main has no page 3");
}

namespace {

// Draws nothing; the mark tells which factory made it.
class MarkedWidget final : public varnel::EditorWidget {
 public:
  explicit MarkedWidget(int m) : mark(m) {}
  bool update(varnel::EditorState&) override { return false; }
  void draw(varnel_core::PixelView, const varnel_core::Rect&, const varnel_core::Transform&,
            const varnel_core::ControlState&) override {}
  int mark;
};

varnel::WidgetFactory marked(int mark) {
  // Captured by value, since the factory is called after this function has returned.
  return [mark](varnel::EditorState&) { return std::make_unique<MarkedWidget>(mark); };
}

// Makes a widget with the factory registered for id and returns its mark, or -1 if there is no
// factory. The cast is unchecked, so use this only for factories made by marked().
int mark_of(varnel::EditorState& state, varnel_core::ControlId id) {
  const auto* factory = state.widget_factory(id);
  if (factory == nullptr) return -1;
  auto widget = (*factory)(state);
  return static_cast<MarkedWidget&>(*widget).mark;
}

}  // namespace

TEST_F(EditorStateTest, ARegisteredWidgetFactoryReplacesTheEarlierOneForTheSameControl) {
  state_->set_widget(2, marked(1));
  // Placed between the two registrations for control 2 to show that replacing one leaves the
  // others alone.
  state_->set_widget(3, marked(2));
  state_->set_widget(2, marked(3));
  EXPECT_EQ(mark_of(*state_, 2), 3);
  EXPECT_EQ(mark_of(*state_, 3), 2);
  EXPECT_EQ(mark_of(*state_, 0), -1);
  // Panels are registered apart from widgets, so control 2 has none.
  EXPECT_EQ(state_->panel_factory(2), nullptr);
}
