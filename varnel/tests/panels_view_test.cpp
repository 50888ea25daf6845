// Panels inside a running editor view: a drop-down control opens its menu through the view's
// editor action, choices travel to the model and the engine, dialogs take keys, and what the
// panels leave behind is repainted exactly.
#include "varnel/dialogs.hpp"
#include "varnel/dropdown_menu.hpp"
#include "varnel/editor_view.hpp"
#include "varnel/list.hpp"

#include "panel_fixture.hpp"
#include "varnel_testing/view_harness.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace panel_test;
using testing::ElementsAre;
using varnel::List;
using varnel_bridge::Message;
using varnel_core::Key;
using varnel_core::Rect;
using varnel_testing::ViewHarness;

namespace {

constexpr varnel_core::RasterSet kPlate{.size = {400, 300}};

class PanelsViewTest : public ::testing::Test {
 protected:
  PanelsViewTest() : harness_(make()) {
    harness_.tick();
    harness_.render();
  }
  ViewHarness make() {
    auto state = std::make_unique<varnel::EditorState>(kLayout, kSpecs, bindings(),
                                                        std::make_unique<varnel_testing::RecordingLink>(record_));
    return ViewHarness(std::move(state), record_, kPlate);
  }
  // Whatever the compositor draws after a change must equal a full repaint of the same state.
  void expect_damage_repaint_matches_full_repaint() {
    harness_.render();
    const varnel_core::PixelBuffer partial = harness_.frame();
    harness_.view().set_scale(harness_.view().compositor().scale());  // damages everything
    harness_.render();
    EXPECT_EQ(varnel_testing::max_channel_difference(partial, harness_.frame()), 0);
  }
  // Where the menu of a control lies: the view opens the same menu for the same state.
  Rect menu_rect(varnel_core::ControlId control, std::uint32_t param) {
    return varnel::dropdown::menu(harness_.state(), control, param, harness_.view().compositor().scale()).rect();
  }

  std::shared_ptr<varnel_testing::LinkRecord> record_ = std::make_shared<varnel_testing::LinkRecord>();
  ViewHarness harness_;
};

}  // namespace

TEST_F(PanelsViewTest, ADropDownControlOpensItsMenuAndAChoiceIsOneUndoEntry) {
  harness_.click(1);  // the Mode control near the bottom
  ASSERT_EQ(harness_.view().panel_count(), 1u);
  const Rect menu = menu_rect(1, kMode);
  EXPECT_EQ(menu, (Rect{20, 250 - 2 - 60, 100, 60}));  // above: only one row would fit below
  harness_.render();
  record_->sent.clear();

  const float hot_y = menu.y + 3 + 2 * 18 + 9;
  harness_.advance(100);
  harness_.move(40, hot_y);
  harness_.press(40, hot_y);
  harness_.release(40, hot_y);
  EXPECT_EQ(harness_.view().panel_count(), 0u);
  EXPECT_EQ(harness_.state().model().value(kMode), 2.0f);
  EXPECT_EQ(harness_.state().model().history().undo_entries().size(), 1u);
  EXPECT_THAT(record_->sent,
              ElementsAre(Message::gesture_begin(kMode), Message::value_of(kMode, 2.0f), Message::gesture_end(kMode)));
  // Both controls showing Mode redraw; the menu's area is repainted.
  const auto damaged_controls = harness_.controls_in(harness_.damage());
  EXPECT_TRUE(damaged_controls.contains(0));
  EXPECT_TRUE(damaged_controls.contains(1));
  expect_damage_repaint_matches_full_repaint();
}

TEST_F(PanelsViewTest, AReleaseOffThePressedRowChoosesNothing) {
  harness_.click(0);
  const Rect menu = menu_rect(0, kMode);
  EXPECT_EQ(menu, (Rect{20, 40, 100, 60}));
  harness_.press(40, menu.y + 3 + 9);
  harness_.release(40, menu.y + 3 + 18 + 9);
  EXPECT_EQ(harness_.view().panel_count(), 1u);
  EXPECT_EQ(harness_.state().model().value(kMode), 1.0f);
  EXPECT_TRUE(harness_.state().model().history().undo_entries().empty());
}

