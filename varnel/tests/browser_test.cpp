/*
 * Drives the preset browser and the save-as dialog with synthetic pointer and key events, against
 * a real editor state whose engine link, preset IO and store are test doubles. The fixture's
 * helpers find rows and buttons by label, send events to their centres and then update the
 * browser, because status messages reach it only through that update. Panels opened by an event
 * come back inside the reply, and the tests unwrap them and drive them in turn. Results are
 * checked in three places: the browser's lists and message line, the editor's preset state, and
 * the store's folders. The last tests compare rendered pixels.
 */
#include "varnel/browser.hpp"

#include "varnel/editor_state.hpp"
#include "folder_store.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cairo.h>

#include <array>
#include <cstdlib>

using testing::ElementsAre;
using varnel::Confirm;
using varnel::EditorState;
using varnel::Entry;
using varnel::FactoryPlace;
using varnel::FactoryPreset;
using varnel::IoEvent;
using varnel::List;
using varnel::Panel;
using varnel::Place;
using varnel::PresetBrowser;
using varnel::Reply;
using varnel::SaveAs;
using varnel::TextField;
using varnel::UserPlace;
using varnel_core::Key;
using varnel_core::RawEvent;
using varnel_core::Rect;
using varnel_model::ParamSpec;
using varnel_testing::FolderStore;
namespace raw = varnel_core::raw;

namespace {

// The editor state needs a link, but these tests never look at what goes to the engine, so
// messages and loads are dropped. The pair keeps the telemetry tap alive beside the reader that is
// handed out by reference.
class FakeLink final : public varnel_bridge::EngineLink {
 public:
  void send(const varnel_bridge::Message&) override {}
  void poll_host(varnel_bridge::ValueFn) override {}
  void load(std::span<const float>) override {}
  varnel_bridge::TelemetryReader& telemetry() override { return parts.second; }
  std::pair<varnel_bridge::TelemetryTap, varnel_bridge::TelemetryReader> parts = varnel_bridge::telemetry_with_frame(0);
};

// Records what the browser asks for instead of opening dialogs or using the network. The tests
// change sharing and share_failure while the browser holds the same object, which is why it is
// held by shared pointer.
class FakeIo final : public varnel::PresetIo {
 public:
  void export_text(std::string_view name, std::string_view text) override {
    exports.emplace_back(std::string(name), std::string(text));
  }
  void import_file() override { ++imports; }
  bool can_share() const override { return sharing; }
  varnel_core::Status share(const varnel_model::Preset& preset) override {
    // Recorded before the failure check, so a refused share still counts as an attempt.
    shared.push_back(preset.name);
    if (share_failure) return varnel_core::failure(*share_failure);
    return {};
  }
  // An import therefore never delivers a file here; only the request is counted.
  std::optional<IoEvent> take_event() override { return std::nullopt; }

  std::vector<std::pair<std::string, std::string>> exports;
  std::vector<std::string> shared;
  int imports = 0;
  bool sharing = false;
  std::optional<std::string> share_failure;
};

// Gain has id 1 and index 0, so a preset's "p1" line ends up in values()[0].
const std::array kSpecs = {
    ParamSpec::continuous("Gain", -24, 24, 0).with_id(1).with_unit("dB"),
    ParamSpec::toggle("On", 1).with_id(2),
};
constexpr varnel_core::Control kControls[] = {
    {.rect = {0, 0, 64, 64}, .name = "gain", .kind = varnel_core::ControlKind::Knob, .id = 0},
};
// The editor's size decides where panels open: a 520 x 320 browser is centred at ((972 - 520) / 2,
// (700 - 320) / 2) = (226, 190).
constexpr varnel_core::Layout kLayout{.controls = kControls, .size = {972, 700}};

// The name line matches no name in the store, so a test can tell whether the editor took the
// listed name or the one inside the text.
std::string preset_text(float gain) {
  return "# varnel preset\nformat = 1\nname = whatever\np1 = " + std::to_string(gain) + "\n";
}

// "Broken" is listed like any other preset and fails only when its text is parsed, which gives the
// load-failure test its second case.
const FactoryPreset kFactory[] = {
    {"Basics", "Pad", "# varnel preset\nformat = 1\nname = Pad\np1 = -3\n"},
    {"Basics", "Broken", "not a preset"},
};

RawEvent press_at(float x, float y) { return {raw::Press{{}, x, y}, 0.0}; }
RawEvent release_at(float x, float y) { return {raw::Release{{}, x, y}, 0.0}; }
RawEvent move_to(float x, float y) { return {raw::Move{{}, x, y}, 0.0}; }
RawEvent key(Key k) { return {raw::Key{k, {}, true}, 0.0}; }

// Returns null when the reply carries no panel and also when the panel is of another type, so one
// check covers both. The pointer is borrowed: the reply still owns the panel and must stay alive
// while the pointer is used.
template <typename T>
T* opened(Reply& reply) {
  if (auto* open = std::get_if<Reply::Open>(&reply.what)) return dynamic_cast<T*>(open->panel.get());
  if (auto* replace = std::get_if<Reply::Replace>(&reply.what)) return dynamic_cast<T*>(replace->panel.get());
  return nullptr;
}

bool is_close(const Reply& reply) { return std::holds_alternative<Reply::Close>(reply.what); }
bool is_replace(const Reply& reply) { return std::holds_alternative<Reply::Replace>(reply.what); }

std::pair<float, float> centre(const Rect& r) { return {r.x + r.width / 2.0f, r.y + r.height / 2.0f}; }

class BrowserTest : public ::testing::Test {
 protected:
  BrowserTest() {
    std::vector<std::unique_ptr<varnel_model::Binding>> b;
    // Pushed one by one because a vector of unique pointers can't be filled from an initialiser
    // list, whose elements can only be copied.
    b.push_back(std::make_unique<varnel_model::ParamKnob>(0));
    state_ = std::make_unique<EditorState>(kLayout, kSpecs, std::move(b), std::make_unique<FakeLink>());
    auto store = std::make_unique<FolderStore>();
    store->folders[""] = {{"Padding", preset_text(1)}, {"Bass", preset_text(2)}};
    store->folders["Keys"] = {{"Soft Pad", preset_text(3)}, {"Organ", preset_text(4)}, {"Piano", preset_text(5)}};
    store->folders["Drums"] = {};
    // Taken before the move below, which leaves the local pointer empty. It lets tests alter and
    // inspect the store after the editor has taken it over.
    store_ = store.get();
    state_->set_presets(std::move(store), kFactory);
    // Created here but not installed. A test that needs export, import or share calls
    // set_preset_io itself, and without that call the footer is shorter.
    io_ = std::make_shared<FakeIo>();
  }

