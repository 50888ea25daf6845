// `tessik-host gui PLUGIN.clap`: a top-level X11 window hosting the plug-in's editor through
// "clap.gui", with the plug-in's timers ("clap.timer-support") and descriptors
// ("clap.posix-fd-support") driven from one poll loop, as a Linux DAW drives them. The
// parameter events the editor sends are printed, one line each, from a params flush every
// 16 ms (the instance is never activated, so flush runs on this, the main, thread).
#include "commands.hpp"
#include "plugin_library.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef Status  // Xlib's macro for int; the name is ours below
#include <cairo.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tessik_host {

using varnel_core::failure;
using varnel_core::Result;
using varnel_core::Status;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kFlushPeriodMs = 16;

// SIGTERM and SIGINT end the loop, so the editor closes as the user's close button would close
// it (a drag in progress still ends its gesture). The flag is checked on every pass; the pipe
// wakes a pass that sleeps in poll.
int g_stop_pipe[2] = {-1, -1};
volatile std::sig_atomic_t g_stop = 0;

void on_stop_signal(int) {
  g_stop = 1;
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = write(g_stop_pipe[1], &byte, 1);
}

// How many of our own resize requests are remembered until the server reports them.
constexpr std::size_t kAskedSizes = 8;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct DisplayCloser {
  void operator()(Display* d) const { XCloseDisplay(d); }
};

// The host side of one editor session.
class GuiSession {
 public:
  explicit GuiSession(Display* display) : display_(display) {
    host_ = clap_host_t{CLAP_VERSION_INIT, this, "tessik-host", "Orvane Labs", "", "0.2.0",
                        get_extension, request_restart, request_process, request_callback};
  }
  GuiSession(const GuiSession&) = delete;
  GuiSession& operator=(const GuiSession&) = delete;
  ~GuiSession() {
    if (plugin_ != nullptr) {
      if (gui_created_) gui_->destroy(plugin_);
      // What the closing editor sent (a cut-short drag's gesture end); the second flush
      // carries anything the first one's pump moved on.
      flush_params();
      flush_params();
      plugin_->destroy(plugin_);
    }
    if (window_ != 0) XDestroyWindow(display_, window_);
    XFlush(display_);
  }

  Status start(const PluginLibrary& library, float zoom);
  Status load_state(const std::string& path);
  Status save_state(const std::string& path);
  int run(const GuiOptions& options);
  int loop(const GuiOptions& options);
  void dispatch_fds(const std::vector<pollfd>& polled, std::size_t first);
  void settle();

 private:
  struct Timer {
    clap_id id;
    std::uint32_t period_ms;
    Clock::time_point due;
  };

  static GuiSession& self(const clap_host_t* h) { return *static_cast<GuiSession*>(h->host_data); }
  static const void* get_extension(const clap_host_t* h, const char* id);
  static void request_restart(const clap_host_t*) {}
  static void request_process(const clap_host_t*) {}
  static void request_callback(const clap_host_t* h) { self(h).callback_wanted_ = true; }
  static void log(const clap_host_t*, clap_log_severity severity, const char* message) {
    std::fprintf(stderr, "plug-in log %d: %s\n", static_cast<int>(severity), message);
  }
  // clap.gui, host side.
  static void resize_hints_changed(const clap_host_t*) {}
  static bool request_resize(const clap_host_t* h, std::uint32_t width, std::uint32_t height);
  static bool request_show(const clap_host_t* h);
  static bool request_hide(const clap_host_t* h);
  static void closed(const clap_host_t* h, bool) { self(h).running_ = false; }
  // clap.timer-support, host side.
  static bool register_timer(const clap_host_t* h, std::uint32_t period_ms, clap_id* id);
  static bool unregister_timer(const clap_host_t* h, clap_id id);
  // clap.posix-fd-support, host side.
  static bool register_fd(const clap_host_t* h, int fd, clap_posix_fd_flags_t flags);
  static bool modify_fd(const clap_host_t* h, int fd, clap_posix_fd_flags_t flags);
  static bool unregister_fd(const clap_host_t* h, int fd);
  // clap.params, host side.
  static void rescan(const clap_host_t*, clap_param_rescan_flags) {}
  static void clear(const clap_host_t*, clap_id, clap_param_clear_flags) {}
  static void request_flush(const clap_host_t* h) { self(h).flush_wanted_ = true; }
  // clap.thread-check: everything here runs on the main thread.
  static bool is_main_thread(const clap_host_t*) { return true; }
  static bool is_audio_thread(const clap_host_t*) { return false; }

