// Editor hosting through the binding: the gui, timer-support and posix-fd-support extensions
// driven as a host drives them, with a fake window factory in place of the window shell.
#include "instance.hpp"
#include "varnel_clap/entry.hpp"
#include "varnel_plugin/gui_size.hpp"
#include "varnel_clap_testing/memory_stream.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

using testing::ElementsAre;
using testing::MatchesRegex;
using varnel_model::ParamSpec;

namespace {

// The defaults 10 and 50 are the values the undo test has to get back to. The controls below use
// the indices 0 and 1, not the ids 7 and 8.
const std::array kTable = {ParamSpec::continuous("Gain", 0, 100, 10).with_id(7),
                           ParamSpec::continuous("Mix", 0, 100, 50).with_id(8)};
constexpr varnel_core::Control kControls[] = {
    {.rect = {10, 10, 64, 64}, .name = "gain", .kind = varnel_core::ControlKind::Knob, .id = 0},
    {.rect = {100, 10, 64, 64}, .name = "mix", .kind = varnel_core::ControlKind::Knob, .id = 1},
};
// The size at zoom 1, from which the expected sizes in these tests follow: at 1.25 it is 1215x875,
// at 2 it is 1944x1400.
constexpr varnel_core::Layout kLayout{.controls = kControls, .size = {972, 700}};
// Only its address matters: a test checks that the factory receives this very object.
constexpr varnel_core::RasterSet kFaceplate{.size = {972, 700}};

// Everything the fake windows saw, in order, across windows ("w1 show", "w2 zoom 2", ...).
struct WindowLog {
  std::vector<std::string> calls;
  // Counts successful openings and is not reset when a window closes, so a number is not reused
  // and a late call to an old window can be told from one to the new.
  int opened = 0;
};

// Turns each call into a line of the shared log. The log belongs to the factory and outlives the
// window, so even the destructor can write to it.
class FakeWindow final : public varnel_plugin::EditorWindowHandle {
 public:
  FakeWindow(WindowLog& log, int number, varnel_core::SharedCell<varnel::EditorState> shared)
      : state(std::move(shared)), log_(log), name_("w" + std::to_string(number)) {}
  // Closing a window means releasing its handle, so the place of this line in the log shows when
  // the binding let go of it.
  ~FakeWindow() override { say("closed"); }
  void show() override { say("show"); }
  void hide() override { say("hide"); }
  void set_zoom(float zoom) override { say("zoom " + trim(zoom)); }
  void set_badge(std::string_view text) override { say("badge " + std::string(text)); }
  void tick() override { say("tick"); }
  // Two descriptors that differ from window to window: 102 and 103 for w1, 104 and 105 for w2. The
  // numbers are only labels and no real descriptor is opened.
  std::vector<int> fds() const override { return {100 + 2 * number(), 101 + 2 * number()}; }
  void on_fd(int fd) override { say("fd " + std::to_string(fd)); }

  // A share of the editor the window was opened on. Tests reach the editor through it, by way of
  // the factory's last pointer.
  varnel_core::SharedCell<varnel::EditorState> state;

 private:
  int number() const { return std::stoi(name_.substr(1)); }
  static std::string trim(float v) {
    std::string s = std::to_string(v);
    // Unlike the engine trace in the entry tests, the bare point goes too: 2 is written "2" and
    // 1.5 stays "1.5".
    s.erase(s.find_last_not_of('0') + 1);
    if (s.back() == '.') s.pop_back();
    return s;
  }
  void say(const std::string& what) { log_.calls.push_back(name_ + " " + what); }
  WindowLog& log_;
  std::string name_;
};

// What one call to open was given. The title is copied because the settings pass only a view,
// while the state and faceplate pointers serve to compare identity.
struct OpenRequest {
  std::uintptr_t parent;
  std::string title;
  float width, height, zoom;
  const varnel::EditorState* state;
  const varnel_core::RasterSet* faceplate;
};

class FakeFactory final : public varnel_plugin::WindowFactory {
 public:
  varnel_core::Result<std::unique_ptr<varnel_plugin::EditorWindowHandle>> open(
      std::uintptr_t parent, const varnel_plugin::WindowSettings& s, varnel_core::SharedCell<varnel::EditorState> state,
      const varnel_core::RasterSet& faceplate) override {
    // Borrowed to take the editor's address, so that a later test can tell whether a new window
    // got the same editor.
    const auto borrow = state.try_borrow();
    // Recorded before the failure check, so a refused opening shows up in the requests as well.
    requests.push_back({parent, std::string(s.title), s.width, s.height, s.zoom, &*borrow, &faceplate});
    // Stays in force until a test resets it. A failed opening uses up no window number.
    if (fail_with) return varnel_core::failure(*fail_with);
    auto window = std::make_unique<FakeWindow>(log, ++log.opened, state);
    // A plain pointer to a window the caller now owns. It is good only while that window is open,
    // which also holds for the fixture's state().
    last = window.get();
    return std::unique_ptr<varnel_plugin::EditorWindowHandle>(std::move(window));
  }
  WindowLog log;
  std::vector<OpenRequest> requests;
  std::optional<std::string> fail_with;
  FakeWindow* last = nullptr;
};

class Product final : public varnel_plugin::Product {
 public:
  const varnel_plugin::PluginIdentity& identity() const noexcept override { return identity_; }
  std::span<const ParamSpec> params() const noexcept override { return kTable; }
  std::unique_ptr<varnel_bridge::Engine> make_engine(float) const override { return std::make_unique<Silent>(); }
  std::unique_ptr<varnel::EditorState> make_editor(std::unique_ptr<varnel_bridge::EngineLink> link) const override {
    std::vector<std::unique_ptr<varnel_model::Binding>> b;
    b.push_back(std::make_unique<varnel_model::ParamKnob>(0));
    b.push_back(std::make_unique<varnel_model::ParamKnob>(1));
    return std::make_unique<varnel::EditorState>(kLayout, kTable, std::move(b), std::move(link));
  }
  const varnel_core::Layout& layout() const noexcept override { return kLayout; }
  const varnel_core::RasterSet& faceplate() const noexcept override { return kFaceplate; }
  std::unique_ptr<varnel::PresetStore> preset_store() const override { return nullptr; }
  // The factory is mutable because this accessor is const but hands out a reference through which
  // windows are opened and logged.
  varnel_plugin::WindowFactory& window_factory() const override { return factory; }

