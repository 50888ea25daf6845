/*
 * Drives a text field through raw input events and checks its text, caret, anchor, scroll, replies
 * and painted pixels. The fixture builds each interactive field with a commit callback that
 * records the text and returns a reply the test can choose. Input goes straight to the field
 * together with the shared editor state, which supplies the clipboard and the optional native
 * prompt. Caret, anchor and length count characters, while text() is UTF-8 bytes, so the two agree
 * only for ASCII. A new field starts with everything selected, so many tests call set_caret first
 * to collapse that selection.
 */
#include "varnel/text_field.hpp"

#include "panel_fixture.hpp"
#include "varnel/theme.hpp"
#include "varnel_core/utf8.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace panel_test;
using varnel::Reply;
using varnel::TextField;
using varnel_core::Key;
using varnel_core::PixelBuffer;
using varnel_core::Rect;
using varnel_core::Transform;
using varnel_text::pack_premultiplied;

namespace {

// Mouse tests press at y 15, inside the 10 to 30 band, and use x 0 and 1000 as points beyond
// either side.
const Rect kRect{10, 10, 160, 20};

class TextFieldTest : public ::testing::Test {
 protected:
  // The callback captures the fixture, so a field must not outlive its test. The text is recorded
  // before the reply is made, so a commit is counted whatever it replies.
  TextField field(std::string_view text, const Rect& rect = kRect) {
    return TextField(rect, text, [this](std::string t, varnel::EditorState&) {
      committed.push_back(std::move(t));
      return commit_reply();
    });
  }
  // Only the last character's reply comes back; an empty string gives none.
  Reply type(TextField& f, std::u32string_view chars) {
    Reply last = Reply::none();
    for (char32_t c : chars) last = f.input(chr(c), *editor.state);
    return last;
  }
  // The selected text of an ASCII field.
  static std::string selection(const TextField& f) {
    // substr counts bytes but the selection counts characters, so a two-byte character before or
    // inside the selection would shift the cut.
    return f.text().substr(f.selection_start(), f.selection_end() - f.selection_start());
  }

  Editor editor;
  std::vector<std::string> committed;
  // Looked up when a commit happens, not when the field is built, so a test may replace it after
  // calling field().
  std::function<Reply()> commit_reply = [] { return Reply::close(); };
};

}  // namespace

TEST_F(TextFieldTest, ANewFieldSelectsItsWholeTextAndTypingReplacesIt) {
  TextField f = field("abcd");
  // The caret sits at the end and the anchor at the start, which is why the single character typed
  // next replaces all four.
  EXPECT_EQ(f.caret(), 4u);
  EXPECT_EQ(f.anchor(), 0u);
  EXPECT_TRUE(is_redraw(f.input(chr(U'x'), *editor.state)));
  EXPECT_EQ(f.text(), "x");
  EXPECT_EQ(f.caret(), 1u);
  EXPECT_EQ(f.anchor(), 1u);
}

TEST_F(TextFieldTest, AFullFieldTakesNoMoreCharactersUnlessASelectionMakesRoom) {
  const std::string full(64, 'a');
  TextField f = field(full);
  // Without this collapse the typed character would replace the initial selection instead of
  // meeting the limit.
  f.set_caret(64);
  f.input(chr(U'b'), *editor.state);
  EXPECT_EQ(f.text(), full);
  f.set_caret(10);
  // The second argument keeps the anchor at 10, selecting two characters. Typing one over them
  // leaves 64 - 2 + 1 = 63.
  f.set_caret(12, true);
  f.input(chr(U'b'), *editor.state);
  EXPECT_EQ(f.text(), std::string(10, 'a') + "b" + std::string(52, 'a'));
  EXPECT_EQ(f.length(), 63u);
}

TEST_F(TextFieldTest, TheLimitCountsCharactersNotBytes) {
  std::string text;
  // 70 characters make 140 bytes; the field keeps 64 characters, which are 128 bytes.
  for (int i = 0; i < 70; ++i) text += "\xC3\xA9";  // é, two bytes each
  TextField f = field(text);
  EXPECT_EQ(f.length(), 64u);
  EXPECT_EQ(f.text().size(), 128u);
  EXPECT_EQ(TextField::len(f.text()), 64u);
  // Backspace removes a whole character, never half of one.
  f.set_caret(64);
  f.input(key(Key::Backspace), *editor.state);
  EXPECT_EQ(f.text().size(), 126u);
  EXPECT_TRUE(varnel_core::is_valid_utf8(f.text()));
}

