// The X11 shell against a real server (Xvfb) with a stand-in view: window tree and sizes,
// presentation through shared memory and without it, real input from xdotool, XDND drops,
// timers, focus, the clipboard, and open/close without leaks.
#include <gtest/gtest.h>  // first: Xlib defines macros (None, Bool) that clash with gtest

#include "varnel_host_native/clipboard.hpp"
#include "varnel_host_native/embedded_window.hpp"
#include "varnel_host_native/x11/shell.hpp"
#include "x11/errors.hpp"
#include "xdnd_source.hpp"
#include "host_window.hpp"
#include "xvfb.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <dirent.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <memory>
#include <thread>

namespace x11 = varnel_host_native::x11;
namespace vt = varnel_host_native::testing;
using varnel_host_native::EmbeddedWindow;
using varnel_host_native::ParentWindow;
using varnel_host_native::WindowSettings;
namespace raw = varnel_core::raw;

namespace {

constexpr std::uint32_t kFill = 0xFF3366CCu;  // opaque, distinct channels

struct ViewLog {
  int ticks = 0;
  std::vector<varnel_core::RawEvent> handled;
  std::vector<float> scales;
  bool keys = false;  // the view wants the keyboard
  bool damage = true;
};

// Paints the whole frame one colour and records what reaches it.
class PaintingView final : public x11::ViewPort {
 public:
  explicit PaintingView(std::shared_ptr<ViewLog> log) : log_(std::move(log)) {}
  void tick(double) override { ++log_->ticks; }
  void handle(const varnel_core::RawEvent& e) override { log_->handled.push_back(e); }
  std::optional<std::vector<varnel_core::PixelRect>> render(varnel_text::PixelView target) override {
    if (!log_->damage) return std::vector<varnel_core::PixelRect>{};
    log_->damage = false;
    for (std::uint32_t& px : std::span(target.data, target.size())) px = kFill;
    return std::vector<varnel_core::PixelRect>{{0, 0, target.width, target.height}};
  }
  x11::Cursor cursor() override { return x11::Cursor::Pointer; }
  bool wants_keyboard() override { return log_->keys; }
  void cancel() override {}
  varnel_core::FrameSize set_scale(float scale) override {
    log_->scales.push_back(scale);
    log_->damage = true;
    return {static_cast<std::uint32_t>(std::lround(double{972.0f * scale})),
            static_cast<std::uint32_t>(std::lround(double{700.0f * scale}))};
  }
  void set_badge(std::optional<std::string_view>) override {}
  bool has_damage() const override { return log_->damage; }
  bool undo() override { return false; }
  bool redo() override { return false; }

 private:
  std::shared_ptr<ViewLog> log_;
};

class ShellTest : public vt::HostWindowTest {
 protected:
  EmbeddedWindow open(float zoom = 1.0f, bool shm = true) {
    auto w = x11::open_with_view(ParentWindow{parent}, WindowSettings{"Test", {972, 700}, zoom, shm},
                                 std::make_unique<PaintingView>(log));
    EXPECT_TRUE(w.has_value()) << (w ? "" : w.error());
    return std::move(*w);
  }

  std::shared_ptr<ViewLog> log = std::make_shared<ViewLog>();
};

int open_fd_count() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d) != nullptr) ++n;
    closedir(d);
  }
  return n;
}

// Segments this process created (other programs on the machine come and go).
int shm_segment_count() {
  std::ifstream in("/proc/sysvipc/shm");
  std::string line;
  std::getline(in, line);  // key shmid perms size cpid ...
  int n = 0;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    long key = 0, shmid = 0, perms = 0, size = 0, cpid = 0;
    fields >> key >> shmid >> perms >> size >> cpid;
    if (cpid == getpid()) ++n;
  }
  return n;
}

}  // namespace