  mutable FakeFactory factory;

 private:
  // These tests are about windows, so the engine does nothing; it exists so that the plug-in can
  // be activated.
  struct Silent final : varnel_bridge::Engine {
    void process(std::span<const std::span<float>>) noexcept override {}
    void set_param(std::uint32_t, float) noexcept override {}
    void reset() noexcept override {}
  };
  static constexpr std::string_view kFeatures[] = {"audio-effect"};
  varnel_plugin::PluginIdentity identity_{"com.example.gui", "Fakeplate", "Example Labs", "1.2.3", kFeatures};
};

// A host with gui, timer-support, posix-fd-support, params and thread-check, each optional.
class GuiHost {
 public:
  GuiHost() {
    // The object's own address goes into host_data, and self() casts it back, so a GuiHost must
    // not be copied or moved once a plug-in has its clap_host_t.
    host_ = clap_host_t{CLAP_VERSION_INIT, this, "gui test host", "Example", "", "0", get_extension, noop, noop, noop};
  }
  const clap_host_t* clap() const { return &host_; }

  // Read afresh on each query or call, so a test may change them after init. The first two and the
  // last decide whether an extension exists; the other two decide what it answers.
  bool timers = true, fds = true, accept_resize = true, main_thread = true, thread_check = true;
  std::vector<std::string> calls;  // what the plug-in asked of the host
  std::vector<std::pair<clap_log_severity, std::string>> logs;
  // Counts each lookup, found or not, to prove that a destroy asks the host for nothing.
  int extension_queries = 0;

 private:
  static GuiHost& self(const clap_host_t* h) { return *static_cast<GuiHost*>(h->host_data); }
  static const void* get_extension(const clap_host_t* h, const char* id) {
    GuiHost& host = self(h);
    ++host.extension_queries;
    const std::string_view name = id;
    if (name == CLAP_EXT_LOG) return &host.log_;
    if (name == CLAP_EXT_GUI) return &host.gui_;
    if (name == CLAP_EXT_PARAMS) return &host.params_;
    if (name == CLAP_EXT_TIMER_SUPPORT && host.timers) return &host.timer_;
    if (name == CLAP_EXT_POSIX_FD_SUPPORT && host.fds) return &host.fd_;
    if (name == CLAP_EXT_THREAD_CHECK && host.thread_check) return &host.thread_;
    return nullptr;
  }
  static void noop(const clap_host_t*) {}
  static void log(const clap_host_t* h, clap_log_severity s, const char* m) { self(h).logs.emplace_back(s, m); }
  static bool request_resize(const clap_host_t* h, std::uint32_t w, std::uint32_t ht) {
    // Written down before the answer is given, so a refused request can still be seen.
    self(h).calls.push_back("request_resize " + std::to_string(w) + "x" + std::to_string(ht));
    return self(h).accept_resize;
  }
  static void request_flush(const clap_host_t* h) { self(h).calls.push_back("request_flush"); }
  static void rescan(const clap_host_t*, clap_param_rescan_flags) {}
  static void clear(const clap_host_t*, clap_id, clap_param_clear_flags) {}
  // The id is always 41: tests hand it to on_timer and expect it again when the timer is
  // unregistered.
  static bool register_timer(const clap_host_t* h, std::uint32_t period, clap_id* id) {
    *id = 41;
    self(h).calls.push_back("register_timer " + std::to_string(period));
    return true;
  }
  static bool unregister_timer(const clap_host_t* h, clap_id id) {
    self(h).calls.push_back("unregister_timer " + std::to_string(id));
    return true;
  }
  static bool register_fd(const clap_host_t* h, int fd, clap_posix_fd_flags_t flags) {
    // Anything but read-only interest is written as "?", so asking for write or error events would
    // fail the comparison.
    self(h).calls.push_back("register_fd " + std::to_string(fd) + (flags == CLAP_POSIX_FD_READ ? " read" : " ?"));
    return true;
  }
  static bool modify_fd(const clap_host_t*, int, clap_posix_fd_flags_t) { return true; }
  static bool unregister_fd(const clap_host_t* h, int fd) {
    self(h).calls.push_back("unregister_fd " + std::to_string(fd));
    return true;
  }
  static bool is_main_thread(const clap_host_t* h) { return self(h).main_thread; }
  // The opposite of the answer above, so clearing main_thread makes every caller look like the
  // audio thread.
  static bool is_audio_thread(const clap_host_t* h) { return !self(h).main_thread; }