TEST_F(TextFieldTest, BytesThatAreNotUtf8BecomeReplacementCharacters) {
  // The literal is split because b is a hex digit and would otherwise be read as part of the
  // escape. The one bad byte becomes one character of three bytes.
  TextField f = field("a\xFF" "b");
  EXPECT_EQ(f.text(), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(f.length(), 3u);
}

TEST_F(TextFieldTest, ControlCharactersTypedAreIgnored) {
  TextField f = field("");
  // Covers C0 controls, DEL and the C1 range up to its last code, 0x9F.
  for (char32_t c : {U'\x07', U'\t', U'\x7F', U'\x85', U'\x9F'}) f.input(chr(c), *editor.state);
  EXPECT_EQ(f.text(), "");
  type(f, U"\xA0z");  // the first character past the C1 controls is text
  EXPECT_EQ(f.text(), "\xC2\xA0z");
}

TEST_F(TextFieldTest, PasteCleansTheClipboardText) {
  struct Case {
    const char* clip;
    const char* field;
    const char* expected;
  };
  const Case kCases[] = {
      {"  a\tb\nc  ", "", "a b c"},           // outer white space trimmed, inner controls become spaces
      {"\n\tname\r\n", "", "name"},           // trimming runs before the clean-up
      {"x\x7Fy\xC2\x85z", "", "x y z"},       // DEL and C1 controls too
      {"mid", "ab", "mid"},                   // the new field's selection is replaced
      {"\xE2\x80\x83wide\xE3\x80\x80", "", "wide"},  // Unicode spaces are white space
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.clip);
    TextField f = field(c.field);
    editor.clipboard->content = c.clip;
    EXPECT_TRUE(is_redraw(f.input(chr(U'v', control()), *editor.state)));
    EXPECT_EQ(f.text(), c.expected);
    // The caret is compared with the character count, not the byte count, and nothing stays
    // selected after a paste.
    EXPECT_EQ(f.caret(), f.length());
    EXPECT_EQ(f.anchor(), f.caret());
  }
}

TEST_F(TextFieldTest, PasteStopsAtSixtyFourCharacters) {
  TextField f = field("");
  editor.clipboard->content = std::string(100, 'q');
  f.input(chr(U'V', command()), *editor.state);
  EXPECT_EQ(f.text(), std::string(64, 'q'));
  // Into a field that already holds 60, only 4 more fit, at the caret.
  TextField g = field(std::string(60, 'a'));
  // Collapses the selection in the middle, so the paste inserts rather than replaces. 60 + 4
  // reaches 64, the other six digits are dropped, and the caret ends at 30 + 4 = 34.
  g.set_caret(30);
  editor.clipboard->content = "0123456789";
  g.input(chr(U'v', command()), *editor.state);
  EXPECT_EQ(g.text(), std::string(30, 'a') + "0123" + std::string(30, 'a'));
  EXPECT_EQ(g.caret(), 34u);
}

TEST_F(TextFieldTest, PasteWithoutClipboardTextDoesNothing) {
  TextField f = field("keep");
  // Three ways to have nothing to paste: no content, empty content, and no clipboard at all. None
  // may delete the selected text.
  editor.clipboard->content.reset();
  EXPECT_TRUE(f.input(chr(U'v', control()), *editor.state).is_none());
  editor.clipboard->content = "";
  EXPECT_TRUE(f.input(chr(U'v', control()), *editor.state).is_none());
  editor.state->clipboard.reset();
  EXPECT_TRUE(f.input(chr(U'v', control()), *editor.state).is_none());
  EXPECT_EQ(f.text(), "keep");
  EXPECT_EQ(f.anchor(), 0u);  // still all selected
  // The third attempt had no clipboard to read, so only the first two count.
  EXPECT_EQ(editor.clipboard->reads, 2);
}