  static bool push_event(const clap_output_events_t* list, const clap_event_header_t* event);

  void flush_params();
  using Size = std::pair<std::uint32_t, std::uint32_t>;
  // Handles the events that have arrived on the connection.
  void handle_x_events();
  // Someone else resized the window to `outside` (it has `now`): snap to a size the editor
  // takes.
  void follow_resize(Size outside, Size now);
  void resize_to(std::uint32_t width, std::uint32_t height);
  Status screenshot(const std::string& path) const;
  std::string param_name(clap_id id) const;

  Display* display_;
  Window window_ = 0;
  Atom wm_delete_ = 0;
  clap_host_t host_{};
  const clap_plugin_t* plugin_ = nullptr;
  const clap_plugin_gui_t* gui_ = nullptr;
  const clap_plugin_params_t* params_ = nullptr;
  const clap_plugin_timer_support_t* timer_ext_ = nullptr;
  const clap_plugin_posix_fd_support_t* fd_ext_ = nullptr;
  bool gui_created_ = false;
  bool running_ = true;
  bool flush_wanted_ = false;
  bool callback_wanted_ = false;
  std::uint32_t width_ = 0, height_ = 0;  // the editor's size: the window's, once it follows
  Size seen_{0, 0};          // the window's size last reported
  std::deque<Size> asked_;   // our resizes not reported yet
  std::vector<Timer> timers_;
  clap_id next_timer_ = 1;
  std::map<int, clap_posix_fd_flags_t> fds_;
  std::map<clap_id, std::string> names_;

  const clap_host_log_t log_ext_{log};
  const clap_host_gui_t gui_host_{resize_hints_changed, request_resize, request_show, request_hide, closed};
  const clap_host_timer_support_t timer_host_{register_timer, unregister_timer};
  const clap_host_posix_fd_support_t fd_host_{register_fd, modify_fd, unregister_fd};
  const clap_host_params_t params_host_{rescan, clear, request_flush};
  const clap_host_thread_check_t thread_host_{is_main_thread, is_audio_thread};
};

const void* GuiSession::get_extension(const clap_host_t* h, const char* id) {
  if (id == nullptr) return nullptr;
  GuiSession& s = self(h);
  const std::string_view name = id;
  if (name == CLAP_EXT_LOG) return &s.log_ext_;
  if (name == CLAP_EXT_GUI) return &s.gui_host_;
  if (name == CLAP_EXT_TIMER_SUPPORT) return &s.timer_host_;
  if (name == CLAP_EXT_POSIX_FD_SUPPORT) return &s.fd_host_;
  if (name == CLAP_EXT_PARAMS) return &s.params_host_;
  if (name == CLAP_EXT_THREAD_CHECK) return &s.thread_host_;
  return nullptr;
}

bool GuiSession::request_resize(const clap_host_t* h, std::uint32_t width, std::uint32_t height) {
  GuiSession& s = self(h);
  if (width == 0 || height == 0) return false;
  s.resize_to(width, height);
  std::printf("resize %ux%u\n", width, height);
  std::fflush(stdout);
  return true;
}

bool GuiSession::request_show(const clap_host_t* h) {
  GuiSession& s = self(h);
  XMapWindow(s.display_, s.window_);
  if (s.gui_created_) s.gui_->show(s.plugin_);
  return true;
}

bool GuiSession::request_hide(const clap_host_t* h) {
  GuiSession& s = self(h);
  if (s.gui_created_) s.gui_->hide(s.plugin_);
  XUnmapWindow(s.display_, s.window_);
  return true;
}