  // Each call replaces browser_ and destroys the browser opened before, so references from an
  // earlier call end here.
  PresetBrowser& open() {
    browser_ = varnel::browser_for(*state_);
    EXPECT_NE(browser_, nullptr);
    return *browser_;
  }
  // A panel's input, and the browser's next update as the view's sync would call it.
  Reply send(Panel& panel, const RawEvent& event) {
    Reply reply = panel.input(event, *state_);
    if (browser_) browser_->update(*state_);
    return reply;
  }
  // A final reply to the press means the panel is finished, so no release follows and no update is
  // made. Otherwise both replies are joined, so the caller sees an effect whichever half of the
  // click caused it.
  Reply click(Panel& panel, float x, float y) {
    Reply pressed = panel.input(press_at(x, y), *state_);
    if (!pressed.is_none() && pressed.is_final()) return pressed;
    Reply released = panel.input(release_at(x, y), *state_);
    if (browser_) browser_->update(*state_);
    return Reply::and_then(std::move(pressed), std::move(released));
  }
  // Sends one key per byte, so the text must be plain ASCII.
  void type(Panel& panel, std::string_view text) {
    for (char c : text) send(panel, key(Key::from_char(static_cast<char32_t>(c))));
  }
  // Labels must match exactly, including the three spaces that indent a place under its heading. A
  // row that isn't listed gives nullopt, which some tests use to show that a folder has gone.
  std::optional<std::size_t> place_row(const std::string& label) const {
    const auto& items = browser_->places_list().items();
    for (std::size_t i = 0; i < items.size(); ++i)
      if (items[i] == label) return i;
    return std::nullopt;
  }
  // Looks at entry names and not at the drawn labels, so it also works during a search, when
  // labels carry the place as well. With equal names in two places the first one wins.
  std::optional<std::size_t> entry_row(const std::string& name) const {
    const auto& entries = browser_->entries();
    for (std::size_t i = 0; i < entries.size(); ++i)
      if (entries[i].name == name) return i;
    return std::nullopt;
  }
  std::pair<float, float> place_point(const std::string& label) const {
    // value() throws when the row isn't listed, so the test fails here instead of pressing some
    // other row.
    return centre(browser_->places_list().row_band(place_row(label).value()));
  }
  std::pair<float, float> entry_point(const std::string& name) const {
    return centre(browser_->presets_list().row_band(entry_row(name).value()));
  }
  // Opens the menu of a row by hovering it and pressing its three-dot mark.
  Reply row_menu(const List& list, std::size_t row) {
    const auto [x, y] = centre(browser_->dots_rect(list, row));
    send(*browser_, move_to(x, y));
    // Sent without an update, so the reply with the menu comes back before the browser refreshes.
    // The update follows in choose, once a row has been picked.
    return browser_->input(press_at(x, y), *state_);
  }
  // Menus act on the release, so only that reply is returned. The browser is updated afterwards
  // because a choice may change the store or leave a message.
  Reply choose(List& menu, std::size_t row) {
    const auto [x, y] = centre(menu.row_band(row));
    menu.input(press_at(x, y), *state_);
    Reply reply = menu.input(release_at(x, y), *state_);
    browser_->update(*state_);
    return reply;
  }
  // Buttons are found by label because their positions depend on which ones are shown; the labels
  // and rectangles share one order. A press alone triggers a button, with no release needed.
  Reply footer(const std::string& label) {
    const auto& labels = browser_->footer_labels();
    const auto at = std::find(labels.begin(), labels.end(), label);
    EXPECT_NE(at, labels.end()) << label;
    const auto [x, y] = centre(browser_->footer_rects()[static_cast<std::size_t>(at - labels.begin())]);
    return send(*browser_, press_at(x, y));
  }

