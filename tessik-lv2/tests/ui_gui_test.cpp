// Tessik's editor as an LV2 X11 UI in a lilv host under Xvfb: the UI reaches its instance
// through instance-access, a real knob drag (xdotool) reaches the host as control port writes
// between ui:touch begin and end, and the host's resize and idle calls drive the window.
#include "lv2_host.hpp"
#include "tessik/params.hpp"
#include "varnel_plugin/state_blob.hpp"
#include "xvfb.hpp"

#include <X11/Xlib.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace xt = varnel_host_native::testing;
using tessik_lv2_testing::kFirstControl;
using tessik_lv2_testing::Lv2Instance;
using tessik_lv2_testing::World;
using testing::ElementsAre;
using testing::HasSubstr;

const LV2UI_Descriptor& ui_descriptor() {
  static const LV2UI_Descriptor* d = [] {
    World::get();  // keeps the library loaded
    const std::string binary = std::string(TESSIK_LV2_BUNDLE) + "/Tessik.so";
    void* lib = dlopen(binary.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (lib == nullptr) throw std::runtime_error(dlerror());
    using Fn = const LV2UI_Descriptor* (*)(uint32_t);
    return reinterpret_cast<Fn>(dlsym(lib, "lv2ui_descriptor"))(0);
  }();
  return *d;
}

// What the UI told the host, in order: "touch 4 on", "write 4 10.5", "resize 972x700".
struct HostSide {
  std::vector<std::string> calls;
  std::vector<std::pair<std::uint32_t, float>> writes;

  static void write(LV2UI_Controller c, std::uint32_t port, std::uint32_t size, std::uint32_t protocol,
                    const void* buffer) {
    auto& self = *static_cast<HostSide*>(c);
    if (size != sizeof(float) || protocol != 0) {
      self.calls.push_back("bad write");
      return;
    }
    float v = 0;
    std::memcpy(&v, buffer, sizeof v);
    self.writes.emplace_back(port, v);
    self.calls.push_back("write " + std::to_string(port));
  }
  static void touch(LV2UI_Feature_Handle h, std::uint32_t port, bool grabbed) {
    static_cast<HostSide*>(h)->calls.push_back("touch " + std::to_string(port) + (grabbed ? " on" : " off"));
  }
  static int resize(LV2UI_Feature_Handle h, int width, int height) {
    static_cast<HostSide*>(h)->calls.push_back("resize " + std::to_string(width) + "x" + std::to_string(height));
    return 0;
  }
};

class Lv2UiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(lv2_.ok());
    lv2_.activate();
    display_ = XOpenDisplay(nullptr);
    ASSERT_NE(display_, nullptr);
    parent_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 972, 700, 0, 0, 0);
    XMapWindow(display_, parent_);
    XSync(display_, False);
  }
  void TearDown() override {
    if (ui_ != nullptr) ui_descriptor().cleanup(ui_);
    if (display_ != nullptr) {
      XDestroyWindow(display_, parent_);
      XCloseDisplay(display_);
    }
  }

  // The features a full host offers; `skip` leaves one out.
  LV2UI_Handle instantiate(const char* skip = "") {
    features_.clear();
    parent_feature_ = {LV2_UI__parent, reinterpret_cast<void*>(parent_)};
    access_feature_ = {LV2_INSTANCE_ACCESS_URI, lilv_instance_get_handle(lv2_.lilv())};
    touch_ = LV2UI_Touch{&host_, HostSide::touch};
    resize_ = LV2UI_Resize{&host_, HostSide::resize};
    touch_feature_ = {LV2_UI__touch, &touch_};
    resize_feature_ = {LV2_UI__resize, &resize_};
    for (const LV2_Feature* f : {&parent_feature_, &access_feature_, &touch_feature_, &resize_feature_})
      if (std::strcmp(f->URI, skip) != 0) features_.push_back(f);
    for (const LV2_Feature* const* f = lv2_.features(); *f != nullptr; ++f) features_.push_back(*f);
    features_.push_back(nullptr);
    const std::string bundle = std::string(TESSIK_LV2_BUNDLE) + "/";
    return ui_descriptor().instantiate(&ui_descriptor(), tessik_lv2_testing::kUri, bundle.c_str(), HostSide::write,
                                       &host_, &widget_, features_.data());
  }

  // One round of a host's main loop and audio thread: UI idle, the port writes land in the
  // port buffers, one audio block runs.
  void pump() {
    const auto* idle = static_cast<const LV2UI_Idle_Interface*>(ui_descriptor().extension_data(LV2_UI__idleInterface));
    idle->idle(ui_);
    for (; applied_ < host_.writes.size(); ++applied_)
      lv2_.controls()[host_.writes[applied_].first - kFirstControl] = host_.writes[applied_].second;
    lilv_instance_run(lv2_.lilv(), 64);
  }
  // The editor window's size as the X server has it.
  std::pair<unsigned, unsigned> widget_size() {
    Window root = 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    XGetGeometry(display_, reinterpret_cast<Window>(widget_), &root, &x, &y, &width, &height, &border, &depth);
    return {width, height};
  }
  void pump_for(int ms) {
    xt::wait_until([] { return false; }, [&] { pump(); }, ms);
  }

  Lv2Instance lv2_;
  HostSide host_;
  Display* display_ = nullptr;
  Window parent_ = 0;
  LV2UI_Handle ui_ = nullptr;
  LV2UI_Widget widget_ = nullptr;
  std::size_t applied_ = 0;
  LV2_Feature parent_feature_{}, access_feature_{}, touch_feature_{}, resize_feature_{};
  LV2UI_Touch touch_{};
  LV2UI_Resize resize_{};
  std::vector<const LV2_Feature*> features_;
};