bool GuiSession::register_timer(const clap_host_t* h, std::uint32_t period_ms, clap_id* id) {
  if (id == nullptr) return false;
  GuiSession& s = self(h);
  const std::uint32_t period = std::max<std::uint32_t>(period_ms, 1);
  *id = s.next_timer_++;
  s.timers_.push_back({*id, period, Clock::now() + std::chrono::milliseconds(period)});
  return true;
}

bool GuiSession::unregister_timer(const clap_host_t* h, clap_id id) {
  auto& timers = self(h).timers_;
  const auto it = std::find_if(timers.begin(), timers.end(), [&](const Timer& t) { return t.id == id; });
  if (it == timers.end()) return false;
  timers.erase(it);
  return true;
}

bool GuiSession::register_fd(const clap_host_t* h, int fd, clap_posix_fd_flags_t flags) {
  if (fd < 0) return false;
  return self(h).fds_.emplace(fd, flags).second;
}

bool GuiSession::modify_fd(const clap_host_t* h, int fd, clap_posix_fd_flags_t flags) {
  auto& fds = self(h).fds_;
  const auto it = fds.find(fd);
  if (it == fds.end()) return false;
  it->second = flags;
  return true;
}

bool GuiSession::unregister_fd(const clap_host_t* h, int fd) { return self(h).fds_.erase(fd) == 1; }

std::string GuiSession::param_name(clap_id id) const {
  const auto it = names_.find(id);
  return it == names_.end() ? "?" : it->second;
}

bool GuiSession::push_event(const clap_output_events_t* list, const clap_event_header_t* event) {
  const GuiSession& s = *static_cast<const GuiSession*>(list->ctx);
  if (event == nullptr || event->space_id != CLAP_CORE_EVENT_SPACE_ID) return true;
  switch (event->type) {
    case CLAP_EVENT_PARAM_GESTURE_BEGIN:
    case CLAP_EVENT_PARAM_GESTURE_END: {
      const auto* g = reinterpret_cast<const clap_event_param_gesture_t*>(event);
      std::printf("gesture %s %u \"%s\"\n", event->type == CLAP_EVENT_PARAM_GESTURE_BEGIN ? "begin" : "end",
                  g->param_id, s.param_name(g->param_id).c_str());
      break;
    }
    case CLAP_EVENT_PARAM_VALUE: {
      const auto* v = reinterpret_cast<const clap_event_param_value_t*>(event);
      std::printf("value %u \"%s\" %.9g\n", v->param_id, s.param_name(v->param_id).c_str(), v->value);
      break;
    }
    default: break;
  }
  std::fflush(stdout);
  return true;
}

void GuiSession::flush_params() {
  flush_wanted_ = false;
  if (params_ == nullptr || params_->flush == nullptr) return;
  static constexpr clap_input_events_t kNoInput{
      nullptr, [](const clap_input_events_t*) -> std::uint32_t { return 0; },
      [](const clap_input_events_t*, std::uint32_t) -> const clap_event_header_t* { return nullptr; }};
  const clap_output_events_t out{this, push_event};
  params_->flush(plugin_, &kNoInput, &out);
}

void GuiSession::resize_to(std::uint32_t width, std::uint32_t height) {
  width_ = width;
  height_ = height;
  XResizeWindow(display_, window_, width, height);
  XFlush(display_);
  asked_.emplace_back(width, height);
  if (asked_.size() > kAskedSizes) asked_.pop_front();
  if (gui_created_) gui_->set_size(plugin_, width, height);
}

