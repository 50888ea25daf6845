// The per-thread Edit-menu queue. Main thread.
#include "varnel_host_native/edit_menu.hpp"

#include <utility>

namespace varnel_host_native::edit_menu {
namespace {
// Undo and redo commands wait here in push order until an editor window's timer on the same thread
// takes them.
thread_local std::vector<Command> queue;
}

void push(Command command) { queue.push_back(command); }

// Commands pushed while the caller runs this batch wait for the next call.
std::vector<Command> take_all() { return std::exchange(queue, {}); }

void Queue::queue(varnel::EditCommand command) {
  push(command == varnel::EditCommand::Undo ? Command::Undo : Command::Redo);
}

}  // namespace varnel_host_native::edit_menu
