// A small editor for panel tests: a 400 x 300 faceplate with drop-down controls at the top,
// near the bottom and near the right edge, a knob, a recording engine link, a clipboard and a
// text prompt the test controls, and helpers that make raw input events.
#pragma once

#include "varnel/editor_state.hpp"
#include "varnel/panel.hpp"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace panel_test {

// Records outgoing messages in the order sent and ignores polling and loading. Its telemetry
// reader is real, with no frame words.
class FakeLink final : public varnel_bridge::EngineLink {
 public:
  void send(const varnel_bridge::Message& m) override { sent.push_back(m); }
  void poll_host(varnel_bridge::ValueFn) override {}
  void load(std::span<const float>) override {}
  varnel_bridge::TelemetryReader& telemetry() override { return parts.second; }

  std::vector<varnel_bridge::Message> sent;
  std::pair<varnel_bridge::TelemetryTap, varnel_bridge::TelemetryReader> parts = varnel_bridge::telemetry_with_frame(0);
};

class FakeClipboard final : public varnel::Clipboard {
 public:
  std::optional<std::string> text() override {
    ++reads;
    return content;
  }
  std::optional<std::string> content;
  // Counts each request for the text, including those that find no content, so a test can check
  // that the clipboard was left alone.
  int reads = 0;
};

// Asks nothing of anyone: the test answers through the reply it keeps.
class FakePrompt final : public varnel::TextPrompt {
 public:
  // Builds a prompt whose dismissal raises the counter, and keeps its reply end for the test to
  // answer. A second prompt replaces that reply, while the questions accumulate. The callback
  // captures this object, which must therefore outlive the prompt.
  varnel::Prompt prompt(const std::string& title, const std::string& message, const std::string& initial) override {
    asked.push_back({title, message, initial});
    varnel::Prompt p([this] { ++dismissed; });
    reply.emplace(p.reply());
    return p;
  }
  struct Question {
    std::string title, message, initial;
  };
  std::vector<Question> asked;
  std::optional<varnel::PromptReply> reply;
  int dismissed = 0;
};

inline constexpr std::string_view kModes[] = {"Clean", "Warm", "Hot"};
inline constexpr std::string_view kShapes[] = {"S0",  "S1",  "S2",  "S3",  "S4",  "S5",  "S6",
                                               "S7",  "S8",  "S9",  "S10", "S11", "S12", "S13",
                                               "S14", "S15", "S16", "S17", "S18", "S19"};
inline constexpr std::array kSpecs = {
    varnel_model::ParamSpec::stepped("Mode", kModes, 0, 2, 1).with_id(1),
    varnel_model::ParamSpec::stepped("Shape", kShapes, 0, 19, 10).with_id(2),
    varnel_model::ParamSpec::continuous("Gain", 0, 20, 0).with_id(3).with_unit("dB"),
    varnel_model::ParamSpec::toggle("Bypass", 0).with_id(4),
};
// Positions in kSpecs, not parameter ids: the ids start at 1, so kGain is index 2 with id 3.
// Reordering kSpecs means changing these too.
inline constexpr std::uint32_t kMode = 0, kShape = 1, kGain = 2, kBypass = 3;

using varnel_core::Control;
using varnel_core::ControlKind;
// The positions leave little room on purpose-built edges: the bottom drop-down ends at 268 of 300,
// with 32 units below it, and the right one ends at 394 of 400. Ids equal positions in this array.
inline constexpr Control kControls[] = {
    {.rect = {20, 20, 100, 18}, .name = "mode_top", .kind = ControlKind::Dropdown, .id = 0},
    {.rect = {20, 250, 100, 18}, .name = "mode_bottom", .kind = ControlKind::Dropdown, .id = 1},
    {.rect = {200, 20, 80, 18}, .name = "shape", .kind = ControlKind::Dropdown, .id = 2},
    {.rect = {370, 100, 24, 18}, .name = "bypass_right", .kind = ControlKind::Dropdown, .id = 3},
    {.rect = {200, 100, 64, 64}, .name = "gain", .kind = ControlKind::Knob, .id = 4},
};
inline constexpr varnel_core::Layout kLayout{.controls = kControls, .size = {400, 300}};

