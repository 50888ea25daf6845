// The platform's editor window factory: the X11 shell's embedded window behind the core's
// window seam.
#include "varnel_plugin/editor_window.hpp"

#include "varnel/plugin_ui.hpp"
#include "varnel_host_native/embedded_window.hpp"

namespace varnel_plugin {

namespace {

namespace native = varnel_host_native;

// Owns one embedded window and forwards the factory's generic handle calls to it, so callers need
// no platform types. Destroying the handle destroys the window object with it.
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
  std::uintptr_t native_handle() const override { return static_cast<std::uintptr_t>(window_.native_handle()); }

 private:
  native::EmbeddedWindow window_;
};

// Has no fields: what a window needs comes in through open(), and the caller owns the handle that
// comes back.
class NativeWindows final : public WindowFactory {
 public:
  varnel_core::Result<std::unique_ptr<EditorWindowHandle>> open(std::uintptr_t parent, const WindowSettings& settings,
                                                                varnel_core::SharedCell<varnel::EditorState> state,
                                                                const varnel_core::RasterSet& faceplate) override {
    // Width and height go into the layout unscaled; zoom travels in its own field.
    native::WindowSettings native_settings;
    native_settings.title = std::string(settings.title);
    native_settings.layout = {settings.width, settings.height};
    native_settings.zoom = settings.zoom;
    // The state cell is moved on, so it must not be used here after this call.
    auto window = native::open_embedded(native::ParentWindow{parent}, native_settings, std::move(state),
                                        varnel::PluginUi::raster(faceplate));
    // A failed open passes the platform's error text on unchanged, and no handle is made.
    if (!window) return varnel_core::failure(window.error());
    return std::unique_ptr<EditorWindowHandle>(std::make_unique<NativeWindow>(std::move(*window)));
  }
};

}  // namespace

// The static is built on the first call and then shared by all callers, so the reference stays
// good until the program exits and must not be deleted.
WindowFactory& platform_window_factory() {
  static NativeWindows factory;
  return factory;
}

}  // namespace varnel_plugin
