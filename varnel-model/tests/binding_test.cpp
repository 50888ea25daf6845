/*
 * Exercises how bindings turn pointer, wheel and click events into parameter edits on a Model, and
 * how attaching rejects a binding that does not suit its control or parameter. The fixture tests
 * attach a binding to a control first, then feed it events through an Edit with User origin, and
 * read back the model value, the undo count or the display state. The later tests check the error
 * texts returned by attach, then a Controller that owns one binding per control, stops the process
 * on a bad definition and routes events to the right binding.
 */
#include "varnel_model/binding.hpp"
#include "varnel_model/controller.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <memory>

using namespace varnel_model;
namespace ce = varnel_core::control_event;
using varnel_core::Skin;

namespace {

constexpr std::string_view kThree[] = {"Mono", "Separate", "Linked"};
constexpr std::string_view kFive[] = {"a", "b", "c", "d", "e"};
// Bindings and model calls name a parameter by its index in this table, shown at the end of each
// row, not by its with_id number, which is one higher. The tests lean on the defaults: Gain starts
// at 25 of 0..100, so 0.25 normalized, and Stereo starts at 2, its highest position.
const std::array kSpecs = {
    ParamSpec::continuous("Gain", 0, 100, 25).with_id(1),              // 0
    ParamSpec::toggle("On", 0).with_id(2),                             // 1
    ParamSpec::stepped("Stereo", kThree, 0, 2, 2).with_id(3),          // 2
    ParamSpec::stepped("Steps", kFive, 0, 4, 0).with_id(4),            // 3
    ParamSpec::continuous("Pan", -1, 1, 0).with_id(5).with_taper(Taper::bipolar_linear()),  // 4
};

// An empty raster is enough, since these tests depend on how many frames a skin has and not on
// what the frames show.
constexpr varnel_core::RasterSet kFrame{};
constexpr varnel_core::RasterSet kTwoFrames[] = {kFrame, kFrame};
constexpr varnel_core::RasterSet kThreeFrames[] = {kFrame, kFrame, kFrame};
constexpr Skin kToggle2{.name = "toggle2", .layers = kTwoFrames};
constexpr Skin kToggle3{.name = "toggle3", .layers = kThreeFrames};

// The skin is held by pointer and not copied, so it must outlive the Control. The skins above are
// namespace constants for that reason.
Control control(ControlKind kind, varnel_core::Rect rect = {0, 0, 64, 64}, const Skin* skin = nullptr) {
  return Control{.rect = rect, .name = "c", .skin = skin, .kind = kind, .id = 0};
}

ce::Click click(std::uint8_t count = 1, bool command = false) {
  ce::Click c;
  c.count = count;
  c.modifiers.command = command;
  return c;
}
// Pixels grow downwards, so a negative dy is an upward drag and raises a knob's value.
ce::Drag drag_by(float dy, bool shift = false) {
  ce::Drag d;
  d.dy = dy;
  d.modifiers.shift = shift;
  return d;
}
ce::Scroll wheel(float dy) {
  ce::Scroll s;
  s.dy = dy;
  return s;
}
// y is in the same coordinates as the control's rect, not relative to the control's top edge.
ce::Press press_at(float y, varnel_core::Button button = varnel_core::Button::Primary) {
  ce::Press p;
  p.y = y;
  p.button = button;
  return p;
}

class BindingTest : public ::testing::Test {
 protected:
  // The returned reference stays valid when later bindings are attached: growing the vector moves
  // the owning pointers, not the bindings they point to. A failed attach is reported but does not
  // stop the test.
  template <typename B>
  B& attach(std::unique_ptr<B> b, const Control& c) {
    EXPECT_EQ(b->attach(c, kSpecs), std::nullopt);
    bindings_.push_back(std::move(b));
    return static_cast<B&>(*bindings_.back());
  }
  // Opens a new Edit for each event and closes it on return, so a drag sent this way spans several
  // Edits and its progress has to survive between them.
  void send(Binding& b, const ControlEvent& e) {
    Edit edit = model_.edit(EditOrigin::User);
    b.on_event(e, edit);
  }
  std::size_t undo_entries() const { return model_.history().undo_entries().size(); }

