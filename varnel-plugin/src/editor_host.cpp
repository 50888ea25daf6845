// Editor hosting: the window comes and goes inside a host window, sized along the zoom ladder
// and driven by the host's ticks and the window's descriptors; the editor state lives as long
// as the instance. Main thread only.
#include "build_stamp.hpp"

#include "varnel_plugin/core.hpp"
#include "varnel_plugin/gui_size.hpp"

#include <cstdio>
#include <string>
#include <utility>

namespace varnel_plugin {

std::string Core::badge_text() const {
  return "v" + std::string(product_.identity().version) + " " + std::string(build_stamp());
}

// The editor marks the zoom it is shown at in its context menu.
void Core::mirror_zoom() noexcept {
  if (auto editor = main_->editor.try_borrow()) editor->zoom = main_->zoom;
}

// A zoom step chosen in the editor goes through the host's resize, exactly like a zoom
// restored from a saved state. Taken after the window's own work, never inside it.
void Core::take_zoom_request() {
  std::optional<float> wanted;
  if (auto editor = main_->editor.try_borrow()) wanted = std::exchange(editor->zoom_wanted, std::nullopt);
  if (!wanted || *wanted == main_->zoom) return;
  if (!rezoom_through_host(*wanted)) {
    if (auto editor = main_->editor.try_borrow()) editor->presets.status = "The host keeps the editor at this size";
  }
}

bool Core::open_editor(std::uintptr_t parent) {
  MainThread& main = *main_;
  const varnel_core::Size base = product_.layout().size;
  const WindowSettings settings{product_.identity().name, base.width, base.height, main.zoom};
  auto opened = product_.window_factory().open(parent, settings, main.editor, product_.faceplate());
  if (!opened) {
    const std::string_view id = product_.identity().id;
    std::fprintf(stderr, "%.*s: could not open the editor: %s\n", static_cast<int>(id.size()), id.data(),
                 opened.error().c_str());
    host_.log(Severity::Error, "could not open the editor window");
    return false;
  }
  (*opened)->set_badge(badge_text());
  main.badge_dirty = false;
  main.window = std::move(*opened);
  mirror_zoom();
  return true;
}

void Core::close_editor(HostCalling calls) noexcept {
  main_->window.reset();
  if (calls == HostCalling::Allowed) request_flush_if_wanted();
}

void Core::tick() {
  MainThread& main = *main_;
  ++main.ticks;
  if (auto editor = main.editor.try_borrow()) editor->pump();
  if (main.window) {
    if (main.badge_dirty) {
      main.window->set_badge(badge_text());
      main.badge_dirty = false;
    }
    main.window->tick();
    take_zoom_request();
  }
  request_flush_if_wanted();
}

void Core::on_fd(int fd) {
  if (!main_->window) return;
  main_->window->on_fd(fd);
  take_zoom_request();
}

void Core::set_host_size(std::uint32_t width, std::uint32_t height) {
  const varnel_core::Size base = product_.layout().size;
  main_->zoom = snapped_zoom(base.width, base.height, width, height);
  if (main_->window) main_->window->set_zoom(main_->zoom);
  mirror_zoom();
}

bool Core::rezoom_through_host(float zoom) {
  MainThread& main = *main_;
  if (!main.window) {
    main.zoom = zoom;  // the window opens with it later
    mirror_zoom();
    return true;
  }
  const varnel_core::Size base = product_.layout().size;
  const GuiSize size = size_for_zoom(base.width, base.height, zoom);
  if (!host_.request_resize(size.width, size.height)) return false;
  main.zoom = zoom;
  main.window->set_zoom(zoom);
  mirror_zoom();
  return true;
}

}  // namespace varnel_plugin