TEST_F(TextFieldTest, SelectAllIsCommandAAndOtherShortcutsTypeNothing) {
  TextField f = field("abc");
  f.set_caret(1);
  // Paste accepts control as well as command, but select-all takes command only; the anchor
  // staying at 1 shows nothing was selected.
  EXPECT_TRUE(f.input(chr(U'a', control()), *editor.state).is_none());
  EXPECT_EQ(f.anchor(), 1u);
  EXPECT_TRUE(f.input(chr(U'z', command()), *editor.state).is_none());
  EXPECT_EQ(f.text(), "abc");
  EXPECT_TRUE(is_redraw(f.input(chr(U'A', command()), *editor.state)));
  EXPECT_EQ(f.anchor(), 0u);
  EXPECT_EQ(f.caret(), 3u);
}

TEST_F(TextFieldTest, CaretKeysMoveAndExtendTheSelection) {
  TextField f = field("abc");
  f.input(key(Key::End), *editor.state);  // collapses at the end
  f.input(key(Key::ArrowLeft, shift()), *editor.state);
  EXPECT_EQ(selection(f), "c");
  // The selection runs from 2 to 3, so a plain left arrow collapses to 2 and does not step on to
  // 1.
  f.input(key(Key::ArrowLeft), *editor.state);
  EXPECT_EQ(f.caret(), 2u);
  EXPECT_EQ(f.anchor(), 2u);

  struct Case {
    Key key;
    varnel_core::Modifiers mods;
    std::size_t caret, anchor;  // from caret 1, anchor 1 in "abc"
  };
  // Up acts like Home and Down like End, since there is only one line; shift leaves the anchor at
  // 1.
  const Case kCases[] = {
      {Key::ArrowRight, {}, 2, 2}, {Key::ArrowRight, shift(), 2, 1}, {Key::Home, {}, 0, 0},
      {Key::ArrowUp, shift(), 0, 1}, {Key::End, shift(), 3, 1},     {Key::ArrowDown, {}, 3, 3},
      {Key::ArrowLeft, {}, 0, 0},
  };
  for (const Case& c : kCases) {
    f.set_caret(1);
    f.input(key(c.key, c.mods), *editor.state);
    EXPECT_EQ(f.caret(), c.caret);
    EXPECT_EQ(f.anchor(), c.anchor);
  }
  // With a selection, an arrow without shift goes to its start or end.
  f.set_caret(1);
  // The caret is at 3 and the anchor at 1, so the left arrow must land on 1, not on 2.
  f.set_caret(3, true);
  f.input(key(Key::ArrowLeft), *editor.state);
  EXPECT_EQ(f.caret(), 1u);
  f.set_caret(0);
  // Here the caret is already at the selection's end, so the right arrow only drops the selection
  // and must not move on to 3.
  f.set_caret(2, true);
  f.input(key(Key::ArrowRight), *editor.state);
  EXPECT_EQ(f.caret(), 2u);
  EXPECT_EQ(f.anchor(), 2u);
}

TEST_F(TextFieldTest, BackspaceAndDeleteStopAtTheEnds) {
  TextField f = field("abc");
  // Also drops the initial selection, which Backspace would otherwise delete whole.
  f.set_caret(0);
  f.input(key(Key::Backspace), *editor.state);
  EXPECT_EQ(f.text(), "abc");
  f.set_caret(3);
  f.input(key(Key::Delete), *editor.state);
  EXPECT_EQ(f.text(), "abc");
  f.set_caret(1);
  // Delete removes b and leaves the caret at 1, so the following Backspace removes a.
  f.input(key(Key::Delete), *editor.state);
  EXPECT_EQ(f.text(), "ac");
  f.input(key(Key::Backspace), *editor.state);
  EXPECT_EQ(f.text(), "c");
  EXPECT_EQ(f.caret(), 0u);
}

TEST_F(TextFieldTest, KeyReleasesAndUnhandledKeysReplyNone) {
  TextField f = field("abc");
  // The whole text is still selected, so a release treated as a press would empty the field.
  EXPECT_TRUE(f.input(key(Key::Backspace, {}, false), *editor.state).is_none());
  for (Key k : {Key::Escape, Key::Tab, Key::PageUp, Key::PageDown, Key::Other})
    EXPECT_TRUE(f.input(key(k), *editor.state).is_none());
  EXPECT_EQ(f.text(), "abc");
}

TEST_F(TextFieldTest, EnterCommitsTheTextAndPassesOnTheReply) {
  TextField f = field("");
  type(f, U"Lead");
  EXPECT_TRUE(is_close(f.input(key(Key::Enter), *editor.state)));
  EXPECT_EQ(committed, std::vector<std::string>{"Lead"});
}

