// What the compositor draws besides controls: overlays above them (panels, menus, tooltips)
// and the source of the faceplate image. Main thread.
#pragma once

#include "varnel_core/canvas.hpp"
#include "varnel_core/geometry.hpp"

#include <optional>

namespace varnel_core {

class Overlay {
 public:
  virtual ~Overlay() = default;
  // The logical area the overlay may draw into.
  virtual Rect rect() const = 0;
  // Draws into `target`; `transform` maps logical units to the target's pixels.
  virtual void draw(PixelView target, const Transform& transform) = 0;
  // A logical area the overlay covers completely with opaque pixels.
  virtual std::optional<Rect> opaque() const { return std::nullopt; }
};

class RasterSource {
 public:
  virtual ~RasterSource() = default;
  // The image's logical size.
  virtual Size size() const = 0;
  // The faceplate rendered at `scale` (physical pixels per logical unit), premultiplied.
  virtual ConstPixelView faceplate(float scale) = 0;
};

}  // namespace varnel_core
