// `tessik_panel_shots OUT_DIR`: renders the preset browser, the save-as dialog (plain and with
// a failure), a delete confirmation, the context menu, the typed-value panel (plain and with
// a refusal) and the message strip over Tessik's faceplate at zoom 1 and 2, with a few presets
// in folders, as PNGs for looking at. Offscreen; writes a throwaway store under /tmp.
#include "tessik/editor.hpp"
#include "tessik/faceplate.hpp"
#include "tessik/params.hpp"
#include "varnel/context_menu.hpp"
#include "varnel/browser.hpp"
#include "varnel/dialogs.hpp"
#include "varnel/view_panels.hpp"
#include "varnel_host_native/dir_store.hpp"
#include "varnel_host_native/preset_io.hpp"
#include "varnel_testing/view_harness.hpp"

#include <cstdio>
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct Shot {
  std::string folder;  // empty: the top level
  std::string name;
};

const Shot kPresets[] = {
    {"", "Gentle Warmth"},    {"", "Init Plus"},        {"Bass", "Grit Bass"},   {"Bass", "Sub Crush"},
    {"Keys", "Bitten Rhodes"}, {"Keys", "Lo-Fi Keys"},  {"Vocals", "Radio Voice"}, {"Drums", "Room Smash"},
    {"Drums", "Tape Kick"},   {"Drums", "Snare Crunch"},  // the current preset: the browser opens on Drums
};

