/*
 * Drives the save-as and confirmation dialogs with made-up input and checks what comes back: the
 * replies, the damaged rectangles, the geometry and the drawn pixels. A save-as test gets its
 * dialog from the fixture, whose callback logs every attempt before it judges the name, so the log
 * also shows when no save was tried. The chosen folder travels through a shared cell that the
 * folder list writes and the dialog reads. A native name prompt runs through poll() instead of
 * input events: one poll asks, a later one collects the answer. Most tests keep one dialog through
 * several steps, so each step starts from the hover, text or error the previous one left.
 */
#include "varnel/dialogs.hpp"

#include "panel_fixture.hpp"
#include "varnel/presets.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

using namespace panel_test;
using testing::ElementsAre;
using varnel::Confirm;
using varnel::List;
using varnel::Reply;
using varnel::SaveAs;
using varnel_core::Key;
using varnel_core::PixelBuffer;
using varnel_core::Rect;
using varnel_core::Size;
using varnel_core::Transform;

namespace {

// 520 × 320 centred in kBounds: (972 - 520) / 2 = 226 and (700 - 320) / 2 = 190. The literal
// coordinates in the save-as tests follow from this rectangle, so moving it means working them all
// out again.
const Rect kDialog{226, 190, 520, 320};
const Size kBounds{972, 700};

// The bounding box of pixels brighter than the background inside `area` (whole pixels).
struct Box {
  // Starts inside out, so the first bright pixel sets all four sides through min and max, and
  // empty() holds until then. The sides are inclusive pixel indices.
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  bool empty() const { return right < left; }
  // The + 1 turns the inclusive right pixel into its right edge: pixels 10 to 13 cover 10 to 14,
  // and (10 + 13 + 1) / 2 = 12.
  float centre_x() const { return (static_cast<float>(left) + static_cast<float>(right) + 1) / 2; }
};
// Reads brightness from the green channel alone. The outer two pixels of the area are skipped on
// every side, so a frame line there does not count as text. The trim is in buffer pixels, whatever
// the drawing scale. Coordinates are cast to unsigned, so the area has to lie inside the buffer.
Box bright_pixels(const PixelBuffer& buffer, const Rect& area, std::uint8_t threshold = 150) {
  Box box;
  for (int y = static_cast<int>(area.y) + 2; y < static_cast<int>(area.y + area.height) - 2; ++y)
    for (int x = static_cast<int>(area.x) + 2; x < static_cast<int>(area.x + area.width) - 2; ++x)
      if (varnel_text::green_of(buffer.view().at(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y))) >
          threshold) {
        box.left = std::min(box.left, x), box.right = std::max(box.right, x);
        box.top = std::min(box.top, y), box.bottom = std::max(box.bottom, y);
      }
  return box;
}

// Saves like a preset owner would: a valid name, not taken, and a write that may fail.
class SaveAsTest : public ::testing::Test {
 protected:
  // The callback captures the fixture and the dialog shares its folder cell, so tests can change
  // `taken`, `write_ok` or the folder after the dialog is built and the next save sees it.
  std::unique_ptr<SaveAs> dialog(std::string_view name, std::vector<std::string> folders = {},
                                 Size bounds = kBounds) {
    return std::make_unique<SaveAs>(kDialog, bounds, name, std::move(folders), folder, [this](
        const std::string& n, const std::optional<std::string>& f, varnel::EditorState&) -> varnel_core::Result<Reply> {
      // Logged before any check and with the name as the dialog passed it, so refused saves count
      // as well.
      calls.emplace_back(n, f);
      const varnel_core::Result<std::string> valid = varnel::valid_name(n);
      if (!valid) return varnel_core::failure(valid.error());
      if (taken.contains(*valid)) return varnel_core::failure("A preset named \u201C" + *valid + "\u201D already exists");
      if (!write_ok) return varnel_core::failure("could not write the preset: disk full");
      return Reply::close();
    });
  }

  Editor editor;
  // An empty optional inside the cell means the top level, shown as "Uncategorised" in the list.
  // The pointer itself is set here; some tests below pass a null cell instead.
  SaveAs::FolderCell folder = std::make_shared<std::optional<std::string>>();
  std::vector<std::pair<std::string, std::optional<std::string>>> calls;
  std::set<std::string> taken{"Lead"};
  bool write_ok = true;
};

}  // namespace

