/*
 * Exercises the edit menu's command queue: push adds, take_all hands everything back in order and
 * empties it, and the editor's own commands land among the pushed ones. The queue belongs to the
 * calling thread and outlives a test, so a test must drain what it pushes or the next one would
 * find it.
 */
#include "varnel_host_native/edit_menu.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace edit_menu = varnel_host_native::edit_menu;

TEST(EditMenuTest, TakeAllReturnsCommandsInOrderAndEmptiesTheQueue) {
  edit_menu::push(edit_menu::Command::Undo);
  edit_menu::push(edit_menu::Command::Redo);
  edit_menu::push(edit_menu::Command::Undo);
  EXPECT_EQ(edit_menu::take_all(),
            (std::vector{edit_menu::Command::Undo, edit_menu::Command::Redo, edit_menu::Command::Undo}));
  EXPECT_TRUE(edit_menu::take_all().empty());
}

TEST(EditMenuTest, EachThreadHasItsOwnQueue) {
  edit_menu::push(edit_menu::Command::Redo);
  // Starts at a value the other thread must overwrite, so a 0 proves its take_all ran.
  std::size_t seen_elsewhere = 99;
  std::thread([&] { seen_elsewhere = edit_menu::take_all().size(); }).join();
  EXPECT_EQ(seen_elsewhere, 0u);
  EXPECT_EQ(edit_menu::take_all().size(), 1u);
}

TEST(EditMenuTest, TheEditorsOwnCommandsJoinTheSameQueue) {
  edit_menu::push(edit_menu::Command::Undo);
  edit_menu::Queue editor;
  editor.queue(varnel::EditCommand::Redo);
  editor.queue(varnel::EditCommand::Undo);
  EXPECT_EQ(edit_menu::take_all(),
            (std::vector{edit_menu::Command::Undo, edit_menu::Command::Redo, edit_menu::Command::Undo}));
}