  Model model_{kSpecs};
  std::vector<std::unique_ptr<Binding>> bindings_;
};

}  // namespace

TEST_F(BindingTest, KnobDragSweepsTheRangeOverTwoHundredPixels) {
  struct Case {
    const char* what;
    std::vector<ce::Drag> moves;
    float expected;
  };
  // Gain starts at 0.25 and 200 pixels cover the whole range. Up 60 and then 40 adds 100/200,
  // giving 0.75. With shift the same 100 pixels add a tenth of that, 0.05, giving 0.30. Up 300
  // stops at 1.0 and the excess is dropped, so coming back 20 pixels lowers the value at once by
  // 0.1 to 0.9.
  const Case cases[] = {
      {"up 100", {drag_by(-60), drag_by(-40)}, 0.75f},
      {"up 100 fine", {drag_by(-100, true)}, 0.30f},
      {"past the top stays", {drag_by(-300), drag_by(-50)}, 1.0f},
      {"past the top then back", {drag_by(-300), drag_by(20)}, 0.9f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new model and knob for each case, so that every sweep starts from the default and the undo
    // count covers one drag only.
    Model model(kSpecs);
    ParamKnob knob(0);
    ASSERT_EQ(knob.attach(control(ControlKind::Knob), kSpecs), std::nullopt);
    // One Edit spans the whole gesture here and is still open when the undo count is read, so the
    // entry has to exist by the time DragEnd returns.
    Edit edit = model.edit(EditOrigin::User);
    knob.on_event(ce::DragStart{}, edit);
    for (const ce::Drag& d : c.moves) knob.on_event(d, edit);
    knob.on_event(ce::DragEnd{}, edit);
    EXPECT_NEAR(model.normalized(0), c.expected, 1e-5f);
    EXPECT_EQ(model.history().undo_entries().size(), 1u);  // one drag, one entry
  }
}

TEST_F(BindingTest, KnobResetsOnDoubleOrCommandClickOnly) {
  ParamKnob& knob = attach(std::make_unique<ParamKnob>(0), control(ControlKind::Knob));
  send(knob, click(2));
  EXPECT_EQ(undo_entries(), 0u);  // already at the default
  // The temporary Edit ends with this statement. This set and the resetting double click below
  // leave one undo entry between them.
  model_.edit(EditOrigin::User).set(0, 80.0f);
  send(knob, click(1));
  EXPECT_EQ(model_.value(0), 80.0f);
  send(knob, click(2));
  EXPECT_EQ(model_.value(0), 25.0f);
  EXPECT_EQ(undo_entries(), 1u);
  model_.edit(EditOrigin::User).set(0, 70.0f);
  send(knob, click(1, /*command=*/true));
  EXPECT_EQ(model_.value(0), 25.0f);
}

TEST_F(BindingTest, KnobWheelMovesByOneHundredthOrOneStep) {
  ParamKnob& smooth = attach(std::make_unique<ParamKnob>(0), control(ControlKind::Knob));
  ParamKnob& stepped = attach(std::make_unique<ParamKnob>(3), control(ControlKind::Knob));
  // One wheel unit adds 0.01 normalized to a continuous parameter: 0.25 becomes 0.26.
  send(smooth, wheel(1));
  EXPECT_NEAR(model_.normalized(0), 0.26f, 1e-6f);
  // A zero movement must not record an entry, so the count stays at the one from the previous
  // event.
  send(smooth, wheel(0));
  EXPECT_EQ(undo_entries(), 1u);
  send(stepped, wheel(1));
  send(stepped, wheel(3));  // one step whatever the size
  EXPECT_EQ(model_.value(3), 2.0f);
  send(stepped, wheel(-1));
  EXPECT_EQ(model_.value(3), 1.0f);
  // One entry from the continuous knob and three from the stepped one, whose value went 0, 1, 2,
  // 1.
  EXPECT_EQ(undo_entries(), 4u);
  EXPECT_EQ(stepped.display(model_).positions, 5u);
}

TEST_F(BindingTest, KnobArcStartsFromTheMiddleForBipolarParameters) {
  ParamKnob& pan = attach(std::make_unique<ParamKnob>(4), control(ControlKind::Knob));
  ParamKnob& gain = attach(std::make_unique<ParamKnob>(0), control(ControlKind::Knob));
  // Pan runs from -1 to 1, so its centre value 0 lies at 0.5 normalized, and the arc grows from
  // there to either side.
  EXPECT_EQ(pan.display(model_).origin, 0.5f);
  EXPECT_EQ(gain.display(model_).origin, 0.0f);
  EXPECT_EQ(gain.display(model_).value, 0.25f);
}

TEST_F(BindingTest, ToggleFlipsOnClicksOnly) {
  ParamToggle& toggle = attach(std::make_unique<ParamToggle>(1), control(ControlKind::Button, {0, 0, 30, 30}));
  send(toggle, press_at(5));
  send(toggle, ce::DragStart{});
  send(toggle, drag_by(-50));
  send(toggle, ce::DragEnd{});
  send(toggle, wheel(1));
  EXPECT_EQ(model_.value(1), 0.0f);
  send(toggle, click());
  EXPECT_EQ(model_.value(1), 1.0f);
  send(toggle, click());
  EXPECT_EQ(model_.value(1), 0.0f);
  // Just the two clicks are counted, which also shows that the press, drag and wheel above
  // recorded nothing.
  EXPECT_EQ(undo_entries(), 2u);
  EXPECT_EQ(toggle.display(model_).positions, 2u);
}

TEST_F(BindingTest, SelectorClickPicksThePositionUnderThePointer) {
  // The rect sits away from the origin, so a binding that forgot to subtract the rect's top would
  // pick the wrong position.
  const varnel_core::Rect rect{705, 621, 46, 46};  // thumb 11.5
  struct Case {
    float y;
    float expected;
  };
  // Positions count from the foot up: 5 pixels below the top edge gives 2, 5 above the bottom edge
  // gives 0, and the middle at 23 of 46 gives 1.
  const Case cases[] = {{621 + 5, 2.0f}, {621 + 46 - 5, 0.0f}, {621 + 23, 1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.y);
    Model model(kSpecs);
    ParamSelector selector(2);
    ASSERT_EQ(selector.attach(control(ControlKind::Toggle, rect, &kToggle3), kSpecs), std::nullopt);
    Edit edit = model.edit(EditOrigin::User);
    // Starting from 0 when 1 is expected, and from 1 otherwise, means the check cannot pass unless
    // the click moves the value.
    model.edit(EditOrigin::User).set(2, c.expected == 1.0f ? 0.0f : 1.0f);  // start elsewhere
    // The press supplies the pointer height and the click that follows commits it, so the press
    // must come first.
    selector.on_event(press_at(c.y), edit);
    selector.on_event(click(), edit);
    EXPECT_EQ(model.value(2), c.expected);
  }
}

TEST_F(BindingTest, SelectorIgnoresOtherButtonsAndMovesOnePositionPerWheelEvent) {
  ParamSelector& selector =
      attach(std::make_unique<ParamSelector>(2), control(ControlKind::Selector, {0, 0, 46, 46}));
  // Height 40 of 46 is near the foot and would select position 0 if the secondary button counted.
  // The click after it must leave the value at 2.
  send(selector, press_at(40, varnel_core::Button::Secondary));
  send(selector, click());
  EXPECT_EQ(model_.value(2), 2.0f);
  // The size of the movement is ignored and its sign decides: -5 and -0.1 each step down by one.
  // At position 0 a further step down changes nothing.
  send(selector, wheel(-5));
  EXPECT_EQ(model_.value(2), 1.0f);
  send(selector, wheel(-0.1f));
  EXPECT_EQ(model_.value(2), 0.0f);
  send(selector, wheel(-1));
  EXPECT_EQ(model_.value(2), 0.0f);
  // A command click returns to the default, 2, without needing a press before it.
  send(selector, click(1, /*command=*/true));
  EXPECT_EQ(model_.value(2), 2.0f);
  EXPECT_EQ(selector.display(model_).positions, 3u);
}

TEST_F(BindingTest, DimmedStillWorksAndListsItsParametersOnce) {
  // Repeats parameter 1 and names the inner knob's own parameter 0. The merged list must hold each
  // once, the inner one first.
  const std::uint32_t extra[] = {1, 0, 1};
  auto inner = std::make_unique<ParamKnob>(0);
  std::unique_ptr<Binding> dimmed =
      dimmed_when(std::move(inner), extra, [](std::span<const float> v) { return v[1] < 0.5f; });
  ASSERT_EQ(dimmed->attach(control(ControlKind::Knob), kSpecs), std::nullopt);
  EXPECT_THAT(std::vector<std::uint32_t>(dimmed->params().begin(), dimmed->params().end()),
              testing::ElementsAre(0u, 1u));
  // On starts at 0, below the rule's 0.5, so the control is drawn dimmed. The drag that follows
  // still moves Gain by 100/200, from 0.25 to 0.75.
  EXPECT_TRUE(dimmed->display(model_).dimmed);
  send(*dimmed, ce::DragStart{});
  send(*dimmed, drag_by(-100));
  send(*dimmed, ce::DragEnd{});
  EXPECT_NEAR(model_.normalized(0), 0.75f, 1e-5f);
  model_.edit(EditOrigin::User).set(1, 1.0f);
  EXPECT_FALSE(dimmed->display(model_).dimmed);
  EXPECT_EQ(dimmed->describe(model_), std::nullopt);
  EXPECT_EQ(dimmed->cursor(), Cursor::Auto);
  // A reset or a typed value acts on the inner control's parameter, not on the rule's.
  EXPECT_EQ(dimmed->subject(), 0u);
  const std::uint32_t on[] = {1};
  // An inner binding without a parameter leaves no subject, even though the rule itself watches
  // parameter 1.
  EXPECT_EQ(dimmed_when(std::make_unique<varnel_model::Unbound>(), on, [](std::span<const float>) { return true; })
                ->subject(),
            std::nullopt);
}

TEST(BindingAttachTest, MismatchesAreNamed) {
  struct Case {
    const char* what;
    std::unique_ptr<Binding> binding;
    Control control;
    const char* error;
  };
  // Filled with push_back because each case owns its binding through a unique_ptr, which an
  // initializer list could not move from.
  std::vector<Case> cases;
  cases.push_back({"beyond the table", std::make_unique<ParamKnob>(9), control(ControlKind::Knob),
                   "is bound to param 9 but the param table has only 5 entries"});
  cases.push_back({"knob on a toggle", std::make_unique<ParamKnob>(1), control(ControlKind::Knob),
                   "uses ParamKnob on param \"On\", which is discrete (a toggle). ParamKnob needs a continuous param; "
                   "use a selector, toggle or radio control for discrete ones"});
  cases.push_back({"knob binding on a canvas", std::make_unique<ParamKnob>(0), control(ControlKind::Canvas),
                   "is a canvas but is bound with ParamKnob, which drives knobs. Use the canvas's own binding"});
  // Parameter 1 is a real toggle and the control kind fits, so the skin's frame count is the one
  // thing wrong here.
  cases.push_back({"toggle with three frames", std::make_unique<ParamToggle>(1),
                   control(ControlKind::Toggle, {0, 0, 46, 46}, &kToggle3),
                   "has skin \"toggle3\" of 3 frames, a 3-way switch, but is bound with ParamToggle, which flips "
                   "between two. Bind it with ParamSelector to a stepped param"});
  cases.push_back({"toggle binding on a knob", std::make_unique<ParamToggle>(1), control(ControlKind::Knob),
                   "is a knob but is bound with ParamToggle, which drives toggles and buttons. Use the knob's own "
                   "binding"});
  cases.push_back({"toggle on a continuous param", std::make_unique<ParamToggle>(0), control(ControlKind::Button),
                   "uses ParamToggle on param \"Gain\", which is not a toggle. Make it ParamSpec::toggle(..)"});
  cases.push_back({"selector on a continuous param", std::make_unique<ParamSelector>(0),
                   control(ControlKind::Selector),
                   "uses ParamSelector on param \"Gain\", which is not stepped. Make it ParamSpec::stepped(..), or "
                   "use a fader for a continuous param"});
  cases.push_back({"selector skin frames", std::make_unique<ParamSelector>(2),
                   control(ControlKind::Toggle, {0, 0, 46, 46}, &kToggle2),
                   "is a toggle with skin \"toggle2\" of 2 frames, but param \"Stereo\" has 3 positions. Give the skin "
                   "one frame per position, foot first (down, middle, up)"});
  cases.push_back({"unbound knob", std::make_unique<Unbound>(), control(ControlKind::Knob),
                   "is a knob but is bound with Unbound, which binds only display controls (scope, meter, canvas). "
                   "Use the knob's own binding"});
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The text leaves out the control's name and starts with a verb, because the Controller puts
    // the name in front of it.
    EXPECT_EQ(c.binding->attach(c.control, kSpecs), c.error);
  }
}

