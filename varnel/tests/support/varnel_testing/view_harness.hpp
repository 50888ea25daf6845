// An offscreen editor window for tests: a product's real editor state over an engine link that
// records what reaches the engine, its view, raw input with explicit times, renders into a
// pixel buffer, and PNG files for reference images. Main thread; header-only.
#pragma once

#include "varnel/editor_state.hpp"
#include "varnel/editor_view.hpp"
#include "varnel/plugin_ui.hpp"
#include "varnel_bridge/bridge.hpp"
#include "varnel_bridge/telemetry.hpp"
#include "varnel_core/canvas.hpp"
#include "varnel_core/input.hpp"
#include "varnel_core/layout.hpp"

#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace varnel_testing {

// Everything the editor sent towards the engine, and the host changes waiting for its next poll.
struct LinkRecord {
  std::vector<varnel_bridge::Message> sent;
  std::vector<std::vector<float>> loads;
  std::vector<std::pair<std::uint32_t, float>> host_changes;  // handed out by the next poll_host

  // The messages of one kind, in order.
  std::vector<varnel_bridge::Message> of(varnel_bridge::MessageKind kind) const {
    std::vector<varnel_bridge::Message> out;
    for (const varnel_bridge::Message& m : sent)
      if (m.kind == kind) out.push_back(m);
    return out;
  }
};

class RecordingLink final : public varnel_bridge::EngineLink {
 public:
  explicit RecordingLink(std::shared_ptr<LinkRecord> record)
      : record_(std::move(record)), feed_(varnel_bridge::telemetry_with_frame(0)) {}

  void send(const varnel_bridge::Message& message) override { record_->sent.push_back(message); }
  void poll_host(varnel_bridge::ValueFn callback) override {
    const auto changes = std::exchange(record_->host_changes, {});
    for (const auto& [param, value] : changes) callback(param, value);
  }
  void load(std::span<const float> values) override { record_->loads.emplace_back(values.begin(), values.end()); }
  varnel_bridge::TelemetryReader& telemetry() override { return feed_.second; }

 private:
  std::shared_ptr<LinkRecord> record_;
  std::pair<varnel_bridge::TelemetryTap, varnel_bridge::TelemetryReader> feed_;  // nothing is ever published
};

// A pixel buffer as a PNG file (cairo's ARGB32 is our pixel layout); false when it could not
// be written.
inline bool write_png(const varnel_core::PixelBuffer& pixels, const std::string& path) {
  const int stride = static_cast<int>(pixels.width() * 4);
  auto* data = const_cast<unsigned char*>(reinterpret_cast<const unsigned char*>(pixels.words().data()));
  cairo_surface_t* surface = cairo_image_surface_create_for_data(
      data, CAIRO_FORMAT_ARGB32, static_cast<int>(pixels.width()), static_cast<int>(pixels.height()), stride);
  const bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return ok;
}

// A PNG file as premultiplied pixels; none when it is missing or unreadable.
inline std::optional<varnel_core::PixelBuffer> read_png(const std::string& path) {
  cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
  std::optional<varnel_core::PixelBuffer> out;
  if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
    cairo_surface_flush(surface);
    const auto width = static_cast<std::uint32_t>(cairo_image_surface_get_width(surface));
    const auto height = static_cast<std::uint32_t>(cairo_image_surface_get_height(surface));
    const auto stride = static_cast<std::size_t>(cairo_image_surface_get_stride(surface));
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const bool argb = cairo_image_surface_get_format(surface) == CAIRO_FORMAT_ARGB32;
    out.emplace(width, height);
    for (std::uint32_t y = 0; y < height; ++y) {
      const auto* row = reinterpret_cast<const std::uint32_t*>(data + stride * y);
      for (std::uint32_t x = 0; x < width; ++x)
        out->words()[std::size_t{y} * width + x] = argb ? row[x] : (row[x] | 0xff000000u);
    }
  }
  cairo_surface_destroy(surface);
  return out;
}

// The largest difference of any channel of any pixel; none when the sizes differ.
inline std::optional<int> max_channel_difference(const varnel_core::PixelBuffer& a, const varnel_core::PixelBuffer& b) {
  if (a.width() != b.width() || a.height() != b.height()) return std::nullopt;
  int worst = 0;
  for (std::size_t i = 0; i < a.words().size(); ++i) {
    for (int shift = 0; shift < 32; shift += 8) {
      const int ca = static_cast<int>((a.words()[i] >> shift) & 0xffu);
      const int cb = static_cast<int>((b.words()[i] >> shift) & 0xffu);
      worst = std::max(worst, ca > cb ? ca - cb : cb - ca);
    }
  }
  return worst;
}

// One editor window without a window: the state, the view over `faceplate`, a frame buffer and
// a clock that only moves when the test moves it.
class ViewHarness {
 public:
  ViewHarness(std::unique_ptr<varnel::EditorState> state, std::shared_ptr<LinkRecord> record,
              const varnel_core::RasterSet& faceplate)
      : record_(std::move(record)),
        state_(std::move(state)),
        view_(std::make_unique<varnel::EditorView>(*state_, varnel::PluginUi::raster(faceplate))) {}

