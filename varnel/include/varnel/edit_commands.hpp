// Where the editor's own Undo and Redo go: the platform's edit-menu queue, which the window
// performs on its timer exactly like the host's Edit menu. The window installs it. Main thread.
#pragma once

#include <cstdint>

namespace varnel {

enum class EditCommand : std::uint8_t { Undo = 0, Redo = 1 };

class EditCommands {
 public:
  virtual ~EditCommands() = default;
  // [main-thread] Queues the command for the window's next tick.
  virtual void queue(EditCommand command) = 0;
};

}  // namespace varnel
