// Tessik's editor in a real embedded X11 window (Xvfb): a knob drag made with xdotool reaches
// the model and the engine link, zoom reaches the compositor, the faceplate is on screen,
// closing mid-drag still ends the gesture, a resting pointer brings a tooltip, a preset file
// dropped from another application is imported, and open/close cycles leak no memory. The
// right-click menu with real clicks and typing: reset, typed values, undo and redo, the preset
// browser, save-as into the user folder, and the message strip for a file that is no preset.
#include <gtest/gtest.h>  // first: Xlib defines macros (None, Bool) that clash with gtest

#include "tessik/editor.hpp"
#include "tessik/faceplate.hpp"
#include "tessik/params.hpp"
#include "varnel/browser_model.hpp"
#include "varnel/context_menu.hpp"
#include "varnel/plugin_ui.hpp"
#include "varnel/message_strip.hpp"
#include "varnel/value_entry.hpp"
#include "varnel_host_native/dir_store.hpp"
#include "varnel_host_native/edit_menu.hpp"
#include "varnel_host_native/embedded_window.hpp"
#include "xdnd_source.hpp"
#include "host_window.hpp"
#include "xvfb.hpp"

#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>
#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's own count (its header is not always installed).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace fp = tessik::faceplate;
namespace vt = varnel_host_native::testing;
using varnel_bridge::Message;
using varnel_bridge::MessageKind;
using varnel_core::Rect;
using varnel_host_native::EmbeddedWindow;

namespace {

struct Sent {
  std::vector<Message> messages;
};

// Records what the editor sends towards the engine.
class RecordingLink final : public varnel_bridge::EngineLink {
 public:
  explicit RecordingLink(std::shared_ptr<Sent> sent) : sent_(std::move(sent)) {}
  void send(const Message& m) override { sent_->messages.push_back(m); }
  void poll_host(varnel_bridge::ValueFn) override {}
  void load(std::span<const float>) override {}
  varnel_bridge::TelemetryReader& telemetry() override { return parts_.second; }

 private:
  std::shared_ptr<Sent> sent_;
  std::pair<varnel_bridge::TelemetryTap, varnel_bridge::TelemetryReader> parts_ =
      varnel_bridge::telemetry_with_frame(0);
};

constexpr std::uint16_t kLowGain = fp::kGainKnob;  // band 0's gain knob

// Bytes the program holds on the heap now. Under the address sanitizer freed blocks wait in
// its quarantine (the process grows regardless), so its own count of live blocks is used.
std::size_t heap_in_use() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
#endif
}