TEST_F(ShellTest, OpensAChildOfTheHostWindowSizedByZoom) {
  EmbeddedWindow w = open(1.25f);
  settle(w);
  Window root = 0, up = 0, *children = nullptr;
  unsigned count = 0;
  XQueryTree(display, static_cast<Window>(w.native_handle()), &root, &up, &children, &count);
  if (children != nullptr) XFree(children);
  EXPECT_EQ(up, parent);
  XWindowAttributes a{};
  XGetWindowAttributes(display, static_cast<Window>(w.native_handle()), &a);
  EXPECT_EQ(a.width, 1215);
  EXPECT_EQ(a.height, 875);
  EXPECT_EQ(w.frame_size(), (varnel_core::FrameSize{1215, 875}));
  EXPECT_EQ(w.zoom(), 1.25f);
}

TEST_F(ShellTest, FramesReachTheScreenWithAndWithoutSharedMemory) {
  for (bool shm : {true, false}) {
    SCOPED_TRACE(shm);
    log->damage = true;
    EmbeddedWindow w = open(1.0f, shm);
    settle(w);
    EXPECT_EQ(x11::uses_shared_memory(w), shm);
    for (auto [x, y] : {std::pair{0, 0}, {971, 699}, {500, 321}})
      EXPECT_EQ(pixel_at(w, x, y) & 0xFFFFFFu, kFill & 0xFFFFFFu) << x << "," << y;
  }
}

// A presenter over shared memory on a window of a server of its own, and a second connection
// that looks at the window and can hold the server (a grab), so nothing the presenter asks for
// is done meanwhile.
class SharedPresenterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string name = server.start();
    ASSERT_FALSE(name.empty());
    display = XOpenDisplay(name.c_str());
    watcher = XOpenDisplay(name.c_str());
    ASSERT_NE(display, nullptr);
    ASSERT_NE(watcher, nullptr);
    x11::adopt_display(display);
    window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 64, 32, 0, 0, 0);
    XMapWindow(display, window);
    XSync(display, False);
    auto made = x11::Presenter::create(display, window, x11::Presenter::Mode::Auto);
    ASSERT_TRUE(made.has_value()) << made.error();
    presenter = std::move(*made);
  }
  void TearDown() override {
    presenter.reset();
    if (watcher != nullptr) XCloseDisplay(watcher);
    if (display == nullptr) return;
    XDestroyWindow(display, window);
    XCloseDisplay(display);
    x11::release_display(display);
  }

  // The window's pixel as the server shows it, read on the other connection.
  std::uint32_t shown(int x, int y) {
    XSync(watcher, False);
    XImage* image = XGetImage(watcher, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) return 0;
    const auto px = static_cast<std::uint32_t>(XGetPixel(image, 0, 0)) & 0xFFFFFFu;
    XDestroyImage(image);
    return px;
  }

  static void fill(varnel_text::PixelView frame, std::uint32_t word) {
    for (std::uint32_t& px : std::span(frame.data, frame.size())) px = word;
  }

  // What a drag redraws; here all of the small window.
  static constexpr varnel_core::PixelRect kDamaged{0, 0, 64, 32};

  vt::XvfbServer server;
  Display* display = nullptr;
  Display* watcher = nullptr;
  Window window = 0;
  std::unique_ptr<x11::Presenter> presenter;
};

TEST_F(SharedPresenterTest, APresentOfDamageDoesNotWaitForTheServer) {
  const std::optional<varnel_text::PixelView> frame = presenter->own_frame({64, 32});
  ASSERT_TRUE(frame.has_value());
  fill(*frame, kFill);
  // With the server held by the other connection, a present that waited would never return.
  XGrabServer(watcher);
  XSync(watcher, False);
  EXPECT_TRUE(presenter->present(*frame, std::span(&kDamaged, 1)).has_value());
  XUngrabServer(watcher);
  XFlush(watcher);
  presenter->finish_reads();
  EXPECT_EQ(shown(3, 3), kFill & 0xFFFFFFu);
  EXPECT_EQ(shown(63, 31), kFill & 0xFFFFFFu);
}