  // Borrowed from the editor state, which was given the store in the constructor.
  FolderStore* store_ = nullptr;
  std::unique_ptr<EditorState> state_;
  std::shared_ptr<FakeIo> io_;
  // Declared after state_, so it is destroyed first, while the editor it was opened from still
  // exists.
  std::unique_ptr<PresetBrowser> browser_;
};

// Keys lists Organ, Piano, Soft Pad in alphabetical order, so the editor's "Organ" is row 0. The
// empty Drums folder has a row too.
TEST_F(BrowserTest, OpensCentredOnTheEditorsPlaceWithItsPresetSelected) {
  state_->presets.place = UserPlace{"Keys"};
  state_->presets.name = "Organ";
  PresetBrowser& b = open();
  EXPECT_EQ(b.rect(), (Rect{226, 190, 520, 320}));
  EXPECT_THAT(b.places_list().items(), ElementsAre("FACTORY", "   Basics", "USER", "   Uncategorised", "   Drums",
                                                   "   Keys", "   + New Folder"));
  EXPECT_EQ(b.places_list().selected(), place_row("   Keys"));
  EXPECT_THAT(b.presets_list().items(), ElementsAre("Organ", "Piano", "Soft Pad"));
  EXPECT_EQ(b.presets_list().selected(), std::optional<std::size_t>(0));
  EXPECT_EQ(b.message(), std::nullopt);
}

// Both panels depend on the user store, and the factory presets alone aren't enough to open
// either.
TEST_F(BrowserTest, WithoutAStoreThereIsNoBrowser) {
  state_->set_presets(nullptr, {});
  EXPECT_EQ(varnel::browser_for(*state_), nullptr);
  EXPECT_EQ(varnel::save_as_dialog(*state_, {0, 0, 100, 100}, std::nullopt), nullptr);
}

TEST_F(BrowserTest, TypingSearchesEveryPlaceAndClearingReturnsToThePlace) {
  PresetBrowser& b = open();
  // The editor has neither a place nor a preset name at this point, so the browser opens on the
  // root.
  EXPECT_EQ(b.selected_place(), Place(UserPlace{}));
  type(b, "pAd");
  EXPECT_TRUE(b.search_mode());
  EXPECT_THAT(b.presets_list().items(),
              ElementsAre("Pad  \u00b7  Factory \u00b7 Basics", "Padding  \u00b7  User \u00b7 Uncategorised",
                          "Soft Pad  \u00b7  User \u00b7 Keys"));
  // Three backspaces remove all of "pAd". An empty field ends search mode, and the list goes back
  // to the selected place, still the root.
  for (int i = 0; i < 3; ++i) send(b, key(Key::Backspace));
  EXPECT_FALSE(b.search_mode());
  EXPECT_THAT(b.presets_list().items(), ElementsAre("Bass", "Padding"));

  // A press on a place ends the search there.
  type(b, "pad");
  const auto [x, y] = place_point("   Keys");
  send(b, press_at(x, y));
  EXPECT_EQ(b.search_field().text(), "");
  EXPECT_THAT(b.presets_list().items(), ElementsAre("Organ", "Piano", "Soft Pad"));
}

// The loaded preset's place comes from the found entry, Keys, and not from the place selected in
// the browser, which is still the root. The value 3 is the gain stored for Soft Pad.
TEST_F(BrowserTest, ActivatingARowLoadsItAndTheEditorFollows) {
  PresetBrowser& b = open();
  type(b, "pad");
  const auto [x, y] = entry_point("Soft Pad");
  click(b, x, y);
  EXPECT_EQ(state_->presets.name, "Soft Pad");  // the listed name, not the text's "whatever"
  EXPECT_EQ(state_->presets.place, Place(UserPlace{"Keys"}));
  EXPECT_FLOAT_EQ(state_->model().values()[0], 3.0f);
  EXPECT_EQ(b.presets_list().selected(), entry_row("Soft Pad"));

  // Keyboard: the arrows move in the presets list and Enter loads.
  send(b, key(Key::ArrowUp));
  send(b, key(Key::Enter));
  EXPECT_EQ(state_->presets.name, "Padding");
  EXPECT_EQ(b.search_field().text(), "pad");  // navigation keys never reach the search text
}

TEST_F(BrowserTest, LoadFailuresGoToTheMessageLine) {
  PresetBrowser& b = open();
  type(b, "o");  // Organ, Broken, Soft Pad …
  // Removed behind the browser's back: the row is still listed from before, and the loss shows
  // only when the row is activated.
  store_->folders["Keys"].erase("Organ");
  auto [x, y] = entry_point("Organ");
  click(b, x, y);
  EXPECT_EQ(b.message(), "\u201cOrgan\u201d has gone");
  // Looked up again, since row positions may have changed after the first click.
  std::tie(x, y) = entry_point("Broken");
  click(b, x, y);
  ASSERT_TRUE(b.message());
  // Only the start is fixed, because the rest is the parser's own wording.
  EXPECT_THAT(*b.message(), testing::StartsWith("\u201cBroken\u201d: "));
  // Neither failure may leave the editor claiming a preset it didn't load.
  EXPECT_EQ(state_->presets.name, std::nullopt);
}

TEST_F(BrowserTest, AMessageTooLongForTheFooterTakesTwoLinesInItsBand) {
  state_->set_preset_io(io_);
  PresetBrowser& b = open();
  const Rect r = b.rect();
  // The message may run from 6 units inside the panel's left edge to 4 units before this point.
  const float left_of_buttons = b.footer_rects().front().x;
  const varnel::Lettering lettering = varnel::Lettering::shared();

  state_->presets.status = "Saved \u201cPad\u201d";
  b.update(*state_);
  std::vector<PresetBrowser::MessageLine> lines = b.message_lines(1.0f);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, "Saved \u201cPad\u201d");
  // A single line sits 25 above the panel's bottom edge and is 20 high, level with the footer
  // buttons.
  EXPECT_EQ(lines[0].rect, (Rect{r.x + 6, r.y + r.height - 25, left_of_buttons - 4 - r.x - 6, 20}));

  const std::string failure = "Couldn't import: no file dialog is available (install zenity or kdialog)";
  state_->presets.status = failure;
  b.update(*state_);
  lines = b.message_lines(1.0f);
  ASSERT_EQ(lines.size(), 2u);
  // The line break takes the place of exactly one space, so joining with a space must give the
  // whole message back.
  EXPECT_EQ(lines[0].text + " " + lines[1].text, failure) << "nothing is cut off";
  // The two lines have to share the band between the lists and the panel's edge. Here that is 481
  // to 509, so 28 units for both.
  const float lists_bottom = b.geometry().presets.y + b.geometry().presets.height;
  for (const PresetBrowser::MessageLine& line : lines) {
    SCOPED_TRACE(line.text);
    EXPECT_LE(lettering.width(line.text, 11.0f, 1.0f), left_of_buttons - 4 - r.x - 6);
    EXPECT_GE(line.rect.y, lists_bottom);
    EXPECT_LE(line.rect.y + line.rect.height, r.y + r.height - 1);
  }
  EXPECT_LT(lines[0].rect.y, lines[1].rect.y);
}

// Follows the whole chain: the row's menu, then a confirmation that replaces the menu, then the
// deletion. Keys holds three presets, and that count appears in the question.
TEST_F(BrowserTest, DeletingAFolderAsksWithItsPresetCount) {
  state_->presets.place = UserPlace{"Keys"};
  state_->presets.name = "Organ";
  PresetBrowser& b = open();
  Reply reply = row_menu(b.places_list(), place_row("   Keys").value());
  List* menu = opened<List>(reply);
  ASSERT_NE(menu, nullptr);
  EXPECT_THAT(menu->items(), ElementsAre("Rename", "Delete"));
  EXPECT_EQ(menu->rect().width, 150.0f);
  EXPECT_EQ(menu->rect().height, 42.0f);

  Reply next = choose(*menu, 1);
  ASSERT_TRUE(is_replace(next));
  Confirm* confirm = opened<Confirm>(next);
  ASSERT_NE(confirm, nullptr);
  EXPECT_EQ(confirm->message(), "Delete \u201cKeys\u201d and its 3 presets?");
  EXPECT_EQ(confirm->confirm_label(), "Delete");
  // The 260 x 74 box is centred over the browser: 226 + (520 - 260) / 2 = 356 and 190 + (320 - 74)
  // / 2 = 313.
  EXPECT_EQ(confirm->rect(), (Rect{356, 313, 260, 74}));

  EXPECT_TRUE(is_close(confirm->input(key(Key::Enter), *state_)));
  b.update(*state_);
  EXPECT_FALSE(store_->folders.contains("Keys"));
  EXPECT_EQ(b.message(), "Deleted \u201cKeys\u201d");
  // The editor was using a preset from the deleted folder, so its place is cleared, and the
  // browser falls back to the root.
  EXPECT_EQ(state_->presets.place, std::nullopt);
  EXPECT_FALSE(place_row("   Keys"));
  EXPECT_EQ(b.selected_place(), Place(UserPlace{}));
}

