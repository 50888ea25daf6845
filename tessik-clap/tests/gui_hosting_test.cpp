// Tessik's editor hosted through "clap.gui" in real X11 windows (Xvfb), as a Linux DAW hosts
// it: the host's timer and the window's descriptors drive it, real pointer input from xdotool
// edits a knob, and the edit with its undo history outlives many close and reopen cycles.
#include "tessik/plugin.hpp"
#include "varnel_clap/entry.hpp"
#include "varnel_host_native/edit_menu.hpp"
#include "xvfb.hpp"

#include <X11/Xlib.h>
#include <gtest/gtest.h>
#include <poll.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace xt = varnel_host_native::testing;

// A host with timer support, descriptor support and params flush requests.
class Host {
 public:
  Host() { host_ = clap_host_t{CLAP_VERSION_INIT, this, "gui hosting test", "", "", "0", get_extension, noop, noop, noop}; }
  const clap_host_t* clap() const { return &host_; }

  // What a DAW's main loop does between two frames: serve ready descriptors, then the timer.
  void pump(const clap_plugin_t* plugin) {
    const auto* fd_ext = static_cast<const clap_plugin_posix_fd_support_t*>(
        plugin->get_extension(plugin, CLAP_EXT_POSIX_FD_SUPPORT));
    std::vector<pollfd> polled;
    for (int fd : fds) polled.push_back({fd, POLLIN, 0});
    if (!polled.empty() && poll(polled.data(), polled.size(), 0) > 0)
      for (const pollfd& p : polled)
        if (p.revents != 0) fd_ext->on_fd(plugin, p.fd, CLAP_POSIX_FD_READ);
    const auto* timer = static_cast<const clap_plugin_timer_support_t*>(
        plugin->get_extension(plugin, CLAP_EXT_TIMER_SUPPORT));
    if (timer_id) timer->on_timer(plugin, *timer_id);
  }

  std::vector<int> fds;
  std::optional<clap_id> timer_id;
  int timers_registered = 0;

 private:
  static Host& self(const clap_host_t* h) { return *static_cast<Host*>(h->host_data); }
  static const void* get_extension(const clap_host_t* h, const char* id) {
    if (std::strcmp(id, CLAP_EXT_TIMER_SUPPORT) == 0) return &self(h).timer_;
    if (std::strcmp(id, CLAP_EXT_POSIX_FD_SUPPORT) == 0) return &self(h).fd_;
    return nullptr;
  }
  static void noop(const clap_host_t*) {}
  static bool register_timer(const clap_host_t* h, std::uint32_t, clap_id* id) {
    *id = 7;
    self(h).timer_id = 7;
    ++self(h).timers_registered;
    return true;
  }
  static bool unregister_timer(const clap_host_t* h, clap_id) {
    self(h).timer_id.reset();
    return true;
  }
  static bool register_fd(const clap_host_t* h, int fd, clap_posix_fd_flags_t) {
    self(h).fds.push_back(fd);
    return true;
  }
  static bool modify_fd(const clap_host_t*, int, clap_posix_fd_flags_t) { return true; }
  static bool unregister_fd(const clap_host_t* h, int fd) {
    auto& fds = self(h).fds;
    std::erase(fds, fd);
    return true;
  }

  clap_host_t host_;
  clap_host_timer_support_t timer_{register_timer, unregister_timer};
  clap_host_posix_fd_support_t fd_{register_fd, modify_fd, unregister_fd};
};

class GuiHostingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    display_ = XOpenDisplay(nullptr);
    ASSERT_NE(display_, nullptr);
    parent_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 972, 700, 0, 0, 0);
    XMapWindow(display_, parent_);
    XSync(display_, False);
    ASSERT_TRUE(entry_.init("/in-process"));
    const auto* f = static_cast<const clap_plugin_factory_t*>(entry_.get_factory(CLAP_PLUGIN_FACTORY_ID));
    plugin_ = f->create_plugin(f, host_.clap(), "labs.orvane.tessik");
    ASSERT_TRUE(plugin_->init(plugin_));
    gui_ = static_cast<const clap_plugin_gui_t*>(plugin_->get_extension(plugin_, CLAP_EXT_GUI));
    params_ = static_cast<const clap_plugin_params_t*>(plugin_->get_extension(plugin_, CLAP_EXT_PARAMS));
  }
  void TearDown() override {
    if (plugin_ != nullptr) plugin_->destroy(plugin_);
    entry_.deinit();
    if (display_ != nullptr) {
      XDestroyWindow(display_, parent_);
      XCloseDisplay(display_);
    }
  }
  void open() {
    clap_window_t w{CLAP_WINDOW_API_X11, {}};
    w.x11 = parent_;
    ASSERT_TRUE(gui_->create(plugin_, CLAP_WINDOW_API_X11, false));
    ASSERT_TRUE(gui_->set_parent(plugin_, &w));
    ASSERT_TRUE(gui_->show(plugin_));
    pump_for(100);
  }
  void pump_for(int ms) {
    xt::wait_until([] { return false; }, [&] { host_.pump(plugin_); }, ms);
  }
  double low_gain() {
    double v = -1;
    EXPECT_TRUE(params_->get_value(plugin_, 1, &v));
    return v;
  }

  tessik::TessikPlugin product_;
  varnel_clap::Entry entry_{product_};
  Host host_;
  Display* display_ = nullptr;
  Window parent_ = 0;
  const clap_plugin_t* plugin_ = nullptr;
  const clap_plugin_gui_t* gui_ = nullptr;
  const clap_plugin_params_t* params_ = nullptr;
};

TEST_F(GuiHostingTest, AnEditAndItsUndoSurviveReopeningTheEditor) {
  open();
  ASSERT_EQ(host_.fds.size(), 2u);  // the window's X connection and its view timer
  // Low Gain (0..20 dB) is the knob at (60, 220, 64 x 64); 100 px up is half its range.
  ASSERT_EQ(xt::run({"xdotool", "mousemove", "92", "252", "mousedown", "1"}), 0);
  pump_for(50);
  for (int y = 232; y >= 152; y -= 20) {
    ASSERT_EQ(xt::run({"xdotool", "mousemove", "92", std::to_string(y)}), 0);
    pump_for(20);
  }
  ASSERT_EQ(xt::run({"xdotool", "mouseup", "1"}), 0);
  ASSERT_TRUE(xt::wait_until([&] { return low_gain() > 9.99; }, [&] { host_.pump(plugin_); }));

  for (int cycle = 0; cycle < 5; ++cycle) {
    gui_->destroy(plugin_);
    EXPECT_TRUE(host_.fds.empty());
    EXPECT_FALSE(host_.timer_id);
    open();
  }
  EXPECT_EQ(host_.timers_registered, 6);
  EXPECT_NEAR(low_gain(), 10.0, 1e-3);
  // The Edit menu's Undo, performed by the reopened window's timer, takes back the drag that
  // happened in the first window.
  varnel_host_native::edit_menu::push(varnel_host_native::edit_menu::Command::Undo);
  EXPECT_TRUE(xt::wait_until([&] { return low_gain() == 0.0; }, [&] { host_.pump(plugin_); }));
  gui_->destroy(plugin_);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new varnel_host_native::testing::XvfbEnvironment);
  return RUN_ALL_TESTS();
}