TEST(DialogGeometryTest, ButtonsAndFieldsSitWhereTheDialogPutsThem) {
  // Buttons are 72 × 22, 10 in from the right and bottom edges and 6 apart: 226 + 520 - 10 - 72 =
  // 664, then 664 - 6 - 72 = 586.
  EXPECT_EQ(varnel::dialog::cancel_button(kDialog), (Rect{586, 478, 72, 22}));
  EXPECT_EQ(varnel::dialog::confirm_button(kDialog), (Rect{664, 478, 72, 22}));
  // No folder cell and no save callback: geometry needs neither, and nothing here triggers a save.
  SaveAs d(kDialog, kBounds, "x", {}, nullptr, nullptr);
  EXPECT_EQ(d.name_field().rect(), (Rect{288, 200, 448, 20}));
  EXPECT_EQ(d.name_rect(), d.name_field().rect());
  EXPECT_EQ(d.folder_rect(), (Rect{288, 228, 448, 20}));
  // Shares the buttons' row and ends 4 short of Cancel: 236 + 346 = 582 against 586.
  EXPECT_EQ(d.error_rect(), (Rect{236, 478, 346, 22}));
  // The opaque part is the dialog inset by 3 on each side. A dialog 6 wide has 6 - 2 × 3 = 0 left,
  // so the next check expects no opaque part at all.
  EXPECT_EQ(d.opaque(), (Rect{229, 193, 514, 314}));
  EXPECT_EQ(SaveAs(Rect{0, 0, 6, 40}, kBounds, "", {}, nullptr, nullptr).opaque(), std::nullopt);
}

TEST(DialogGeometryTest, CentredOverStaysInsideTheBounds) {
  using varnel::dialog::centred_over;
  struct Case {
    Rect anchor;
    Size size, bounds;
    Rect expected;
  };
  // Results keep 2 units from the edges. In the second case the centre is 930, so the left edge
  // would be 670 and the right 1190; it moves back to 450. In the fourth the right limit gives 150
  // - 2 - 200 = -52, and the left limit of 2 overrides it.
  const Case kCases[] = {
      {{0, 0, 972, 700}, {520, 320}, {972, 700}, {226, 190, 520, 320}},
      {{900, 300, 60, 20}, {520, 320}, {972, 700}, {972 - 2 - 520, 150, 520, 320}},  // pushed off the right edge
      {{0, 0, 10, 10}, {100, 50}, {972, 700}, {2, 2, 100, 50}},
      {{0, 0, 100, 100}, {200, 200}, {150, 150}, {2, 2, 200, 200}},    // bigger than the bounds: the top left wins
      {{10, 10, 31, 21}, {10, 10}, {972, 700}, {21, 16, 10, 10}},      // 20.5 and 15.5 round away from zero
  };
  for (const Case& c : kCases) EXPECT_EQ(centred_over(c.anchor, c.size, c.bounds), c.expected);
}

TEST_F(SaveAsTest, TheGapBetweenTheButtonsDoesNothingButRedraw) {
  auto d = dialog("Pad");
  // Cancel ends at 658 and Save starts at 664, so x 661 hits neither.
  EXPECT_TRUE(is_redraw(d->input(press(661, 485), *editor.state)));
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(d->hover(), std::nullopt);
  EXPECT_TRUE(is_close(d->input(press(600, 485), *editor.state)));  // Cancel
  EXPECT_TRUE(calls.empty());
}

TEST_F(SaveAsTest, MovingBetweenTheButtonsDamagesBothAndMovingWithinOneNothing) {
  auto d = dialog("Pad");
  const Rect cancel = varnel::dialog::cancel_button(kDialog), save = varnel::dialog::confirm_button(kDialog);
  // hover() has three states: empty for neither button, false for Cancel, true for the confirm
  // button. A move damages the button it leaves and the one it enters, so the first move, coming
  // from neither, damages Cancel alone.
  EXPECT_EQ(damaged(d->input(move(600, 485), *editor.state)), std::vector<Rect>{cancel});
  EXPECT_EQ(d->hover(), false);
  EXPECT_EQ(damaged(d->input(move(700, 485), *editor.state)), (std::vector<Rect>{cancel, save}));
  EXPECT_TRUE(d->input(move(710, 490), *editor.state).is_none());
  EXPECT_EQ(damaged(d->input(move(300, 300), *editor.state)), std::vector<Rect>{save});
  EXPECT_EQ(d->cursor(700, 485), varnel_model::Cursor::Pointer);
  EXPECT_EQ(d->cursor(300, 300), varnel_model::Cursor::Default);
}

