// Protocol errors on the editor's own display connections: Xlib reports them through one
// process-wide handler whose default ends the process, which must never happen to a host
// because its window vanished first. Main thread.
#pragma once

#include <X11/Xlib.h>

#include <functional>

namespace varnel_host_native::x11 {

// Errors on `display` are counted instead of reaching the previous handler. Pair with
// release_display before closing it.
void adopt_display(Display* display);
void release_display(Display* display);

// Runs `requests` and waits for the server; true when none of them failed. `display` must be
// adopted.
bool ran_cleanly(Display* display, const std::function<void()>& requests);

}  // namespace varnel_host_native::x11
