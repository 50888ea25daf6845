// Opening the editor: the real editor view over the shared state, the system clipboard for
// its text fields, then the X11 window around them. Main thread.
#include "varnel/editor_view.hpp"
#include "varnel_host_native/clipboard.hpp"
#include "varnel_host_native/edit_menu.hpp"
#include "varnel_host_native/embedded_window.hpp"
#include "varnel_host_native/preset_io.hpp"
#include "varnel_host_native/x11/shell.hpp"

namespace varnel_host_native {
namespace {

using State = varnel_core::SharedCell<varnel::EditorState>;

// The editor view with its state: each call borrows the state and skips while it is busy
// (a re-entrant host call from inside an editor operation holds it). The file dialogs opened
// from the window close with it.
class EditorViewPort final : public x11::ViewPort {
 public:
  EditorViewPort(State state, varnel::EditorState& borrowed, std::unique_ptr<varnel_core::RasterSource> raster,
                 std::shared_ptr<NativePresetIo> io)
      : state_(std::move(state)), view_(borrowed, std::move(raster)), io_(std::move(io)) {}
  ~EditorViewPort() override { io_->close_dialog(); }
  EditorViewPort(const EditorViewPort&) = delete;
  EditorViewPort& operator=(const EditorViewPort&) = delete;

  void tick(double now) override {
    if (auto s = state_.try_borrow()) view_.tick(*s, now);
  }
  void handle(const varnel_core::RawEvent& event) override {
    if (auto s = state_.try_borrow()) view_.handle(*s, event);
  }
  std::optional<std::vector<varnel_core::PixelRect>> render(varnel_text::PixelView target) override {
    auto s = state_.try_borrow();
    if (!s) return std::nullopt;
    const std::span<const varnel_core::PixelRect> drawn = view_.render(*s, target);
    return std::vector<varnel_core::PixelRect>(drawn.begin(), drawn.end());
  }
  x11::Cursor cursor() override {
    // A busy state keeps the cursor as it is.
    if (auto s = state_.try_borrow()) last_cursor_ = view_.cursor(*s);
    return last_cursor_;
  }
  bool wants_keyboard() override { return view_.wants_keyboard(); }
  void cancel() override {
    if (auto s = state_.try_borrow()) view_.cancel(*s);
  }
  varnel_core::FrameSize set_scale(float scale) override {
    view_.set_scale(scale);
    return view_.frame_size();
  }
  void set_badge(std::optional<std::string_view> text) override { view_.set_badge(text); }
  bool has_damage() const override { return view_.needs_render(); }
  bool undo() override {
    auto s = state_.try_borrow();
    return s && s->undo();
  }
  bool redo() override {
    auto s = state_.try_borrow();
    return s && s->redo();
  }

 private:
  State state_;
  varnel::EditorView view_;
  std::shared_ptr<NativePresetIo> io_;
  x11::Cursor last_cursor_ = x11::Cursor::Default;
};

}  // namespace

varnel_core::Result<EmbeddedWindow> open_embedded(ParentWindow parent, const WindowSettings& settings, State state,
                                                  std::unique_ptr<varnel_core::RasterSource> raster) {
  if (parent.handle == 0) return varnel_core::failure("not an X11 window");
  std::unique_ptr<x11::ViewPort> port;
  std::shared_ptr<NativePresetIo> io;
  {
    auto s = state.try_borrow();
    if (!s) return varnel_core::failure("the editor state is busy");
    // One preset I/O for all the editor's windows: what a dialog answered just before its
    // window closed (an import waiting to be read) reaches the next window, and the next
    // dialog starts in the folder used last. Each window's dialogs close with it.
    io = std::dynamic_pointer_cast<NativePresetIo>(s->presets.io);
    if (!io) {
      io = std::make_shared<NativePresetIo>();
      s->set_preset_io(io);
    }
    port = std::make_unique<EditorViewPort>(state, *s, std::move(raster), io);
  }
  auto window = x11::open_with_view(parent, settings, std::move(port));
  if (!window) return window;
  io->set_parent(window->native_handle());
  // Text fields paste from the system clipboard of the window's display. There is no native
  // text prompt on X11: text fields take the keys themselves.
  if (auto s = state.try_borrow()) {
    s->clipboard = std::make_shared<clipboard::System>();
    // The context menu's Undo and Redo take the Edit menu's road: queued, done on the tick.
    s->edit_commands = std::make_shared<edit_menu::Queue>();
  }
  return window;
}

}  // namespace varnel_host_native