TEST_F(SharedPresenterTest, TheFrameIsWritableOnlyOnceTheServerHasReadIt) {
  const std::optional<varnel_text::PixelView> frame = presenter->own_frame({64, 32});
  ASSERT_TRUE(frame.has_value());
  fill(*frame, kFill);
  XGrabServer(watcher);
  XSync(watcher, False);
  ASSERT_TRUE(presenter->present(*frame, std::span(&kDamaged, 1)).has_value());
  // The server reads the present only after the grab ends; the frame must not be handed back
  // for drawing before that, or the next frame's pixels would reach the window.
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    XUngrabServer(watcher);
    XFlush(watcher);
  });
  const std::optional<varnel_text::PixelView> next = presenter->own_frame({64, 32});
  if (next) {
    EXPECT_EQ(next->data, frame->data);  // the same image, with the frame still in it
    EXPECT_EQ(next->data[0], kFill);
    fill(*next, 0xFF00FF00u);  // the next frame's drawing
  }
  release.join();
  ASSERT_TRUE(next.has_value());
  EXPECT_EQ(shown(3, 3), kFill & 0xFFFFFFu);
}

TEST(PresenterTest, FallsBackToPlainImagesOnAServerWithoutSharedMemory) {
  vt::XvfbServer server;
  const std::string name = server.start({"-extension", "MIT-SHM"});
  ASSERT_FALSE(name.empty());
  Display* display = XOpenDisplay(name.c_str());
  ASSERT_NE(display, nullptr);
  const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 64, 32, 0, 0, 0);
  XMapWindow(display, window);
  XSync(display, False);
  {
    auto presenter = x11::Presenter::create(display, window, x11::Presenter::Mode::Auto);
    ASSERT_TRUE(presenter.has_value());
    std::vector<std::uint32_t> frame(64 * 32, kFill);
    const varnel_core::PixelRect rect{8, 4, 16, 8};
    frame[5 * 64 + 9] = 0xFF00FF00u;  // inside the rectangle
    EXPECT_TRUE((*presenter)->present({frame.data(), 64, 32}, std::span(&rect, 1)).has_value());
    EXPECT_FALSE((*presenter)->uses_shared_memory());
    XSync(display, False);
    XImage* image = XGetImage(display, window, 0, 0, 64, 32, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(XGetPixel(image, 9, 5) & 0xFFFFFFu, 0x00FF00u);
    EXPECT_EQ(XGetPixel(image, 8, 4) & 0xFFFFFFu, kFill & 0xFFFFFFu);
    EXPECT_EQ(XGetPixel(image, 30, 20) & 0xFFFFFFu, 0u);  // outside the rectangle: untouched
    XDestroyImage(image);
  }
  XDestroyWindow(display, window);
  XCloseDisplay(display);
}

TEST(ShellVisualTest, OpensInAHostWindowWhoseVisualTheFrameDoesNotFit) {
  // A 16-bit screen: the host's window cannot show 32-bit pixel words, so the editor's child
  // window brings its own true-colour visual.
  vt::XvfbServer server;
  const std::string name = server.start({"-screen", "0", "1200x900x16"});
  ASSERT_FALSE(name.empty());
  const std::string saved = std::getenv("DISPLAY");
  setenv("DISPLAY", name.c_str(), 1);
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  ASSERT_EQ(DefaultDepth(display, DefaultScreen(display)), 16);
  const Window parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1000, 800, 0, 0, 0);
  XMapWindow(display, parent);
  XSync(display, False);
  auto log = std::make_shared<ViewLog>();
  {
    auto w = x11::open_with_view(ParentWindow{parent}, WindowSettings{"T", {972, 700}, 1.0f},
                                 std::make_unique<PaintingView>(log));
    ASSERT_TRUE(w.has_value()) << w.error();
    const auto child = static_cast<Window>(w->native_handle());
    vt::wait_until([&] {
      XWindowAttributes a{};
      XGetWindowAttributes(display, child, &a);
      return a.map_state == IsViewable;
    }, [&] { w->tick(); });
    w->tick();
    x11::finish_presenting(*w);
    XSync(display, False);
    XWindowAttributes a{};
    XGetWindowAttributes(display, child, &a);
    EXPECT_GE(a.depth, 24);
    XImage* image = XGetImage(display, child, 100, 100, 1, 1, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(XGetPixel(image, 0, 0) & 0xFFFFFFu, kFill & 0xFFFFFFu);
    XDestroyImage(image);
  }
  XDestroyWindow(display, parent);
  XCloseDisplay(display);
  setenv("DISPLAY", saved.c_str(), 1);
}