TEST_F(SaveAsTest, FailuresStayOnTheErrorLineUntilASaveSucceeds) {
  struct Case {
    std::string name;
    bool write_ok;
    const char* error;  // none: saved
  };
  // The order matters, since all cases run on one dialog: each failure has to leave it usable for
  // the next attempt, and the success that closes it comes last.
  const Case kCases[] = {
      {"   ", true, "needs a name"},   // the store's own reason for an empty name
      {"Lead", true, "already exists"},
      {"Bass", false, "disk full"},
      {"Bass", true, nullptr},
  };
  auto d = dialog("");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    d->name_field().set_text(c.name);
    write_ok = c.write_ok;
    const Reply r = d->input(press(700, 485), *editor.state);
    if (c.error != nullptr) {
      EXPECT_TRUE(is_redraw(r));
      ASSERT_TRUE(d->error().has_value());
      EXPECT_THAT(*d->error(), testing::HasSubstr(c.error));
    } else {
      EXPECT_TRUE(is_close(r));
    }
  }
  // All four attempts reached the callback, the three refused ones included, because it logs
  // before it checks.
  EXPECT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls.back(), (std::pair<std::string, std::optional<std::string>>{"Bass", std::nullopt}));
}

TEST_F(SaveAsTest, TheErrorIsDrawnOnTheErrorLine) {
  auto d = dialog("Lead");
  PixelBuffer before(972, 700);
  d->draw(before.view(), Transform{});
  EXPECT_TRUE(bright_pixels(before, d->error_rect()).empty());
  d->input(key(Key::Enter), *editor.state);  // Lead is taken
  PixelBuffer after(972, 700);
  d->draw(after.view(), Transform{});
  EXPECT_FALSE(bright_pixels(after, d->error_rect()).empty());
}