  clap_host_t host_;
  clap_host_log_t log_{log};
  // Only request_resize is filled in. The other four callbacks are null, so the code under test
  // may not call them.
  clap_host_gui_t gui_{nullptr, request_resize, nullptr, nullptr, nullptr};
  clap_host_params_t params_{rescan, clear, request_flush};
  clap_host_timer_support_t timer_{register_timer, unregister_timer};
  clap_host_posix_fd_support_t fd_{register_fd, modify_fd, unregister_fd};
  clap_host_thread_check_t thread_{is_main_thread, is_audio_thread};
};


// SetUp stops after init, without activation, because an editor can be opened on an inactive
// plug-in. The three extension tables are fetched once and used as a host would use them.
class GuiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(entry_.init("/fake.clap"));
    const auto* f = static_cast<const clap_plugin_factory_t*>(entry_.get_factory(CLAP_PLUGIN_FACTORY_ID));
    plugin_ = f->create_plugin(f, host_.clap(), "com.example.gui");
    ASSERT_TRUE(plugin_->init(plugin_));
    gui_ = static_cast<const clap_plugin_gui_t*>(plugin_->get_extension(plugin_, CLAP_EXT_GUI));
    timer_ = static_cast<const clap_plugin_timer_support_t*>(plugin_->get_extension(plugin_, CLAP_EXT_TIMER_SUPPORT));
    fd_ = static_cast<const clap_plugin_posix_fd_support_t*>(plugin_->get_extension(plugin_, CLAP_EXT_POSIX_FD_SUPPORT));
    ASSERT_NE(gui_, nullptr);
    ASSERT_NE(timer_, nullptr);
    ASSERT_NE(fd_, nullptr);
  }
  void TearDown() override {
    // Null when a test has destroyed the plug-in itself and reset the pointer.
    if (plugin_ != nullptr) plugin_->destroy(plugin_);
    entry_.deinit();
  }
  // The host's two steps in order. create only agrees to the API, and the window is opened by
  // set_parent, so a false result may come from either.
  bool open(unsigned long parent = 0x2a00001) {
    clap_window_t w{CLAP_WINDOW_API_X11, {}};
    w.x11 = parent;
    return gui_->create(plugin_, CLAP_WINDOW_API_X11, false) && gui_->set_parent(plugin_, &w);
  }
  std::pair<std::uint32_t, std::uint32_t> size() {
    std::uint32_t w = 0, h = 0;
    EXPECT_TRUE(gui_->get_size(plugin_, &w, &h));
    return {w, h};
  }
  std::vector<std::string>& window_calls() { return product_.factory.log.calls; }
  varnel_core::SharedCell<varnel::EditorState>& state() { return product_.factory.last->state; }

  Product product_;
  varnel_clap::Entry entry_{product_};
  GuiHost host_;
  const clap_plugin_t* plugin_ = nullptr;
  const clap_plugin_gui_t* gui_ = nullptr;
  const clap_plugin_timer_support_t* timer_ = nullptr;
  const clap_plugin_posix_fd_support_t* fd_ = nullptr;
};

}  // namespace

// Halves go away from zero: 2.5 gives 3, where rounding to even would give 2. The product 6e9 does
// not fit 32 bits and stops at 4294967295, while NaN and negative sizes give 0 and are never cast
// as they are.
TEST(GuiSize, ExtentsRoundHalfAwayFromZeroAndStayWithinU32) {
  struct Case {
    float base, zoom;
    std::uint32_t expected;
  };
  const Case cases[] = {
      {972, 0.75f, 729},  {700, 1.25f, 875},  {2.5f, 1.0f, 3},   {1.5f, 1.0f, 2},
      {3e9f, 2.0f, 4294967295u}, {972, std::numeric_limits<float>::quiet_NaN(), 0}, {-5, 1.0f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.base) + " x " + std::to_string(c.zoom));
    EXPECT_EQ(varnel_plugin::scaled_extent(c.base, c.zoom), c.expected);
  }
}