TEST_F(ShellTest, ExposedContentsAreRepresented) {
  EmbeddedWindow w = open();
  settle(w);
  // The server forgets the window's contents when it is unmapped (no backing store). It takes
  // each connection's requests in order but not the two connections' in step, so the unmap is
  // seen done before the repaint is looked for (the old contents could be read otherwise).
  w.hide();
  ASSERT_TRUE(vt::wait_until([&] {
    XWindowAttributes a{};
    XGetWindowAttributes(display, static_cast<Window>(w.native_handle()), &a);
    return a.map_state != IsViewable;
  }, [&] { w.tick(); }));
  w.show();
  vt::wait_until([&] { return (pixel_at(w, 10, 10) & 0xFFFFFFu) == (kFill & 0xFFFFFFu); }, [&] { w.tick(); });
  EXPECT_EQ(pixel_at(w, 10, 10) & 0xFFFFFFu, kFill & 0xFFFFFFu);
}

TEST_F(ShellTest, RealPointerInputArrivesInFaceplateUnitsThroughTheHostTickAlone) {
  EmbeddedWindow w = open(1.5f);
  settle(w);
  const std::string id = std::to_string(w.native_handle());
  xdotool({"mousemove", "--sync", "--window", id, "150", "300", "mousedown", "1", "mousemove", "--window", id, "150",
           "240", "mouseup", "1", "click", "5"});
  auto seen = [&] {
    for (const auto& e : log->handled)
      if (std::holds_alternative<raw::Wheel>(e.kind)) return true;
    return false;
  };
  ASSERT_TRUE(vt::wait_until(seen, [&] { w.tick(); }));
  std::optional<raw::Press> press;
  std::optional<raw::Release> release;
  std::optional<raw::Wheel> wheel;
  for (const auto& e : log->handled) {
    if (auto* p = std::get_if<raw::Press>(&e.kind)) press = *p;
    if (auto* r = std::get_if<raw::Release>(&e.kind)) release = *r;
    if (auto* wh = std::get_if<raw::Wheel>(&e.kind)) wheel = *wh;
  }
  ASSERT_TRUE(press && release && wheel);
  EXPECT_FLOAT_EQ(press->x, 100.0f);
  EXPECT_FLOAT_EQ(press->y, 200.0f);
  EXPECT_EQ(press->button, varnel_core::Button::Primary);
  EXPECT_FLOAT_EQ(release->y, 160.0f);
  EXPECT_EQ(wheel->dy, -1.0f);
}

TEST_F(ShellTest, SetZoomResizesTheWindowAndTheFrameAndAnEqualZoomDoesNothing) {
  EmbeddedWindow w = open(1.0f);
  settle(w);
  w.set_zoom(2.0f);
  settle(w);
  XWindowAttributes a{};
  XGetWindowAttributes(display, static_cast<Window>(w.native_handle()), &a);
  EXPECT_EQ(a.width, 1944);
  EXPECT_EQ(a.height, 1400);
  EXPECT_EQ(w.frame_size(), (varnel_core::FrameSize{1944, 1400}));
  EXPECT_EQ(log->scales.back(), 2.0f);
  const std::size_t scales = log->scales.size();
  w.set_zoom(2.0f);
  w.tick();
  EXPECT_EQ(log->scales.size(), scales);
  EXPECT_EQ(pixel_at(w, 1943, 1399) & 0xFFFFFFu, kFill & 0xFFFFFFu);
}

