// Preset export and import through a real editor window (Xvfb): the window installs its own
// file-dialog preset I/O, a stand-in `zenity` on PATH answers with a chosen path, and the
// browser's footer buttons, pressed with xdotool, write and read preset files; without any
// dialog program the failure reaches the status line.
#include <gtest/gtest.h>  // first: Xlib defines macros (None, Bool) that clash with gtest

#include "varnel/browser.hpp"
#include "varnel/editor_view.hpp"
#include "varnel/lettering.hpp"
#include "varnel/plugin_ui.hpp"
#include "varnel_host_native/dir_store.hpp"
#include "varnel_host_native/embedded_window.hpp"
#include "varnel_host_native/preset_io.hpp"
#include "xvfb.hpp"

#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sstream>

namespace vt = varnel_host_native::testing;
namespace fs = std::filesystem;
namespace ce = varnel_core::control_event;
using varnel::EditorState;
using varnel_core::Control;
using varnel_core::ControlKind;
using varnel_core::Rect;
using varnel_host_native::EmbeddedWindow;

namespace {

const std::array kSpecs = {
    varnel_model::ParamSpec::continuous("Gain", -24, 24, 0).with_id(1).with_unit("dB"),
};

// A plate just big enough for a full-size browser (520 × 320, centred) and a button to open it.
constexpr varnel_core::Size kPlateSize{560, 400};
constexpr varnel_core::RasterSet kPlate{.size = kPlateSize};
constexpr Control kControls[] = {
    {.rect = {0, 0, 40, 40}, .name = "gain", .kind = ControlKind::Knob, .id = 0},
    {.rect = {4, 372, 60, 24}, .name = "browse", .kind = ControlKind::Button, .id = 1},
};
constexpr varnel_core::Layout kLayout{.controls = kControls, .size = kPlateSize};
constexpr Rect kBrowser{20, 40, 520, 320};  // where the view centres the browser on this plate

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

std::unique_ptr<varnel_model::Binding> browser_button() {
  auto request = [](const varnel_core::ControlEvent& e, varnel_model::Edit& edit) {
    if (std::holds_alternative<ce::Click>(e))
      edit.request(varnel_model::EditorAction{.kind = varnel::editor_action::kPresetBrowser});
  };
  auto none = [](const varnel_model::Model&) { return varnel_core::ControlState{}; };
  return std::make_unique<varnel_model::FnBinding>(std::vector<std::uint32_t>{}, request, none);
}

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void write_all(const fs::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

// The first executable `name` on `path_list`.
std::string find_program(const std::string& path_list, const std::string& name) {
  std::stringstream dirs(path_list);
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const fs::path candidate = fs::path(dir) / name;
    if (!dir.empty() && access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return {};
}

class PresetDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* path = std::getenv("PATH");
    saved_path_ = path != nullptr ? path : "/usr/bin:/bin";
    xdotool_ = find_program(saved_path_, "xdotool");
    ASSERT_FALSE(xdotool_.empty()) << "xdotool is needed";

    root_ = fs::temp_directory_path() / ("varnel_preset_dialog_" + std::to_string(getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "bin");
    fs::create_directories(root_ / "store");
    fs::create_directories(root_ / "files");
    // The stand-in dialog logs its arguments and answers with the path the test chose; only
    // shell built-ins, since PATH holds nothing else while it runs.
    write_all(root_ / "bin" / "zenity",
              "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + (root_ / "zenity.log").string() +
                  "'\nread -r answer < '" + (root_ / "answer").string() + "'\nprintf '%s\\n' \"$answer\"\n");
    fs::permissions(root_ / "bin" / "zenity", fs::perms::owner_all);
    // Only the stand-in can be found: a real zenity or kdialog on this machine never opens.
    setenv("PATH", (root_ / "bin").c_str(), 1);

    display_ = XOpenDisplay(nullptr);
    ASSERT_NE(display_, nullptr);
    parent_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1200, 900, 0, 0, 0);
    XMapWindow(display_, parent_);
    XSync(display_, False);

    std::vector<std::unique_ptr<varnel_model::Binding>> bindings;
    bindings.push_back(std::make_unique<varnel_model::ParamKnob>(0));
    bindings.push_back(browser_button());
    auto state = std::make_unique<EditorState>(kLayout, kSpecs, std::move(bindings), std::make_unique<NullLink>());
    state->set_presets(std::make_unique<varnel_host_native::DirStore>(root_ / "store"), {});
    state_ = varnel_core::SharedCell<EditorState>::adopt(std::move(state));
  }

  void TearDown() override {
    window_.reset();
    if (display_ != nullptr) {
      XDestroyWindow(display_, parent_);
      XCloseDisplay(display_);
    }
    setenv("PATH", saved_path_.c_str(), 1);
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  void open(float zoom) {
    auto w = varnel_host_native::open_embedded(varnel_host_native::ParentWindow{parent_},
                                               {"Test", kPlateSize, zoom}, state_, varnel::PluginUi::raster(kPlate));
    ASSERT_TRUE(w.has_value()) << (w ? "" : w.error());
    window_.emplace(std::move(*w));
    zoom_ = zoom;
    vt::wait_until([&] {
      XWindowAttributes a{};
      XGetWindowAttributes(display_, static_cast<Window>(window_->native_handle()), &a);
      return a.map_state == IsViewable;
    }, [&] { window_->tick(); });
    ticks(60);
  }

  // Ticks the window for about `ms` milliseconds.
  void ticks(int ms) {
    vt::wait_until([] { return false; }, [&] {
      XSync(display_, False);
      window_->tick();
    }, ms);
  }

  void xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), xdotool_);
    ASSERT_EQ(vt::run(args), 0);
  }

  // A real click at a logical point of the plate.
  void click(std::pair<float, float> at) {
    const std::string id = std::to_string(window_->native_handle());
    const auto px = [&](float v) { return std::to_string(static_cast<int>(std::lround(double{v * zoom_}))); };
    // --sync waits for the pointer to move: it must not already be at the target.
    const bool there = last_click_ == at;
    last_click_ = at;
    if (there) xdotool({"mousemove", "--sync", "--window", id, px(at.first + 5.0f), px(at.second)});
    xdotool({"mousemove", "--sync", "--window", id, px(at.first), px(at.second)});
    ticks(40);
    xdotool({"mousedown", "1"});
    ticks(40);
    xdotool({"mouseup", "1"});
    ticks(60);
  }

  static std::pair<float, float> centre(const Rect& r) { return {r.x + r.width / 2.0f, r.y + r.height / 2.0f}; }

  // The browser's footer buttons: "Export", "Import", "Random", "Init", "Save", "Save As…".
  static std::vector<Rect> footer() {
    const varnel::Lettering lettering = varnel::Lettering::shared();
    std::vector<float> widths;
    for (const char* label : {"Export", "Import", "Random", "Init", "Save", "Save As\u2026"})
      widths.push_back(lettering.width(label, 11.0f, 1.0f));
    return varnel::browser::footer_buttons(kBrowser, widths);
  }

  std::optional<std::string> status() {
    auto s = state_.try_borrow();
    return s ? s->presets.status : std::nullopt;
  }
  // Ticks until the status line reads `text` (at most 5 s: the dialog is a separate process).
  bool status_becomes(const std::string& text) {
    return vt::wait_until([&] { return status() == text; }, [&] {
      XSync(display_, False);
      window_->tick();
    }, 5000);
  }

  fs::path root_;
  std::string saved_path_;
  std::string xdotool_;
  Display* display_ = nullptr;
  Window parent_ = 0;
  float zoom_ = 1.0f;
  std::optional<std::pair<float, float>> last_click_;
  varnel_core::SharedCell<EditorState> state_;
  std::optional<EmbeddedWindow> window_;
};

