// The preset browser and the save-as dialog end to end: an editor view over a small faceplate
// with a preset field and buttons for the preset actions, driven by pointer and key input.
#include "varnel/browser.hpp"
#include "varnel/editor_view.hpp"

#include "folder_store.hpp"
#include "varnel_testing/view_harness.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

using varnel::EditorState;
using varnel::Place;
using varnel::UserPlace;
using varnel_core::Control;
using varnel_core::ControlKind;
using varnel_core::Key;
using varnel_core::Rect;
using varnel_model::EditorAction;
using varnel_model::ParamSpec;
using varnel_testing::FolderStore;
namespace act = varnel::editor_action;
namespace ce = varnel_core::control_event;

namespace {

// The id 1 is the number in the "p1 = ..." line that preset_text() writes, which is how a loaded
// preset reaches this parameter; the model holds its value at index 0.
const std::array kSpecs = {
    ParamSpec::continuous("Gain", -24, 24, 0).with_id(1).with_unit("dB"),
};

// 316 wide, so the browser is 300 wide: narrow enough to shrink a full footer.
constexpr varnel_core::RasterSet kPlate{.size = {316, 400}};
// The ids run from 0 in the order in which build() pushes the bindings, so a button added here
// needs its binding at the same position there.
enum : varnel_core::ControlId { kGain, kPresetField, kBrowse, kSave, kSaveAs, kInit, kRandom };
constexpr Control kControls[] = {
    {.rect = {0, 0, 40, 40}, .name = "gain", .kind = ControlKind::Knob, .id = kGain},
    {.rect = {50, 0, 150, 20}, .name = "preset", .kind = ControlKind::Preset, .id = kPresetField},
    {.rect = {0, 370, 40, 20}, .name = "browse", .kind = ControlKind::Button, .id = kBrowse},
    {.rect = {50, 370, 40, 20}, .name = "save", .kind = ControlKind::Button, .id = kSave},
    {.rect = {100, 370, 40, 20}, .name = "save_as", .kind = ControlKind::Button, .id = kSaveAs},
    {.rect = {150, 370, 40, 20}, .name = "init", .kind = ControlKind::Button, .id = kInit},
    {.rect = {200, 370, 40, 20}, .name = "random", .kind = ControlKind::Button, .id = kRandom},
};
constexpr varnel_core::Layout kLayout{.controls = kControls, .size = {316, 400}};
// Where the tests expect the browser. Rows, footer buttons and dialogs are located from this
// rectangle and not read from the view, so a browser laid out elsewhere makes the taps miss.
constexpr Rect kBrowser{8, 40, 300, 320};

// Counts import requests and drops exported text. take_event() has nothing to deliver, so an
// import here ends with the request.
class FakeIo final : public varnel::PresetIo {
 public:
  void export_text(std::string_view, std::string_view) override {}
  void import_file() override { ++imports; }
  bool can_share() const override { return true; }
  std::optional<varnel::IoEvent> take_event() override { return std::nullopt; }
  int imports = 0;
};

// Every text carries "name = x", so an expected name such as "Soft Pad" has to come from the
// store's entry. The tests also compare whole texts to see whether a stored preset was
// overwritten.
std::string preset_text(int gain) { return "# varnel preset\nformat = 1\nname = x\np1 = " + std::to_string(gain) + "\n"; }

// A binding without parameters: it requests the given editor action on a Click and ignores other
// control events. Its control state stays the default whatever the model holds.
std::unique_ptr<varnel_model::Binding> action_button(std::uint8_t kind) {
  auto request = [kind](const varnel_core::ControlEvent& e, varnel_model::Edit& edit) {
    if (std::holds_alternative<ce::Click>(e)) edit.request(EditorAction{.kind = kind});
  };
  auto none = [](const varnel_model::Model&) { return varnel_core::ControlState{}; };
  return std::make_unique<varnel_model::FnBinding>(std::vector<std::uint32_t>{}, request, none);
}

std::pair<float, float> centre(const Rect& r) { return {r.x + r.width / 2.0f, r.y + r.height / 2.0f}; }

class BrowserViewTest : public ::testing::Test {
 protected:
  BrowserViewTest() : harness_(build()) {
    harness_.tick();
    harness_.render();
  }

