// The host keeps its keyboard (Xvfb, real key presses from xdotool): a host window with the
// focus gets every key typed over the editor while no panel is open, the save-as dialog's
// name field and a drop-down menu get the keys while they are open, and the focus goes back
// to the host when they close.
#include <gtest/gtest.h>  // first: Xlib defines macros (None, Bool) that clash with gtest

#include "varnel/editor_view.hpp"
#include "varnel/plugin_ui.hpp"
#include "varnel_host_native/dir_store.hpp"
#include "varnel_host_native/embedded_window.hpp"
#include "host_window.hpp"
#include "xvfb.hpp"

#include <X11/keysym.h>

#include <filesystem>
#include <functional>

namespace vt = varnel_host_native::testing;
namespace fs = std::filesystem;
namespace ce = varnel_core::control_event;
using varnel::EditorState;
using varnel_core::Control;
using varnel_core::ControlKind;
using varnel_host_native::EmbeddedWindow;

namespace {

constexpr std::string_view kModes[] = {"Clean", "Warm", "Hot"};
const std::array kSpecs = {
    varnel_model::ParamSpec::stepped("Mode", kModes, 0, 2, 0).with_id(1),
};
constexpr std::uint32_t kMode = 0;

constexpr varnel_core::Size kPlateSize{560, 400};
constexpr varnel_core::RasterSet kPlate{.size = kPlateSize};
constexpr Control kControls[] = {
    {.rect = {20, 20, 100, 18}, .name = "mode", .kind = ControlKind::Dropdown, .id = 0},
    {.rect = {200, 20, 60, 24}, .name = "save_as", .kind = ControlKind::Button, .id = 1},
};
constexpr varnel_core::Layout kLayout{.controls = kControls, .size = kPlateSize};
constexpr std::pair<int, int> kBarePlate{400, 300};  // no control, no panel there

// A click asks the view for an editor action.
std::unique_ptr<varnel_model::Binding> action_on_click(varnel_model::EditorAction action,
                                                        std::vector<std::uint32_t> params) {
  auto request = [action](const varnel_core::ControlEvent& e, varnel_model::Edit& edit) {
    if (std::holds_alternative<ce::Click>(e)) edit.request(action);
  };
  auto display = [params](const varnel_model::Model& model) {
    varnel_core::ControlState s;
    if (!params.empty()) s.value = model.normalized(params[0]);
    return s;
  };
  return std::make_unique<varnel_model::FnBinding>(std::move(params), request, display);
}

class NullLink final : public varnel_bridge::EngineLink {
 public:
  void send(const varnel_bridge::Message&) override {}
  void poll_host(varnel_bridge::ValueFn) override {}
  void load(std::span<const float>) override {}
  varnel_bridge::TelemetryReader& telemetry() override { return parts_.second; }

 private:
  std::pair<varnel_bridge::TelemetryTap, varnel_bridge::TelemetryReader> parts_ =
      varnel_bridge::telemetry_with_frame(0);
};

class HostKeysTest : public vt::HostWindowTest {
 protected:
  void SetUp() override {
    vt::HostWindowTest::SetUp();
    if (HasFatalFailure()) return;
    store_ = fs::temp_directory_path() / ("varnel_host_keys_" + std::to_string(getpid()));
    fs::remove_all(store_);
    fs::create_directories(store_);
    std::vector<std::unique_ptr<varnel_model::Binding>> bindings;
    bindings.push_back(action_on_click({.kind = varnel::editor_action::kDropDownMenu, .control = 0, .index = kMode},
                                       {kMode}));
    bindings.push_back(action_on_click({.kind = varnel::editor_action::kSaveAs}, {}));
    auto state = std::make_unique<EditorState>(kLayout, kSpecs, std::move(bindings), std::make_unique<NullLink>());
    state->set_presets(std::make_unique<varnel_host_native::DirStore>(store_), {});
    state_ = varnel_core::SharedCell<EditorState>::adopt(std::move(state));

    // The host: its top-level window has the keyboard focus and takes its shortcuts there.
    XSelectInput(display, parent, KeyPressMask | KeyReleaseMask);
    XSetInputFocus(display, parent, RevertToParent, CurrentTime);
    XSync(display, False);

    auto w = varnel_host_native::open_embedded(varnel_host_native::ParentWindow{parent}, {"Test", kPlateSize, 1.0f},
                                               state_, varnel::PluginUi::raster(kPlate));
    ASSERT_TRUE(w.has_value()) << w.error();
    window_.emplace(std::move(*w));
    settle(*window_, 3);
    child_ = static_cast<Window>(window_->native_handle());
  }