TEST_F(GuiTest, OffersOnlyEmbeddedX11) {
  struct Case {
    const char* api;
    bool floating, expected;
  };
  // The API name has to match exactly: another case, a trailing blank or a null pointer is
  // refused, and so is a floating window even with the right name.
  const Case cases[] = {{"x11", false, true},  {"x11", true, false},  {"cocoa", false, false},
                        {"X11", false, false}, {"x11 ", false, false}, {nullptr, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.api == nullptr ? "null" : c.api);
    EXPECT_EQ(gui_->is_api_supported(plugin_, c.api, c.floating), c.expected);
    // create has to give the same answer as the query, so a host that skips the query gets no
    // further.
    EXPECT_EQ(gui_->create(plugin_, c.api, c.floating), c.expected);
  }
  // Both start at values the call has to change, so an output left unwritten would be noticed.
  const char* api = nullptr;
  bool floating = true;
  ASSERT_TRUE(gui_->get_preferred_api(plugin_, &api, &floating));
  EXPECT_STREQ(api, "x11");
  EXPECT_FALSE(floating);
  EXPECT_FALSE(gui_->get_preferred_api(plugin_, nullptr, &floating));
  EXPECT_FALSE(gui_->get_preferred_api(plugin_, &api, nullptr));
  EXPECT_TRUE(product_.factory.requests.empty());  // create builds nothing
}

// Both sides count. The expected sizes agree with the root of the area ratio: 3000x500 is 1500000
// over 680400, root about 1.48, so step 1.5. 1100x790 gives about 1.130 and 1080x780 about 1.113,
// on either side of 1.125, the middle between 1 and 1.25. Sizes beyond the range stop at 0.75 and
// 2.
TEST_F(GuiTest, AdjustSizeSnapsToTheNearestZoomStep) {
  struct Case {
    std::uint32_t w, h, want_w, want_h;
  };
  const Case cases[] = {
      {1000, 1000, 1215, 875}, {100, 100, 729, 525},     {972, 700, 972, 700},   {1944, 1400, 1944, 1400},
      {1400, 1100, 1458, 1050}, {0, 0, 729, 525},        {0, 5000, 729, 525},    {4294967295u, 4294967295u, 1944, 1400},
      {3000, 500, 1458, 1050},  {1100, 790, 1215, 875},  {1080, 780, 972, 700},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    std::uint32_t w = c.w, h = c.h;
    ASSERT_TRUE(gui_->adjust_size(plugin_, &w, &h));
    EXPECT_EQ(w, c.want_w);
    EXPECT_EQ(h, c.want_h);
  }
  std::uint32_t w = 5;
  // With one pointer missing the call is refused as a whole, and the value behind the other
  // pointer stays as it was.
  EXPECT_FALSE(gui_->adjust_size(plugin_, &w, nullptr));
  EXPECT_FALSE(gui_->adjust_size(plugin_, nullptr, &w));
  EXPECT_EQ(w, 5u);
}

TEST_F(GuiTest, SetSizeChoosesAStepThatGetSizeReports) {
  EXPECT_EQ(size(), std::make_pair(972u, 700u));  // zoom 1 at first
  const std::pair<std::uint32_t, std::uint32_t> steps[] = {{729, 525}, {972, 700}, {1215, 875}, {1458, 1050}, {1944, 1400}};
  // Each step's own size maps back to that step, so a host that echoes get_size into set_size
  // causes no drift.
  for (auto [w, h] : steps) {
    ASSERT_TRUE(gui_->set_size(plugin_, w, h));
    EXPECT_EQ(size(), std::make_pair(w, h));
  }
  // Between 1.25 and 1.5: the area ratio gives about 1.31, which is nearer to 1.25.
  ASSERT_TRUE(gui_->set_size(plugin_, 1300, 900));  // in between: the nearest step
  EXPECT_EQ(size(), std::make_pair(1215u, 875u));
  EXPECT_FALSE(gui_->get_size(plugin_, nullptr, nullptr));
  clap_gui_resize_hints_t hints{};
  ASSERT_TRUE(gui_->get_resize_hints(plugin_, &hints));
  EXPECT_TRUE(hints.can_resize_horizontally && hints.can_resize_vertically && hints.preserve_aspect_ratio);
  // The ratio is given in the layout's base size and not in the current one, which is 1215x875
  // here.
  EXPECT_EQ(hints.aspect_ratio_width, 972u);
  EXPECT_EQ(hints.aspect_ratio_height, 700u);
  EXPECT_TRUE(gui_->can_resize(plugin_));
  EXPECT_TRUE(gui_->set_scale(plugin_, 2.0));
  EXPECT_EQ(size(), std::make_pair(1215u, 875u));  // the scale never changes the size
}

