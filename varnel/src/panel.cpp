#include "varnel/panel.hpp"

namespace varnel {

Reply Reply::and_then(Reply first, Reply second) {
  if (first.is_final()) return first;
  if (first.is_none() || second.is_final()) return second;
  if (second.is_none()) return first;
  auto* a = std::get_if<Damage>(&first.what);
  auto* b = std::get_if<Damage>(&second.what);
  if (a != nullptr && b != nullptr) {
    a->rects.insert(a->rects.end(), b->rects.begin(), b->rects.end());
    return first;
  }
  return redraw();
}

bool Panel::wants_keyboard() const {
  return takes_text(varnel_core::raw::Key{varnel_core::Key::from_char(U'a'), {}, true});
}

namespace panel {

// A panel busy in a call of its own draws nothing this time; the next frame catches up.
varnel_core::Rect Drawn::rect() const {
  auto p = panel_.try_borrow();
  return p ? p->rect() : varnel_core::Rect{};
}

void Drawn::draw(varnel_core::PixelView target, const varnel_core::Transform& transform) {
  if (auto p = panel_.try_borrow()) p->draw(target, transform);
}

std::optional<varnel_core::Rect> Drawn::opaque() const {
  if (!solid_) return std::nullopt;
  auto p = panel_.try_borrow();
  return p ? p->opaque() : std::nullopt;
}

}  // namespace panel

}  // namespace varnel