TEST_F(Lv2UiTest, AKnobDragReachesTheHostAsPortWritesBetweenTouchBeginAndEnd) {
  ui_ = instantiate();
  ASSERT_NE(ui_, nullptr);
  EXPECT_NE(widget_, nullptr);  // the editor's own X11 window
  EXPECT_THAT(host_.calls, ElementsAre("resize 972x700"));
  host_.calls.clear();
  pump_for(100);

  // Low Gain (0..20 dB, port 4) is the knob at (60, 220, 64 x 64); 100 px up is half its range.
  ASSERT_EQ(xt::run({"xdotool", "mousemove", "92", "252", "mousedown", "1"}), 0);
  pump_for(50);
  for (int y = 232; y >= 152; y -= 20) {
    ASSERT_EQ(xt::run({"xdotool", "mousemove", "92", std::to_string(y)}), 0);
    pump_for(20);
  }
  ASSERT_EQ(xt::run({"xdotool", "mouseup", "1"}), 0);
  ASSERT_TRUE(xt::wait_until([&] { return !host_.calls.empty() && host_.calls.back() == "touch 4 off"; },
                             [&] { pump(); }));
  ASSERT_GE(host_.calls.size(), 3u);
  EXPECT_EQ(host_.calls.front(), "touch 4 on");
  for (std::size_t k = 1; k + 1 < host_.calls.size(); ++k) EXPECT_EQ(host_.calls[k], "write 4") << k;
  ASSERT_FALSE(host_.writes.empty());
  EXPECT_NEAR(host_.writes.back().second, 10.0f, 1e-3f);
  EXPECT_NEAR(lv2_.control(1), 10.0f, 1e-3f);  // the host's port holds the edit
}

TEST_F(Lv2UiTest, TheHostsResizeSnapsTheEditorToAZoomStep) {
  ui_ = instantiate();
  ASSERT_NE(ui_, nullptr);
  const auto* resize = static_cast<const LV2UI_Resize*>(ui_descriptor().extension_data(LV2_UI__resize));
  ASSERT_NE(resize, nullptr);
  EXPECT_EQ(resize->ui_resize(ui_, 1450, 1040), 0);
  pump_for(50);
  EXPECT_EQ(widget_size(), std::make_pair(1458u, 1050u));
}

TEST_F(Lv2UiTest, AZoomFromALoadedStateAsksTheHostForTheNewSizeAndTakesIt) {
  ui_ = instantiate();
  ASSERT_NE(ui_, nullptr);
  host_.calls.clear();
  std::vector<float> values;
  for (const auto& spec : tessik::params()) values.push_back(spec.default_value);
  ASSERT_EQ(tessik_lv2_testing::lv2_restore(lv2_, varnel_plugin::encode_state(tessik::params(), values, {}, 1.5f)),
            LV2_STATE_SUCCESS);
  EXPECT_THAT(host_.calls, ElementsAre("resize 1458x1050"));
  pump_for(50);
  EXPECT_EQ(widget_size(), std::make_pair(1458u, 1050u));
}

TEST_F(Lv2UiTest, WithoutInstanceAccessOrAParentThereIsNoCustomUiAndTheLogSaysWhy) {
  EXPECT_EQ(instantiate(LV2_INSTANCE_ACCESS_URI), nullptr);
  EXPECT_EQ(instantiate(LV2_UI__parent), nullptr);
  EXPECT_THAT(lv2_.logs(), ElementsAre(HasSubstr("no instance access"), HasSubstr("no parent window")));
  // A full host still gets the editor afterwards.
  ui_ = instantiate();
  EXPECT_NE(ui_, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new varnel_host_native::testing::XvfbEnvironment);
  return RUN_ALL_TESTS();
}