TEST_F(TextFieldTest, ScrollingKeepsTheCaretVisibleAndNeverOverscrolls) {
  TextField f = field(std::string(40, 'm'), Rect{10, 10, 60, 20});
  f.set_caret(40);
  // Called by hand after set_caret; the key events below adjust the scroll by themselves.
  f.scroll_caret_into_view();
  // The width in which text shows. Scrolling by the text's width minus this puts its end at the
  // right edge of that space.
  const float visible = 60.0f - 12.0f;
  EXPECT_FLOAT_EQ(f.scroll(), f.x_of(40) - visible);
  f.input(key(Key::Home), *editor.state);
  EXPECT_EQ(f.scroll(), 0.0f);
  f.input(key(Key::End), *editor.state);
  EXPECT_FLOAT_EQ(f.scroll(), f.x_of(40) - visible);
  // Deleting text pulls the scroll back so no blank space shows past the end.
  for (int i = 0; i < 30; ++i) f.input(key(Key::Backspace), *editor.state);
  // Ten characters remain; if they fit in the visible width the scroll must be zero, not negative.
  EXPECT_FLOAT_EQ(f.scroll(), std::max(f.x_of(10) - visible, 0.0f));
  EXPECT_GE(f.scroll(), 0.0f);
}

TEST_F(TextFieldTest, MouseSelectsByNearestCharacterBoundary) {
  TextField f = field("abcdef");
  const float origin = kRect.x + TextField::kPad;
  const float b2 = origin + f.x_of(2), b3 = origin + f.x_of(3);
  // Four tenths of the way from boundary 2 to 3 is nearer to 2.
  EXPECT_TRUE(is_redraw(f.input(press(b2 + (b3 - b2) * 0.4f, 15), *editor.state)));
  EXPECT_EQ(f.caret(), 2u);
  EXPECT_EQ(f.anchor(), 2u);
  EXPECT_TRUE(f.dragging());
  // Dragging moves the caret and keeps the anchor; the field's rectangle is damaged.
  const Reply r = f.input(move(origin + f.x_of(5) - 0.2f, 15), *editor.state);
  EXPECT_EQ(damaged(r), std::vector<Rect>{kRect});
  EXPECT_EQ(f.selection_start(), 2u);
  EXPECT_EQ(f.selection_end(), 5u);
  // A release outside the rectangle still ends the drag, so the move after it leaves the caret at
  // 5.
  EXPECT_TRUE(f.input(release(0, 0), *editor.state).is_none());
  EXPECT_TRUE(f.input(move(origin, 15), *editor.state).is_none());
  EXPECT_EQ(f.caret(), 5u);
  // Shift + press extends from the anchor; far left and far right clamp to the ends.
  f.input(press(0, 15, true), *editor.state);
  // The anchor is still 2 from the first press, as neither the drag nor the release moved it.
  EXPECT_EQ(f.caret(), 0u);
  EXPECT_EQ(f.anchor(), 2u);
  f.input(press(1000, 15), *editor.state);
  EXPECT_EQ(f.caret(), 6u);
  EXPECT_EQ(f.anchor(), 6u);
}

TEST_F(TextFieldTest, WithoutANativePromptTheFieldTakesKeys) {
  TextField f = field("x");
  EXPECT_TRUE(f.poll(*editor.state).is_none());
  EXPECT_TRUE(f.takes_text({}));
  EXPECT_FALSE(f.ask(*editor.state));
}

TEST_F(TextFieldTest, ANativePromptGetsTheQuestionOnceAndItsAnswerIsCommitted) {
  auto prompt = std::make_shared<FakePrompt>();
  editor.state->set_text_prompt(prompt);
  TextField f = field("Old");
  f.set_question("Rename Preset");
  commit_reply = [] { return Reply::none(); };
  // The first poll is what asks the question; from then on the field no longer takes keys.
  EXPECT_TRUE(f.poll(*editor.state).is_none());
  EXPECT_FALSE(f.takes_text({}));
  ASSERT_EQ(prompt->asked.size(), 1u);
  EXPECT_EQ(prompt->asked[0].title, "Rename Preset");
  EXPECT_EQ(prompt->asked[0].message, "Name");
  EXPECT_EQ(prompt->asked[0].initial, "Old");
  EXPECT_TRUE(f.poll(*editor.state).is_none());  // still pending: not asked again
  EXPECT_EQ(prompt->asked.size(), 1u);
  prompt->reply->send(std::string("New"));
  EXPECT_TRUE(is_redraw(f.poll(*editor.state)));  // a commit that replies none still redraws
  EXPECT_EQ(f.text(), "New");
  EXPECT_EQ(committed, std::vector<std::string>{"New"});
  EXPECT_TRUE(f.poll(*editor.state).is_none());
  EXPECT_EQ(prompt->asked.size(), 1u);
  EXPECT_EQ(prompt->dismissed, 0);  // answered prompts are not dismissed
}