// Six units per character, whatever its encoding length.
float six_per_char(std::string_view s) {
  float n = 0;
  // UTF-8 continuation bytes have the form 10xxxxxx and add nothing, so a character counts once,
  // at its first byte. Ä takes two bytes and still measures 6.
  for (const char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 6.0f : 0.0f;
  return n;
}

TEST(WrapLinesTest, FillsFromTheTopAndCutsWhatCannotFit) {
  struct Case {
    const char* text;
    float width;
    std::size_t max_lines;
    std::vector<std::string> lines;
  };
  // At width 60 a line holds 10 characters, and a line of exactly 10 still fits. With two lines
  // allowed, "three four" would fill the second, but text remains, so its last letter gives way to
  // the ellipsis: "three fou…" is again 10. Runs of spaces collapse, and empty text gives no
  // lines.
  const Case kCases[] = {
      {"short", 260, 3, {"short"}},
      {"a preset needs a name", 60, 3, {"a preset", "needs a", "name"}},  // 10 characters a line
      {"a  b ", 60, 3, {"a b"}},
      {"abcdefghijklmnop", 60, 3, {"abcdefghij", "klmnop"}},  // a word wider than a line is cut
      {"\u00c4\u00c4\u00c4\u00c4\u00c4\u00c4", 24, 3, {"\u00c4\u00c4\u00c4\u00c4", "\u00c4\u00c4"}},
      {"one two three four five six", 60, 2, {"one two", "three fou\u2026"}},
      {"one two three four five six", 60, 4, {"one two", "three four", "five six"}},
      {"", 60, 3, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(varnel::dialog::wrap_lines(c.text, six_per_char, c.width, c.max_lines), c.lines);
  }
}

// A name the store refuses gives a message much wider than a small dialog's error line.
TEST_F(SaveAsTest, AFailureTooLongForTheErrorLineWrapsAboveTheButtonsInFull) {
  // Here the error line is 106 wide, from 356 to 462, while a line above the buttons gets 280 - 2
  // × 10 = 260. The folder row ends at 343 and the buttons start at 383, which leaves 40 units for
  // the wrapped text.
  const Rect small{346, 285, 280, 130};
  SaveAs d(small, kBounds, "a/b", {}, nullptr,
           [](const std::string& n, const std::optional<std::string>&, varnel::EditorState&)
               -> varnel_core::Result<Reply> {
             const varnel_core::Result<std::string> valid = varnel::valid_name(n);
             if (!valid) return varnel_core::failure(valid.error());
             return Reply::close();
           });
  d.input(key(Key::Enter), *editor.state);
  ASSERT_TRUE(d.error().has_value());
  const std::vector<SaveAs::ErrorLine> lines = d.error_lines(1.0f);
  ASSERT_FALSE(lines.empty());
  const float band_top = d.folder_rect().y + d.folder_rect().height;
  const float buttons_top = varnel::dialog::cancel_button(small).y;
  const varnel::Lettering lettering = varnel::Lettering::shared();
  std::string whole;
  for (const SaveAs::ErrorLine& line : lines) {
    SCOPED_TRACE(line.text);
    // Joining with single spaces restores the message only if every break fell on a space; a word
    // cut in the middle would gain a space and fail the comparison below.
    whole += (whole.empty() ? "" : " ") + line.text;
    EXPECT_LE(lettering.width(line.text, 11.0f, 1.0f), 260.0f);
    EXPECT_GE(line.rect.y, band_top);
    EXPECT_LE(line.rect.y + line.rect.height, buttons_top);
    EXPECT_EQ(line.rect.x, small.x + 10);
    EXPECT_EQ(line.rect.width, 260.0f);
  }
  EXPECT_EQ(whole, *d.error()) << "nothing is cut off";

  PixelBuffer drawn(972, 700);
  d.draw(drawn.view(), Transform{});
  // Two units wider on the left, right and bottom to make up for the trim in bright_pixels, so
  // columns 356 to 615 are scanned, the full 260 of a line.
  const Box text = bright_pixels(drawn, Rect{small.x + 8, band_top, 264, buttons_top - band_top + 2});
  ASSERT_FALSE(text.empty());
  // The error line ends at x 462, so bright pixels beyond it show that the text was laid out to
  // the wider measure.
  EXPECT_GT(text.right, static_cast<int>(d.error_rect().x + d.error_rect().width)) << "uses the full width";
  EXPECT_LT(text.bottom, static_cast<int>(buttons_top));
  EXPECT_TRUE(bright_pixels(drawn, d.error_rect()).empty());

  // The empty-name rule is wider than this dialog's error line too: one line above the buttons.
  d.name_field().set_text("  ");
  d.input(key(Key::Enter), *editor.state);
  EXPECT_EQ(d.error_lines(1.0f),
            (std::vector<SaveAs::ErrorLine>{{"a preset needs a name", Rect{356, 367, 260, 14}}}));

  // What fits stays on the error line.
  auto wide = dialog("Lead");
  wide->input(key(Key::Enter), *editor.state);  // Lead is taken
  ASSERT_TRUE(wide->error().has_value());
  EXPECT_EQ(wide->error_lines(1.0f), (std::vector<SaveAs::ErrorLine>{{*wide->error(), wide->error_rect()}}));
}

TEST_F(SaveAsTest, KeysEditTheNameAndEnterSavesIt) {
  auto d = dialog("Init");
  EXPECT_TRUE(d->takes_text({}));
  // "Keys" replaces "Init" instead of following it, so the dialog opens with its prefilled name
  // selected.
  for (char32_t c : std::u32string_view(U"Keys")) d->input(chr(c), *editor.state);
  EXPECT_TRUE(d->input(key(Key::Enter, {}, false), *editor.state).is_none());  // a release saves nothing
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(is_close(d->input(key(Key::Enter), *editor.state)));
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].first, "Keys");
}

TEST_F(SaveAsTest, PressAndDragInTheNameFieldSelect) {
  auto d = dialog("abcdef");
  const varnel::TextField& f = d->name_field();
  // One unit inside the field's left edge at 288, which puts the caret before the first letter.
  // The drag then ends far right of the six letters, so the selection stops at 6.
  d->input(press(289, 210), *editor.state);
  EXPECT_EQ(f.caret(), 0u);
  const Reply r = d->input(move(700, 210), *editor.state);
  EXPECT_EQ(damaged(r), std::vector<Rect>{d->name_rect()});
  EXPECT_EQ(f.selection_end(), 6u);
  d->input(release(700, 210), *editor.state);
  EXPECT_FALSE(f.dragging());
}