TEST(ControllerDeathTest, BadDefinitionsStopConstruction) {
  static constexpr Control kControls[] = {
      {.rect = {0, 0, 64, 64}, .name = "low_gain", .kind = ControlKind::Knob, .id = 0},
      {.rect = {0, 0, 30, 30}, .name = "low_on", .kind = ControlKind::Button, .id = 1},
  };
  const varnel_core::Layout layout{.controls = kControls, .size = {100, 100}};
  // EXPECT_DEATH runs each call in a child process and matches the text against its stderr, so a
  // stopped construction does not end the test run. With a count of 1 there is one binding for two
  // controls. With 2 the toggle is valid, so the knob's parameter alone is at fault.
  const auto build = [&](std::uint32_t knob_param, std::size_t count) {
    std::vector<std::unique_ptr<Binding>> b;
    b.push_back(std::make_unique<ParamKnob>(knob_param));
    if (count > 1) b.push_back(std::make_unique<ParamToggle>(1));
    Controller controller(std::move(b), layout, kSpecs);
  };
  EXPECT_DEATH(build(0, 1), "one binding per control is required");
  EXPECT_DEATH(build(7, 2), "control \"knob.low_gain\" is bound to param 7 but the param table has only 5 entries");
  EXPECT_DEATH(build(1, 2), "control \"knob.low_gain\" uses ParamKnob on param \"On\"");
}

