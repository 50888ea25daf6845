// Tessik's editor in a real embedded X11 window (Xvfb): a knob drag made with xdotool reaches
// the model and the engine link, zoom reaches the compositor, the faceplate is on screen,
// closing mid-drag still ends the gesture, a resting pointer brings a tooltip, a preset file
// dropped from another application is imported, and open/close cycles leak no memory.
#include <gtest/gtest.h>  // first: Xlib defines macros (None, Bool) that clash with gtest

#include "tessik/editor.hpp"
#include "tessik/faceplate.hpp"
#include "tessik/params.hpp"
#include "varnel/plugin_ui.hpp"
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

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new vt::XvfbEnvironment);
  return RUN_ALL_TESTS();
}