TEST_F(GuiTest, SetParentOpensTheWindowWithBadgeTimerAndDescriptors) {
  // Chosen before a window exists: the size is kept as zoom 1.5 and used by the opening that
  // follows.
  ASSERT_TRUE(gui_->set_size(plugin_, 1458, 1050));
  ASSERT_TRUE(open(0x2a00001));
  ASSERT_EQ(product_.factory.requests.size(), 1u);
  const OpenRequest& r = product_.factory.requests[0];
  EXPECT_EQ(r.parent, 0x2a00001u);
  EXPECT_EQ(r.title, "Fakeplate");
  // The window gets the unscaled layout size with the zoom beside it. Passing 1458 here as well
  // would apply the zoom twice.
  EXPECT_EQ(r.width, 972.0f);
  EXPECT_EQ(r.height, 700.0f);
  EXPECT_EQ(r.zoom, 1.5f);
  EXPECT_EQ(r.faceplate, &kFaceplate);
  ASSERT_EQ(window_calls().size(), 1u);
  // Matched by shape: the identity's version with a v before it, seven hex digits and a time of
  // day.
  EXPECT_THAT(window_calls()[0], MatchesRegex("w1 badge v1\\.2\\.3 [0-9a-f]{7} [0-2][0-9]:[0-5][0-9]"));
  // Descriptors are registered before the timer, and for reading only.
  EXPECT_THAT(host_.calls, ElementsAre("register_fd 102 read", "register_fd 103 read", "register_timer 16"));
  EXPECT_TRUE(host_.logs.empty());

  // The host's descriptors and timer reach the window; a foreign descriptor does not.
  window_calls().clear();
  fd_->on_fd(plugin_, 103, CLAP_POSIX_FD_READ);
  // 7 belongs to no window here, and the call list below has no line for it.
  fd_->on_fd(plugin_, 7, CLAP_POSIX_FD_READ);
  timer_->on_timer(plugin_, 41);
  EXPECT_TRUE(gui_->show(plugin_));
  EXPECT_TRUE(gui_->hide(plugin_));
  ASSERT_TRUE(gui_->set_size(plugin_, 1944, 1400));
  // The new size reaches the open window as a zoom: 1944 / 972 = 2.
  EXPECT_THAT(window_calls(), ElementsAre("w1 fd 103", "w1 tick", "w1 show", "w1 hide", "w1 zoom 2"));
  EXPECT_EQ(size(), std::make_pair(1944u, 1400u));
}

TEST_F(GuiTest, ANewParentReplacesTheWindowAndKeepsOneTimer) {
  ASSERT_TRUE(open(11));
  ASSERT_TRUE(open(12));
  EXPECT_EQ(product_.factory.requests[1].parent, 12u);
  // The new window opens before the old one closes, so a failure could have kept the old one.
  EXPECT_THAT(window_calls(), ElementsAre(testing::StartsWith("w1 badge"), testing::StartsWith("w2 badge"), "w1 closed"));
  // The timer belongs to the editor as a whole and is registered once, while the descriptors
  // belong to a window: the old pair is taken off before the new pair goes on.
  EXPECT_THAT(host_.calls, ElementsAre("register_fd 102 read", "register_fd 103 read", "register_timer 16",
                                       "unregister_fd 102", "unregister_fd 103", "register_fd 104 read",
                                       "register_fd 105 read"));
  window_calls().clear();
  fd_->on_fd(plugin_, 102, CLAP_POSIX_FD_READ);  // the closed window's descriptor: ignored
  fd_->on_fd(plugin_, 104, CLAP_POSIX_FD_READ);
  EXPECT_THAT(window_calls(), ElementsAre("w2 fd 104"));
}

TEST_F(GuiTest, UnusableParentsAndFailedOpeningsLeaveThePreviousState) {
  clap_window_t none{CLAP_WINDOW_API_X11, {}};
  none.x11 = 0;
  clap_window_t cocoa{CLAP_WINDOW_API_COCOA, {}};
  cocoa.x11 = 99;
  clap_window_t no_api{nullptr, {}};
  no_api.x11 = 99;
  // Four ways to be unusable: a zero handle, the wrong API with a handle, no API name, and no
  // window at all.
  const clap_window_t* const unusable[] = {&none, &cocoa, &no_api, nullptr};
  for (const clap_window_t* w : unusable) {
    EXPECT_FALSE(gui_->set_parent(plugin_, w));
  }
  EXPECT_TRUE(product_.factory.requests.empty());
  // One line for each of the four, and the factory was not asked for any of them.
  EXPECT_EQ(host_.logs.size(), 4u);
  for (const auto& [severity, message] : host_.logs) {
    EXPECT_EQ(severity, CLAP_LOG_ERROR);
    EXPECT_EQ(message, "host window has no usable handle");
  }

  ASSERT_TRUE(open(5));
  host_.logs.clear();
  host_.calls.clear();
  // From here the factory refuses, with w1 still open on parent 5.
  product_.factory.fail_with = "no display";
  testing::internal::CaptureStderr();
  EXPECT_FALSE(open(6));
  // The cause goes to stderr together with the plug-in's id; the host's log gets only the general
  // message.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "com.example.gui: could not open the editor: no display\n");
  ASSERT_EQ(host_.logs.size(), 1u);
  EXPECT_EQ(host_.logs[0].second, "could not open the editor window");
  // The first window is still open and still driven.
  EXPECT_TRUE(host_.calls.empty());
  window_calls().clear();
  timer_->on_timer(plugin_, 41);
  fd_->on_fd(plugin_, 102, CLAP_POSIX_FD_READ);
  // The old window keeps both its timer and its descriptors, and the empty host call list above
  // shows they were not registered anew.
  EXPECT_THAT(window_calls(), ElementsAre("w1 tick", "w1 fd 102"));
}

