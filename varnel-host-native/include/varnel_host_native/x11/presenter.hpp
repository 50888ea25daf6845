// Presenter: puts the editor's frame into its X11 window, through a MIT-SHM image when the
// server offers the extension and the attach works, else through plain XPutImage. With shared
// memory the frame is drawn straight into the shared image, and a present does not wait for
// the server: the server's completion event says when it has read the image, and the next
// write into the image waits for that (it has long arrived by the next frame). Main thread.
#pragma once

#include "varnel_core/result.hpp"
#include "varnel_host_native/x11/editor_window.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <cstddef>
#include <memory>
#include <optional>

namespace varnel_host_native::x11 {

class Presenter final : public FrameSink {
 public:
  enum class Mode : std::uint8_t { Auto, ForcePlain };

  // `display` must be adopted (errors.hpp): a refused attach is detected, not fatal.
  // The window's visual must be 24- or 32-bit true colour with red, green, blue masks
  // 0xFF0000, 0xFF00, 0xFF: the frame's pixel words go to the server unconverted.
  static varnel_core::Result<std::unique_ptr<Presenter>> create(Display* display, Window window, Mode mode = Mode::Auto);
  // Whether frames can go to a window of this visual unconverted.
  static bool takes_visual(const Visual* visual, int depth) noexcept;
  ~Presenter() override;
  Presenter(const Presenter&) = delete;
  Presenter& operator=(const Presenter&) = delete;

  // The shared image, once the server has read every present from it; none without shared
  // memory (or when its rows are padded).
  std::optional<varnel_text::PixelView> own_frame(varnel_core::FrameSize size) override;
  varnel_core::Result<void> present(varnel_text::ConstPixelView frame, std::span<const varnel_core::PixelRect> rects) override;

  // Takes the server's answer that it has read a present (true: the event was this
  // presenter's). The window hands every event it reads here first.
  bool take_completion(const XEvent& event) noexcept;
  // Returns once the server has read every present so far: at once when its answers have
  // come, else after a round trip (which also covers a present the server refused).
  void finish_reads();

  // Whether frames go through shared memory now (false after a checked fallback).
  bool uses_shared_memory() const noexcept { return shm_wanted_; }

 private:
  Presenter(Display* display, Window window, Visual* visual, int depth, bool shm);
  // A shared image of the frame's size; false (and plain presentation from then on) when the
  // server refuses it.
  bool ensure_shared_image(std::uint32_t width, std::uint32_t height);
  void release_shared_image();

  Display* display_;
  Window window_;
  Visual* visual_;
  int depth_;
  GC gc_;
  bool shm_wanted_;
  XImage* shm_image_ = nullptr;
  XShmSegmentInfo shm_info_{};
  int completion_type_ = -1;   // the event type of MIT-SHM's completion event
  std::size_t unread_ = 0;     // presents from the shared image whose completion has not come
};

}  // namespace varnel_host_native::x11