Status GuiSession::start(const PluginLibrary& library, float zoom) {
  const clap_plugin_factory_t& factory = library.factory();
  const clap_plugin_descriptor_t* descriptor =
      factory.get_plugin_count(&factory) > 0 ? factory.get_plugin_descriptor(&factory, 0) : nullptr;
  if (descriptor == nullptr || descriptor->id == nullptr) return failure(library.path() + ": the library holds no plug-in");
  plugin_ = factory.create_plugin(&factory, &host_, descriptor->id);
  if (plugin_ == nullptr) return failure(library.path() + ": could not create \"" + descriptor->id + "\"");
  if (!plugin_->init(plugin_)) {
    plugin_->destroy(plugin_);
    plugin_ = nullptr;
    return failure(library.path() + ": could not initialise \"" + descriptor->id + "\"");
  }
  gui_ = static_cast<const clap_plugin_gui_t*>(plugin_->get_extension(plugin_, CLAP_EXT_GUI));
  params_ = static_cast<const clap_plugin_params_t*>(plugin_->get_extension(plugin_, CLAP_EXT_PARAMS));
  timer_ext_ = static_cast<const clap_plugin_timer_support_t*>(plugin_->get_extension(plugin_, CLAP_EXT_TIMER_SUPPORT));
  fd_ext_ = static_cast<const clap_plugin_posix_fd_support_t*>(plugin_->get_extension(plugin_, CLAP_EXT_POSIX_FD_SUPPORT));
  if (gui_ == nullptr) return failure(library.path() + ": the plug-in has no editor (no clap.gui extension)");
  if (params_ != nullptr) {
    const std::uint32_t n = params_->count(plugin_);
    for (std::uint32_t i = 0; i < n; ++i) {
      clap_param_info_t info{};
      if (params_->get_info(plugin_, i, &info)) names_[info.id] = info.name;
    }
  }
  if (!gui_->is_api_supported(plugin_, CLAP_WINDOW_API_X11, false) || !gui_->create(plugin_, CLAP_WINDOW_API_X11, false))
    return failure(library.path() + ": the plug-in has no embedded X11 editor");
  gui_created_ = true;
  gui_->set_scale(plugin_, 1.0);
  // The zoom is a size to the plug-in: propose layout x zoom and take what it snaps to.
  std::uint32_t w = 0, h = 0;
  if (!gui_->get_size(plugin_, &w, &h)) return failure("the plug-in reports no editor size");
  w = static_cast<std::uint32_t>(static_cast<float>(w) * zoom + 0.5f);
  h = static_cast<std::uint32_t>(static_cast<float>(h) * zoom + 0.5f);
  if (gui_->can_resize(plugin_)) {
    gui_->adjust_size(plugin_, &w, &h);
    gui_->set_size(plugin_, w, h);
  }
  if (!gui_->get_size(plugin_, &width_, &height_) || width_ == 0 || height_ == 0)
    return failure("the plug-in reports no editor size");

  const int screen = DefaultScreen(display_);
  window_ = XCreateSimpleWindow(display_, RootWindow(display_, screen), 0, 0, width_, height_, 0,
                                BlackPixel(display_, screen), BlackPixel(display_, screen));
  const std::string title = std::string(descriptor->name != nullptr ? descriptor->name : "plug-in") + " (tessik-host)";
  XStoreName(display_, window_, title.c_str());
  wm_delete_ = XInternAtom(display_, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(display_, window_, &wm_delete_, 1);
  XSelectInput(display_, window_, StructureNotifyMask);
  XMapWindow(display_, window_);
  XSync(display_, False);
  seen_ = {width_, height_};

  clap_window_t parent{CLAP_WINDOW_API_X11, {}};
  parent.x11 = window_;
  if (!gui_->set_parent(plugin_, &parent)) return failure("the plug-in could not open its editor");
  gui_->show(plugin_);
  XSync(display_, False);
  std::printf("window 0x%lx %ux%u\n", window_, width_, height_);
  std::fflush(stdout);
  return {};
}

Status GuiSession::load_state(const std::string& path) {
  const auto* state = static_cast<const clap_plugin_state_t*>(plugin_->get_extension(plugin_, CLAP_EXT_STATE));
  if (state == nullptr) return failure("the plug-in has no clap.state extension");
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return failure(path + ": " + std::strerror(errno));
  struct Reader {
    std::FILE* file;
    static std::int64_t read(const clap_istream_t* s, void* buffer, std::uint64_t size) {
      auto* self = static_cast<Reader*>(s->ctx);
      const std::size_t n = std::fread(buffer, 1, static_cast<std::size_t>(size), self->file);
      return std::ferror(self->file) ? -1 : static_cast<std::int64_t>(n);
    }
  } reader{file};
  const clap_istream_t stream{&reader, Reader::read};
  const bool loaded = state->load(plugin_, &stream);
  std::fclose(file);
  if (!loaded) return failure(path + ": the plug-in refused the state");
  return {};
}

Status GuiSession::save_state(const std::string& path) {
  const auto* state = static_cast<const clap_plugin_state_t*>(plugin_->get_extension(plugin_, CLAP_EXT_STATE));
  if (state == nullptr) return failure("the plug-in has no clap.state extension");
  std::vector<std::uint8_t> bytes;
  const clap_ostream_t stream{&bytes, [](const clap_ostream_t* s, const void* data, std::uint64_t size) -> std::int64_t {
                                auto* out = static_cast<std::vector<std::uint8_t>*>(s->ctx);
                                const auto* p = static_cast<const std::uint8_t*>(data);
                                out->insert(out->end(), p, p + size);
                                return static_cast<std::int64_t>(size);
                              }};
  if (!state->save(plugin_, &stream)) return failure("the plug-in could not save its state");
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return failure(path + ": " + std::strerror(errno));
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  if (std::fclose(file) != 0 || !written) return failure(path + ": could not write the state");
  return {};
}

void GuiSession::handle_x_events() {
  // A window manager's corner drag sends a burst of sizes, and our own resizes come back as
  // more: only the newest size from outside counts, and our own are no news.
  std::optional<Size> outside;  // the newest size not of our asking
  std::optional<Size> now;      // the newest size of all: what the window has
  // Only what is queued when the pass starts: a flood of events cannot keep the loop from
  // its timers and its stop check.
  for (int n = XEventsQueued(display_, QueuedAfterReading); n > 0 && running_; --n) {
    XEvent event;
    XNextEvent(display_, &event);
    if (event.type == ClientMessage && static_cast<Atom>(event.xclient.data.l[0]) == wm_delete_) {
      running_ = false;
    } else if (event.type == DestroyNotify && event.xdestroywindow.window == window_) {
      window_ = 0;
      running_ = false;
    } else if (event.type == ConfigureNotify && event.xconfigure.window == window_) {
      const Size size{static_cast<std::uint32_t>(event.xconfigure.width),
                      static_cast<std::uint32_t>(event.xconfigure.height)};
      // Managers repeat the current size in synthetic notices (after a move, or when they
      // refuse a request): no news, and answering it again would never end.
      if (size == seen_) continue;
      seen_ = size;
      now = size;
      // Our own request arriving (or an older one, while a newer one is on its way).
      if (const auto own = std::find(asked_.begin(), asked_.end(), size); own != asked_.end()) {
        asked_.erase(asked_.begin(), own + 1);
      } else {
        outside = size;
      }
    }
  }
  if (outside && running_) follow_resize(*outside, *now);
}

void GuiSession::follow_resize(Size outside, Size now) {
  // Snap the size from outside to one the editor takes.
  std::uint32_t w = outside.first, h = outside.second;
  if (!gui_->can_resize(plugin_) || !gui_->adjust_size(plugin_, &w, &h)) {
    w = width_, h = height_;  // a fixed-size editor: back to its size
  }
  if (Size{w, h} != now) {
    resize_to(w, h);
  } else if (w != width_ || h != height_) {
    // The window already has a size the editor takes: the editor follows it.
    width_ = w;
    height_ = h;
    gui_->set_size(plugin_, w, h);
  }
  std::printf("size %ux%u\n", w, h);
  std::fflush(stdout);
}

Status GuiSession::screenshot(const std::string& path) const {
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display_, window_, &attributes) == 0) return failure("the window is gone");
  XImage* image = XGetImage(display_, window_, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (image == nullptr) return failure("could not read the window's pixels");
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, image->width, image->height);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < image->height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < image->width; ++x) {
      const unsigned long p = XGetPixel(image, x, y);
      const auto channel = [&](unsigned long mask) {
        if (mask == 0) return 0u;
        const int shift = __builtin_ctzl(mask);
        const unsigned long v = (p & mask) >> shift;
        const unsigned long max = mask >> shift;
        return static_cast<unsigned>((v * 255 + max / 2) / max);
      };
      row[x] = 0xff000000u | channel(image->red_mask) << 16 | channel(image->green_mask) << 8 | channel(image->blue_mask);
    }
  }
  cairo_surface_mark_dirty(surface);
  XDestroyImage(image);
  const cairo_status_t status = cairo_surface_write_to_png(surface, path.c_str());
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) return failure(path + ": could not write the screenshot (" + cairo_status_to_string(status) + ")");
  std::printf("screenshot %s %dx%d\n", path.c_str(), attributes.width, attributes.height);
  std::fflush(stdout);
  return {};
}