TEST_F(ShellTest, ReadableFdsRunTheViewTimer) {
  EmbeddedWindow w = open();
  const std::vector<int> fds = w.fds();
  ASSERT_EQ(fds.size(), 2u);
  const int before = log->ticks;
  vt::wait_until([&] { return log->ticks >= before + 3; }, [&] {
    std::vector<pollfd> p;
    for (int fd : fds) p.push_back({fd, POLLIN, 0});
    if (poll(p.data(), p.size(), 20) <= 0) return;
    for (const pollfd& q : p)
      if ((q.revents & POLLIN) != 0) w.on_fd(q.fd);
  });
  EXPECT_GE(log->ticks, before + 3);
}

TEST_F(ShellTest, KeysAreSelectedAndTheFocusTakenOnlyWhileTheViewWantsTheKeyboard) {
  std::optional<EmbeddedWindow> w = open();
  settle(*w);
  const auto child = static_cast<Window>(w->native_handle());
  // Whether any client (the editor: this test's connection selects nothing there) asks for
  // key presses on the child window.
  auto keys_selected = [&] {
    XWindowAttributes a{};
    XGetWindowAttributes(display, child, &a);
    return (a.all_event_masks & (KeyPressMask | KeyReleaseMask)) != 0;
  };
  XSetInputFocus(display, parent, RevertToParent, CurrentTime);
  XSync(display, False);
  w->tick();
  EXPECT_FALSE(keys_selected());
  EXPECT_EQ(vt::focus_of(display), parent);

  log->keys = true;  // a panel opens: the next tick takes the keyboard
  ASSERT_TRUE(vt::wait_until([&] { return vt::focus_of(display) == child; }, [&] { w->tick(); }));
  EXPECT_TRUE(keys_selected());
  // A real key press (through the server, not sent to a window) reaches the view.
  xdotool({"mousemove", "--sync", "--window", std::to_string(child), "20", "20"});
  xdotool({"key", "x"});
  auto typed = [&] {
    for (const auto& e : log->handled)
      if (auto* k = std::get_if<raw::Key>(&e.kind); k && k->key == varnel_core::Key::from_char(U'x')) return true;
    return false;
  };
  EXPECT_TRUE(vt::wait_until(typed, [&] { w->tick(); }));

  // The user clicks into the host, then back into the editor while the panel is still open.
  XSetInputFocus(display, parent, RevertToParent, CurrentTime);
  XSync(display, False);
  xdotool({"click", "1"});
  EXPECT_TRUE(vt::wait_until([&] { return vt::focus_of(display) == child; }, [&] { w->tick(); }));

  log->keys = false;  // the panel closes
  EXPECT_TRUE(vt::wait_until([&] { return vt::focus_of(display) == parent; }, [&] { w->tick(); }));
  EXPECT_FALSE(keys_selected());

  // Closing the editor while a panel has the keys gives them back too.
  log->keys = true;
  ASSERT_TRUE(vt::wait_until([&] { return vt::focus_of(display) == child; }, [&] { w->tick(); }));
  w.reset();
  XSync(display, False);
  EXPECT_EQ(vt::focus_of(display), parent);
}