TEST_F(BrowserTest, RowsWithoutAMenu) {
  PresetBrowser& b = open();
  // The root, the headings and factory rows open nothing; a press there acts on the row.
  for (const char* label : {"   Uncategorised", "USER", "   Basics"}) {
    SCOPED_TRACE(label);
    Reply reply = row_menu(b.places_list(), place_row(label).value());
    EXPECT_EQ(opened<List>(reply), nullptr);
  }
  Reply reply = row_menu(b.presets_list(), 0);  // "Pad" in the factory group now shown
  EXPECT_EQ(opened<List>(reply), nullptr);
}

// Only the editor loses its place. The browser stays on Keys and lists what remains there.
TEST_F(BrowserTest, DeletingThePresetInUseLeavesTheEditorWithoutAPlace) {
  state_->presets.place = UserPlace{"Keys"};
  state_->presets.name = "Piano";
  PresetBrowser& b = open();
  Reply reply = row_menu(b.presets_list(), entry_row("Piano").value());
  List* menu = opened<List>(reply);
  ASSERT_NE(menu, nullptr);
  EXPECT_THAT(menu->items(), ElementsAre("Rename", "Move to\u2026", "Delete"));
  Reply next = choose(*menu, 2);
  Confirm* confirm = opened<Confirm>(next);
  ASSERT_NE(confirm, nullptr);
  EXPECT_EQ(confirm->message(), "Delete \u201cPiano\u201d?");
  confirm->input(key(Key::Enter), *state_);
  b.update(*state_);
  EXPECT_FALSE(store_->folders["Keys"].contains("Piano"));
  EXPECT_EQ(state_->presets.place, std::nullopt);
  EXPECT_EQ(b.message(), "Deleted \u201cPiano\u201d");
  EXPECT_THAT(b.presets_list().items(), ElementsAre("Organ", "Soft Pad"));
}

TEST_F(BrowserTest, DraggingAPresetOntoUncategorisedMovesItThere) {
  state_->presets.place = UserPlace{"Keys"};
  state_->presets.name = "Organ";
  PresetBrowser& b = open();
  const auto [px, py] = entry_point("Organ");
  // The press only arms the drag; the move away from the row starts it, and the release over a
  // valid row completes it.
  send(b, press_at(px, py));
  const auto [tx, ty] = place_point("   Uncategorised");
  send(b, move_to(tx, ty));
  ASSERT_TRUE(b.ghost());
  EXPECT_EQ(b.drop_row(), place_row("   Uncategorised"));
  EXPECT_EQ(b.ghost()->height, 18.0f);
  // The ghost starts 10 units right of the pointer but never left of the lists area, hence the
  // maximum.
  EXPECT_EQ(b.ghost()->x, std::max(tx + 10.0f, b.geometry().lists.x));

  send(b, release_at(tx, ty));
  EXPECT_FALSE(store_->folders["Keys"].contains("Organ"));
  EXPECT_TRUE(store_->folders[""].contains("Organ"));
  EXPECT_EQ(state_->presets.place, Place(UserPlace{}));  // the moved preset was the current one
  EXPECT_EQ(state_->presets.name, "Organ");
  EXPECT_FALSE(b.ghost());
  // The browser keeps showing Keys although the editor's place has followed the preset to the
  // root.
  EXPECT_THAT(b.presets_list().items(), ElementsAre("Piano", "Soft Pad"));
}

TEST_F(BrowserTest, InvalidDropTargetsChangeNothing) {
  state_->presets.place = UserPlace{"Keys"};
  PresetBrowser& b = open();
  // These rows are the preset's own folder, both headings, a factory group and the new-folder row.
  // The ghost still appears over them, but no drop row is marked.
  for (const char* label : {"   Keys", "USER", "   Basics", "FACTORY", "   + New Folder"}) {
    SCOPED_TRACE(label);
    const auto [px, py] = entry_point("Piano");
    send(b, press_at(px, py));
    const auto [tx, ty] = place_point(label);
    send(b, move_to(tx, ty));
    EXPECT_TRUE(b.ghost());
    EXPECT_EQ(b.drop_row(), std::nullopt);
    send(b, release_at(tx, ty));
    EXPECT_TRUE(store_->folders["Keys"].contains("Piano"));
    // The three are the root, Keys and Drums.
    EXPECT_EQ(store_->folders.size(), 3u);  // the new-folder row made nothing either
  }
  EXPECT_EQ(state_->presets.name, std::nullopt);  // and no drag loaded the pressed row
}

// The store refuses the move, and its text reaches the message line unchanged.
TEST_F(BrowserTest, AFailedDropShowsTheStoresMessage) {
  state_->presets.place = UserPlace{"Keys"};
  PresetBrowser& b = open();
  store_->fail_with = "the disk is full";
  const auto [px, py] = entry_point("Piano");
  send(b, press_at(px, py));
  const auto [tx, ty] = place_point("   Drums");
  send(b, move_to(tx, ty));
  send(b, release_at(tx, ty));
  EXPECT_EQ(b.message(), "the disk is full");
}