int GuiSession::run(const GuiOptions& options) {
  if (options.load_state) {
    if (auto loaded = load_state(*options.load_state); !loaded) {
      std::fprintf(stderr, "tessik-host: %s\n", loaded.error().c_str());
      return 1;
    }
  }
  const int status = loop(options);
  if (options.save_state) {
    if (auto saved = save_state(*options.save_state); !saved) {
      std::fprintf(stderr, "tessik-host: %s\n", saved.error().c_str());
      return 1;
    }
  }
  return status;
}

int GuiSession::loop(const GuiOptions& options) {
  const Clock::time_point start = Clock::now();
  Clock::time_point next_flush = start;
  while (running_) {
    if (g_stop != 0) {
      // Asked to stop: input that already reached the editor's connection is handled first,
      // as it would be before a window manager's close arrived.
      settle();
      break;
    }
    // Everything due now, then sleep in poll until the next deadline or a ready descriptor.
    handle_x_events();
    const Clock::time_point now = Clock::now();
    for (std::size_t i = 0; i < timers_.size(); ++i) {
      Timer& t = timers_[i];
      if (t.due > now) continue;
      t.due = now + std::chrono::milliseconds(t.period_ms);
      const clap_id id = t.id;  // the call may unregister it
      if (timer_ext_ != nullptr) timer_ext_->on_timer(plugin_, id);
    }
    if (callback_wanted_) {
      callback_wanted_ = false;
      plugin_->on_main_thread(plugin_);
    }
    if (flush_wanted_ || now >= next_flush) {
      flush_params();
      next_flush = now + std::chrono::milliseconds(kFlushPeriodMs);
    }
    if (options.after_ms && ms_since(start) >= static_cast<double>(*options.after_ms)) {
      if (options.screenshot) {
        XSync(display_, False);
        if (auto shot = screenshot(*options.screenshot); !shot) {
          std::fprintf(stderr, "tessik-host: %s\n", shot.error().c_str());
          return 1;
        }
      }
      break;
    }
    if (!running_) break;

    Clock::time_point deadline = next_flush;
    for (const Timer& t : timers_) deadline = std::min(deadline, t.due);
    std::vector<pollfd> polled;
    polled.push_back({g_stop_pipe[0], POLLIN, 0});
    polled.push_back({ConnectionNumber(display_), POLLIN, 0});
    for (const auto& [fd, flags] : fds_) {
      short events = 0;
      if (flags & CLAP_POSIX_FD_READ) events |= POLLIN;
      if (flags & CLAP_POSIX_FD_WRITE) events |= POLLOUT;
      polled.push_back({fd, events, 0});
    }
    // Rounded up: a wait cut down to 0 ms would spin through the last millisecond before
    // every deadline. Events the connection already holds (read while sending) would not wake
    // poll, so they are handled at once; XPending also flushes what we sent.
    long long wait = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (XPending(display_) > 0 || g_stop != 0) wait = 0;
    const int ready = poll(polled.data(), polled.size(), static_cast<int>(std::clamp<long long>(wait, 0, 1000)));
    if (ready < 0 && errno != EINTR) {
      std::fprintf(stderr, "tessik-host: poll failed (%s)\n", std::strerror(errno));
      return 1;
    }
    dispatch_fds(polled, 2);
  }
  return 0;
}