TEST_F(PanelsViewTest, APressOutsideTheMenuClosesItAndReachesNothingBelow) {
  harness_.click(0);
  ASSERT_EQ(harness_.view().panel_count(), 1u);
  harness_.render();
  record_->sent.clear();
  const auto [x, y] = harness_.centre(4);  // the knob
  harness_.press(x, y);
  harness_.move(x, y - 40);
  harness_.release(x, y - 40);
  EXPECT_EQ(harness_.view().panel_count(), 0u);
  EXPECT_TRUE(record_->sent.empty());
  EXPECT_EQ(harness_.state().model().value(kGain), 0.0f);
  expect_damage_repaint_matches_full_repaint();
}

TEST_F(PanelsViewTest, KeysDriveTheMenuAndEscapeClosesIt) {
  harness_.click(2);  // Shape, twenty choices, at S10
  harness_.key(Key::ArrowDown);
  harness_.key(Key::ArrowDown);
  harness_.key(Key::Enter);
  EXPECT_EQ(harness_.state().model().value(kShape), 12.0f);
  EXPECT_EQ(harness_.view().panel_count(), 0u);
  harness_.click(2);
  harness_.key(Key::End);
  harness_.key(Key::Escape);
  EXPECT_EQ(harness_.view().panel_count(), 0u);
  EXPECT_EQ(harness_.state().model().value(kShape), 12.0f);
  EXPECT_TRUE(harness_.state().undo());
  EXPECT_EQ(harness_.state().model().value(kShape), 10.0f);
}

TEST_F(PanelsViewTest, TheWheelScrollsAnOpenMenuAndRepaintsItExactly) {
  harness_.click(2);
  harness_.render();
  const Rect menu = menu_rect(2, kShape);
  harness_.wheel(menu.x + 10, menu.y + 50, -2);
  harness_.move(menu.x + 10, menu.y + 30);  // hover a row
  expect_damage_repaint_matches_full_repaint();
  EXPECT_EQ(harness_.view().panel_count(), 1u);
}

TEST_F(PanelsViewTest, TheMenuIsDrawnOverTheFaceplateAtEveryZoom) {
  for (float s : {1.0f, 2.0f}) {
    SCOPED_TRACE(s);
    harness_.view().set_scale(s);
    harness_.click(0);
    harness_.render();
    const Rect menu = menu_rect(0, kMode);
    // The selected row (Warm, row 1) in the selection colour; the others on the panel colour.
    const auto at = [&](float x, float y) {
      return harness_.frame().view().at(static_cast<std::uint32_t>(x * s), static_cast<std::uint32_t>(y * s));
    };
    const std::uint32_t warm = at(menu.x + 90, menu.y + 3 + 18 + 9);
    EXPECT_GT(varnel_text::red_of(warm), 120);
    EXPECT_LT(varnel_text::green_of(warm), 50);
    EXPECT_EQ(at(menu.x + 90, menu.y + 3 + 2 * 18 + 9), varnel_text::pack_premultiplied(24, 24, 27, 255));
    harness_.key(Key::Escape);
    expect_damage_repaint_matches_full_repaint();
  }
}

TEST_F(PanelsViewTest, ASaveAsDialogTakesTypedKeysAndSavesWithEnter) {
  std::vector<std::string> saved;
  auto dialog = std::make_unique<varnel::SaveAs>(
      Rect{20, 40, 360, 200}, varnel_core::Size{400, 300}, "Init", std::vector<std::string>{"Bass"}, nullptr,
      [&saved](const std::string& name, const std::optional<std::string>&, varnel::EditorState&)
          -> varnel_core::Result<varnel::Reply> {
        if (name == "Init") return varnel_core::failure("pick another name");
        saved.push_back(name);
        return varnel::Reply::close();
      });
  harness_.view().open_panel(harness_.state(), std::move(dialog));
  EXPECT_TRUE(harness_.view().takes_text({}));
  harness_.key(Key::Enter);  // refused: the dialog stays with its error
  EXPECT_EQ(harness_.view().panel_count(), 1u);
  expect_damage_repaint_matches_full_repaint();
  for (char32_t c : std::u32string_view(U"Sub")) harness_.key(Key::from_char(c));
  harness_.key(Key::Enter);
  EXPECT_EQ(saved, std::vector<std::string>{"Sub"});
  EXPECT_EQ(harness_.view().panel_count(), 0u);
  expect_damage_repaint_matches_full_repaint();
}

