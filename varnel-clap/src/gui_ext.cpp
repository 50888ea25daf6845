// The "clap.gui", "clap.timer-support" and "clap.posix-fd-support" extensions: the host embeds
// the editor window in one of its own, sizes it along the zoom ladder and drives it with a
// 16 ms timer and the window's descriptors. The core hosts the window; this file speaks CLAP.
// Main thread only.
#include "instance.hpp"

#include "varnel_plugin/gui_size.hpp"
#include "varnel_core/utf8.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

namespace varnel_clap {

namespace {

using Need = Instance::Need;
using varnel_plugin::GuiSize;
using varnel_plugin::scaled_extent;
using varnel_plugin::size_for_zoom;
using varnel_plugin::snapped_zoom;

// On Linux the editor embeds into an X11 window; the same answers would be "cocoa" on macOS.
constexpr const char* kApi = CLAP_WINDOW_API_X11;
constexpr std::uint32_t kTimerPeriodMs = 16;

template <typename T>
const T* host_extension(const clap_host_t* host, const char* id) noexcept {
  if (host->get_extension == nullptr) return nullptr;
  return static_cast<const T*>(host->get_extension(host, id));
}

// A host that says, through clap.thread-check, that it is calling from another thread gets
// refused: the window and the editor state are single-threaded.
bool on_main_thread(Instance& self, const char* what) {
  const auto* check = host_extension<clap_host_thread_check_t>(self.host(), CLAP_EXT_THREAD_CHECK);
  if (check == nullptr || check->is_main_thread == nullptr || check->is_main_thread(self.host())) return true;
  self.report(CLAP_LOG_HOST_MISBEHAVING, (std::string(what) + " must be called on the main thread").c_str());
  return false;
}

// Runs a gui call on the main thread of an initialised instance.
template <typename R, typename Body>
R gui_call(const clap_plugin_t* plugin, R failed, const char* what, Body&& body) noexcept {
  return guarded(plugin, Need::Initialized, failed, what, [&](Instance& self) -> R {
    if (!on_main_thread(self, what)) return failed;
    return body(self);
  });
}

bool null_argument(Instance& self, const char* what) {
  self.report(CLAP_LOG_HOST_MISBEHAVING, (std::string(what) + " was called with a null pointer").c_str());
  return false;
}

bool is_our_api(const char* api, bool is_floating) noexcept {
  return api != nullptr && !is_floating && std::strcmp(api, kApi) == 0;
}

varnel_core::Size base_size(Instance& self) noexcept { return self.product().layout().size; }

void unwatch_fds(Instance& self) noexcept {
  GuiRegistrations& gui = self.gui();
  if (gui.watched_fds.empty()) return;
  const auto* fds = host_extension<clap_host_posix_fd_support_t>(self.host(), CLAP_EXT_POSIX_FD_SUPPORT);
  if (fds != nullptr && fds->unregister_fd != nullptr)
    for (int fd : gui.watched_fds) fds->unregister_fd(self.host(), fd);
  gui.watched_fds.clear();
}

// Descriptors the host refuses stay unwatched; the host timer's tick still drains them.
void watch_fds(Instance& self) {
  const auto* fds = host_extension<clap_host_posix_fd_support_t>(self.host(), CLAP_EXT_POSIX_FD_SUPPORT);
  const auto& window = self.main().window;
  if (fds == nullptr || fds->register_fd == nullptr || !window) return;
  for (int fd : window->fds())
    if (fds->register_fd(self.host(), fd, CLAP_POSIX_FD_READ)) self.gui().watched_fds.push_back(fd);
}

// ---- clap.gui ----

bool is_api_supported(const clap_plugin_t* plugin, const char* api, bool is_floating) noexcept {
  return gui_call(plugin, false, "gui.is_api_supported", [&](Instance&) { return is_our_api(api, is_floating); });
}

bool get_preferred_api(const clap_plugin_t* plugin, const char** api, bool* is_floating) noexcept {
  return gui_call(plugin, false, "gui.get_preferred_api", [&](Instance& self) {
    if (api == nullptr || is_floating == nullptr) return null_argument(self, "gui.get_preferred_api");
    *api = kApi;
    *is_floating = false;
    return true;
  });
}

bool create(const clap_plugin_t* plugin, const char* api, bool is_floating) noexcept {
  // Nothing is built yet: the window comes with set_parent.
  return gui_call(plugin, false, "gui.create", [&](Instance&) { return is_our_api(api, is_floating); });
}

void destroy(const clap_plugin_t* plugin) noexcept {
  gui_call(plugin, 0, "gui.destroy", [](Instance& self) {
    self.close_editor();
    return 0;
  });
}

bool set_scale(const clap_plugin_t* plugin, double scale) noexcept {
  // X11 sizes are physical pixels: the window size never depends on the scale.
  return gui_call(plugin, false, "gui.set_scale", [&](Instance& self) {
    self.main().scale = scale;
    return true;
  });
}

bool get_size(const clap_plugin_t* plugin, std::uint32_t* width, std::uint32_t* height) noexcept {
  return gui_call(plugin, false, "gui.get_size", [&](Instance& self) {
    if (width == nullptr || height == nullptr) return null_argument(self, "gui.get_size");
    const varnel_core::Size base = base_size(self);
    const GuiSize size = size_for_zoom(base.width, base.height, self.main().zoom);
    *width = size.width;
    *height = size.height;
    return true;
  });
}

bool can_resize(const clap_plugin_t* plugin) noexcept {
  return gui_call(plugin, false, "gui.can_resize", [](Instance&) { return true; });
}

bool get_resize_hints(const clap_plugin_t* plugin, clap_gui_resize_hints_t* hints) noexcept {
  return gui_call(plugin, false, "gui.get_resize_hints", [&](Instance& self) {
    if (hints == nullptr) return null_argument(self, "gui.get_resize_hints");
    const varnel_core::Size base = base_size(self);
    hints->can_resize_horizontally = true;
    hints->can_resize_vertically = true;
    hints->preserve_aspect_ratio = true;
    hints->aspect_ratio_width = scaled_extent(base.width, 1.0f);
    hints->aspect_ratio_height = scaled_extent(base.height, 1.0f);
    return true;
  });
}

bool adjust_size(const clap_plugin_t* plugin, std::uint32_t* width, std::uint32_t* height) noexcept {
  return gui_call(plugin, false, "gui.adjust_size", [&](Instance& self) {
    if (width == nullptr || height == nullptr) return null_argument(self, "gui.adjust_size");
    const varnel_core::Size base = base_size(self);
    const GuiSize size = size_for_zoom(base.width, base.height, snapped_zoom(base.width, base.height, *width, *height));
    *width = size.width;
    *height = size.height;
    return true;
  });
}

bool set_size(const clap_plugin_t* plugin, std::uint32_t width, std::uint32_t height) noexcept {
  return gui_call(plugin, false, "gui.set_size", [&](Instance& self) {
    self.core().set_host_size(width, height);
    return true;
  });
}

bool set_parent(const clap_plugin_t* plugin, const clap_window_t* window) noexcept {
  return gui_call(plugin, false, "gui.set_parent", [&](Instance& self) {
    if (window == nullptr || window->api == nullptr || std::strcmp(window->api, kApi) != 0 || window->x11 == 0) {
      self.report(CLAP_LOG_ERROR, "host window has no usable handle");
      return false;
    }
    if (!self.core().open_editor(static_cast<std::uintptr_t>(window->x11))) return false;
    // A new parent replaces the window; the old one's descriptors go with it.
    unwatch_fds(self);
    watch_fds(self);
    GuiRegistrations& gui = self.gui();
    if (!gui.timer) {
      const auto* timers = host_extension<clap_host_timer_support_t>(self.host(), CLAP_EXT_TIMER_SUPPORT);
      clap_id id = CLAP_INVALID_ID;
      if (timers != nullptr && timers->register_timer != nullptr &&
          timers->register_timer(self.host(), kTimerPeriodMs, &id))
        gui.timer = TimerRegistration{timers, id};
    }
    return true;
  });
}

bool set_transient(const clap_plugin_t* plugin, const clap_window_t* window) noexcept {
  return gui_call(plugin, false, "gui.set_transient", [&](Instance& self) {
    if (window == nullptr) return null_argument(self, "gui.set_transient");
    return true;  // an embedded editor has no transient parent to honour
  });
}

void suggest_title(const clap_plugin_t* plugin, const char* title) noexcept {
  // The title of an embedded window is the host's; a valid one is accepted and ignored.
  gui_call(plugin, false, "gui.suggest_title", [&](Instance& self) {
    if (title == nullptr) return null_argument(self, "gui.suggest_title");
    if (!varnel_core::is_valid_utf8(title)) {
      self.report(CLAP_LOG_HOST_MISBEHAVING, "gui.suggest_title was called with a title that is not UTF-8");
      return false;
    }
    return true;
  });
}

bool show(const clap_plugin_t* plugin) noexcept {
  return gui_call(plugin, false, "gui.show", [](Instance& self) {
    if (self.main().window) self.main().window->show();
    return true;
  });
}

bool hide(const clap_plugin_t* plugin) noexcept {
  return gui_call(plugin, false, "gui.hide", [](Instance& self) {
    if (self.main().window) self.main().window->hide();
    return true;
  });
}

// ---- clap.timer-support ----

void on_timer(const clap_plugin_t* plugin, clap_id) noexcept {
  gui_call(plugin, 0, "timer_support.on_timer", [](Instance& self) {
    self.core().tick();
    return 0;
  });
}

// ---- clap.posix-fd-support ----

void on_fd(const clap_plugin_t* plugin, int fd, clap_posix_fd_flags_t) noexcept {
  gui_call(plugin, 0, "posix_fd_support.on_fd", [&](Instance& self) {
    // A descriptor of a window that closed meanwhile is not ours any more.
    const std::vector<int>& watched = self.gui().watched_fds;
    if (std::find(watched.begin(), watched.end(), fd) != watched.end()) self.core().on_fd(fd);
    return 0;
  });
}

}  // namespace

void Instance::close_editor() noexcept {
  if (gui_.timer) {
    if (gui_.timer->timers->unregister_timer != nullptr) gui_.timer->timers->unregister_timer(host_, gui_.timer->id);
    gui_.timer.reset();
  }
  unwatch_fds(*this);
  gui_.watched_fds.clear();
  core_.close_editor();
}

const clap_plugin_gui_t kGuiExtension{is_api_supported, get_preferred_api, create,    destroy,      set_scale,
                                      get_size,         can_resize,        get_resize_hints, adjust_size, set_size,
                                      set_parent,       set_transient,     suggest_title, show,         hide};
const clap_plugin_timer_support_t kTimerExtension{on_timer};
const clap_plugin_posix_fd_support_t kPosixFdExtension{on_fd};

}  // namespace varnel_clap