  void TearDown() override {
    window_.reset();
    vt::HostWindowTest::TearDown();
    std::error_code ignored;
    fs::remove_all(store_, ignored);
  }

  void tick() {
    XSync(display, False);
    window_->tick();
  }

  void point_at(int x, int y) {
    xdotool({"mousemove", "--sync", "--window", std::to_string(child_), std::to_string(x), std::to_string(y)});
  }

  void click_control(std::size_t i) {
    const varnel_core::Rect& r = kControls[i].rect;
    point_at(static_cast<int>(r.x + r.width / 2), static_cast<int>(r.y + r.height / 2));
    tick();
    xdotool({"click", "1"});
  }

  // The host's key presses and releases received so far (its window's events), as keysyms.
  std::vector<std::pair<int, KeySym>> host_keys() {
    XSync(display, False);
    XEvent e;
    while (XCheckWindowEvent(display, parent, KeyPressMask | KeyReleaseMask, &e))
      host_keys_.emplace_back(e.type, XLookupKeysym(&e.xkey, 0));
    return host_keys_;
  }
  bool host_got_press(KeySym keysym) {
    for (const auto& [type, sym] : host_keys())
      if (type == KeyPress && sym == keysym) return true;
    return false;
  }

  // With the pointer resting over the editor, the space bar is the host's (play/stop).
  void expect_space_reaches_the_host() {
    point_at(kBarePlate.first, kBarePlate.second);
    host_keys_.clear();
    xdotool({"key", "space"});
    EXPECT_TRUE(vt::wait_until([&] { return host_got_press(XK_space); }, [&] { tick(); }))
        << "the host's window did not get the space bar";
  }

  fs::path store_;
  varnel_core::SharedCell<EditorState> state_;
  std::optional<EmbeddedWindow> window_;
  Window child_ = 0;
  std::vector<std::pair<int, KeySym>> host_keys_;
};

}  // namespace

TEST_F(HostKeysTest, TheSaveAsNameFieldHasTheKeysWhileOpenAndTheHostBeforeAndAfter) {
  expect_space_reaches_the_host();

  click_control(1);  // Save As: the dialog opens with its name field selected
  ASSERT_TRUE(vt::wait_until([&] { return vt::focus_of(display) == child_; }, [&] { tick(); }))
      << "the dialog did not take the keyboard";
  host_keys_.clear();
  xdotool({"type", "--delay", "20", "Kick"});
  xdotool({"key", "Return"});
  const fs::path saved = store_ / "Kick.preset";
  ASSERT_TRUE(vt::wait_until([&] { return fs::exists(saved); }, [&] { tick(); }))
      << "the typed name did not reach the field";
  EXPECT_EQ(state_.try_borrow()->presets.name, "Kick");
  for (const auto& [type, sym] : host_keys()) EXPECT_NE(type, KeyPress) << "the host also got " << XKeysymToString(sym);

  // Saving closed the dialog: the host has its keyboard back.
  EXPECT_TRUE(vt::wait_until([&] { return vt::focus_of(display) == parent; }, [&] { tick(); }));
  expect_space_reaches_the_host();
}

TEST_F(HostKeysTest, ADropDownMenuTakesArrowsAndEnterAndGivesTheKeyboardBack) {
  auto mode = [&] { return state_.try_borrow()->model().value(kMode); };
  ASSERT_EQ(mode(), 0.0f);
  click_control(0);
  ASSERT_TRUE(vt::wait_until([&] { return vt::focus_of(display) == child_; }, [&] { tick(); }))
      << "the menu did not take the keyboard";
  host_keys_.clear();
  xdotool({"key", "Down", "Down", "Return"});
  EXPECT_TRUE(vt::wait_until([&] { return mode() == 2.0f; }, [&] { tick(); })) << "Mode is " << mode();
  for (const auto& [type, sym] : host_keys()) EXPECT_NE(type, KeyPress) << "the host also got " << XKeysymToString(sym);
  EXPECT_TRUE(vt::wait_until([&] { return vt::focus_of(display) == parent; }, [&] { tick(); }));
  expect_space_reaches_the_host();

  // Escape closes the menu without a choice, and the keyboard goes back as well.
  click_control(0);
  ASSERT_TRUE(vt::wait_until([&] { return vt::focus_of(display) == child_; }, [&] { tick(); }));
  xdotool({"key", "Up", "Escape"});
  EXPECT_TRUE(vt::wait_until([&] { return vt::focus_of(display) == parent; }, [&] { tick(); }));
  EXPECT_EQ(mode(), 2.0f);
  expect_space_reaches_the_host();
}