  varnel_testing::ViewHarness build() {
    auto record = std::make_shared<varnel_testing::LinkRecord>();
    std::vector<std::unique_ptr<varnel_model::Binding>> bindings;
    bindings.push_back(std::make_unique<varnel_model::ParamKnob>(0));
    bindings.push_back(action_button(act::kStepPreset));  // the preset field steps when clicked
    for (std::uint8_t kind : {act::kPresetBrowser, act::kSavePreset, act::kSaveAs, act::kInitPreset,
                              act::kRandomisePreset})
      bindings.push_back(action_button(kind));
    auto state = std::make_unique<EditorState>(kLayout, kSpecs, std::move(bindings),
                                               std::make_unique<varnel_testing::RecordingLink>(record));
    auto store = std::make_unique<FolderStore>();
    // Padding and Soft Pad both match "pad" from different folders, which the search test needs.
    // Drums is empty but still takes a place row, which puts Keys on row 3.
    store->folders[""] = {{"Bass", preset_text(2)}, {"Padding", preset_text(1)}};
    store->folders["Keys"] = {{"Organ", preset_text(4)}, {"Piano", preset_text(5)}, {"Soft Pad", preset_text(3)}};
    store->folders["Drums"] = {};
    // Taken before the move, which empties the local pointer. The editor state owns the store from
    // then on, so store_ is valid for as long as harness_ lives.
    store_ = store.get();
    state->set_presets(std::move(store), {});
    state->set_preset_io(io_);
    return varnel_testing::ViewHarness(std::move(state), record, kPlate);
  }

  EditorState& state() { return harness_.state(); }
  std::size_t panels() const { return harness_.view().panel_count(); }

  // Row k of the places or presets list, while neither is scrolled.
  static std::pair<float, float> place_row(std::size_t k) {
    // The rows start 3 below the list's top edge and are 18 high, and the 9 aims at a row's
    // middle: row 3 is hit at 3 + 54 + 9 = 66.
    const Rect places = varnel::browser::geometry(kBrowser).places;
    return {places.x + 30.0f, places.y + 3.0f + 18.0f * static_cast<float>(k) + 9.0f};
  }
  static std::pair<float, float> preset_row(std::size_t k) {
    const Rect presets = varnel::browser::geometry(kBrowser).presets;
    return {presets.x + 30.0f, presets.y + 3.0f + 18.0f * static_cast<float>(k) + 9.0f};
  }
  // The three-dot mark at the right end of place row k.
  static std::pair<float, float> place_dots(std::size_t k) {
    const Rect places = varnel::browser::geometry(kBrowser).places;
    return {places.x + places.width - 11.0f, place_row(k).second};
  }
  // Computes the footer from the measured label widths. The labels must match the browser's in
  // text and order, and their order gives the indices the footer test uses: 1 is Import, 3 Random,
  // 4 Init, 6 Save As.
  static std::vector<Rect> footer() {
    const varnel::Lettering lettering = varnel::Lettering::shared();
    std::vector<float> widths;
    for (const char* label : {"Export", "Import", "Share", "Random", "Init", "Save", "Save As\u2026"})
      widths.push_back(lettering.width(label, 11.0f, 1.0f));
    return varnel::browser::footer_buttons(kBrowser, widths);
  }

  void tap(float x, float y) {
    harness_.advance(40.0);
    harness_.move(x, y);
    harness_.press(x, y);
    harness_.advance(30.0);
    harness_.release(x, y);
    harness_.tick();
  }
  void tap(const std::pair<float, float>& p) { tap(p.first, p.second); }
  // Sends one key per byte, so the text has to be ASCII: a character of several UTF-8 bytes would
  // arrive as several wrong keys.
  void type(std::string_view text) {
    for (char c : text) harness_.key(Key::from_char(static_cast<char32_t>(c)));
    harness_.tick();
  }
  void open_browser() {
    harness_.click(kBrowse);
    harness_.tick();
    ASSERT_EQ(panels(), 1u);
  }
  // Does nothing unless VARNEL_BROWSER_PNG names a directory; then each call writes one picture
  // per zoom, such as browser-search-zoom2.png.
  void write_pngs(const std::string& name) {
    const char* dir = std::getenv("VARNEL_BROWSER_PNG");
    if (dir == nullptr) return;
    for (const float zoom : {1.0f, 2.0f}) {
      harness_.view().set_scale(zoom);
      harness_.tick();
      harness_.render();
      varnel_testing::write_png(harness_.frame(),
                                std::string(dir) + "/" + name + "-zoom" + std::to_string(static_cast<int>(zoom)) + ".png");
    }
    // Back to 1, because the coordinates the tests compute are for an unscaled view.
    harness_.view().set_scale(1.0f);
  }