TEST_F(ShellTest, TheFocusGoesBackToTheWindowThatHadItOrToTheHostsWindowWhenThatOneIsGone) {
  EmbeddedWindow w = open();
  settle(w);
  const auto child = static_cast<Window>(w.native_handle());
  struct Case {
    const char* what;
    bool own_window;         // a window of its own (another of the host's windows) had the focus
    bool destroyed;          // ... and is destroyed while the panel is open
    Window other;            // else: this focus (PointerRoot, the host's window)
  };
  const Case kCases[] = {
      {"the host's window", false, false, parent},
      {"another window", true, false, 0},
      {"another window, closed meanwhile", true, true, 0},
      {"the pointer root", false, false, PointerRoot},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Window before = c.other;
    if (c.own_window) {
      before = XCreateSimpleWindow(display, DefaultRootWindow(display), 10, 10, 50, 50, 0, 0, 0);
      XMapWindow(display, before);
      XSync(display, False);
      ASSERT_TRUE(vt::wait_until([&] {
        XWindowAttributes a{};
        XGetWindowAttributes(display, before, &a);
        return a.map_state == IsViewable;
      }, [] {}));
    }
    XSetInputFocus(display, before, RevertToPointerRoot, CurrentTime);
    XSync(display, False);
    log->keys = true;
    ASSERT_TRUE(vt::wait_until([&] { return vt::focus_of(display) == child; }, [&] { w.tick(); }));
    if (c.destroyed) {
      XDestroyWindow(display, before);
      XSync(display, False);
    }
    log->keys = false;
    const Window expected = c.destroyed ? parent : before;
    EXPECT_TRUE(vt::wait_until([&] { return vt::focus_of(display) == expected; }, [&] { w.tick(); }))
        << "focus is 0x" << std::hex << vt::focus_of(display);
    if (c.own_window && !c.destroyed) XDestroyWindow(display, before);
  }
  // The editor's connection lived through the refused focus change.
  log->damage = true;
  w.tick();
  EXPECT_EQ(pixel_at(w, 5, 5) & 0xFFFFFFu, kFill & 0xFFFFFFu);
}

TEST_F(ShellTest, XdndDropOfAUriListDeliversDecodedPathsAtTheDropPoint) {
  EmbeddedWindow w = open(2.0f);
  settle(w);
  const auto target = static_cast<Window>(w.native_handle());
  vt::XdndSource src("file:///tmp/My%20Preset.preset\r\nfile:///tmp/lib.presetbank\r\n");
  ASSERT_TRUE(src.connected());
  auto serve = [&] {
    w.tick();
    src.serve();
  };
  src.enter(target);
  src.position(target, 300, 500);
  ASSERT_TRUE(vt::wait_until([&] { return src.status.has_value(); }, serve));
  EXPECT_EQ(src.status->data.l[1] & 1, 1);  // accepted
  EXPECT_EQ(static_cast<Atom>(src.status->data.l[4]), src.atom("XdndActionCopy"));
  src.drop(target);
  ASSERT_TRUE(vt::wait_until([&] { return src.finished.has_value(); }, serve));
  EXPECT_EQ(src.finished->data.l[1] & 1, 1);
  std::optional<raw::Drop> drop;
  for (const auto& e : log->handled)
    if (auto* d = std::get_if<raw::Drop>(&e.kind)) drop = *d;
  ASSERT_TRUE(drop.has_value());
  EXPECT_EQ(std::get<varnel_core::DropFiles>(drop->payload),
            (varnel_core::DropFiles{"/tmp/My Preset.preset", "/tmp/lib.presetbank"}));
  EXPECT_FLOAT_EQ(drop->x, 150.0f);
  EXPECT_FLOAT_EQ(drop->y, 250.0f);
}

TEST_F(ShellTest, HostDestroyingItsWindowFirstLeavesTheEditorUsableAndClosable) {
  // Without the editor's own error handling, the first request on the vanished window would
  // end the whole process through Xlib's default handler.
  {
    EmbeddedWindow w = open();
    settle(w);
    XDestroyWindow(display, parent);
    XSync(display, False);
    parent = map_host_window();
    w.set_zoom(1.5f);
    w.hide();
    w.show();
    for (int i = 0; i < 5; ++i) w.tick();
  }
  // Other connections still get the default behaviour back: nothing of ours is left installed.
  EmbeddedWindow again = open();
  settle(again);
  EXPECT_EQ(pixel_at(again, 5, 5) & 0xFFFFFFu, kFill & 0xFFFFFFu);
}