TEST(ControllerTest, RoutesEventsToTheControlsBindingAndNamesRadios) {
  static constexpr Control kControls[] = {
      {.rect = {0, 0, 64, 64}, .name = "gain", .kind = ControlKind::Knob, .id = 0},
      {.rect = {0, 0, 30, 30}, .name = "on", .kind = ControlKind::Button, .id = 1},
  };
  const varnel_core::Layout layout{.controls = kControls, .size = {100, 100}};
  std::vector<std::unique_ptr<Binding>> b;
  // Bindings are paired with controls by position, so this order must follow kControls.
  b.push_back(std::make_unique<ParamKnob>(0));
  b.push_back(std::make_unique<ParamToggle>(1));
  Controller controller(std::move(b), layout, kSpecs);
  Model model(kSpecs);
  controller.handle_control(model, 1, click());
  EXPECT_EQ(model.value(1), 1.0f);
  EXPECT_EQ(model.value(0), 25.0f);
  // Host updates need no Controller instance and carry the plain value, 60 on Gain's 0..100 scale,
  // not a normalized one.
  Controller::handle_host(model, HostUpdate::one(0, 60.0f));
  EXPECT_EQ(model.value(0), 60.0f);

  EXPECT_EQ(svg_id(kControls[0]), "knob.gain");
  // A radio's id is built from its group and number, so the control's own name "r" does not appear
  // in it.
  const Control radio{.name = "r", .kind = ControlKind::radio("mode", 2), .id = 0};
  EXPECT_EQ(svg_id(radio), "radio.mode.2");
}