TEST_F(GuiTest, DestroyClosesAndUnregistersAndANewWindowStartsAfresh) {
  ASSERT_TRUE(open());
  host_.calls.clear();
  window_calls().clear();
  gui_->destroy(plugin_);
  EXPECT_THAT(window_calls(), ElementsAre("w1 closed"));
  // The timer goes first and the descriptors after it. Nothing else is asked of the host, as no
  // edit was waiting.
  EXPECT_THAT(host_.calls, ElementsAre("unregister_timer 41", "unregister_fd 102", "unregister_fd 103"));
  // Closed: calls reach no window and changes nothing with the host.
  host_.calls.clear();
  window_calls().clear();
  timer_->on_timer(plugin_, 41);
  fd_->on_fd(plugin_, 102, CLAP_POSIX_FD_READ);
  // Showing without a window still reports success and does nothing.
  EXPECT_TRUE(gui_->show(plugin_));
  gui_->destroy(plugin_);
  EXPECT_TRUE(window_calls().empty());
  EXPECT_TRUE(host_.calls.empty());
  ASSERT_TRUE(open());
  // The window number moved on, so the second window has 104 and 105. The timer is registered
  // again because the destroy had taken it off.
  EXPECT_THAT(host_.calls, ElementsAre("register_fd 104 read", "register_fd 105 read", "register_timer 16"));
}

TEST_F(GuiTest, DestroyingTheInstanceWithTheEditorOpenClosesItWithoutCallingTheHost) {
  // A host that skips gui.destroy may be tearing itself down: not a word goes back to it, not
  // even an extension query, though an edit left a flush request pending.
  ASSERT_TRUE(open());
  {
    // The editor is reached through the instance, and its borrow ends with this scope, before the
    // plug-in is destroyed.
    auto& instance = *static_cast<varnel_clap::Instance*>(plugin_->plugin_data);
    auto editor = instance.main().editor.try_borrow();
    ASSERT_TRUE(editor);
    varnel_core::control_event::Scroll wheel;
    wheel.dy = 3;
    editor->handle_control(0, wheel);
    // Makes sure there is something to suppress: without a pending flush the silence checked below
    // would prove little.
    ASSERT_TRUE(editor->host_flush_wanted);
  }
  // Both records are emptied just before the destroy, so whatever they hold afterwards came from
  // it.
  host_.calls.clear();
  host_.extension_queries = 0;
  plugin_->destroy(plugin_);
  plugin_ = nullptr;
  EXPECT_TRUE(host_.calls.empty());
  EXPECT_EQ(host_.extension_queries, 0);
  // The log is part of product_, so it can still be read after the plug-in is gone.
  EXPECT_EQ(window_calls().back(), "w1 closed");
}

TEST_F(GuiTest, AHostWithoutTimersOrDescriptorsStillOpensTheEditor) {
  // Set after init and still respected, so the plug-in has to look for these extensions when it
  // opens the editor.
  host_.timers = false;
  host_.fds = false;
  ASSERT_TRUE(open());
  gui_->destroy(plugin_);
  // Neither opening nor closing tries to register or unregister anything.
  EXPECT_TRUE(host_.calls.empty());
  EXPECT_THAT(window_calls(), ElementsAre(testing::StartsWith("w1 badge"), "w1 closed"));
}

TEST_F(GuiTest, TheTickPumpsAndAsksForAFlushUnlessBusyOrProcessing) {
  ASSERT_TRUE(open());
  host_.calls.clear();
  state().try_borrow()->host_flush_wanted = true;
  {
    const auto busy = state().try_borrow();  // a re-entrant host call from inside the editor
    timer_->on_timer(plugin_, 41);
    // The tick cannot borrow the editor here, so it leaves the flag for a later tick. Clearing it
    // would lose the request.
    EXPECT_TRUE(busy->host_flush_wanted);
  }
  EXPECT_TRUE(host_.calls.empty());
  timer_->on_timer(plugin_, 41);
  timer_->on_timer(plugin_, 41);
  EXPECT_THAT(host_.calls, ElementsAre("request_flush"));  // once: the flag is taken
  EXPECT_FALSE(state().try_borrow()->host_flush_wanted);

  // While processing, the next block delivers the edits: the flag is cleared without a request.
  ASSERT_TRUE(plugin_->activate(plugin_, 48000, 1, 256));
  ASSERT_TRUE(plugin_->start_processing(plugin_));
  // Set by hand again, since the earlier tick took it.
  state().try_borrow()->host_flush_wanted = true;
  timer_->on_timer(plugin_, 41);
  EXPECT_FALSE(state().try_borrow()->host_flush_wanted);
  // Still the one request from before activation.
  EXPECT_THAT(host_.calls, ElementsAre("request_flush"));
  plugin_->stop_processing(plugin_);
  plugin_->deactivate(plugin_);

  // Closing takes a pending flag too.
  state().try_borrow()->host_flush_wanted = true;
  host_.calls.clear();
  gui_->destroy(plugin_);
  // The flush is asked for last, after the timer and descriptors are gone, so edits made since the
  // last tick are not left behind.
  EXPECT_THAT(host_.calls, ElementsAre("unregister_timer 41", "unregister_fd 102", "unregister_fd 103", "request_flush"));
}