TEST_F(PresetDialogTest, FileDialogsAttachToTheOpenWindowAndCloseWithIt) {
  // A kdialog stand-in (it takes a parent window) that logs its pid and arguments, then stays
  // open like a user who has not answered yet.
  const std::string sleep = find_program(saved_path_, "sleep");
  ASSERT_FALSE(sleep.empty());
  fs::remove(root_ / "bin" / "zenity");
  write_all(root_ / "bin" / "kdialog", "#!/bin/sh\nprintf '%s\\n' \"$$ $*\" >> '" +
                                           (root_ / "kdialog.log").string() + "'\nexec '" + sleep + "' 30\n");
  fs::permissions(root_ / "bin" / "kdialog", fs::perms::owner_all);

  open(1.0f);
  const std::uint64_t first_window = window_->native_handle();
  std::shared_ptr<varnel::PresetIo> first;
  {
    auto s = state_.try_borrow();
    ASSERT_TRUE(s);
    ASSERT_NE(dynamic_cast<varnel_host_native::NativePresetIo*>(s->presets.io.get()), nullptr);
    first = s->presets.io;
    s->presets.io->export_text("Late.preset", "text");
  }
  ASSERT_TRUE(vt::wait_until([&] { return !read_all(root_ / "kdialog.log").empty(); }, [] {}, 3000));
  std::istringstream line(read_all(root_ / "kdialog.log"));
  pid_t dialog = 0;
  line >> dialog;
  EXPECT_NE(line.str().find("--attach " + std::to_string(first_window) + " "), std::string::npos) << line.str();

  // The dialog the window left open goes with it; the next window keeps the editor's preset
  // I/O and attaches its own dialogs to itself.
  window_.reset();
  EXPECT_EQ(::kill(dialog, 0), -1) << "the dialog outlived its window";
  open(2.0f);
  auto s = state_.try_borrow();
  ASSERT_TRUE(s);
  EXPECT_EQ(s->presets.io, first);
  s->presets.io->import_file();
  ASSERT_TRUE(vt::wait_until(
      [&] { return read_all(root_ / "kdialog.log").find("--attach " + std::to_string(window_->native_handle()) +
                                                         " --title Import Presets") != std::string::npos; },
      [] {}, 3000))
      << read_all(root_ / "kdialog.log");
}

