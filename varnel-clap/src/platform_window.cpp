// The platform's editor window factory: the X11 shell's embedded window behind the binding's
// window seam.
#include "varnel_clap/editor_window.hpp"

#include "varnel/editor_view.hpp"
#include "varnel/plugin_ui.hpp"
#include "varnel_host_native/embedded_window.hpp"
#include "varnel_host_native/x11/shell.hpp"

#include <optional>
#include <vector>

namespace varnel_clap {

namespace {

namespace native = varnel_host_native;

// The editor view over the shared editor state, as the shell drives it: every call borrows
// the state for its duration and skips its work when another holder has it.
class StateView final : public native::x11::ViewPort {
 public:
  // The caller must hold a borrow of the same state while this runs, because view_ is built from
  // borrowed. Later calls take their own short borrows through state_.
  StateView(varnel_core::SharedCell<varnel::EditorState> state, varnel::EditorState& borrowed,
            std::unique_ptr<varnel_core::RasterSource> raster)
      : state_(std::move(state)), view_(borrowed, std::move(raster)) {}

  void tick(double now) override {
    // A tick that finds the state busy is dropped, not queued; the next one carries its own time.
    if (auto state = state_.try_borrow()) view_.tick(*state, now);
  }
  void handle(const varnel_core::RawEvent& event) override {
    if (auto state = state_.try_borrow()) view_.handle(*state, event);
  }
  std::optional<std::vector<varnel_core::PixelRect>> render(varnel_text::PixelView target) override {
    auto state = state_.try_borrow();
    // nullopt means nothing was drawn because the state was busy, which differs from an empty
    // list, where drawing ran and reported no rectangles.
    if (!state) return std::nullopt;
    const auto drawn = view_.render(*state, target);
    // Copied into a vector of its own, so the result does not depend on the range the view
    // returned.
    return std::vector<varnel_core::PixelRect>(drawn.begin(), drawn.end());
  }
  native::x11::Cursor cursor() override {
    auto state = state_.try_borrow();
    return state ? view_.cursor(*state) : native::x11::Cursor::Auto;
  }
  // Asks the view alone, so it needs no borrow and answers even while the state is busy.
  bool takes_text(const varnel_core::raw::Key& key) override { return view_.takes_text(key); }
  void cancel() override {
    if (auto state = state_.try_borrow()) view_.cancel(*state);
  }
  varnel_core::FrameSize set_scale(float scale) override {
    // The scale is set first so that the size returned is the one at the new scale.
    view_.set_scale(scale);
    return view_.frame_size();
  }
  void set_badge(std::optional<std::string_view> text) override { view_.set_badge(text); }
  bool has_damage() const override { return view_.needs_render(); }
  bool undo() override {
    auto state = state_.try_borrow();
    // A busy state gives false, just like an undo that itself reports false.
    return state && state->undo();
  }
  bool redo() override {
    auto state = state_.try_borrow();
    return state && state->redo();
  }

 private:
  varnel_core::SharedCell<varnel::EditorState> state_;
  varnel::EditorView view_;
};

// Adapts the native window to the binding's handle interface by plain forwarding. It holds the
// window by value, so destroying the handle destroys the window object too.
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

// Keeps no state between calls: open builds a view over the shared editor state, gives it to the
// X11 shell and wraps the resulting window in a handle.
class NativeWindows final : public WindowFactory {
 public:
  varnel_core::Result<std::unique_ptr<EditorWindowHandle>> open(std::uintptr_t parent, const WindowSettings& settings,
                                                                varnel_core::SharedCell<varnel::EditorState> state,
                                                                const varnel_core::RasterSet& faceplate) override {
    native::WindowSettings native_settings;
    native_settings.title = std::string(settings.title);
    native_settings.layout = {settings.width, settings.height};
    native_settings.zoom = settings.zoom;
    std::unique_ptr<StateView> view;
    {
      // The borrow ends with this block, before the shell receives the view. Held any longer, it
      // would make the view's own try_borrow calls fail while the window opens.
      auto borrowed = state.try_borrow();
      if (!borrowed) return varnel_core::failure("the editor state is busy");
      view = std::make_unique<StateView>(state, *borrowed, varnel::PluginUi::raster(faceplate));
    }
    auto window = native::x11::open_with_view(native::ParentWindow{parent}, native_settings, std::move(view));
    // The shell's error is passed on as it stands; the view was already moved away, so there is
    // nothing to undo here.
    if (!window) return varnel_core::failure(window.error());
    return std::unique_ptr<EditorWindowHandle>(std::make_unique<NativeWindow>(std::move(*window)));
  }
};

}  // namespace

// The factory is built on the first call and lives until the program exits, so the reference stays
// valid for callers that keep it.
WindowFactory& platform_window_factory() {
  static NativeWindows factory;
  return factory;
}

}  // namespace varnel_clap