TEST_F(PanelsViewTest, TheFolderListStacksOverTheDialogAndEscapeClosesOnlyIt) {
  auto folder = std::make_shared<std::optional<std::string>>();
  harness_.view().open_panel(
      harness_.state(), std::make_unique<varnel::SaveAs>(Rect{20, 40, 360, 200}, varnel_core::Size{400, 300}, "Init",
                                                         std::vector<std::string>{"Bass", "Keys"}, folder, nullptr));
  harness_.press(200, 40 + 38 + 10);  // the folder row
  ASSERT_EQ(harness_.view().panel_count(), 2u);
  harness_.render();
  harness_.key(Key::End);
  harness_.key(Key::Enter);  // chooses Keys and closes the list
  EXPECT_EQ(harness_.view().panel_count(), 1u);
  EXPECT_EQ(*folder, "Keys");
  harness_.tick();  // the dialog reports its folder row for redrawing
  expect_damage_repaint_matches_full_repaint();
  harness_.key(Key::Escape);
  EXPECT_EQ(harness_.view().panel_count(), 0u);
}

TEST_F(PanelsViewTest, TheViewWantsTheKeyboardExactlyWhileTheTopPanelTakesTextOrKeys) {
  // What a window host follows to take the keyboard from the host and give it back.
  auto no_save = [](const std::string&, const std::optional<std::string>&, varnel::EditorState&)
      -> varnel_core::Result<varnel::Reply> { return varnel::Reply::close(); };
  auto folder = std::make_shared<std::optional<std::string>>();
  EXPECT_FALSE(harness_.view().wants_keyboard());  // no panel: every key is the host's

  harness_.click(2);  // a drop-down menu: arrows and Enter
  EXPECT_TRUE(harness_.view().wants_keyboard());
  harness_.key(Key::Escape);
  EXPECT_FALSE(harness_.view().wants_keyboard());

  harness_.view().open_panel(harness_.state(), std::make_unique<varnel::SaveAs>(
                                                   Rect{20, 40, 360, 200}, varnel_core::Size{400, 300}, "Init",
                                                   std::vector<std::string>{"Bass"}, folder, no_save));
  EXPECT_TRUE(harness_.view().wants_keyboard());  // its name field takes text
  harness_.press(200, 40 + 38 + 10);               // the folder list stacks on top
  ASSERT_EQ(harness_.view().panel_count(), 2u);
  EXPECT_TRUE(harness_.view().wants_keyboard());
  harness_.key(Key::Escape);
  EXPECT_TRUE(harness_.view().wants_keyboard());  // the dialog again
  harness_.key(Key::Escape);
  EXPECT_FALSE(harness_.view().wants_keyboard());

  harness_.view().open_panel(harness_.state(), std::make_unique<varnel::Confirm>(
                                                   Rect{20, 40, 260, 74}, "Replace \u201cA\u201d?", "Replace",
                                                   [](varnel::EditorState&) { return varnel::Reply::close(); }));
  EXPECT_TRUE(harness_.view().wants_keyboard());  // Enter confirms
  harness_.key(Key::Enter);
  EXPECT_EQ(harness_.view().panel_count(), 0u);
  EXPECT_FALSE(harness_.view().wants_keyboard());
}

TEST_F(PanelsViewTest, ADialogWhoseNameWentToANativePromptLeavesTheKeyboardToTheHost) {
  auto prompt = std::make_shared<FakePrompt>();
  harness_.state().set_text_prompt(prompt);
  harness_.view().open_panel(harness_.state(),
                             std::make_unique<varnel::SaveAs>(Rect{20, 40, 360, 200}, varnel_core::Size{400, 300},
                                                              "Init", std::vector<std::string>{}, nullptr, nullptr));
  EXPECT_TRUE(harness_.view().wants_keyboard());
  harness_.tick();  // the dialog hands its name to the prompt
  ASSERT_EQ(prompt->asked.size(), 1u);
  EXPECT_FALSE(harness_.view().wants_keyboard());
}