  // io_ and store_ have to stand before harness_: members are initialised in declaration order,
  // and build() hands out io_ and assigns store_. Placed after it, io_ would not exist yet and the
  // nullptr initialiser would wipe the stored pointer.
  std::shared_ptr<FakeIo> io_ = std::make_shared<FakeIo>();
  FolderStore* store_ = nullptr;
  varnel_testing::ViewHarness harness_;
};

TEST_F(BrowserViewTest, SearchingAcrossPlacesAndLoadingFromTheResults) {
  open_browser();
  // Typed without a click on the search field, so this also relies on the field having the
  // keyboard when the browser opens.
  type("pad");  // Padding (Uncategorised), Soft Pad (Keys)
  write_pngs("browser-search");
  tap(preset_row(1));
  EXPECT_EQ(state().presets.name, "Soft Pad");
  EXPECT_EQ(state().presets.place, Place(UserPlace{"Keys"}));
  EXPECT_FLOAT_EQ(state().model().values()[0], 3.0f);
  EXPECT_EQ(panels(), 1u);  // loading keeps the browser open
}

TEST_F(BrowserViewTest, DeletingAFolderGoesThroughItsMenuAndAConfirmation) {
  // Stands in for a loaded preset, so that the deletion has a current place to clear.
  state().presets.place = UserPlace{"Keys"};
  state().presets.name = "Organ";
  open_browser();
  const auto [dx, dy] = place_dots(3);  // USER, Uncategorised, Drums, Keys
  harness_.move(dx, dy);
  harness_.press(dx, dy);
  harness_.release(dx, dy);
  harness_.tick();
  ASSERT_EQ(panels(), 2u);  // the row menu over the browser
  write_pngs("browser-folder-menu");

  // The anchor is a 16 by 18 box around the dots, and 42 is the height of a two-row menu: 3 + 2 *
  // 18 + 3. "Delete" is row 1, so its middle lies 3 + 18 + 9 = 30 below the top.
  const Rect menu = varnel::browser::menu_rect(kBrowser, {dx - 8.0f, dy - 9.0f, 16.0f, 18.0f}, 42.0f);
  tap(menu.x + 40.0f, menu.y + 3.0f + 18.0f + 9.0f);  // "Delete"
  ASSERT_EQ(panels(), 2u);  // the confirmation took the menu's place
  EXPECT_TRUE(store_->folders.contains("Keys"));
  write_pngs("browser-folder-delete");

  // The 260 by 74 must equal the confirmation's own size, or the tap misses its button.
  const Rect confirm = varnel::dialog::centred_over(kBrowser, {260.0f, 74.0f}, {316.0f, 400.0f});
  tap(centre(varnel::dialog::confirm_button(confirm)));
  EXPECT_EQ(panels(), 1u);
  EXPECT_FALSE(store_->folders.contains("Keys"));
  EXPECT_EQ(state().presets.place, std::nullopt);  // the editor's folder went with it
}

TEST_F(BrowserViewTest, DraggingAPresetOntoUncategorised) {
  open_browser();
  tap(place_row(3));  // Keys: Organ, Piano, Soft Pad
  const auto [px, py] = preset_row(1);
  const auto [tx, ty] = place_row(1);
  harness_.advance(40.0);
  harness_.move(px, py);
  harness_.press(px, py);
  // Four moves of a quarter of the way each, the last one on the target row: the pointer has to
  // travel with the button held for this to be a drag and not a click on Piano.
  for (int i = 1; i <= 4; ++i) {
    harness_.advance(16.0);
    harness_.move(px + (tx - px) * static_cast<float>(i) / 4.0f, py + (ty - py) * static_cast<float>(i) / 4.0f);
  }
  harness_.tick();
  write_pngs("browser-drag");
  harness_.release(tx, ty);
  harness_.tick();
  EXPECT_TRUE(store_->folders[""].contains("Piano"));
  EXPECT_FALSE(store_->folders["Keys"].contains("Piano"));
  EXPECT_EQ(state().presets.name, std::nullopt);  // a drag never loads
}

TEST_F(BrowserViewTest, FooterOfA300WideBrowserShrinksAndEachButtonStillActs) {
  open_browser();
  // Computed once for all four taps, which works because the first three leave the browser open.
  // Save As comes last since it puts a second panel on top.
  const std::vector<Rect> buttons = footer();
  ASSERT_EQ(buttons.size(), 7u);
  EXPECT_GE(buttons.front().x, kBrowser.x);
  EXPECT_LE(buttons.back().x + buttons.back().width, kBrowser.x + kBrowser.width - 1.0f);
  write_pngs("browser-footer");

  tap(centre(buttons[3]));  // Random
  EXPECT_EQ(state().presets.name, "Random");
  tap(centre(buttons[4]));  // Init
  EXPECT_EQ(state().presets.name, std::nullopt);
  tap(centre(buttons[1]));  // Import
  EXPECT_EQ(io_->imports, 1);
  tap(centre(buttons[6]));  // Save As…
  EXPECT_EQ(panels(), 2u);
}

// The browser stays closed in these tests; kBrowser only supplies the box to centre over. Both
// sizes must match the dialogs' own for confirm_button() to give the right spot.
class SaveAsFlowTest : public BrowserViewTest {
 protected:
  // The save-as action's dialog over the editor-sized box, and its replace confirmation.
  static Rect dialog_rect() { return varnel::dialog::centred_over(kBrowser, {280.0f, 130.0f}, {316.0f, 400.0f}); }
  static Rect confirm_rect() { return varnel::dialog::centred_over(kBrowser, {260.0f, 74.0f}, {316.0f, 400.0f}); }
};

TEST_F(SaveAsFlowTest, InvalidNameThenExistingNameThenAFailingReplacement) {
  harness_.click(kSaveAs);
  harness_.tick();
  ASSERT_EQ(panels(), 1u);
  type(" ");  // replaces the selected "New Preset"
  harness_.key(Key::Enter);
  harness_.tick();
  EXPECT_EQ(panels(), 1u);  // the rule's message is on the dialog's error line
  write_pngs("save-as-invalid");

  // Removes the refused space; left in, the name would be " Bass" and not the stored "Bass".
  harness_.key(Key::Backspace);
  type("Bass");
  harness_.key(Key::Enter);
  harness_.tick();
  ASSERT_EQ(panels(), 1u);  // the confirmation replaced the dialog
  write_pngs("save-as-replace");
  EXPECT_EQ(store_->folders[""]["Bass"], preset_text(2));

  // Set only now, so the failure hits the write that follows the confirmation. The panel closes
  // all the same, the store's message becomes the status and the old text survives.
  store_->fail_with = "the disk is full";
  tap(centre(varnel::dialog::confirm_button(confirm_rect())));
  EXPECT_EQ(panels(), 0u);
  EXPECT_EQ(state().presets.status, "the disk is full");
  EXPECT_EQ(store_->folders[""]["Bass"], preset_text(2));
}

TEST_F(SaveAsFlowTest, ConfirmedReplacementSaves) {
  harness_.click(kSaveAs);
  harness_.tick();
  type("Bass");
  harness_.key(Key::Enter);
  harness_.tick();
  tap(centre(varnel::dialog::confirm_button(confirm_rect())));
  EXPECT_EQ(panels(), 0u);
  EXPECT_EQ(state().presets.status, "Saved \u201cBass\u201d");
  EXPECT_EQ(harness_.view().status(), "Saved \u201cBass\u201d");
  EXPECT_EQ(state().presets.place, Place(UserPlace{}));
  // The old text has p1 = 2 while the model's Gain is still at its default of 0, so a real write
  // cannot leave the two equal.
  EXPECT_NE(store_->folders[""]["Bass"], preset_text(2));
}

TEST_F(SaveAsFlowTest, SaveWithoutAStoredPresetOpensTheDialogAndItsSaveButtonWrites) {
  harness_.click(kSave);
  harness_.tick();
  ASSERT_EQ(panels(), 1u);
  type("Fresh");
  tap(centre(varnel::dialog::confirm_button(dialog_rect())));
  EXPECT_EQ(panels(), 0u);
  EXPECT_TRUE(store_->folders[""].contains("Fresh"));
  EXPECT_EQ(state().presets.name, "Fresh");

  // Now the preset is stored: Save writes in place and says so.
  harness_.click(kSave);
  harness_.tick();
  EXPECT_EQ(panels(), 0u);
  EXPECT_EQ(harness_.view().status(), "Saved \u201cFresh\u201d");
}

}  // namespace