// The target list leaves out the preset's own folder and shows plain names without the indent of
// the places list. Unlike a drag, a move by menu also selects the target folder.
TEST_F(BrowserTest, MovingByMenuListsOtherPlacesAndSelectsTheTarget) {
  state_->presets.place = UserPlace{"Keys"};
  PresetBrowser& b = open();
  Reply reply = row_menu(b.presets_list(), entry_row("Piano").value());
  List* menu = opened<List>(reply);
  ASSERT_NE(menu, nullptr);
  Reply next = choose(*menu, 1);
  List* targets = opened<List>(next);
  ASSERT_NE(targets, nullptr);
  EXPECT_THAT(targets->items(), ElementsAre("Uncategorised", "Drums"));
  // Two rows of 18 plus 6 units of margin.
  EXPECT_EQ(targets->rect().height, 2 * 18.0f + 6.0f);
  EXPECT_TRUE(is_close(choose(*targets, 1)));
  EXPECT_TRUE(store_->folders["Drums"].contains("Piano"));
  EXPECT_EQ(b.selected_place(), Place(UserPlace{"Drums"}));
  EXPECT_THAT(b.presets_list().items(), ElementsAre("Piano"));
}

TEST_F(BrowserTest, RenamingAFolderKeepsItSelectedAndTheEditorFollows) {
  state_->presets.place = UserPlace{"Keys"};
  state_->presets.name = "Organ";
  PresetBrowser& b = open();
  Reply reply = row_menu(b.places_list(), place_row("   Keys").value());
  Reply next = choose(*opened<List>(reply), 0);
  TextField* field = opened<TextField>(next);
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->text(), "Keys");

  // A clash keeps the field open with the store's message.
  field->set_text("Drums");
  EXPECT_FALSE(is_close(field->input(key(Key::Enter), *state_)));
  b.update(*state_);
  EXPECT_EQ(b.message(), "a folder called \"Drums\" already exists");

  // Surrounding spaces are trimmed before the name is used. A successful rename also clears the
  // earlier clash message, and both the editor's place and the selected row move to the new name.
  field->set_text("  Pianos ");
  EXPECT_TRUE(is_close(field->input(key(Key::Enter), *state_)));
  b.update(*state_);
  EXPECT_EQ(b.message(), std::nullopt);
  EXPECT_EQ(state_->presets.place, Place(UserPlace{"Pianos"}));
  EXPECT_EQ(b.selected_place(), Place(UserPlace{"Pianos"}));
  EXPECT_EQ(b.places_list().selected(), place_row("   Pianos"));
}

// The row is selected by the editor's preset name, so the editor has to take the trimmed new name
// for the selection to survive the rename.
TEST_F(BrowserTest, RenamingThePresetInUseRenamesTheEditorsPreset) {
  state_->presets.place = UserPlace{"Keys"};
  state_->presets.name = "Organ";
  PresetBrowser& b = open();
  Reply reply = row_menu(b.presets_list(), entry_row("Organ").value());
  Reply next = choose(*opened<List>(reply), 0);
  TextField* field = opened<TextField>(next);
  ASSERT_NE(field, nullptr);
  field->set_text(" Church Organ ");
  EXPECT_TRUE(is_close(field->input(key(Key::Enter), *state_)));
  b.update(*state_);
  EXPECT_EQ(state_->presets.name, "Church Organ");
  EXPECT_TRUE(store_->folders["Keys"].contains("Church Organ"));
  EXPECT_EQ(b.presets_list().selected(), entry_row("Church Organ"));
}

// The folder is made at once under a default name, and the text field then renames it, so "New
// Folder" is in the store before anything is typed. Making it also ends the search and selects the
// new folder.
TEST_F(BrowserTest, TheNewFolderRowCreatesAFolderAndAsksForItsName) {
  PresetBrowser& b = open();
  type(b, "pad");
  const auto [x, y] = place_point("   + New Folder");
  Reply reply = send(b, press_at(x, y));
  TextField* field = opened<TextField>(reply);
  ASSERT_NE(field, nullptr);
  EXPECT_TRUE(store_->folders.contains("New Folder"));
  EXPECT_EQ(b.selected_place(), Place(UserPlace{"New Folder"}));
  EXPECT_EQ(b.search_field().text(), "");
  // The field lies exactly over the new folder's row, so the row must already be listed when the
  // rectangle is computed.
  EXPECT_EQ(field->rect(), b.places_list().row_band(place_row("   New Folder").value()));
  field->set_text("Leads");
  field->input(key(Key::Enter), *state_);
  b.update(*state_);
  EXPECT_EQ(b.selected_place(), Place(UserPlace{"Leads"}));
}

// Export and Import need a preset IO, and Share also needs it to report that sharing is possible.
// The other four are there either way.
TEST_F(BrowserTest, FooterButtonsDependOnThePresetIo) {
  PresetBrowser& plain = open();
  EXPECT_THAT(plain.footer_labels(), ElementsAre("Random", "Init", "Save", "Save As\u2026"));
  io_->sharing = true;
  state_->set_preset_io(io_);
  plain.update(*state_);
  // This destroys the browser that plain refers to, so only the new reference is used from here
  // on.
  PresetBrowser& full = open();
  EXPECT_THAT(full.footer_labels(),
              ElementsAre("Export", "Import", "Share", "Random", "Init", "Save", "Save As\u2026"));
}

TEST_F(BrowserTest, FooterOfA300WideBrowserFitsInside) {
  io_->sharing = true;
  state_->set_preset_io(io_);
  // Built directly because browser_for opens at its own size, which is 520 wide in this layout,
  // and there would be no need to shrink anything.
  PresetBrowser b({10, 10, 300, 320}, varnel::SharedStore(state_->presets.store), kFactory, *state_);
  const std::vector<Rect> buttons = b.footer_rects();
  ASSERT_EQ(buttons.size(), 7u);
  float natural = 0.0f;
  const varnel::Lettering lettering = varnel::Lettering::shared();
  for (const std::string& label : b.footer_labels()) natural += lettering.width(label, 11.0f, 1.0f) + 20.0f;
  // Makes sure the buttons really don't fit: each needs its text plus 20, and only 300 - 6 = 294
  // units are usable. Without this the checks below could pass with no shrinking at all.
  ASSERT_GT(natural, 294.0f);
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    SCOPED_TRACE(b.footer_labels()[i]);
    EXPECT_LT(buttons[i].width, lettering.width(b.footer_labels()[i], 11.0f, 1.0f) + 16.0f);
    EXPECT_GE(buttons[i].x, 10.0f);
    EXPECT_LE(buttons[i].x + buttons[i].width, 10.0f + 300.0f - 1.0f);
    if (i > 0) {
      EXPECT_LE(buttons[i - 1].x + buttons[i - 1].width, buttons[i].x);
    }
  }
}

