// Presenter: puts the editor's frame into its X11 window, through a MIT-SHM image when the
// server offers the extension and the attach works, else through plain XPutImage. Main thread.
#pragma once

#include "varnel_core/result.hpp"
#include "varnel_host_native/x11/editor_window.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <memory>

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

  varnel_core::Result<void> present(varnel_text::ConstPixelView frame, std::span<const varnel_core::PixelRect> rects) override;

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
};

}  // namespace varnel_host_native::x11