TEST_F(ShellTest, RefusesAMissingHostWindow) {
  auto none = x11::open_with_view(ParentWindow{0}, WindowSettings{"T", {972, 700}, 1.0f},
                                  std::make_unique<PaintingView>(log));
  EXPECT_FALSE(none.has_value());
  auto gone = x11::open_with_view(ParentWindow{0x3FFFFFFF}, WindowSettings{"T", {972, 700}, 1.0f},
                                  std::make_unique<PaintingView>(log));
  ASSERT_FALSE(gone.has_value());
  EXPECT_EQ(gone.error(), "the host window does not exist");
}

TEST_F(ShellTest, TwoHundredOpenCloseCyclesKeepFdsAndSharedMemoryConstant) {
  { EmbeddedWindow warm = open(); }  // first-use allocations of Xlib and the clock
  const int fds = open_fd_count();
  const int segments = shm_segment_count();
  for (int i = 0; i < 200; ++i) {
    EmbeddedWindow w = open(i % 2 == 0 ? 1.0f : 0.75f);
    w.tick();
    EXPECT_TRUE(x11::uses_shared_memory(w));
    if (i == 0) {
      EXPECT_EQ(shm_segment_count(), segments + 1);  // the count does see ours
    }
  }
  EXPECT_EQ(open_fd_count(), fds);
  EXPECT_EQ(shm_segment_count(), segments);
}

TEST(ClipboardTest, ReadsTheClipboardTextFromItsOwnerAndNothingWithoutOne) {
  varnel_host_native::clipboard::System reader;
  // With no owner there is nothing to paste.
  EXPECT_EQ(reader.text(), std::nullopt);

  Display* dpy = XOpenDisplay(nullptr);
  ASSERT_NE(dpy, nullptr);
  const Window owner = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
  const Atom clipboard = XInternAtom(dpy, "CLIPBOARD", False);
  const Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
  XSetSelectionOwner(dpy, clipboard, owner, CurrentTime);
  XSync(dpy, False);
  std::atomic<bool> stop{false};
  std::string offered = "Gain \xe2\x86\x92 6 dB";
  std::atomic<int> requests{0};
  // The owner answers on its own thread and connection, as another application would.
  std::thread server([&] {
    while (!stop) {
      while (XPending(dpy) > 0) {
        XEvent e;
        XNextEvent(dpy, &e);
        if (e.type != SelectionRequest) continue;
        ++requests;
        const XSelectionRequestEvent& r = e.xselectionrequest;
        XEvent n{};
        n.xselection.type = SelectionNotify;
        n.xselection.requestor = r.requestor;
        n.xselection.selection = r.selection;
        n.xselection.target = r.target;
        n.xselection.property = r.target == utf8 ? r.property : None;
        n.xselection.time = r.time;
        if (r.target == utf8)
          XChangeProperty(dpy, r.requestor, r.property, utf8, 8, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(offered.data()), static_cast<int>(offered.size()));
        XSendEvent(dpy, r.requestor, False, NoEventMask, &n);
        XFlush(dpy);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  EXPECT_EQ(reader.text(), offered);
  EXPECT_EQ(reader.text(), offered);  // read afresh each time
  stop = true;
  server.join();
  EXPECT_EQ(requests.load(), 2);
  // The owner is silent now: the reader gives up after its timeout instead of hanging.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(reader.text(), std::nullopt);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  XDestroyWindow(dpy, owner);
  XCloseDisplay(dpy);
}

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new vt::XvfbEnvironment);
  return RUN_ALL_TESTS();
}