TEST_F(SaveAsTest, TheFolderListOffersEveryFolderAndStoresTheChoice) {
  std::vector<std::string> folders;
  for (int i = 0; i < 12; ++i) folders.push_back("Folder " + std::to_string(i));
  auto d = dialog("Pad", folders);
  Reply r = d->input(press(400, 238), *editor.state);
  ASSERT_TRUE(is_open(r));
  // The list belongs to the panel inside `r`, so this pointer is good only while `r` keeps that
  // reply. Assigning `r` again further down destroys the first list, which is why the pointer is
  // fetched anew there.
  auto* list = dynamic_cast<List*>(std::get<Reply::Open>(r.what).panel.get());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->items().size(), 13u);
  EXPECT_EQ(list->items()[0], "Uncategorised");
  // Opens one unit below the folder row (228 + 20 + 1) and shows at most 8 rows of 18 plus 6 of
  // border. The 13 rows do not fit, hence the scrollbar.
  EXPECT_EQ(list->rect(), (Rect{288, 249, 448, 8 * 18 + 6}));
  EXPECT_TRUE(list->geometry().scrollbar);
  EXPECT_EQ(list->selected(), 0u);

  EXPECT_TRUE(is_redraw(list->input(key(Key::End), *editor.state)));
  // Row 0 is the top level, so row i stands for folder i - 1: the last row, 12, stores "Folder
  // 11".
  EXPECT_TRUE(is_close(list->input(key(Key::Enter), *editor.state)));
  EXPECT_EQ(*folder, "Folder 11");
  // The dialog notices the new choice and redraws its folder row once.
  PixelBuffer target(972, 700);
  // The list writes the shared cell without telling the dialog, so update() is where the dialog
  // finds the change. After the draw, a second update has nothing to report.
  const varnel::PanelUpdate update = d->update(*editor.state);
  EXPECT_EQ(std::get<std::vector<Rect>>(update.what), std::vector<Rect>{d->folder_rect()});
  d->draw(target.view(), Transform{});
  EXPECT_TRUE(std::holds_alternative<varnel::PanelUpdate::Nothing>(d->update(*editor.state).what));

  d->input(key(Key::Enter), *editor.state);
  EXPECT_EQ(calls.back().second, "Folder 11");
  // Reopened, the list shows the choice selected and centred; choosing row 0 is the top level.
  r = d->input(press(400, 238), *editor.state);
  list = dynamic_cast<List*>(std::get<Reply::Open>(r.what).panel.get());
  EXPECT_EQ(list->selected(), 12u);
  // Centring row 12 would need 12 × 18 + 9 - 72 = 153, but the scroll stops at its end: 234 units
  // of rows less 144 visible is 90.
  EXPECT_FLOAT_EQ(list->scroll(), 13 * 18 - 144);
  list->input(key(Key::Home), *editor.state);
  list->input(key(Key::Enter), *editor.state);
  EXPECT_EQ(*folder, std::nullopt);
}

TEST_F(SaveAsTest, TheFolderListOpensAboveTheRowWhenItWouldLeaveTheBounds) {
  auto d = dialog("Pad", {"A", "B"}, Size{972, 300});
  const Reply r = d->input(press(400, 238), *editor.state);
  const auto* list = dynamic_cast<const List*>(std::get<Reply::Open>(r.what).panel.get());
  // Three rows need 3 × 18 + 6 = 60. Below the row the list would end at 249 + 60 = 309, past the
  // 300 limit, so its bottom goes one unit above the row instead.
  EXPECT_EQ(list->rect(), (Rect{288, 228 - 1 - 60, 448, 60}));
}