  varnel::EditorState& state() noexcept { return *state_; }
  varnel::EditorView& view() noexcept { return *view_; }
  const varnel::EditorView& view() const noexcept { return *view_; }
  LinkRecord& record() noexcept { return *record_; }
  const varnel_core::Layout& layout() const noexcept { return state_->layout(); }
  const varnel_core::PixelBuffer& frame() const noexcept { return frame_; }
  double now() const noexcept { return now_; }

  // Moves the clock on (ms) without telling the view.
  void advance(double ms) noexcept { now_ += ms; }
  // Moves the clock on and ticks the view.
  void tick(double ms = 16.0) {
    now_ += ms;
    view_->tick(*state_, now_);
  }
  void input(varnel_core::RawKind kind) { view_->handle(*state_, varnel_core::RawEvent{std::move(kind), now_}); }
  void press(float x, float y, varnel_core::Modifiers modifiers = {},
             varnel_core::Button button = varnel_core::Button::Primary) {
    input(varnel_core::raw::Press{.modifiers = modifiers, .x = x, .y = y, .button = button});
  }
  void release(float x, float y, varnel_core::Button button = varnel_core::Button::Primary) {
    input(varnel_core::raw::Release{.x = x, .y = y, .button = button});
  }
  void move(float x, float y, varnel_core::Modifiers modifiers = {}) {
    input(varnel_core::raw::Move{.modifiers = modifiers, .x = x, .y = y});
  }
  void wheel(float x, float y, float dy) { input(varnel_core::raw::Wheel{.x = x, .y = y, .dy = dy}); }
  void key(varnel_core::Key key, bool down = true) { input(varnel_core::raw::Key{.key = key, .down = down}); }
  void leave() { input(varnel_core::raw::Leave{}); }

  // The centre of a control, logical.
  std::pair<float, float> centre(varnel_core::ControlId id) const {
    const varnel_core::Rect& r = layout().controls[id].rect;
    return {r.x + r.width / 2.0f, r.y + r.height / 2.0f};
  }
  // A click in the middle of a control, `ms` after the previous input.
  void click(varnel_core::ControlId id, double ms = 50.0) {
    const auto [x, y] = centre(id);
    advance(ms);
    move(x, y);
    press(x, y);
    advance(30.0);
    release(x, y);
  }
  // Presses a control's centre and drags vertically by `dy` logical units in `steps` moves.
  void drag(varnel_core::ControlId id, float dy, int steps = 4) {
    const auto [x, y] = centre(id);
    advance(50.0);
    move(x, y);
    press(x, y);
    for (int i = 1; i <= steps; ++i) {
      advance(16.0);
      move(x, y + dy * static_cast<float>(i) / static_cast<float>(steps));
    }
    advance(16.0);
    release(x, y + dy);
  }

  // Renders the pending damage into the frame (resized to the view's frame) and returns what
  // was drawn.
  std::vector<varnel_core::PixelRect> render() {
    const varnel_core::FrameSize size = view_->frame_size();
    if (frame_.width() != size.width || frame_.height() != size.height) frame_ = varnel_core::PixelBuffer(size.width, size.height);
    const auto drawn = view_->render(*state_, frame_.view());
    return {drawn.begin(), drawn.end()};
  }
  std::vector<varnel_core::PixelRect> damage() const {
    const auto rects = view_->compositor().damage_rects();
    return {rects.begin(), rects.end()};
  }

  // The controls whose physical rectangles meet any of `rects` at the view's scale.
  std::set<varnel_core::ControlId> controls_in(const std::vector<varnel_core::PixelRect>& rects) const {
    std::set<varnel_core::ControlId> out;
    const float scale = view_->compositor().scale();
    for (const varnel_core::Control& c : layout().controls) {
      const varnel_core::PixelRect p = c.rect.to_physical(scale);
      for (const varnel_core::PixelRect& r : rects) {
        if (overlap(p, r)) {
          out.insert(c.id);
          break;
        }
      }
    }
    return out;
  }

  // Closes the window's view (as the window does), keeping the state.
  void close_view() {
    view_->cancel(*state_);
    view_.reset();
  }

  static bool overlap(const varnel_core::PixelRect& a, const varnel_core::PixelRect& b) noexcept {
    const std::int64_t ax1 = std::int64_t{a.x} + a.width, ay1 = std::int64_t{a.y} + a.height;
    const std::int64_t bx1 = std::int64_t{b.x} + b.width, by1 = std::int64_t{b.y} + b.height;
    return a.x < bx1 && b.x < ax1 && a.y < by1 && b.y < ay1;
  }

 private:
  std::shared_ptr<LinkRecord> record_;
  std::unique_ptr<varnel::EditorState> state_;
  std::unique_ptr<varnel::EditorView> view_;
  varnel_core::PixelBuffer frame_;
  double now_ = 1000.0;
};

}  // namespace varnel_testing
