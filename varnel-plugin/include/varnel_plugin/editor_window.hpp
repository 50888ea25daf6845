// The editor window as an instance hosts it in every format: something that opens inside a host
// window, shows, hides, zooms, carries a badge, ticks and closes when dropped. The platform
// window shell implements it; tests put a fake in its place. Main thread only.
#pragma once

#include "varnel/editor_state.hpp"
#include "varnel_core/raster_set.hpp"
#include "varnel_core/result.hpp"
#include "varnel_core/shared_cell.hpp"

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace varnel_plugin {

struct WindowSettings {
  std::string_view title;
  float width = 0;   // layout size, logical
  float height = 0;
  float zoom = 1.0f;
};

// One open editor window. Dropping it closes the window and ends any interaction in progress.
class EditorWindowHandle {
 public:
  virtual ~EditorWindowHandle() = default;
  virtual void show() = 0;
  virtual void hide() = 0;
  virtual void set_zoom(float zoom) = 0;
  virtual void set_badge(std::string_view text) = 0;
  // The host's timer tick: drains pending platform events and advances the editor.
  virtual void tick() = 0;
  // Descriptors the host should watch for reading; `on_fd` handles one that became ready.
  virtual std::vector<int> fds() const = 0;
  virtual void on_fd(int fd) = 0;
  // The window's own platform id (an X11 window id), for hosts that embed by it; 0 unknown.
  virtual std::uintptr_t native_handle() const { return 0; }
};

class WindowFactory {
 public:
  virtual ~WindowFactory() = default;
  // Opens a child of the host's native window `parent`, sized layout x zoom.
  virtual varnel_core::Result<std::unique_ptr<EditorWindowHandle>> open(
      std::uintptr_t parent, const WindowSettings& settings, varnel_core::SharedCell<varnel::EditorState> state,
      const varnel_core::RasterSet& faceplate) = 0;
};

// The platform's window shell.
WindowFactory& platform_window_factory();

}  // namespace varnel_plugin