TEST_F(SaveAsTest, ANativePromptAsksForTheNameAndItsAnswerSaves) {
  auto prompt = std::make_shared<FakePrompt>();
  editor.state->set_text_prompt(prompt);
  auto d = dialog("Init");
  EXPECT_TRUE(d->takes_text({}));
  EXPECT_TRUE(d->poll(*editor.state).is_none());
  // While the native question is open the dialog takes no typed text itself.
  EXPECT_FALSE(d->takes_text({}));
  ASSERT_EQ(prompt->asked.size(), 1u);
  EXPECT_EQ(prompt->asked[0].title, "Save Preset As");
  EXPECT_EQ(prompt->asked[0].initial, "Init");

  prompt->reply->send(varnel::PromptCancelled{});
  EXPECT_TRUE(d->poll(*editor.state).is_none());  // the dialog stays, its name unchanged
  EXPECT_EQ(d->name_field().text(), "Init");
  EXPECT_TRUE(d->poll(*editor.state).is_none());
  EXPECT_EQ(prompt->asked.size(), 1u);  // not asked again by itself

  EXPECT_TRUE(is_redraw(d->input(press(300, 210), *editor.state)));  // a press on the name asks again
  ASSERT_EQ(prompt->asked.size(), 2u);
  // An answer takes the same path as Enter: it becomes the field's text and goes through the save
  // callback, so a taken name shows the usual error and the dialog stays open.
  prompt->reply->send(std::string("Lead"));
  EXPECT_TRUE(is_redraw(d->poll(*editor.state)));  // taken: the error shows
  EXPECT_EQ(d->name_field().text(), "Lead");
  ASSERT_TRUE(d->error().has_value());
  d->input(press(300, 210), *editor.state);
  prompt->reply->send(std::string("Keys"));
  EXPECT_TRUE(is_close(d->poll(*editor.state)));
  EXPECT_EQ(calls.back().first, "Keys");
}

TEST_F(SaveAsTest, ClosingWhileTheNativeQuestionIsOpenDismissesIt) {
  auto prompt = std::make_shared<FakePrompt>();
  editor.state->set_text_prompt(prompt);
  {
    auto d = dialog("Init");
    d->poll(*editor.state);
    EXPECT_EQ(prompt->dismissed, 0);
  }
  EXPECT_EQ(prompt->dismissed, 1);
}

class ConfirmTest : public ::testing::Test {
 protected:
  Confirm confirm(std::string message = "Delete 3 presets?", std::string label = "Delete") {
    // `confirmed` counts runs of the callback, so a test can tell a confirmation from a cancel,
    // though both reply with a close.
    return Confirm(Rect{300, 300, 360, 90}, std::move(message), std::move(label), [this](varnel::EditorState&) {
      ++confirmed;
      return Reply::close();
    });
  }
  Editor editor;
  int confirmed = 0;
};

TEST_F(ConfirmTest, ButtonsAnswerAndEverywhereElseRedraws) {
  Confirm c = confirm();
  const Rect cancel = varnel::dialog::cancel_button(c.rect()), ok = varnel::dialog::confirm_button(c.rect());
  EXPECT_TRUE(is_redraw(c.input(press(ok.x - 3, ok.y + 5), *editor.state)));
  EXPECT_TRUE(is_redraw(c.input(press(310, 310), *editor.state)));
  EXPECT_EQ(confirmed, 0);
  EXPECT_TRUE(is_close(c.input(press(cancel.x + 5, cancel.y + 5), *editor.state)));
  EXPECT_EQ(confirmed, 0);
  EXPECT_TRUE(is_close(c.input(press(ok.x + 5, ok.y + 5), *editor.state)));
  EXPECT_EQ(confirmed, 1);
  // A close reply is just a returned value and leaves the object working, so the same dialog can
  // go on to answer Enter. Enter does what the confirm button does, on the press and not on the
  // release.
  EXPECT_TRUE(is_close(c.input(key(Key::Enter), *editor.state)));
  EXPECT_EQ(confirmed, 2);
  EXPECT_TRUE(c.input(key(Key::Enter, {}, false), *editor.state).is_none());
  EXPECT_TRUE(c.input(key(Key::Escape), *editor.state).is_none());  // the view's business
  EXPECT_TRUE(c.input(wheel(1), *editor.state).is_none());
  EXPECT_EQ(confirmed, 2);
  EXPECT_FALSE(c.takes_text({}));
}

TEST_F(ConfirmTest, HoverDamagesTheButtonsItChanges) {
  Confirm c = confirm();
  const Rect cancel = varnel::dialog::cancel_button(c.rect()), ok = varnel::dialog::confirm_button(c.rect());
  EXPECT_EQ(damaged(c.input(move(ok.x + 1, ok.y + 1), *editor.state)), std::vector<Rect>{ok});
  EXPECT_TRUE(c.input(move(ok.x + 9, ok.y + 9), *editor.state).is_none());
  // Moving right to left shows the order of the damage: the button left behind comes first, then
  // the one entered, whatever their positions.
  EXPECT_EQ(damaged(c.input(move(cancel.x + 1, cancel.y + 1), *editor.state)), (std::vector<Rect>{ok, cancel}));
  EXPECT_EQ(c.hover(), false);
}

