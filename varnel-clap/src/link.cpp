// The link pass. Runs at the start of every process call and in parameter flushes.
#include "link.hpp"

namespace varnel_clap {

namespace {

// Moves editor edits into the engine and out to the host as parameter events. One pass settles
// what earlier passes could not tell the host, takes a pending load, drains the queued messages
// and then closes gestures whose boundaries were lost. gesturing_ records which gestures the host
// has been told are open, while owed_ holds per-parameter bits for notices kept back when there
// was no output list to push to.
void push_value(const clap_output_events_t* out, clap_id id, float value) noexcept {
  if (out == nullptr || out->try_push == nullptr) return;
  clap_event_param_value_t ev{};
  ev.header = {sizeof ev, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
  ev.param_id = id;
  ev.cookie = nullptr;
  // -1 is CLAP's wildcard: the value applies to the whole parameter, not to one note or channel.
  ev.note_id = -1, ev.port_index = -1, ev.channel = -1, ev.key = -1;
  ev.value = static_cast<double>(value);
  out->try_push(out, &ev.header);  // a refused push is not retried
}

void push_gesture(const clap_output_events_t* out, std::uint16_t type, clap_id id) noexcept {
  if (out == nullptr || out->try_push == nullptr) return;
  clap_event_param_gesture_t ev{};
  ev.header = {sizeof ev, 0, CLAP_CORE_EVENT_SPACE_ID, type, 0};
  ev.param_id = id;
  out->try_push(out, &ev.header);
}

}  // namespace

// The trailing () zeroes both arrays, so no gesture is open and nothing is owed. Their sizes come
// from end_, which must therefore be initialised first.
Link::Link(varnel_bridge::EngineEnd end)
    : end_(std::move(end)), gesturing_(new bool[end_.size()]()), owed_(new std::uint8_t[end_.size()]()) {}

void Link::ui_to_host(std::span<const varnel_model::ParamSpec> table, const clap_output_events_t* out,
                      varnel_bridge::Engine* engine) noexcept {
  using varnel_bridge::Message;
  using varnel_bridge::MessageKind;

  const bool host_listens = out != nullptr && out->try_push != nullptr;
  // any_owed_ spares the scan in the usual case. It can be set with no bits left, since a new
  // gesture cancels an owed end; the scan then finds nothing.
  if (host_listens && any_owed_) {
    any_owed_ = false;
    for (std::uint32_t i = 0; i < end_.size(); ++i) {
      if (owed_[i] == 0) continue;
      // Sent before the gesture end so that the value lands inside the gesture. It is read from
      // end_ now, so several unsent edits collapse into one event.
      if ((owed_[i] & kValueOwed) != 0) push_value(out, table[i].id, end_.values()[i]);
      if ((owed_[i] & kGestureEndOwed) != 0 && gesturing_[i]) {
        gesturing_[i] = false;
        push_gesture(out, CLAP_EVENT_PARAM_GESTURE_END, table[i].id);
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
          push_value(out, table[m.index].id, m.value);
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
          push_gesture(out, CLAP_EVENT_PARAM_GESTURE_BEGIN, table[m.index].id);
        }
        break;
      case MessageKind::GestureEnd:
        if (!host_listens) {
          // Only a gesture the host saw begin needs an end. Begin, value and end all arriving
          // without an output list leave just the value owed.
          if (gesturing_[m.index]) {
            owed_[m.index] |= kGestureEndOwed;
            any_owed_ = true;
          }
        } else if (gesturing_[m.index]) {
          gesturing_[m.index] = false;
          push_gesture(out, CLAP_EVENT_PARAM_GESTURE_END, table[m.index].id);
        }
        break;
      case MessageKind::Page:
        // A later page for the same group overwrites the slot; a group past the array is dropped.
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
        push_gesture(out, CLAP_EVENT_PARAM_GESTURE_END, table[i].id);
      } else {
        owed_[i] |= kGestureEndOwed;
        any_owed_ = true;
      }
    }
  }
}

}  // namespace varnel_clap
