// The platform's editor window factory: the X11 shell's embedded window behind the binding's
// window seam.
#include "varnel_clap/editor_window.hpp"

#include "varnel_core/raster.hpp"
#include "varnel_host_native/embedded_window.hpp"
#include "varnel_host_native/x11/shell.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace varnel_clap {

namespace {

namespace native = varnel_host_native;

// The faceplate drawn at the window's scale, without controls: what the window shows until
// the editor view is wired in. Input is ignored; the state stays untouched.
class FaceplateView final : public native::x11::ViewPort {
 public:
  FaceplateView(const varnel_core::RasterSet& faceplate, varnel_core::Size layout)
      : raster_(faceplate, varnel_core::Color{32.0f / 255.0f, 32.0f / 255.0f, 36.0f / 255.0f, 1.0f}), layout_(layout) {}

  void tick(double) override {}
  void handle(const varnel_core::RawEvent&) override {}
  std::optional<std::vector<varnel_core::PixelRect>> render(varnel_text::PixelView target) override {
    if (!damage_) return std::vector<varnel_core::PixelRect>{};
    const varnel_text::ConstPixelView image = raster_.faceplate(scale_);
    const std::uint32_t w = std::min(image.width, target.width), h = std::min(image.height, target.height);
    for (std::uint32_t y = 0; y < h; ++y) std::memcpy(target.row(y), image.row(y), std::size_t{w} * 4);
    damage_ = false;
    return std::vector<varnel_core::PixelRect>{{0, 0, target.width, target.height}};
  }
  native::x11::Cursor cursor() override { return native::x11::Cursor::Default; }
  bool takes_text(const varnel_core::raw::Key&) override { return false; }
  void cancel() override {}
  varnel_core::FrameSize set_scale(float scale) override {
    scale_ = scale;
    damage_ = true;
    const auto extent = [&](float v) { return std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::lround(v * scale))); };
    return {extent(layout_.width), extent(layout_.height)};
  }
  void set_badge(std::optional<std::string_view>) override {}
  bool has_damage() const override { return damage_; }
  bool undo() override { return false; }
  bool redo() override { return false; }

 private:
  varnel_core::EmbeddedRaster raster_;
  varnel_core::Size layout_;
  float scale_ = 1.0f;
  bool damage_ = true;
};

class NativeWindow final : public EditorWindowHandle {
 public:
  explicit NativeWindow(native::EmbeddedWindow window) : window_(std::move(window)) {}
  void show() override { window_.show(); }
  void hide() override { window_.hide(); }
  void set_zoom(float zoom) override { window_.set_zoom(zoom); }
  void set_badge(std::string_view text) override { window_.set_badge(text); }
  void tick() override { window_.tick(); }
  std::vector<int> fds() const override { return window_.fds(); }
  void on_fd(int fd) override { window_.on_fd(fd); }

 private:
  native::EmbeddedWindow window_;
};

class NativeWindows final : public WindowFactory {
 public:
  varnel_core::Result<std::unique_ptr<EditorWindowHandle>> open(std::uintptr_t parent, const WindowSettings& settings,
                                                                varnel_core::SharedCell<varnel::EditorState>,
                                                                const varnel_core::RasterSet& faceplate) override {
    native::WindowSettings native_settings;
    native_settings.title = std::string(settings.title);
    native_settings.layout = {settings.width, settings.height};
    native_settings.zoom = settings.zoom;
    auto view = std::make_unique<FaceplateView>(faceplate, native_settings.layout);
    auto window = native::x11::open_with_view(native::ParentWindow{parent}, native_settings, std::move(view));
    if (!window) return varnel_core::failure(window.error());
    return std::unique_ptr<EditorWindowHandle>(std::make_unique<NativeWindow>(std::move(*window)));
  }
};

}  // namespace

WindowFactory& platform_window_factory() {
  static NativeWindows factory;
  return factory;
}

}  // namespace varnel_clap