// A single preset is exported under the editor's preset name, and the library under a fixed name
// with the texts of all user presets in one file.
TEST_F(BrowserTest, ExportMenuOffersThisPresetAndTheWholeLibrary) {
  state_->set_preset_io(io_);
  state_->presets.name = "Organ";
  PresetBrowser& b = open();
  Reply reply = footer("Export");
  List* menu = opened<List>(reply);
  ASSERT_NE(menu, nullptr);
  EXPECT_THAT(menu->items(), ElementsAre("This preset\u2026", "All user presets\u2026"));
  EXPECT_EQ(menu->rect().height, 42.0f);
  // The footer is at the bottom of the panel, so the menu doesn't fit below the button and opens
  // upwards.
  EXPECT_LE(menu->rect().y + 42.0f, b.footer_rects().front().y);  // above the button
  EXPECT_TRUE(is_close(choose(*menu, 0)));
  ASSERT_EQ(io_->exports.size(), 1u);
  EXPECT_EQ(io_->exports[0].first, "Organ.preset");

  Reply again = footer("Export");
  EXPECT_TRUE(is_close(choose(*opened<List>(again), 1)));
  ASSERT_EQ(io_->exports.size(), 2u);
  EXPECT_EQ(io_->exports[1].first, "User presets.presetbank");
  EXPECT_THAT(io_->exports[1].second, testing::HasSubstr("Soft Pad"));
}

TEST_F(BrowserTest, ExportingAnEmptyStoreSaysSoAndOpensNoDialog) {
  // Leaves only the root folder, with nothing in it. The menu still offers the library export; the
  // message comes once it is chosen.
  store_->folders = {{"", {}}};
  state_->set_preset_io(io_);
  PresetBrowser& b = open();
  Reply reply = footer("Export");
  EXPECT_TRUE(is_close(choose(*opened<List>(reply), 1)));
  EXPECT_TRUE(io_->exports.empty());
  EXPECT_EQ(b.message(), "No user presets to export");
}

TEST_F(BrowserTest, ImportShareRandomAndInit) {
  io_->sharing = true;
  state_->set_preset_io(io_);
  PresetBrowser& b = open();
  footer("Import");
  EXPECT_EQ(io_->imports, 1);
  footer("Share");
  EXPECT_EQ(b.message(), "Link copied");
  // With no preset loaded, the shared preset goes out under the name "Init".
  EXPECT_THAT(io_->shared, ElementsAre("Init"));
  io_->share_failure = "no network";
  footer("Share");
  EXPECT_EQ(b.message(), "no network");
  footer("Random");
  // A successful action clears the failure left by the one before, so an old message can't be
  // taken for the new result.
  EXPECT_EQ(b.message(), std::nullopt);
  EXPECT_EQ(state_->presets.name, "Random");
  footer("Init");
  EXPECT_EQ(state_->presets.name, std::nullopt);
  // Init brings the gain back to its default of 0 after Random changed the values, and removes the
  // preset name.
  EXPECT_FLOAT_EQ(state_->model().values()[0], 0.0f);
}

// Saving writes its result to the editor's status, and the browser shows it after the update made
// in send. A failed save takes the same way.
TEST_F(BrowserTest, SaveInPlaceReportsThroughTheEditorsStatus) {
  state_->presets.place = UserPlace{"Keys"};
  state_->presets.name = "Organ";
  PresetBrowser& b = open();
  footer("Save");
  EXPECT_EQ(state_->presets.status, "Saved \u201cOrgan\u201d");
  EXPECT_EQ(b.message(), "Saved \u201cOrgan\u201d");  // copied into the message line
  store_->fail_with = "read-only";
  footer("Save");
  EXPECT_EQ(b.message(), "read-only");
}

// The editor has no user preset to overwrite, so Save asks for a name instead. The folder comes
// from the place selected in the browser, since the editor has no place of its own.
TEST_F(BrowserTest, SaveWithoutAUserPresetOpensSaveAsInTheSelectedFolder) {
  PresetBrowser& b = open();
  const auto [x, y] = place_point("   Keys");
  send(b, press_at(x, y));
  Reply reply = footer("Save");
  SaveAs* dialog = opened<SaveAs>(reply);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->name_field().text(), "New Preset");
  EXPECT_EQ(*dialog->selected_folder(), std::optional<std::string>("Keys"));
  // Centred over the browser and not over the editor, with the editor's size passed in as well.
  EXPECT_EQ(dialog->rect(), varnel::dialog::centred_over(b.rect(), {280, 130}, {972, 700}));
}

// Uses the same editor and store but opens no browser, so these tests read the dialog's error and
// the editor's status directly.
class SaveAsDialogTest : public BrowserTest {};

TEST_F(SaveAsDialogTest, InvalidNameKeepsTheDialogWithTheRulesMessage) {
  auto dialog = varnel::save_as_dialog(*state_, {0, 0, 972, 700}, std::nullopt);
  ASSERT_NE(dialog, nullptr);
  // Centred in the area given: (972 - 280) / 2 = 346 and (700 - 130) / 2 = 285.
  EXPECT_EQ(dialog->rect(), (Rect{346, 285, 280, 130}));
  dialog->name_field().set_text("   ");
  Reply reply = dialog->save(*state_);
  // A reply that isn't final keeps the dialog open with the typed name. The error is compared with
  // the name rule's own message, so the wording lives in one place.
  EXPECT_FALSE(reply.is_final());
  ASSERT_TRUE(dialog->error());
  EXPECT_EQ(*dialog->error(), varnel::valid_name("   ").error());
  EXPECT_EQ(store_->folders.size(), 3u);
}