TEST_F(ConfirmTest, TheMessageAndTheCentredLabelAreDrawn) {
  for (float s : {1.0f, 2.0f}) {
    SCOPED_TRACE(s);
    Confirm c = confirm();
    PixelBuffer target(static_cast<std::uint32_t>(700 * s), static_cast<std::uint32_t>(400 * s));
    c.draw(target.view(), Transform::scale_translate(s, 0, 0));
    // The dialog's rectangles are in logical units and bright_pixels counts buffer pixels, so they
    // are scaled first. At scale 2 the confirm button's centre, 614, is looked for at 1228, and
    // the tolerance grows to 3 pixels.
    const auto physical = [s](const Rect& r) { return Rect{r.x * s, r.y * s, r.width * s, r.height * s}; };
    EXPECT_FALSE(bright_pixels(target, physical(Rect{310, 310, 340, 18})).empty());
    for (const Rect& button : {varnel::dialog::cancel_button(c.rect()), varnel::dialog::confirm_button(c.rect())}) {
      const Box text = bright_pixels(target, physical(button));
      ASSERT_FALSE(text.empty());
      EXPECT_NEAR(text.centre_x(), (button.x + button.width / 2) * s, 1.5f * s);
    }
    // Nothing bright between the message line and the buttons.
    EXPECT_TRUE(bright_pixels(target, physical(Rect{302, 330, 356, 24})).empty());
  }
}

// The browser's confirmations are 260 × 74; a long folder name makes the message wider.
TEST_F(ConfirmTest, ALongMessageTakesASecondLineClearOfTheButtons) {
  const Rect small{356, 313, 260, 74};
  const std::string message = "Delete \u201cField Recordings 2024\u201d and its 12 presets?";
  Confirm c(small, message, "Delete", nullptr);
  const std::vector<SaveAs::ErrorLine> lines = c.message_lines(1.0f);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].text + " " + lines[1].text, message);
  EXPECT_EQ(lines[0].rect, (Rect{366, 323, 240, 18}));
  // Lines advance by 14 although each rectangle is 18 high, so the two overlap by 4. The second
  // ends at 337 + 18 = 355, exactly where the buttons start.
  EXPECT_EQ(lines[1].rect, (Rect{366, 337, 240, 18}));
  PixelBuffer target(972, 700);
  c.draw(target.view(), Transform{});
  // Left of the Cancel button (x 456), from below the first line's descenders downwards.
  const Box second = bright_pixels(target, Rect{364, 340, 90, 30}, 150);
  ASSERT_FALSE(second.empty());
  EXPECT_LT(second.bottom, static_cast<int>(varnel::dialog::cancel_button(small).y));

  // Names longer still are cut short on the second line rather than run into the buttons.
  Confirm longer(small, "Delete \u201c" + std::string(120, 'x') + "\u201d?", "Delete", nullptr);
  const std::vector<SaveAs::ErrorLine> cut = longer.message_lines(1.0f);
  ASSERT_EQ(cut.size(), 2u);
  EXPECT_THAT(cut[1].text, testing::EndsWith("\u2026"));
  EXPECT_EQ(confirm().message_lines(1.0f).size(), 1u);
}

TEST_F(ConfirmTest, TheConfirmLabelIsTheOwnersText) {
  Confirm del = confirm("Delete 3 presets?", "Delete");
  Confirm rep = confirm("Delete 3 presets?", "Replace");
  EXPECT_EQ(rep.confirm_label(), "Replace");
  PixelBuffer a(700, 400), b(700, 400);
  del.draw(a.view(), Transform{});
  rep.draw(b.view(), Transform{});
  const Rect ok = varnel::dialog::confirm_button(del.rect());
  // Both dialogs have the same rectangle and so the same button, which means a wider bright span
  // can only come from the longer label.
  EXPECT_GT(bright_pixels(b, ok).right - bright_pixels(b, ok).left, bright_pixels(a, ok).right - bright_pixels(a, ok).left);
  EXPECT_TRUE(bright_pixels(a, Rect{0, 0, 290, 290}).empty());  // nothing outside the dialog
}
