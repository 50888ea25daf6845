// The link pass. Runs at the start of every audio block and in parameter flushes.
#include "varnel_plugin/link.hpp"

namespace varnel_plugin {

Link::Link(varnel_bridge::EngineEnd end)
    : end_(std::move(end)), gesturing_(new bool[end_.size()]()), owed_(new std::uint8_t[end_.size()]()) {}

void Link::ui_to_host(HostOutput* out, varnel_bridge::Engine* engine) noexcept {
  using varnel_bridge::Message;
  using varnel_bridge::MessageKind;

  const bool host_listens = out != nullptr;
  if (host_listens && any_owed_) {
    any_owed_ = false;
    for (std::uint32_t i = 0; i < end_.size(); ++i) {
      if (owed_[i] == 0) continue;
      if ((owed_[i] & kValueOwed) != 0) out->value(i, end_.values()[i]);
      if ((owed_[i] & kGestureEndOwed) != 0 && gesturing_[i]) {
        gesturing_[i] = false;
        out->gesture_end(i);
      }
      owed_[i] = 0;
    }
  }

  const bool loaded = end_.take_load([engine](std::uint32_t i, float v) {
    if (engine != nullptr) engine->set_param(i, v);
  });

  const bool replayed = end_.drain([&](const Message& m) {
    switch (m.kind) {
      case MessageKind::Value:
        if (engine != nullptr) engine->set_param(m.index, m.value);
        if (host_listens) {
          out->value(m.index, m.value);
        } else {
          owed_[m.index] |= kValueOwed;
          any_owed_ = true;
        }
        break;
      case MessageKind::GestureBegin:
        if (!host_listens) {
          // A new gesture right after an owed end: the host sees one continuous gesture.
          owed_[m.index] &= static_cast<std::uint8_t>(~kGestureEndOwed);
        } else if (!gesturing_[m.index]) {
          gesturing_[m.index] = true;
          out->gesture_begin(m.index);
        }
        break;
      case MessageKind::GestureEnd:
        if (!host_listens) {
          if (gesturing_[m.index]) {
            owed_[m.index] |= kGestureEndOwed;
            any_owed_ = true;
          }
        } else if (gesturing_[m.index]) {
          gesturing_[m.index] = false;
          out->gesture_end(m.index);
        }
        break;
      case MessageKind::Page:
        if (m.group < page_slots_.size()) page_slots_[m.group] = {1, static_cast<std::uint16_t>(m.index & 0xFFFFu)};
        break;
      case MessageKind::PresetLoad:
        break;  // only tells the engine a preset is coming; nothing to forward
    }
  });

  // A load or an overflow loses gesture boundaries: close whatever the host still has open.
  if (loaded || replayed) {
    for (std::uint32_t i = 0; i < end_.size(); ++i) {
      if (!gesturing_[i]) continue;
      if (host_listens) {
        gesturing_[i] = false;
        out->gesture_end(i);
      } else {
        owed_[i] |= kGestureEndOwed;
        any_owed_ = true;
      }
    }
  }
}

}  // namespace varnel_plugin