TEST_F(SaveAsDialogTest, ExistingNameAsksToReplaceInsteadOfTheDialog) {
  auto dialog = varnel::save_as_dialog(*state_, {0, 0, 972, 700}, std::string("Keys"));
  ASSERT_NE(dialog, nullptr);
  // The spaces are trimmed before the lookup, so this counts as the existing "Organ" and leads to
  // the question instead of a second preset.
  dialog->name_field().set_text(" Organ ");
  Reply reply = dialog->save(*state_);
  ASSERT_TRUE(is_replace(reply));
  Confirm* confirm = opened<Confirm>(reply);
  ASSERT_NE(confirm, nullptr);
  EXPECT_EQ(confirm->message(), "Replace \u201cOrgan\u201d?");
  EXPECT_EQ(confirm->confirm_label(), "Replace");
  EXPECT_EQ(confirm->rect(), (Rect{356, 313, 260, 74}));

  // Gives the editor other values than the stored Organ, so the last check can see the overwrite.
  // The fixed seed makes each run alike.
  state_->randomise_preset_seeded(7);
  EXPECT_TRUE(is_close(confirm->input(key(Key::Enter), *state_)));
  EXPECT_EQ(state_->presets.status, "Saved \u201cOrgan\u201d");
  EXPECT_EQ(state_->presets.place, Place(UserPlace{"Keys"}));
  EXPECT_EQ(state_->presets.name, "Organ");
  EXPECT_NE(store_->folders["Keys"]["Organ"], preset_text(4));
}

// By now the confirmation has replaced the dialog, so there is no error line to return to. It
// closes and leaves the failure in the editor's status, and the old preset text stays untouched.
TEST_F(SaveAsDialogTest, AFailedReplacementClosesAndReportsTheFailure) {
  auto dialog = varnel::save_as_dialog(*state_, {0, 0, 972, 700}, std::string("Keys"));
  dialog->name_field().set_text("Organ");
  Reply reply = dialog->save(*state_);
  Confirm* confirm = opened<Confirm>(reply);
  ASSERT_NE(confirm, nullptr);
  store_->fail_with = "Couldn't write \"Keys/Organ\": Permission denied";
  EXPECT_TRUE(is_close(confirm->input(key(Key::Enter), *state_)));
  EXPECT_EQ(state_->presets.status, "Couldn't write \"Keys/Organ\": Permission denied");
  EXPECT_EQ(store_->folders["Keys"]["Organ"], preset_text(4));
}

// Unlike a failed replacement, a failed first write keeps the dialog open, and the same dialog can
// save once the store accepts writes again.
TEST_F(SaveAsDialogTest, AFailedWriteStaysOnTheErrorLine) {
  auto dialog = varnel::save_as_dialog(*state_, {0, 0, 972, 700}, std::nullopt);
  dialog->name_field().set_text("Fresh");
  store_->fail_with = "no space left";
  EXPECT_FALSE(dialog->save(*state_).is_final());
  EXPECT_EQ(dialog->error(), std::optional<std::string>("no space left"));
  store_->fail_with.reset();
  EXPECT_TRUE(is_close(dialog->save(*state_)));
  EXPECT_EQ(state_->presets.status, "Saved \u201cFresh\u201d");
  EXPECT_TRUE(store_->folders[""].contains("Fresh"));
}

// A user place decides first, even over a suggestion and a default. A factory place can't be saved
// into, so the suggestion is used, and after it the default.
TEST_F(SaveAsDialogTest, ProposedFolderFollowsPlaceThenSuggestionThenDefault) {
  struct Case {
    const char* name;
    std::optional<Place> place;
    std::optional<std::string> suggested;
    std::optional<std::string> default_folder;
    // An empty value stands for the root folder, as in the "user root" case.
    std::optional<std::string> selected;
    std::vector<std::string> folders;
  };
  const std::vector<std::string> kBoth = {"Drums", "Keys"};
  const Case kCases[] = {
      {"user place", Place(UserPlace{"Keys"}), "drums", "Drums", "Keys", kBoth},
      {"user root", Place(UserPlace{}), std::nullopt, "Drums", std::nullopt, kBoth},
      {"suggestion in another case", Place(FactoryPlace{"Basics"}), "KEYS", std::nullopt, "Keys", kBoth},
      {"new suggestion", std::nullopt, "Bells", "Drums", "Bells", {"Bells", "Drums", "Keys"}},
      {"default", std::nullopt, std::nullopt, "Drums", "Drums", kBoth},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    state_->presets.place = c.place;
    state_->presets.suggested_folder = c.suggested;
    auto dialog = varnel::save_as_dialog(*state_, {0, 0, 972, 700}, c.default_folder);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(*dialog->selected_folder(), c.selected);
    std::unique_ptr<List> list = dialog->folder_list();
    // Skips the list's first row, so only the named folders are compared.
    std::vector<std::string> listed(list->items().begin() + 1, list->items().end());
    EXPECT_EQ(listed, c.folders);
  }
}

// An update asks for a redraw only when something changed: nothing at first, then the whole panel
// once the status brings a new message.
TEST_F(BrowserTest, EditorStatusIsCopiedIntoTheMessageLine) {
  PresetBrowser& b = open();
  EXPECT_TRUE(std::holds_alternative<varnel::PanelUpdate::Nothing>(b.update(*state_).what));
  state_->flash_preset("Imported \u201cX\u201d");
  EXPECT_TRUE(std::holds_alternative<varnel::PanelUpdate::Whole>(b.update(*state_).what));
  EXPECT_EQ(b.message(), "Imported \u201cX\u201d");
  // The status expiring keeps the line as it is.
  state_->presets.status.reset();
  b.update(*state_);
  EXPECT_EQ(b.message(), "Imported \u201cX\u201d");
}

// Headings count as rows here, so "USER" gives the hand as well.
TEST_F(BrowserTest, CursorIsAHandOverRowsOnly) {
  PresetBrowser& b = open();
  const auto [x, y] = entry_point("Bass");
  EXPECT_EQ(b.cursor(x, y), varnel_model::Cursor::Pointer);
  const auto [px, py] = place_point("USER");
  EXPECT_EQ(b.cursor(px, py), varnel_model::Cursor::Pointer);
  const Rect band = b.presets_list().row_band(1);
  // The root lists two presets, so five rows below the second there is only empty list area.
  EXPECT_EQ(b.cursor(band.x + 10, band.y + 18 * 5), varnel_model::Cursor::Default);  // below the last row
  EXPECT_EQ(b.cursor(b.rect().x + 5, b.rect().y + b.rect().height - 5), varnel_model::Cursor::Default);
}

// The close button acts on the press, without waiting for a release.
TEST_F(BrowserTest, CloseButtonCloses) {
  PresetBrowser& b = open();
  const auto [x, y] = centre(b.geometry().close);
  EXPECT_TRUE(is_close(b.input(press_at(x, y), *state_)));
}