// A drop-down binding: a click asks the view for the control's menu.
inline std::unique_ptr<varnel_model::Binding> dropdown(varnel_core::ControlId control, std::uint32_t param) {
  return std::make_unique<varnel_model::FnBinding>(
      std::vector<std::uint32_t>{param},
      [control, param](const varnel_core::ControlEvent& event, varnel_model::Edit& edit) {
        // Only a click makes a request. It carries both the control and the parameter index, since
        // two drop-downs here share one parameter.
        if (std::holds_alternative<varnel_core::control_event::Click>(event))
          edit.request(varnel_model::EditorAction{.kind = 0, .arg = 0, .control = control, .index = param, .value = 0});
      },
      [param](const varnel_model::Model& model) {
        varnel_core::ControlState s;
        s.value = model.normalized(param);
        // The number of positions is taken from the parameter's labels, so it follows any change
        // to the spec.
        s.positions = static_cast<std::uint16_t>(model.spec(param).effective_labels().size());
        return s;
      });
}

// The bindings of kLayout's five controls: four drop-downs and the gain knob.
inline std::vector<std::unique_ptr<varnel_model::Binding>> bindings() {
  // In the order of kControls, one binding per control. The first two both use kMode, so they read
  // the same value from the model.
  std::vector<std::unique_ptr<varnel_model::Binding>> b;
  b.push_back(dropdown(0, kMode));
  b.push_back(dropdown(1, kMode));
  b.push_back(dropdown(2, kShape));
  b.push_back(dropdown(3, kBypass));
  b.push_back(std::make_unique<varnel_model::ParamKnob>(kGain));
  return b;
}

// An editor state with its fakes wired in. The state owns the link, so the raw pointer is valid
// only while the state lives; the clipboard is shared between the two.
struct Editor {
  Editor() {
    auto owned = std::make_unique<FakeLink>();
    link = owned.get();
    state = std::make_unique<varnel::EditorState>(kLayout, kSpecs, bindings(), std::move(owned));
    clipboard = std::make_shared<FakeClipboard>();
    state->clipboard = clipboard;
    // Drops whatever was sent while the state was being built, so tests see only messages caused
    // by their own input.
    link->sent.clear();
  }
  FakeLink* link = nullptr;
  std::shared_ptr<FakeClipboard> clipboard;
  std::unique_ptr<varnel::EditorState> state;
};

// ---- raw input ----

inline varnel_core::RawEvent press(float x, float y, bool shift = false) {
  varnel_core::raw::Press p;
  p.x = x, p.y = y, p.modifiers.shift = shift;
  return {p, 0.0};
}
inline varnel_core::RawEvent release(float x, float y) {
  varnel_core::raw::Release r;
  r.x = x, r.y = y;
  return {r, 0.0};
}
inline varnel_core::RawEvent move(float x, float y) {
  varnel_core::raw::Move m;
  m.x = x, m.y = y;
  return {m, 0.0};
}
// Sets only the vertical amount; the other fields keep their defaults. In the list tests a
// negative amount scrolls towards the end, so -1 raises the scroll by one row of 18 units.
inline varnel_core::RawEvent wheel(float dy) {
  varnel_core::raw::Wheel w;
  w.dy = dy;
  return {w, 0.0};
}
// A key press by default. Pass false for the last argument to make a key release.
inline varnel_core::RawEvent key(varnel_core::Key k, varnel_core::Modifiers mods = {}, bool down = true) {
  varnel_core::raw::Key e;
  e.key = k, e.modifiers = mods, e.down = down;
  return {e, 0.0};
}
inline varnel_core::RawEvent chr(char32_t c, varnel_core::Modifiers mods = {}) {
  return key(varnel_core::Key::from_char(c), mods);
}
inline varnel_core::Modifiers shift() { return {.shift = true}; }
inline varnel_core::Modifiers control() { return {.control = true}; }
inline varnel_core::Modifiers command() { return {.command = true}; }

// ---- replies ----

inline bool is_redraw(const varnel::Reply& r) { return std::holds_alternative<varnel::Reply::Redraw>(r.what); }
inline bool is_close(const varnel::Reply& r) { return std::holds_alternative<varnel::Reply::Close>(r.what); }
inline bool is_open(const varnel::Reply& r) { return std::holds_alternative<varnel::Reply::Open>(r.what); }
// Gives an empty list for replies of another kind. To tell those from a damage reply without
// rectangles, use is_damage.
inline std::vector<varnel_core::Rect> damaged(const varnel::Reply& r) {
  const auto* d = std::get_if<varnel::Reply::Damage>(&r.what);
  return d != nullptr ? d->rects : std::vector<varnel_core::Rect>{};
}
inline bool is_damage(const varnel::Reply& r) { return std::holds_alternative<varnel::Reply::Damage>(r.what); }

}  // namespace panel_test