void GuiSession::dispatch_fds(const std::vector<pollfd>& polled, std::size_t first) {
  for (std::size_t i = first; i < polled.size(); ++i) {
    if (polled[i].revents == 0) continue;
    // The plug-in may have unregistered it while handling an earlier one.
    if (!fds_.contains(polled[i].fd) || fd_ext_ == nullptr) continue;
    clap_posix_fd_flags_t flags = 0;
    if (polled[i].revents & POLLIN) flags |= CLAP_POSIX_FD_READ;
    if (polled[i].revents & POLLOUT) flags |= CLAP_POSIX_FD_WRITE;
    if (polled[i].revents & (POLLERR | POLLHUP | POLLNVAL)) flags |= CLAP_POSIX_FD_ERROR;
    fd_ext_->on_fd(plugin_, polled[i].fd, flags);
  }
}

void GuiSession::settle() {
  for (int round = 0; round < 8; ++round) {
    std::vector<pollfd> polled;
    for (const auto& [fd, flags] : fds_)
      if (flags & CLAP_POSIX_FD_READ) polled.push_back({fd, POLLIN, 0});
    if (polled.empty() || poll(polled.data(), polled.size(), 10) <= 0) break;
    dispatch_fds(polled, 0);
  }
  for (const Timer& t : std::vector<Timer>(timers_))
    if (timer_ext_ != nullptr) timer_ext_->on_timer(plugin_, t.id);
}

