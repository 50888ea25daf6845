// The editor's embedded window as the plug-in sees it: open it inside the host's window, show,
// hide, zoom, badge, tick, and close by dropping it. The platform shell behind it (X11 on
// this build) stays out of sight. Main thread.
#pragma once

#include "varnel/editor_state.hpp"
#include "varnel_core/compositor.hpp"
#include "varnel_core/geometry.hpp"
#include "varnel_core/overlay.hpp"
#include "varnel_core/result.hpp"
#include "varnel_core/shared_cell.hpp"
#include "varnel_core/zoom.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnel_host_native {

using varnel_core::nearest_zoom;
using varnel_core::zoom_for_size;

// The host's window: on X11 a window id of the host's display.
struct ParentWindow {
  std::uint64_t handle = 0;
};

struct WindowSettings {
  std::string title;           // the product name
  varnel_core::Size layout;    // the faceplate size in logical units
  float zoom = 1.0f;           // one of the zoom steps
  // False keeps frames off shared memory (plain image requests), for servers that cannot
  // map the client's segments.
  bool shared_memory = true;
};

namespace detail {
class WindowImpl;
}

class EmbeddedWindow {
 public:
  EmbeddedWindow(EmbeddedWindow&&) noexcept;
  EmbeddedWindow& operator=(EmbeddedWindow&&) noexcept;
  // Closes the window: ends any interaction, frees every platform resource.
  ~EmbeddedWindow();

  void show();
  void hide();
  // The host's timer: drains pending window events, then ticks the editor (at most once per
  // 8 ms together with the window's own timer) and redraws when needed.
  void tick();
  // Resizes the window to layout × zoom; an equal zoom (as floats) changes nothing.
  void set_zoom(float zoom);
  void set_badge(std::optional<std::string_view> text);

  // The descriptors to watch for reading (the display connection, the view timer) and what
  // to do when one is readable: a host with fd support calls on_fd instead of relying on tick.
  std::vector<int> fds() const;
  void on_fd(int fd);

  // The window's own id, the current zoom and the frame size in pixels (for tests and hosts).
  std::uint64_t native_handle() const;
  float zoom() const;
  varnel_core::FrameSize frame_size() const;

  // The platform shell's record (made by the shell's open).
  explicit EmbeddedWindow(std::unique_ptr<detail::WindowImpl> impl);
  const detail::WindowImpl* impl() const noexcept { return impl_.get(); }

 private:
  std::unique_ptr<detail::WindowImpl> impl_;
};

// Opens the editor in a child of `parent`, sized layout × zoom, with a new view of `state`
// drawing over `raster`. Fails with a one-line message (no window remains).
varnel_core::Result<EmbeddedWindow> open_embedded(ParentWindow parent, const WindowSettings& settings,
                                                  varnel_core::SharedCell<varnel::EditorState> state,
                                                  std::unique_ptr<varnel_core::RasterSource> raster);

}  // namespace varnel_host_native