TEST_F(BrowserTest, WheelScrollsTheListUnderThePointer) {
  // With these Keys holds 43 presets, or 774 units of rows in a list 264 high, so there is room to
  // scroll. Counting from 100 keeps every number at three digits.
  for (int i = 0; i < 40; ++i) store_->folders["Keys"]["Preset " + std::to_string(100 + i)] = preset_text(0);
  state_->presets.place = UserPlace{"Keys"};
  PresetBrowser& b = open();
  const auto [x, y] = centre(b.presets_list().rect());
  send(b, {raw::Wheel{{}, x, y, 0.0f, -2.0f}, 0.0});
  // Two wheel steps move the list by two rows of 18. The places list isn't under the pointer and
  // must stay where it is.
  EXPECT_FLOAT_EQ(b.presets_list().scroll(), 36.0f);
  EXPECT_FLOAT_EQ(b.places_list().scroll(), 0.0f);
}

// The store's standing problem is drawn at the foot of the presets area and nowhere else.
TEST_F(BrowserTest, StoreProblemIsDrawnInThePresetsArea) {
  // Opens a new browser for each frame, so the two frames differ only in the store's problem.
  const auto frame_of = [&](std::optional<std::string> problem) {
    store_->standing_problem = std::move(problem);
    PresetBrowser& b = open();
    varnel_text::PixelBuffer frame(972, 700);
    b.draw(frame.view(), varnel_core::Transform::scale_translate(1.0f, 0, 0));
    return frame;
  };
  const varnel_text::PixelBuffer plain = frame_of(std::nullopt);
  const varnel_text::PixelBuffer flagged = frame_of("The preset folder can't be read");
  const Rect presets = browser_->geometry().presets;
  std::size_t inside = 0, outside = 0;
  for (std::uint32_t y = 0; y < 700; ++y) {
    for (std::uint32_t x = 0; x < 972; ++x) {
      const std::size_t i = std::size_t{y} * 972 + x;
      if (plain.words()[i] == flagged.words()[i]) continue;
      // Tests the pixel's centre, hence the 0.5. A change counts as inside only within the lowest
      // 21 units of the presets area.
      const bool in = presets.contains(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f) &&
                      static_cast<float>(y) >= presets.y + presets.height - 21.0f;
      ++(in ? inside : outside);
    }
  }
  // A few dozen changed pixels show that text was really drawn; the exact number depends on the
  // font.
  EXPECT_GT(inside, 50u);
  EXPECT_EQ(outside, 0u);
}

// Draws stay inside the panel, its body is solid, and the rows and footer leave marks; with
// VARNEL_BROWSER_PNG set, the frames are also written there for a look.
TEST_F(BrowserTest, DrawsInsideItsRectangleAtZoomOneAndTwo) {
  io_->sharing = true;
  state_->set_preset_io(io_);
  state_->presets.place = UserPlace{"Keys"};
  state_->presets.name = "Organ";
  PresetBrowser& b = open();
  const auto [hx, hy] = entry_point("Piano");
  // Hover, press and move leave a drag under way, so the frames also include the ghost and the
  // marked drop row.
  b.input(move_to(hx, hy), *state_);
  b.input(press_at(hx, hy), *state_);
  const auto [tx, ty] = place_point("   Drums");
  b.input(move_to(tx, ty), *state_);
  for (const float zoom : {1.0f, 2.0f}) {
    SCOPED_TRACE(zoom);
    // A pixel that still has this value was not drawn on. Its alpha is full, so an untouched pixel
    // is caught by the sentinel count and not by the translucency count.
    constexpr std::uint32_t kSentinel = 0xff123456u;
    const auto w = static_cast<std::uint32_t>(972 * zoom), h = static_cast<std::uint32_t>(700 * zoom);
    varnel_text::PixelBuffer frame(w, h);
    std::fill(frame.words().begin(), frame.words().end(), kSentinel);
    b.draw(frame.view(), varnel_core::Transform::scale_translate(zoom, 0, 0));
    // The panel's bounds are checked in whole physical pixels, while the opaque body below is in
    // layout units. That is why each pixel centre is divided by the zoom before the second check.
    const varnel_core::PixelRect inside = b.rect().to_physical(zoom);
    const Rect solid = *b.opaque();
    std::size_t outside_changed = 0, inside_sentinel = 0, body_translucent = 0;
    for (std::uint32_t y = 0; y < h; ++y) {
      for (std::uint32_t x = 0; x < w; ++x) {
        const std::uint32_t p = frame.words()[std::size_t{y} * w + x];
        const bool in = static_cast<std::int64_t>(x) >= inside.x && static_cast<std::int64_t>(x) < inside.x + inside.width &&
                        static_cast<std::int64_t>(y) >= inside.y && static_cast<std::int64_t>(y) < inside.y + inside.height;
        if (!in && p != kSentinel) ++outside_changed;
        const float lx = (static_cast<float>(x) + 0.5f) / zoom, ly = (static_cast<float>(y) + 0.5f) / zoom;
        if (solid.contains(lx, ly)) {
          if (p == kSentinel) ++inside_sentinel;
          // The top byte of a pixel is its alpha.
          if ((p >> 24) != 0xffu) ++body_translucent;
        }
      }
    }
    EXPECT_EQ(outside_changed, 0u);
    EXPECT_EQ(inside_sentinel, 0u);
    EXPECT_EQ(body_translucent, 0u);
    if (const char* dir = std::getenv("VARNEL_BROWSER_PNG")) {
      // The surface uses the frame's own memory without copying it, so it has to be destroyed
      // before the frame goes out of scope. Each row is w pixels of 4 bytes.
      cairo_surface_t* surface = cairo_image_surface_create_for_data(
          reinterpret_cast<unsigned char*>(frame.words().data()), CAIRO_FORMAT_ARGB32, static_cast<int>(w),
          static_cast<int>(h), static_cast<int>(w * 4));
      const std::string file = std::string(dir) + "/browser-zoom" + std::to_string(static_cast<int>(zoom)) + ".png";
      cairo_surface_write_to_png(surface, file.c_str());
      cairo_surface_destroy(surface);
    }
  }
}

}  // namespace