TEST_F(GuiTest, EditsAndUndoHistorySurviveClosingAndReopening) {
  ASSERT_TRUE(open());
  const varnel::EditorState* first = product_.factory.requests[0].state;
  std::vector<float> edited;
  {
    auto editor = state().try_borrow();
    editor->randomise_preset_seeded(3);
    editor->randomise_preset_seeded(4);
    // Copied out, because the comparison comes after the borrow has ended and three more windows
    // have been opened.
    edited.assign(editor->model().values().begin(), editor->model().values().end());
  }
  for (int cycle = 0; cycle < 3; ++cycle) {
    gui_->destroy(plugin_);
    ASSERT_TRUE(open());
  }
  // The same object each time: closing a window releases its share of the editor but not the
  // editor itself, which is how the values and the undo history last.
  EXPECT_EQ(product_.factory.requests.back().state, first);
  auto editor = state().try_borrow();
  EXPECT_TRUE(std::equal(edited.begin(), edited.end(), editor->model().values().begin()));
  // One undo for each of the two randomisations, with no extra step added by closing or reopening.
  EXPECT_TRUE(editor->undo());
  EXPECT_TRUE(editor->undo());
  EXPECT_EQ(editor->model().value(0), 10.0f);  // back to the defaults
  EXPECT_EQ(editor->model().value(1), 50.0f);
}

TEST_F(GuiTest, LoadingAZoomResizesAnOpenWindowOnlyWhenTheHostAgrees) {
  ASSERT_TRUE(gui_->set_size(plugin_, 1944, 1400));
  const auto* state_ext = static_cast<const clap_plugin_state_t*>(plugin_->get_extension(plugin_, CLAP_EXT_STATE));
  varnel_clap_testing::MemoryStream saved;
  ASSERT_TRUE(state_ext->save(plugin_, &saved.out));
  // A saved state that carries zoom 2. The window is then put back to zoom 1, so a load has
  // something to change.
  const std::vector<std::uint8_t> zoom2 = saved.bytes;
  ASSERT_TRUE(gui_->set_size(plugin_, 972, 700));
  const auto load = [&] {
    // A new stream for each load, so that each one reads the saved bytes from the start.
    varnel_clap_testing::MemoryStream in(zoom2);
    return state_ext->load(plugin_, &in.in);
  };
  // What the load asked of the host's window (a load also asks for a params flush).
  const auto resizes = [&] {
    std::vector<std::string> r;
    for (const std::string& c : host_.calls)
      if (c.starts_with("request_resize")) r.push_back(c);
    return r;
  };

  ASSERT_TRUE(open());
  host_.calls.clear();
  window_calls().clear();
  // A refusal keeps both the window and the reported size at zoom 1, while the load itself still
  // succeeds.
  host_.accept_resize = false;
  ASSERT_TRUE(load());
  EXPECT_THAT(resizes(), ElementsAre("request_resize 1944x1400"));
  EXPECT_TRUE(window_calls().empty());
  EXPECT_EQ(size(), std::make_pair(972u, 700u));

  host_.accept_resize = true;
  host_.calls.clear();
  ASSERT_TRUE(load());
  EXPECT_THAT(resizes(), ElementsAre("request_resize 1944x1400"));
  // Only after the host agrees does the window get its zoom, and get_size follows.
  EXPECT_THAT(window_calls(), ElementsAre("w1 zoom 2"));
  EXPECT_EQ(size(), std::make_pair(1944u, 1400u));

  // Closed: the zoom is remembered and the next window opens with it.
  gui_->destroy(plugin_);
  // Zoom 0.75, so that the 2.0 seen at the next opening can only have come from the load.
  ASSERT_TRUE(gui_->set_size(plugin_, 729, 525));
  host_.calls.clear();
  ASSERT_TRUE(load());
  EXPECT_TRUE(resizes().empty());
  ASSERT_TRUE(open());
  EXPECT_EQ(product_.factory.requests.back().zoom, 2.0f);
}