Status open_stop_pipe() {
  if (g_stop_pipe[0] >= 0) return {};
  if (pipe2(g_stop_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return failure(std::string("pipe: ") + std::strerror(errno));
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  return {};
}

// A file to read must be readable; a file to write needs a writable folder and may not be a
// folder itself.
Status check_paths(const GuiOptions& options) {
  if (options.load_state) {
    const std::string& path = *options.load_state;
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) return failure(path + ": is a folder, not a state file");
    if (access(path.c_str(), R_OK) != 0) return failure(path + ": " + std::strerror(errno));
  }
  for (const std::optional<std::string>* out : {&options.screenshot, &options.save_state}) {
    if (!*out) continue;
    const std::string& path = **out;
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) return failure(path + ": is a folder, not a file name");
    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (folder.empty()) folder = ".";
    if (!std::filesystem::is_directory(folder, error))
      return failure(path + ": the folder " + folder.string() + " does not exist");
    if (access(folder.c_str(), W_OK) != 0)
      return failure(path + ": cannot write in " + folder.string() + " (" + std::strerror(errno) + ")");
  }
  return {};
}

}  // namespace

bool display_available() {
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || *name == '\0') return false;
  std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
  return display != nullptr;
}

int gui(const GuiOptions& options) {
  // A mistyped path should not cost a whole session: the files are checked before any window.
  if (auto checked = check_paths(options); !checked) {
    std::fprintf(stderr, "tessik-host: %s\n", checked.error().c_str());
    return 1;
  }
  auto library = PluginLibrary::open(options.plugin_path);
  if (!library) {
    std::fprintf(stderr, "tessik-host: %s\n", library.error().c_str());
    return 1;
  }
  std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
  if (!display) {
    std::fprintf(stderr, "tessik-host: cannot open the X display \"%s\"\n",
                 std::getenv("DISPLAY") != nullptr ? std::getenv("DISPLAY") : "");
    return 1;
  }
  if (auto piped = open_stop_pipe(); !piped) {
    std::fprintf(stderr, "tessik-host: %s\n", piped.error().c_str());
    return 1;
  }
  int status = 0;
  {
    GuiSession session(display.get());
    if (auto started = session.start(*library, options.zoom); !started) {
      std::fprintf(stderr, "tessik-host: %s\n", started.error().c_str());
      return 1;
    }
    status = session.run(options);
  }  // gui destroy, a last flush (a drag cut short ends its gesture), plug-in destroy
  std::printf("closed\n");
  std::fflush(stdout);
  return status;
}

}  // namespace tessik_host