// Resident set size in bytes, for the record (fragmentation and caches make it noisy).
std::size_t resident_bytes() {
  std::ifstream in("/proc/self/statm");
  std::size_t pages = 0, resident = 0;
  in >> pages >> resident;
  return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

class TessikWindowTest : public vt::HostWindowTest {
 protected:
  void SetUp() override {
    vt::HostWindowTest::SetUp();
    if (HasFatalFailure()) return;
    state = varnel_core::SharedCell<varnel::EditorState>::adopt(tessik::state(std::make_unique<RecordingLink>(sent)));
  }
  EmbeddedWindow open(float zoom) {
    auto w = varnel_host_native::open_embedded(varnel_host_native::ParentWindow{parent},
                                               {"Tessik", fp::LAYOUT.size, zoom}, state,
                                               varnel::PluginUi::raster(fp::FACEPLATE));
    EXPECT_TRUE(w.has_value()) << (w ? "" : w.error());
    return std::move(*w);
  }

  void settle(EmbeddedWindow& w) { vt::HostWindowTest::settle(w, 3); }

  float knob_value() {
    auto s = state.try_borrow();
    return s->controller().binding(kLowGain).display(s->model()).value;
  }

  int count(MessageKind kind) const {
    int n = 0;
    for (const Message& m : sent->messages) n += m.kind == kind ? 1 : 0;
    return n;
  }

  // Moves the pointer to (x, y) of the window, in window pixels.
  void point_at(EmbeddedWindow& w, int x, int y) {
    xdotool({"mousemove", "--sync", "--window", std::to_string(w.native_handle()), std::to_string(x),
             std::to_string(y)});
  }

  // The window's pixels (RGB) in a rectangle, as the server shows them.
  std::vector<unsigned long> pixels(EmbeddedWindow& w, int x, int y, int width, int height) {
    varnel_host_native::x11::finish_presenting(w);
    XSync(display, False);
    XImage* image = XGetImage(display, static_cast<Window>(w.native_handle()), x, y, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    std::vector<unsigned long> out;
    if (image == nullptr) return out;
    for (int j = 0; j < height; ++j)
      for (int i = 0; i < width; ++i) out.push_back(XGetPixel(image, i, j) & 0xFFFFFF);
    XDestroyImage(image);
    return out;
  }

  std::shared_ptr<Sent> sent = std::make_shared<Sent>();
  varnel_core::SharedCell<varnel::EditorState> state;
};

}  // namespace

TEST_F(TessikWindowTest, DraggingTheLowGainKnobUpRaisesItsValueAndSendsOneGesture) {
  EmbeddedWindow w = open(1.5f);
  settle(w);
  const float before = knob_value();
  const fp::Box box = fp::band_box(0, fp::kGainKnob);
  // The knob's centre in window pixels at zoom 1.5.
  const int cx = static_cast<int>((box.x + box.width / 2) * 1.5f);
  const int cy = static_cast<int>((box.y + box.height / 2) * 1.5f);
  const std::string id = std::to_string(w.native_handle());
  xdotool({"mousemove", "--sync", "--window", id, std::to_string(cx), std::to_string(cy)});
  w.tick();
  xdotool({"mousedown", "1"});
  w.tick();
  for (int dy = 10; dy <= 60; dy += 10) {
    xdotool({"mousemove", "--sync", "--window", id, std::to_string(cx), std::to_string(cy - dy)});
    w.tick();
  }
  xdotool({"mouseup", "1"});
  ASSERT_TRUE(vt::wait_until([&] { return count(MessageKind::GestureEnd) == 1; }, [&] { w.tick(); }));
  const float after = knob_value();
  EXPECT_GT(after, before);
  EXPECT_EQ(count(MessageKind::GestureBegin), 1);
  EXPECT_GT(count(MessageKind::Value), 0);

  // The Edit menu's Undo, performed on the window's next tick, takes the whole drag back;
  // Redo restores it.
  namespace edit_menu = varnel_host_native::edit_menu;
  edit_menu::push(edit_menu::Command::Undo);
  w.tick();
  EXPECT_EQ(knob_value(), before);
  edit_menu::push(edit_menu::Command::Redo);
  w.tick();
  EXPECT_EQ(knob_value(), after);
}

TEST_F(TessikWindowTest, ClosingTheWindowDuringADragEndsTheGesture) {
  {
    EmbeddedWindow w = open(1.0f);
    settle(w);
    const fp::Box box = fp::band_box(0, fp::kGainKnob);
    const int cx = static_cast<int>(box.x + box.width / 2);
    const int cy = static_cast<int>(box.y + box.height / 2);
    const std::string id = std::to_string(w.native_handle());
    xdotool({"mousemove", "--sync", "--window", id, std::to_string(cx), std::to_string(cy), "mousedown", "1"});
    w.tick();
    xdotool({"mousemove", "--sync", "--window", id, std::to_string(cx), std::to_string(cy - 40)});
    ASSERT_TRUE(vt::wait_until([&] { return count(MessageKind::GestureBegin) == 1; }, [&] { w.tick(); }));
    EXPECT_EQ(count(MessageKind::GestureEnd), 0);
  }
  EXPECT_EQ(count(MessageKind::GestureEnd), 1);
  xdotool({"mouseup", "1"});
}

TEST_F(TessikWindowTest, ZoomReachesTheCompositorAndTheFaceplateIsOnScreen) {
  EmbeddedWindow w = open(1.0f);
  settle(w);
  EXPECT_EQ(w.frame_size(), (varnel_core::FrameSize{972, 700}));
  w.set_zoom(1.25f);
  settle(w);
  EXPECT_EQ(w.frame_size(), (varnel_core::FrameSize{1215, 875}));
  XWindowAttributes a{};
  XGetWindowAttributes(display, static_cast<Window>(w.native_handle()), &a);
  EXPECT_EQ(a.width, 1215);
  EXPECT_EQ(a.height, 875);

  XImage* shot = XGetImage(display, static_cast<Window>(w.native_handle()), 0, 0, 1215, 875, AllPlanes, ZPixmap);
  ASSERT_NE(shot, nullptr);
  std::set<unsigned long> colours;
  for (int y = 0; y < 875; y += 5)
    for (int x = 0; x < 1215; x += 5) colours.insert(XGetPixel(shot, x, y) & 0xFFFFFF);
  // The bottom-right corner, only drawn at the new size, is not the parent's black.
  const unsigned long corner = XGetPixel(shot, 1210, 870) & 0xFFFFFF;
  XDestroyImage(shot);
  EXPECT_GT(colours.size(), 100u);  // a drawn faceplate, not a flat fill
  EXPECT_NE(corner, 0u);
}

TEST_F(TessikWindowTest, TheCursorFollowsTheKindOfControlUnderThePointer) {
  EmbeddedWindow w = open(1.0f);
  settle(w);
  const std::string id = std::to_string(w.native_handle());
  // What the server shows at the pointer: size, hot spot and pixels.
  auto cursor_at = [&](const fp::Box& b) {
    xdotool({"mousemove", "--sync", "--window", id, std::to_string(static_cast<int>(b.x + b.width / 2)),
             std::to_string(static_cast<int>(b.y + b.height / 2))});
    for (int i = 0; i < 3; ++i) w.tick();
    XSync(display, False);
    XFixesCursorImage* image = XFixesGetCursorImage(display);
    std::vector<unsigned long> signature;
    if (image != nullptr) {
      signature = {image->width, image->height, image->xhot, image->yhot};
      signature.insert(signature.end(), image->pixels, image->pixels + std::size_t{image->width} * image->height);
      XFree(image);
    }
    return signature;
  };
  const auto knob = cursor_at(fp::band_box(0, fp::kGainKnob));     // resize up-down
  const auto button = cursor_at(fp::band_box(0, fp::kOnButton));   // pointing hand
  const auto plate = cursor_at(fp::Box{20, 680, 4, 4});            // no control: the arrow
  ASSERT_FALSE(knob.empty());
  EXPECT_NE(knob, button);
  EXPECT_NE(knob, plate);
  EXPECT_NE(button, plate);
  EXPECT_EQ(cursor_at(fp::band_box(1, fp::kGammaKnob)), knob);
}

TEST_F(TessikWindowTest, WheelUpOverAKnobRaisesItAndWheelDownLowersIt) {
  EmbeddedWindow w = open(1.0f);
  settle(w);
  const std::string id = std::to_string(w.native_handle());
  const fp::Box box = fp::band_box(0, fp::kGainKnob);
  const float before = knob_value();
  xdotool({"mousemove", "--sync", "--window", id, std::to_string(static_cast<int>(box.x + 32)),
           std::to_string(static_cast<int>(box.y + 32)), "click", "4"});
  ASSERT_TRUE(vt::wait_until([&] { return count(MessageKind::GestureEnd) == 1; }, [&] { w.tick(); }));
  const float raised = knob_value();
  EXPECT_GT(raised, before);
  xdotool({"click", "5"});
  ASSERT_TRUE(vt::wait_until([&] { return count(MessageKind::GestureEnd) == 2; }, [&] { w.tick(); }));
  EXPECT_LT(knob_value(), raised);
}

TEST_F(TessikWindowTest, ReopeningKeepsTheStateAndInstallsTheClipboard) {
  {
    EmbeddedWindow w = open(1.0f);
    settle(w);
  }
  EXPECT_TRUE(state.try_borrow()->clipboard != nullptr);
  EmbeddedWindow again = open(0.75f);
  settle(again);
  EXPECT_EQ(again.frame_size(), (varnel_core::FrameSize{729, 525}));
}

TEST_F(TessikWindowTest, ATooltipAppearsAfterThePointerRestsOnAKnobAndGoesWhenItMovesAway) {
  using Clock = std::chrono::steady_clock;
  EmbeddedWindow w = open(1.0f);
  settle(w);
  const fp::Box box = fp::band_box(0, fp::kGainKnob);
  const int cx = static_cast<int>(box.x + box.width / 2);
  const int cy = static_cast<int>(box.y + box.height / 2);
  // A strip inside where the tip opens: 4 units below the knob, centred on it, about 19 high
  // and wider than 60 for any value text of this knob.
  const int tx = cx - 30, ty = static_cast<int>(box.y + box.height) + 7, tw = 60, th = 10;
  auto tip_area = [&] { return pixels(w, tx, ty, tw, th); };
  // The tip's background, theme colour 0.
  auto tip_share = [](const std::vector<unsigned long>& area) {
    const auto n = std::count(area.begin(), area.end(), 0x18181Bul);
    return static_cast<double>(n) / static_cast<double>(std::max<std::size_t>(area.size(), 1));
  };
  auto tick_for = [&](std::chrono::milliseconds span) {
    const auto end = Clock::now() + span;
    while (Clock::now() < end) {
      w.tick();
      std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
  };

  point_at(w, 20, 680);  // the bare faceplate: no control, no tip
  tick_for(std::chrono::milliseconds(100));
  const std::vector<unsigned long> bare = tip_area();
  ASSERT_FALSE(bare.empty());
  ASSERT_LT(tip_share(bare), 0.5);

  const auto moved = Clock::now();
  point_at(w, cx, cy);
  tick_for(std::chrono::milliseconds(250));
  const std::vector<unsigned long> early = tip_area();
  // Only judged when the machine was quick enough to look well inside the rest.
  if (Clock::now() - moved < std::chrono::milliseconds(450)) {
    EXPECT_EQ(early, bare) << "the tip showed before the pointer had rested";
  }
  ASSERT_TRUE(vt::wait_until([&] { return tip_share(tip_area()) > 0.5; }, [&] { w.tick(); }))
      << "no tooltip after the rest";
  EXPECT_GE(Clock::now() - moved, std::chrono::milliseconds(500));

  point_at(w, 20, 680);
  EXPECT_TRUE(vt::wait_until([&] { return tip_area() == bare; }, [&] { w.tick(); }))
      << "the tip stayed after the pointer moved away";
  // Resting on the bare faceplate brings nothing back.
  tick_for(std::chrono::milliseconds(700));
  EXPECT_EQ(tip_area(), bare);
}

TEST_F(TessikWindowTest, APresetFileDroppedFromAnotherApplicationIsImported) {
  char dir_template[] = "/tmp/tessik-drop-XXXXXX";
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  const std::filesystem::path dir = dir_template;
  {
    std::ofstream out(dir / "Warm Lead.preset");
    out << "# varnel preset\nformat = 1\nproduct = Tessik\nversion = 0.2.0\nname = Warm Lead\np1 = 6\n";
  }
  EmbeddedWindow w = open(1.5f);
  settle(w);
  // Low Gain in dB (its parameter id, the preset key p1, is 1).
  auto low_gain_db = [&] { return state.try_borrow()->model().value(tessik::band_param(0, tessik::kGain)); };
  ASSERT_NE(low_gain_db(), 6.0f);
  const auto target = static_cast<Window>(w.native_handle());
  // A file manager's list: the space escaped, a file the editor does not take first.
  vt::XdndSource source("file://" + dir.string() + "/notes.txt\r\nfile://" + dir.string() +
                        "/Warm%20Lead.preset\r\n");
  ASSERT_TRUE(source.connected());
  auto step = [&] {
    w.tick();
    source.serve();
  };
  source.enter(target);
  source.position(target, 600, 400);
  ASSERT_TRUE(vt::wait_until([&] { return source.status.has_value(); }, step));
  EXPECT_EQ(source.status->data.l[1] & 1, 1);  // the editor accepts the drop
  source.drop(target);
  ASSERT_TRUE(vt::wait_until([&] { return source.finished.has_value(); }, step));
  EXPECT_EQ(source.finished->data.l[1] & 1, 1);
  w.tick();

  {
    auto s = state.try_borrow();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->presets.name, "Warm Lead");
    EXPECT_EQ(s->presets.status, "Imported \u201cWarm Lead\u201d");
    EXPECT_FALSE(s->presets.modified);
  }
  EXPECT_EQ(low_gain_db(), 6.0f);
  // The engine hears of the load.
  bool loaded = false;
  for (const Message& m : sent->messages) loaded = loaded || m == Message::preset_load();
  EXPECT_TRUE(loaded);
  std::filesystem::remove_all(dir);
}

TEST_F(TessikWindowTest, TwoHundredOpenCloseCyclesOfTheEditorKeepTheHeapWithinOneMegabyte) {
  // Warm-up: first-use caches (glyphs, cursors, Xlib's tables) are not leaks.
  for (int i = 0; i < 3; ++i) {
    EmbeddedWindow w = open(1.0f);
    w.tick();
  }
  const std::size_t heap = heap_in_use();
  const std::size_t resident = resident_bytes();
  for (int i = 0; i < 200; ++i) {
    EmbeddedWindow w = open(i % 2 == 0 ? 1.0f : 0.75f);
    w.tick();
  }
  const auto grown = static_cast<long long>(heap_in_use()) - static_cast<long long>(heap);
  const auto resident_grown = static_cast<long long>(resident_bytes()) - static_cast<long long>(resident);
  RecordProperty("heap_growth_bytes", std::to_string(grown));
  RecordProperty("rss_growth_bytes", std::to_string(resident_grown));
  std::printf("heap growth %lld bytes, resident set growth %lld bytes over 200 cycles\n", grown, resident_grown);
  EXPECT_LT(grown, 1 << 20);
}

// ---- The context menu, with real clicks and keys ----

namespace {

constexpr std::uint32_t kLowGainParam = tessik::band_param(0, tessik::kGain);

class TessikMenuWindowTest : public TessikWindowTest {
 protected:
  void SetUp() override {
    TessikWindowTest::SetUp();
    if (HasFatalFailure()) return;
    // A user preset folder of our own: HOME decides where the store lives.
    char home_template[] = "/tmp/tessik-home-XXXXXX";
    ASSERT_NE(mkdtemp(home_template), nullptr);
    home = home_template;
    const char* old = std::getenv("HOME");
    old_home = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
    setenv("HOME", home.c_str(), 1);
    auto store = varnel_host_native::DirStore::default_for("Orvane Labs", "Tessik");
    ASSERT_TRUE(store.has_value());
    presets = store->root_path();
    std::filesystem::create_directories(presets);
    std::ofstream(presets / "Warm Lead.preset")
        << "# varnel preset\nformat = 1\nproduct = Tessik\nversion = 0.2.0\nname = Warm Lead\np1 = 6\n";
    state.try_borrow()->set_presets(std::make_unique<varnel_host_native::DirStore>(std::move(*store)), {});
  }
  void TearDown() override {
    if (old_home) setenv("HOME", old_home->c_str(), 1);
    else unsetenv("HOME");
    std::filesystem::remove_all(home);
    TessikWindowTest::TearDown();
  }

  float value(std::uint32_t param) { return state.try_borrow()->model().value(param); }
  std::size_t undo_entries() { return state.try_borrow()->model().history().undo_entries().size(); }
  std::vector<Message> messages_for(std::uint32_t param) const {
    std::vector<Message> out;
    for (const Message& m : sent->messages)
      if (m.index == param && (m.kind == MessageKind::Value || m.kind == MessageKind::GestureBegin ||
                               m.kind == MessageKind::GestureEnd))
        out.push_back(m);
    return out;
  }

  // How much of a logical rectangle shows the theme's panel background, at `zoom`.
  double panel_share(EmbeddedWindow& w, const Rect& r, float zoom) {
    const auto area = pixels(w, static_cast<int>(r.x * zoom) + 2, static_cast<int>(r.y * zoom) + 2,
                             static_cast<int>(r.width * zoom) - 4, static_cast<int>(r.height * zoom) - 4);
    const auto n = std::count(area.begin(), area.end(), 0x18181Bul);
    return static_cast<double>(n) / static_cast<double>(std::max<std::size_t>(area.size(), 1));
  }
  void click_at(EmbeddedWindow& w, float x, float y, float zoom, const char* button = "1") {
    point_at(w, static_cast<int>(x * zoom), static_cast<int>(y * zoom));
    w.tick();
    xdotool({"click", button});
    for (int i = 0; i < 3; ++i) w.tick();
  }
  // Right-clicks at (x, y), logical, waits for the menu on screen, and clicks `label`.
  void choose(EmbeddedWindow& w, float x, float y, float zoom, const std::string& label) {
    std::vector<varnel::context_menu::Item> items;
    Rect menu;
    {
      auto s = state.try_borrow();
      ASSERT_TRUE(s);
      const auto control = s->layout().hit_test_shown(s->pages(), x, y);
      items = varnel::context_menu::items(*s, control);
      menu = varnel::context_menu::open(*s, control, x, y, zoom)->rect();
    }
    const auto it = std::find_if(items.begin(), items.end(), [&](const auto& i) { return i.label == label; });
    ASSERT_NE(it, items.end()) << label;
    click_at(w, x, y, zoom, "3");
    ASSERT_TRUE(vt::wait_until([&] { return panel_share(w, menu, zoom) > 0.5; }, [&] { w.tick(); }))
        << "no menu on screen";
    const float row = menu.y + 3.0f + 18.0f * static_cast<float>(it - items.begin()) + 9.0f;
    click_at(w, menu.x + 40.0f, row, zoom);
  }
  void type(const std::string& text) {
    xdotool({"type", "--delay", "20", "--", text});
    xdotool({"key", "Return"});
  }

  std::filesystem::path home, presets;
  std::optional<std::string> old_home;
};

}  // namespace

TEST_F(TessikMenuWindowTest, ResetTypedValuesUndoAndRedoThroughTheMenu) {
  constexpr float kZoom = 1.5f;
  EmbeddedWindow w = open(kZoom);
  settle(w);
  const fp::Box gain = fp::band_box(0, fp::kGainKnob);
  const float gx = gain.x + gain.width / 2, gy = gain.y + gain.height / 2;

  // Typed values, each one gesture towards the engine (the host sees begin, value, end).
  struct Case {
    std::uint16_t control;
    std::uint32_t param;
    std::string text;
    float expected;
  };
  const Case kCases[] = {
      {fp::kGainKnob, kLowGainParam, "6", 6.0f},
      {fp::kLevelKnob, tessik::band_param(0, tessik::kLevel), "-6", -6.0f},
      {fp::kGammaKnob, tessik::band_param(0, tessik::kGamma), "2.00", tessik::gamma_to_knob(2.0f)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    const fp::Box b = fp::band_box(0, c.control);
    sent->messages.clear();
    choose(w, b.x + b.width / 2, b.y + b.height / 2, kZoom, "Enter value\u2026");
    type(c.text);
    ASSERT_TRUE(vt::wait_until([&] { return value(c.param) == c.expected; }, [&] { w.tick(); }));
    EXPECT_EQ(messages_for(c.param), (std::vector<Message>{Message::gesture_begin(c.param),
                                                            Message::value_of(c.param, c.expected),
                                                            Message::gesture_end(c.param)}));
  }
  EXPECT_EQ(undo_entries(), 3u);

  // A text that does not read keeps the panel open and says why (in the theme's warning red).
  choose(w, gx, gy, kZoom, "Enter value\u2026");
  type("abc");
  for (int i = 0; i < 5; ++i) w.tick();
  const Rect entry = varnel::ValueEntry::place(Rect{gain.x, gain.y, gain.width, gain.height}, fp::LAYOUT.size);
  const auto reason = pixels(w, static_cast<int>(entry.x * kZoom), static_cast<int>((entry.y + 48) * kZoom),
                             static_cast<int>(entry.width * kZoom), static_cast<int>(14 * kZoom));
  EXPECT_TRUE(std::any_of(reason.begin(), reason.end(), [](unsigned long p) {
    return ((p >> 16) & 0xff) > 150 && ((p >> 8) & 0xff) < 120;
  })) << "no reason shown";
  EXPECT_EQ(value(kLowGainParam), 6.0f);
  xdotool({"key", "Escape"});
  ASSERT_TRUE(vt::wait_until([&] { return panel_share(w, entry, kZoom) < 0.1; }, [&] { w.tick(); }));

  // Reset to default: one entry, one gesture.
  sent->messages.clear();
  choose(w, gx, gy, kZoom, "Reset to default");
  ASSERT_TRUE(vt::wait_until([&] { return value(kLowGainParam) == 0.0f; }, [&] { w.tick(); }));
  EXPECT_EQ(undo_entries(), 4u);
  EXPECT_EQ(messages_for(kLowGainParam),
            (std::vector<Message>{Message::gesture_begin(kLowGainParam), Message::value_of(kLowGainParam, 0.0f),
                                  Message::gesture_end(kLowGainParam)}));

  // Undo and Redo name the parameter and go through the Edit menu's queue.
  choose(w, gx, gy, kZoom, "Undo Low Gain");
  ASSERT_TRUE(vt::wait_until([&] { return value(kLowGainParam) == 6.0f; }, [&] { w.tick(); }));
  choose(w, gx, gy, kZoom, "Redo Low Gain");
  ASSERT_TRUE(vt::wait_until([&] { return value(kLowGainParam) == 0.0f; }, [&] { w.tick(); }));
}

TEST_F(TessikMenuWindowTest, PresetsFromTheMenuBrowseLoadAndSaveIntoTheUserFolder) {
  EmbeddedWindow w = open(1.0f);
  settle(w);
  ASSERT_NE(value(kLowGainParam), 6.0f);
  choose(w, 20, 680, 1.0f, "Browse Presets\u2026");
  // The browser opens centred on the user folder, where "Warm Lead" is the first preset.
  const Rect browser{226, 190, 520, 320};
  ASSERT_TRUE(vt::wait_until([&] { return panel_share(w, browser, 1.0f) > 0.3; }, [&] { w.tick(); }));
  const Rect list = varnel::browser::geometry(browser).presets;
  click_at(w, list.x + 40.0f, list.y + 3.0f + 9.0f, 1.0f);
  ASSERT_TRUE(vt::wait_until([&] { return value(kLowGainParam) == 6.0f; }, [&] { w.tick(); }));
  EXPECT_EQ(state.try_borrow()->presets.name, "Warm Lead");
  xdotool({"key", "Escape"});
  ASSERT_TRUE(vt::wait_until([&] { return panel_share(w, browser, 1.0f) < 0.1; }, [&] { w.tick(); }));

  choose(w, 20, 680, 1.0f, "Save Preset As\u2026");
  for (int i = 0; i < 5; ++i) w.tick();
  type("Saved From The Menu");  // the name field starts all selected: typing replaces it
  const std::filesystem::path saved = presets / "Saved From The Menu.preset";
  ASSERT_TRUE(vt::wait_until([&] { return std::filesystem::exists(saved); }, [&] { w.tick(); }));
  std::ifstream in(saved);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("p1 = 6"), std::string::npos);
  EXPECT_EQ(state.try_borrow()->presets.status, "Saved \u201cSaved From The Menu\u201d");
}

TEST_F(TessikMenuWindowTest, AFileThatIsNoPresetShowsWhyInTheMessageStrip) {
  EmbeddedWindow w = open(1.0f);
  settle(w);
  const std::string expected = "Couldn't import \u201cnotes.txt\u201d: drop a .preset or .presetbank file";
  const Rect strip = varnel::MessageStrip(expected, varnel::Lettering::shared(), fp::LAYOUT.size, 1.0f).rect();
  const auto area = [&] {
    return pixels(w, static_cast<int>(strip.x), static_cast<int>(strip.y), static_cast<int>(strip.width),
                  static_cast<int>(strip.height));
  };
  const std::vector<unsigned long> bare = area();
  const auto target = static_cast<Window>(w.native_handle());
  vt::XdndSource source("file://" + home.string() + "/notes.txt\r\n");
  ASSERT_TRUE(source.connected());
  auto step = [&] {
    w.tick();
    source.serve();
  };
  source.enter(target);
  source.position(target, 600, 400);
  ASSERT_TRUE(vt::wait_until([&] { return source.status.has_value(); }, step));
  source.drop(target);
  ASSERT_TRUE(vt::wait_until([&] { return source.finished.has_value(); }, step));
  EXPECT_EQ(state.try_borrow()->presets.status, expected);
  EXPECT_TRUE(vt::wait_until([&] { return area() != bare && panel_share(w, strip, 1.0f) > 0.5; }, [&] { w.tick(); }))
      << "no strip on screen";
  // Gone with the message, 1.5 s on: the faceplate is back as it was.
  EXPECT_TRUE(vt::wait_until([&] { return area() == bare; }, [&] { w.tick(); }, 4000));
}

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new vt::XvfbEnvironment);
  return RUN_ALL_TESTS();
}