TEST_F(TextFieldTest, ACancelledNativePromptClosesTheField) {
  auto prompt = std::make_shared<FakePrompt>();
  editor.state->set_text_prompt(prompt);
  TextField f = field("Old");
  f.poll(*editor.state);
  prompt->reply->send(varnel::PromptCancelled{});
  // Cancelling closes the field without running the commit callback and leaves its text as it was.
  EXPECT_TRUE(is_close(f.poll(*editor.state)));
  EXPECT_EQ(f.text(), "Old");
  EXPECT_TRUE(committed.empty());
}

TEST_F(TextFieldTest, CaretAndOutlineAreOnePhysicalPixelAtEveryZoom) {
  for (float s : {1.0f, 1.5f, 2.0f}) {
    SCOPED_TRACE(s);
    // The odd x makes the left edge fall between pixels at zoom 1.5 (11 * 1.5 = 16.5), while the
    // top stays whole (10 * 1.5 = 15).
    const Rect rect{11, 10, 100, 20};
    TextField f(rect, "", nullptr);
    PixelBuffer target(static_cast<std::uint32_t>(130 * s), static_cast<std::uint32_t>(40 * s));
    f.draw(target.view(), Transform::scale_translate(s, 0, 0));
    const auto v = target.view();
    const auto mid_y = static_cast<std::uint32_t>((rect.y + rect.height / 2) * s);
    // Both colours are opaque, so premultiplying changes nothing and pixels can be compared
    // exactly.
    const std::uint32_t bg = pack_premultiplied(24, 24, 27, 255), text = pack_premultiplied(237, 237, 237, 255);
    // The caret: one column of pure text colour, background on both sides.
    const auto cx = static_cast<std::uint32_t>(std::round((rect.x + TextField::kPad) * s));
    EXPECT_EQ(v.at(cx, mid_y), text);
    EXPECT_EQ(v.at(cx - 1, mid_y), bg);
    EXPECT_EQ(v.at(cx + 1, mid_y), bg);
    // The outline: the outermost physical row only.
    const auto top = static_cast<std::uint32_t>(rect.y * s);
    // Far enough from the caret's column that only the outline and background are sampled.
    const std::uint32_t x = cx + 10;
    EXPECT_EQ(v.at(x, top - 1), 0u);
    EXPECT_NE(v.at(x, top), 0u);
    EXPECT_NE(v.at(x, top), bg);
    EXPECT_EQ(v.at(x, top + 1), bg);
  }
}

TEST_F(TextFieldTest, TheSelectionIsPaintedInTheSelectionColour) {
  // Narrow letters leave gaps in which the selection colour shows unmixed with text.
  TextField f(Rect{0, 0, 100, 20}, "iiii", nullptr);  // all selected
  PixelBuffer target(100, 20);
  f.draw(target.view(), Transform{});
  // Between glyph strokes of the selected text lies the selection colour over the background.
  bool seen = false;
  for (std::uint32_t x = 6; x < 6 + static_cast<std::uint32_t>(f.x_of(4)); ++x) {
    const std::uint32_t px = target.view().at(x, 10);
    // Text and background each have equal red and green, so strong red with weak green can come
    // only from the selection.
    seen = seen || (varnel_text::red_of(px) > 100 && varnel_text::green_of(px) < 60);
  }
  EXPECT_TRUE(seen);
  // Nothing selected: no red anywhere.
  f.set_caret(4);
  // A fresh buffer, so no pixel from the selected drawing can carry over.
  PixelBuffer plain(100, 20);
  f.draw(plain.view(), Transform{});
  for (std::uint32_t x = 0; x < 100; ++x) EXPECT_LT(varnel_text::red_of(plain.view().at(x, 10)) - varnel_text::green_of(plain.view().at(x, 10)), 30);
}