TEST_F(PresetDialogTest, AFileChosenAsTheWindowClosesIsImportedWhenItReopens) {
  const fs::path chosen = root_ / "files" / "Warm Keys.preset";
  write_all(chosen, "# varnel preset\nformat = 1\nname = Warm Keys\np1 = 7\n");
  write_all(root_ / "answer", chosen.string());
  open(1.0f);
  int answer_fd = -1;
  {
    auto s = state_.try_borrow();
    ASSERT_TRUE(s);
    s->presets.io->import_file();
    answer_fd = dynamic_cast<varnel_host_native::NativePresetIo&>(*s->presets.io).pending_fd();
  }
  // The user picks the file, and the host closes the editor before its next tick.
  pollfd hangup{answer_fd, 0, 0};
  ASSERT_EQ(::poll(&hangup, 1, 5000), 1);
  window_.reset();
  {
    auto s = state_.try_borrow();
    ASSERT_TRUE(s);
    EXPECT_FLOAT_EQ(s->model().value(0), 0.0f);
  }

  open(1.0f);
  ASSERT_TRUE(status_becomes("Imported \u201cWarm Keys\u201d")) << status().value_or("(no status)");
  auto s = state_.try_borrow();
  ASSERT_TRUE(s);
  EXPECT_FLOAT_EQ(s->model().value(0), 7.0f);
}

TEST_F(PresetDialogTest, ExportAndImportThroughTheBrowserWithTheDesktopDialog) {
  open(1.0f);
  click(centre(kControls[1].rect));  // the preset browser opens

  // Export "This preset…": the chosen path receives the current preset's text.
  const fs::path exported = root_ / "files" / "Mine.preset";
  write_all(root_ / "answer", exported.string());
  const std::vector<Rect> buttons = footer();
  click(centre(buttons[0]));
  const Rect menu = varnel::browser::menu_rect(kBrowser, buttons[0], varnel::browser::menu_height(2));
  click({menu.x + 40.0f, menu.y + 3.0f + 9.0f});
  ASSERT_TRUE(status_becomes("Exported \u201cMine.preset\u201d")) << status().value_or("(no status)");
  {
    auto s = state_.try_borrow();
    ASSERT_TRUE(s);
    EXPECT_EQ(read_all(exported), s->current_preset_text().text);
  }
  const std::string log = read_all(root_ / "zenity.log");
  EXPECT_NE(log.find("Export Preset"), std::string::npos) << log;
  EXPECT_NE(log.find("Init.preset"), std::string::npos) << "the suggested file name: " << log;

  // Import: the chosen file's preset loads and becomes current.
  const fs::path chosen = root_ / "files" / "Warm Keys.preset";
  write_all(chosen, "# varnel preset\nformat = 1\nname = Warm Keys\np1 = 7\n");
  write_all(root_ / "answer", chosen.string());
  click(centre(buttons[1]));
  ASSERT_TRUE(status_becomes("Imported \u201cWarm Keys\u201d")) << status().value_or("(no status)");
  {
    auto s = state_.try_borrow();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->presets.name, "Warm Keys");
    EXPECT_FLOAT_EQ(s->model().value(0), 7.0f);
  }
  EXPECT_NE(read_all(root_ / "zenity.log").find("Import Presets"), std::string::npos);

  // No dialog program at all: the press reports it instead of doing nothing.
  fs::remove(root_ / "bin" / "zenity");
  click(centre(buttons[1]));
  EXPECT_TRUE(status_becomes("Couldn't import: no file dialog is available (install zenity or kdialog)"))
      << status().value_or("(no status)");
}

}  // namespace
