// The X11 window shell: a child window of the host's window on its own display connection,
// with the view timer on a timerfd, XDND file drops, cursors and keyboard focus. It drives an
// `EditorWindow` and is what `EmbeddedWindow` wraps. Main thread.
#pragma once

#include "varnel_host_native/embedded_window.hpp"
#include "varnel_host_native/x11/editor_window.hpp"
#include "varnel_host_native/x11/presenter.hpp"

#include <memory>

namespace varnel_host_native::x11 {

// Opens the window around a given view port (the editor's view, or a test's stand-in). The
// frame is presented through shared memory unless `settings.shared_memory` is false.
varnel_core::Result<EmbeddedWindow> open_with_view(ParentWindow parent, const WindowSettings& settings,
                                                   std::unique_ptr<ViewPort> view);

// Whether an open window presents through shared memory (false after a forced or checked
// fallback, or before the first frame).
bool uses_shared_memory(const EmbeddedWindow& window);

// Returns once the server has read every frame the window presented (presents do not wait for
// it), so what the window shows can be read back from another connection.
void finish_presenting(const EmbeddedWindow& window);

}  // namespace varnel_host_native::x11