TEST_F(GuiTest, AZoomChosenInTheEditorGoesThroughTheHostsResizeAndTheEditorKnowsItsZoom) {
  ASSERT_TRUE(gui_->set_size(plugin_, 1215, 875));
  ASSERT_TRUE(open());
  EXPECT_EQ(state().try_borrow()->zoom, 1.25f);  // the context menu marks this step
  const auto resizes = [&] {
    std::vector<std::string> r;
    for (const std::string& c : host_.calls)
      if (c.starts_with("request_resize")) r.push_back(c);
    return r;
  };
  struct Case {
    const char* what;
    bool host_agrees;
    std::function<void()> deliver;  // the window call after which the choice is taken
    // 1.5 where the host agrees, and otherwise the 1.25 that each case starts from.
    float zoom_after;
    std::vector<std::string> window;
  };
  const Case kCases[] = {
      {"taken on the host's timer", true, [&] { timer_->on_timer(plugin_, 41); }, 1.5f, {"w1 tick", "w1 zoom 1.5"}},
      {"taken after the window's descriptor", true, [&] { fd_->on_fd(plugin_, 102, CLAP_POSIX_FD_READ); }, 1.5f,
       {"w1 fd 102", "w1 zoom 1.5"}},
      {"refused by the host", false, [&] { timer_->on_timer(plugin_, 41); }, 1.25f, {"w1 tick"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // Puts back the zoom an earlier case may have changed. It comes before the logs are cleared,
    // because resizing an open window writes a line of its own.
    ASSERT_TRUE(gui_->set_size(plugin_, 1215, 875));
    host_.accept_resize = c.host_agrees;
    host_.calls.clear();
    window_calls().clear();
    // Stands for a choice made inside the editor. Nothing happens until the host's next timer or
    // descriptor call.
    state().try_borrow()->zoom_wanted = 1.5f;
    c.deliver();
    EXPECT_THAT(resizes(), ElementsAre("request_resize 1458x1050"));
    // The window handles its own call first and the choice is taken after it, so the zoom line
    // comes second. A refused choice leaves only the first line.
    EXPECT_EQ(window_calls(), c.window);
    EXPECT_EQ(size(), std::make_pair(varnel_plugin::scaled_extent(972, c.zoom_after), varnel_plugin::scaled_extent(700, c.zoom_after)));
    auto editor = state().try_borrow();
    EXPECT_EQ(editor->zoom, c.zoom_after);
    EXPECT_EQ(editor->zoom_wanted, std::nullopt);  // taken once
    EXPECT_EQ(editor->presets.status.has_value(), !c.host_agrees);  // a refusal is said
    // Cleared by hand so that a refusal message does not carry over into the next case.
    editor->presets.status.reset();
  }
  // The step already shown asks nothing.
  host_.calls.clear();
  // The current step, as the last case was refused and left the zoom at 1.25.
  state().try_borrow()->zoom_wanted = 1.25f;
  timer_->on_timer(plugin_, 41);
  EXPECT_TRUE(resizes().empty());
}

TEST_F(GuiTest, TitlesTransientsAndOtherThreadsAreChecked) {
  EXPECT_TRUE([&] {
    // The three escaped bytes are one dash in valid UTF-8, so the title is accepted without a log
    // line.
    gui_->suggest_title(plugin_, "Track 1 \xE2\x80\x93 Tessik");
    return host_.logs.empty();
  }());
  // The byte C3 opens a two-byte sequence and "(" cannot continue it, so the text is not UTF-8 and
  // the host is told so.
  gui_->suggest_title(plugin_, "bad \xC3(");
  ASSERT_EQ(host_.logs.size(), 1u);
  EXPECT_EQ(host_.logs[0].first, CLAP_LOG_HOST_MISBEHAVING);
  clap_window_t w{CLAP_WINDOW_API_X11, {}};
  w.x11 = 3;
  EXPECT_TRUE(gui_->set_transient(plugin_, &w));
  EXPECT_FALSE(gui_->set_transient(plugin_, nullptr));

  host_.logs.clear();
  // The thread-check extension now denies the main thread, and set_parent has to give up before it
  // reaches the factory.
  host_.main_thread = false;
  EXPECT_FALSE(gui_->set_parent(plugin_, &w));
  EXPECT_TRUE(product_.factory.requests.empty());
  ASSERT_FALSE(host_.logs.empty());
  EXPECT_EQ(host_.logs.back().second, "gui.set_parent must be called on the main thread");
  host_.main_thread = true;
  // The refused call left nothing behind, so the same plug-in opens normally afterwards.
  EXPECT_TRUE(open());
}

TEST(GuiBeforeInit, CallsFailAsNotInitialised) {
  Product product;
  varnel_clap::Entry entry(product);
  ASSERT_TRUE(entry.init("/fake.clap"));
  GuiHost host;
  const auto* f = static_cast<const clap_plugin_factory_t*>(entry.get_factory(CLAP_PLUGIN_FACTORY_ID));
  const clap_plugin_t* p = f->create_plugin(f, host.clap(), "com.example.gui");
  // The table itself is static; calling through it before init is refused.
  const clap_plugin_gui_t& gui = varnel_clap::kGuiExtension;
  std::uint32_t w = 0, h = 0;
  EXPECT_FALSE(gui.get_size(p, &w, &h));
  // Returns nothing, so the refusal can be seen only as the second of the two log lines.
  varnel_clap::kTimerExtension.on_timer(p, 1);
  ASSERT_EQ(host.logs.size(), 2u);
  EXPECT_EQ(host.logs[0].second, "Plugin was not properly initialized before use");
  EXPECT_TRUE(product.factory.requests.empty());
  p->destroy(p);
  entry.deinit();
}
