// The Edit menu's command queue: Undo and Redo requests wait here until the editor window's
// timer performs them. Per thread: each thread that runs editors has its own queue.
#pragma once

#include "varnel/edit_commands.hpp"

#include <cstdint>
#include <vector>

namespace varnel_host_native::edit_menu {

enum class Command : std::uint8_t { Undo = 0, Redo = 1 };

// [main-thread] Appends a command.
void push(Command command);
// [main-thread] Every queued command in arrival order, leaving the queue empty.
std::vector<Command> take_all();

// The editor's own Undo and Redo (its context menu), fed into this thread's queue.
class Queue final : public varnel::EditCommands {
 public:
  void queue(varnel::EditCommand command) override;
};

}  // namespace varnel_host_native::edit_menu