bool save(varnel_testing::ViewHarness& h, const fs::path& out, const std::string& name) {
  h.tick();
  h.render();
  const std::string path = (out / name).string();
  if (!varnel_testing::write_png(h.frame(), path)) {
    std::fprintf(stderr, "could not write %s\n", path.c_str());
    return false;
  }
  std::printf("%s\n", path.c_str());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tessik_panel_shots OUT_DIR\n");
    return 2;
  }
  const fs::path out = argv[1];
  fs::create_directories(out);
  const fs::path store = fs::temp_directory_path() / ("tessik_panel_shots_" + std::to_string(getpid()));
  fs::remove_all(store);
  bool ok = true;
  for (const float zoom : {1.0f, 2.0f}) {
    auto record = std::make_shared<varnel_testing::LinkRecord>();
    varnel_testing::ViewHarness h(tessik::state(std::make_unique<varnel_testing::RecordingLink>(record)), record,
                                  tessik::faceplate::FACEPLATE);
    varnel::EditorState& state = h.state();
    state.set_presets(std::make_unique<varnel_host_native::DirStore>(store), {});
    // As in a window: the footer offers Export and Import.
    state.set_preset_io(std::make_shared<varnel_host_native::NativePresetIo>());
    std::uint32_t seed = 7;
    for (const Shot& p : kPresets) {
      if (!p.folder.empty()) (void)varnel_host_native::DirStore(store).add_folder(p.folder);
      state.randomise_preset_seeded(seed++);
      const std::optional<std::string> folder = p.folder.empty() ? std::nullopt : std::optional(p.folder);
      if (auto written = state.write_user_preset(p.name, folder); !written) {
        std::fprintf(stderr, "%s: %s\n", p.name.c_str(), written.error().c_str());
        return 1;
      }
    }
    h.view().set_scale(zoom);
    h.tick();
    h.render();
    const std::string z = zoom == 1.0f ? "1" : "2";

    // The browser on the current preset's folder, the pointer over another row, a report on
    // the message line.
    h.view().open_panel(state, varnel::view_panels::preset_browser(state));
    h.tick();
    state.presets.status = "Exported \u201cSnare Crunch.preset\u201d";
    const auto browser = varnel::browser::geometry({226, 190, 520, 320});
    h.move(browser.presets.x + 60.0f, browser.presets.y + 3.0f + 2 * 18.0f + 9.0f);
    ok = save(h, out, "browser_z" + z + ".png") && ok;
    // The longest report this editor makes there.
    state.presets.status = "Couldn't import: no file dialog is available (install zenity or kdialog)";
    ok = save(h, out, "browser_failure_z" + z + ".png") && ok;
    h.key(varnel_core::Key::Escape);
    h.tick();

    h.view().open_save_as(state);
    ok = save(h, out, "saveas_z" + z + ".png") && ok;
    h.key(varnel_core::Key::Escape);
    h.tick();

    // With the failure an unusable name gives.
    h.view().open_save_as(state);
    h.tick();
    for (int i = 0; i < 20; ++i) h.key(varnel_core::Key::Backspace);
    for (const char c : std::string_view("a/b")) h.key(varnel_core::Key::from_char(static_cast<char32_t>(c)));
    h.key(varnel_core::Key::Enter);
    ok = save(h, out, "saveas_error_z" + z + ".png") && ok;
    h.key(varnel_core::Key::Escape);
    h.tick();

    const varnel_core::Rect anchor{226, 190, 520, 320};
    h.view().open_panel(
        state, std::make_unique<varnel::Confirm>(varnel::dialog::centred_over(anchor, {260, 74}, {972, 700}),
                                                 "Delete \u201cDrums\u201d and its 3 presets?", "Delete",
                                                 [](varnel::EditorState&) { return varnel::Reply::close(); }));
    h.move(800, 600);
    ok = save(h, out, "confirm_z" + z + ".png") && ok;
    h.key(varnel_core::Key::Escape);  // ignored by a confirmation: the press outside closes it
    h.press(5, 5);
    h.release(5, 5);
    h.tick();
    h.view().open_panel(
        state, std::make_unique<varnel::Confirm>(varnel::dialog::centred_over(anchor, {260, 74}, {972, 700}),
                                                 "Delete \u201cField Recordings 2024\u201d and its 12 presets?",
                                                 "Delete", [](varnel::EditorState&) { return varnel::Reply::close(); }));
    ok = save(h, out, "confirm_long_z" + z + ".png") && ok;
    h.press(5, 5);
    h.release(5, 5);
    h.tick();

    // The context menu over Low Gain after a change, so Undo names it; the pointer on a row.
    namespace fp = tessik::faceplate;
    {
      varnel_model::Edit edit = state.edit(varnel_model::EditOrigin::User);
      const std::uint32_t gain = tessik::band_param(0, tessik::kGain);
      edit.begin(gain);
      edit.set(gain, 4.5f);
      edit.end(gain);
      state.flush_engine();
    }
    state.zoom = zoom;
    const auto [gx, gy] = h.centre(fp::kGainKnob);
    h.move(gx, gy);
    h.press(gx, gy, {}, varnel_core::Button::Secondary);
    h.release(gx, gy, varnel_core::Button::Secondary);
    const varnel_core::Rect menu = h.view().top_panel().try_borrow()->rect();
    h.move(menu.x + 40.0f, menu.y + 3.0f + 2 * 18.0f + 9.0f);
    ok = save(h, out, "menu_z" + z + ".png") && ok;
    h.key(varnel_core::Key::Escape);
    // Near the bottom right corner the menu opens up and to the left of the pointer.
    h.move(960, 690);
    h.press(960, 690, {}, varnel_core::Button::Secondary);
    h.release(960, 690, varnel_core::Button::Secondary);
    ok = save(h, out, "menu_corner_z" + z + ".png") && ok;
    h.key(varnel_core::Key::Escape);

    // The typed-value panel beside Low Gamma, then with a text it refuses.
    const auto [mx, my] = h.centre(fp::kGammaKnob);
    h.move(mx, my);
    h.press(mx, my, {}, varnel_core::Button::Secondary);
    h.release(mx, my, varnel_core::Button::Secondary);
    const varnel_core::Rect gamma_menu = h.view().top_panel().try_borrow()->rect();
    const float row = gamma_menu.y + 3.0f + 18.0f + 9.0f;
    h.move(gamma_menu.x + 40.0f, row);
    h.press(gamma_menu.x + 40.0f, row);
    h.release(gamma_menu.x + 40.0f, row);
    ok = save(h, out, "value_z" + z + ".png") && ok;
    h.key(varnel_core::Key::Delete);
    for (const char c : std::string_view("twelve")) h.key(varnel_core::Key::from_char(static_cast<char32_t>(c)));
    h.key(varnel_core::Key::Enter);
    ok = save(h, out, "value_refused_z" + z + ".png") && ok;
    h.key(varnel_core::Key::Escape);
    h.tick();

    // The message strip: an import, then the longest failure a drop gives.
    state.presets.status = "Imported \u201cSnare Crunch\u201d";
    ok = save(h, out, "strip_z" + z + ".png") && ok;
    state.presets.status = "Couldn't import \u201cField Recording 2024-06-01 (take 3).wav\u201d: drop a .preset or "
                           ".presetbank file";
    ok = save(h, out, "strip_failure_z" + z + ".png") && ok;
  }
  fs::remove_all(store);
  return ok ? 0 : 1;
}
