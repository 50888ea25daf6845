// Frame presentation over MIT-SHM with a checked fallback to XPutImage. Main thread.
#include "varnel_host_native/x11/presenter.hpp"

#include "errors.hpp"

#include <X11/Xutil.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstring>

namespace varnel_host_native::x11 {
namespace {

// Clips a rectangle to the frame.
varnel_core::PixelRect clip(const varnel_core::PixelRect& r, std::uint32_t w, std::uint32_t h) {
  return r.intersection(varnel_core::PixelRect{0, 0, w, h});
}

}  // namespace

varnel_core::Result<std::unique_ptr<Presenter>> Presenter::create(Display* display, Window window, Mode mode) {
  XWindowAttributes attrs{};
  if (display == nullptr || XGetWindowAttributes(display, window, &attrs) == 0)
    return varnel_core::failure("the editor window is gone");
  if (!takes_visual(attrs.visual, attrs.depth)) return varnel_core::failure("the window's visual is not 24-bit true colour");
  const bool shm = mode == Mode::Auto && XShmQueryExtension(display) == True;
  return std::unique_ptr<Presenter>(new Presenter(display, window, attrs.visual, attrs.depth, shm));
}

bool Presenter::takes_visual(const Visual* v, int depth) noexcept {
  return v != nullptr && (depth == 24 || depth == 32) && v->c_class == TrueColor && v->red_mask == 0xFF0000 &&
         v->green_mask == 0xFF00 && v->blue_mask == 0xFF;
}

Presenter::Presenter(Display* display, Window window, Visual* visual, int depth, bool shm)
    : display_(display), window_(window), visual_(visual), depth_(depth),
      gc_(XCreateGC(display, window, 0, nullptr)), shm_wanted_(shm) {
  if (shm) completion_type_ = XShmGetEventBase(display) + ShmCompletion;
}

Presenter::~Presenter() {
  release_shared_image();
  XFreeGC(display_, gc_);
}

void Presenter::release_shared_image() {
  if (shm_image_ == nullptr) return;
  XShmDetach(display_, &shm_info_);
  XSync(display_, False);
  unread_ = 0;  // the round trip is past every present
  XDestroyImage(shm_image_);  // frees the XImage record only: its data is the segment
  shmdt(shm_info_.shmaddr);
  shm_image_ = nullptr;
  shm_info_ = {};
}

bool Presenter::ensure_shared_image(std::uint32_t width, std::uint32_t height) {
  if (shm_image_ != nullptr && static_cast<std::uint32_t>(shm_image_->width) == width &&
      static_cast<std::uint32_t>(shm_image_->height) == height)
    return true;
  release_shared_image();
  XImage* image = XShmCreateImage(display_, visual_, static_cast<unsigned>(depth_), ZPixmap, nullptr, &shm_info_,
                                  width, height);
  if (image == nullptr) return false;
  if (image->bits_per_pixel != 32) {
    XDestroyImage(image);
    return false;
  }
  const std::size_t bytes = static_cast<std::size_t>(image->bytes_per_line) * height;
  shm_info_.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (shm_info_.shmid < 0) {
    XDestroyImage(image);
    return false;
  }
  void* addr = shmat(shm_info_.shmid, nullptr, 0);
  if (addr == reinterpret_cast<void*>(-1)) {
    shmctl(shm_info_.shmid, IPC_RMID, nullptr);
    XDestroyImage(image);
    return false;
  }
  shm_info_.shmaddr = static_cast<char*>(addr);
  image->data = shm_info_.shmaddr;
  shm_info_.readOnly = False;

  int attached = 0;
  const bool clean = ran_cleanly(display_, [&] { attached = XShmAttach(display_, &shm_info_); });
  // Marked for removal now: the segment goes away with the last detach, even if this process
  // dies without cleaning up.
  shmctl(shm_info_.shmid, IPC_RMID, nullptr);
  if (attached == 0 || !clean) {
    // A remote server (or one without access to our segments) refuses the attach.
    XDestroyImage(image);
    shmdt(shm_info_.shmaddr);
    shm_info_ = {};
    return false;
  }
  shm_image_ = image;
  return true;
}

bool Presenter::take_completion(const XEvent& event) noexcept {
  if (event.type != completion_type_ || event.xany.window != window_) return false;
  if (unread_ > 0) --unread_;
  return true;
}

void Presenter::finish_reads() {
  if (unread_ == 0) return;
  XEvent event;
  // Answers already sent are read without blocking.
  while (unread_ > 0 && XCheckTypedWindowEvent(display_, window_, completion_type_, &event) == True) --unread_;
  if (unread_ == 0) return;
  // The server handles a connection's requests in order, so the round trip's reply comes after
  // it has read every earlier present (a refused one never sends its answer).
  XSync(display_, False);
  while (XCheckTypedWindowEvent(display_, window_, completion_type_, &event) == True) {
  }
  unread_ = 0;
}

std::optional<varnel_text::PixelView> Presenter::own_frame(varnel_core::FrameSize size) {
  if (!shm_wanted_ || size.width == 0 || size.height == 0) return std::nullopt;
  if (!ensure_shared_image(size.width, size.height)) {
    shm_wanted_ = false;
    return std::nullopt;
  }
  // Pixel views have no row padding.
  if (static_cast<std::size_t>(shm_image_->bytes_per_line) != std::size_t{size.width} * 4) return std::nullopt;
  finish_reads();
  return varnel_text::PixelView{reinterpret_cast<std::uint32_t*>(shm_image_->data), size.width, size.height};
}

varnel_core::Result<void> Presenter::present(varnel_text::ConstPixelView frame,
                                       std::span<const varnel_core::PixelRect> rects) {
  if (frame.data == nullptr || frame.width == 0 || frame.height == 0) return varnel_core::failure("no frame to present");
  const varnel_core::PixelRect whole{0, 0, frame.width, frame.height};
  const std::span<const varnel_core::PixelRect> todo = rects.empty() ? std::span(&whole, 1) : rects;

  if (shm_wanted_ && !ensure_shared_image(frame.width, frame.height)) shm_wanted_ = false;

  if (shm_wanted_) {
    // A frame drawn into the shared image is there already; any other is copied in, once the
    // server has read what it holds.
    const bool in_place = frame.data == reinterpret_cast<const std::uint32_t*>(shm_image_->data);
    if (!in_place) finish_reads();
    const auto pitch = static_cast<std::size_t>(shm_image_->bytes_per_line);
    for (const varnel_core::PixelRect& r0 : todo) {
      const varnel_core::PixelRect r = clip(r0, frame.width, frame.height);
      if (r.is_empty()) continue;
      for (std::uint32_t y = 0; !in_place && y < r.height; ++y) {
        const auto row = static_cast<std::uint32_t>(r.y) + y;
        std::memcpy(shm_image_->data + pitch * row + std::size_t{static_cast<std::uint32_t>(r.x)} * 4,
                    frame.row(row) + r.x, std::size_t{r.width} * 4);
      }
      // With a completion event: the next write into the image waits for it, not this frame.
      XShmPutImage(display_, window_, gc_, shm_image_, r.x, r.y, r.x, r.y, r.width, r.height, True);
      ++unread_;
    }
    if (rects.empty()) {
      // A whole frame (the window opened, zoomed or exposed) is waited for, as the window's
      // contents are then replaced at once; a drag's frames are not.
      finish_reads();
    } else {
      XFlush(display_);
    }
    return {};
  }

  // Plain requests copy the pixels into the protocol stream at once, so the image can point
  // straight at the frame (stride = width × 4, no padding).
  XImage* image = XCreateImage(display_, visual_, static_cast<unsigned>(depth_), ZPixmap, 0,
                               const_cast<char*>(reinterpret_cast<const char*>(frame.data)), frame.width,
                               frame.height, 32, static_cast<int>(frame.width * 4));
  if (image == nullptr) return varnel_core::failure("could not create an image");
  for (const varnel_core::PixelRect& r0 : todo) {
    const varnel_core::PixelRect r = clip(r0, frame.width, frame.height);
    if (!r.is_empty()) XPutImage(display_, window_, gc_, image, r.x, r.y, r.x, r.y, r.width, r.height);
  }
  image->data = nullptr;  // not ours to free
  XDestroyImage(image);
  XFlush(display_);
  return {};
}

}  // namespace varnel_host_native::x11
