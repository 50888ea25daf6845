// The editor as an LV2 X11 UI: it reaches its plug-in instance through instance-access, so it
// shares the instance's editor state, undo history and link exactly as the CLAP editor does.
// The host's idle calls drive it; what the editor edits goes to the host as control port
// writes, with ui:touch gestures around drags. UI thread only.
#include "records.hpp"

#include "varnel_plugin/gui_size.hpp"

#include <lv2/instance-access/instance-access.h>
#include <lv2/log/log.h>
#include <lv2/urid/urid.h>

#include <cstring>
#include <exception>
#include <optional>

namespace varnel_lv2 {

namespace {

class Ui {
 public:
  Ui(Instance& instance, LV2UI_Write_Function write, LV2UI_Controller controller, const LV2UI_Touch* touch,
     const LV2UI_Resize* resize) noexcept
      : instance_(instance), write_(write), controller_(controller), touch_(touch), resize_(resize) {}

  ~Ui() {
    instance_.core().close_editor();
    instance_.host().set_resizer(std::nullopt);
  }
  Ui(const Ui&) = delete;
  Ui& operator=(const Ui&) = delete;

  // Opens the editor in `parent`; false (logged by the core) when the window cannot open.
  bool open(std::uintptr_t parent, LV2UI_Widget* widget) {
    // Messages queued while no UI listened are stale: the host's ports are where it left them.
    instance_.to_ui().clear();
    if (resize_ != nullptr && resize_->ui_resize != nullptr)
      instance_.host().set_resizer(Lv2HostCalls::Resizer{resize_->handle, resize_->ui_resize});
    if (!instance_.core().open_editor(parent)) {
      instance_.host().set_resizer(std::nullopt);
      return false;
    }
    if (widget != nullptr) *widget = reinterpret_cast<LV2UI_Widget>(instance_.core().main().window->native_handle());
    // The host learns the editor's size before it lays out its window.
    const varnel_core::Size base = instance_.core().product().layout().size;
    const auto size = varnel_plugin::size_for_zoom(base.width, base.height, instance_.core().main().zoom);
    instance_.host().request_resize(size.width, size.height);
    return true;
  }

  // The host's idle: the editor ticks, then what it edited reaches the host's ports.
  void idle() {
    instance_.core().tick();
    while (const std::optional<HostMessage> m = instance_.to_ui().try_pop()) {
      const std::uint32_t port = instance_.port_of(m->index);
      switch (m->kind) {
        case HostMessage::Kind::Value:
          if (write_ != nullptr) write_(controller_, port, sizeof(float), 0, &m->value);
          break;
        case HostMessage::Kind::GestureBegin:
          if (touch_ != nullptr && touch_->touch != nullptr) touch_->touch(touch_->handle, port, true);
          break;
        case HostMessage::Kind::GestureEnd:
          if (touch_ != nullptr && touch_->touch != nullptr) touch_->touch(touch_->handle, port, false);
          break;
      }
    }
  }

  void show() {
    if (const auto& window = instance_.core().main().window) window->show();
  }
  void hide() {
    if (const auto& window = instance_.core().main().window) window->hide();
  }
  // The host sized the editor's window: the nearest zoom step.
  void resize(int width, int height) {
    if (width <= 0 || height <= 0) return;
    instance_.core().set_host_size(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
  }

 private:
  Instance& instance_;
  LV2UI_Write_Function write_;
  LV2UI_Controller controller_;
  const LV2UI_Touch* touch_;
  const LV2UI_Resize* resize_;
};

// Logs from the UI side through the features the UI was given (the instance may be missing).
void ui_log(const LV2_Feature* const* features, const char* message) noexcept {
  const auto* log = static_cast<const LV2_Log_Log*>(find_feature(features, LV2_LOG__log));
  const auto* map = static_cast<const LV2_URID_Map*>(find_feature(features, LV2_URID__map));
  const Lv2HostCalls host(log, map);
  host.log(varnel_plugin::Severity::HostMisbehaving, message);
}

LV2UI_Handle instantiate(const LV2UI_Descriptor* descriptor, const char* plugin_uri, const char*,
                         LV2UI_Write_Function write, LV2UI_Controller controller, LV2UI_Widget* widget,
                         const LV2_Feature* const* features) noexcept {
  if (descriptor == nullptr) return nullptr;
  const auto& record = *reinterpret_cast<const UiRecord*>(descriptor);
  if (plugin_uri == nullptr || record.names->plugin != plugin_uri) return nullptr;
  // The editor is the instance's own: without the instance there is nothing to show.
  auto* instance = static_cast<Instance*>(const_cast<void*>(find_feature(features, LV2_INSTANCE_ACCESS_URI)));
  if (instance == nullptr) {
    ui_log(features, "the host offers no instance access, so the editor cannot open (no custom UI)");
    return nullptr;
  }
  const void* parent = find_feature(features, LV2_UI__parent);
  if (parent == nullptr) {
    ui_log(features, "the host gives the editor no parent window");
    return nullptr;
  }
  if (instance->core().main().window) {
    ui_log(features, "the editor is already open for this instance");
    return nullptr;
  }
  try {
    auto ui = std::make_unique<Ui>(*instance, write, controller,
                                   static_cast<const LV2UI_Touch*>(find_feature(features, LV2_UI__touch)),
                                   static_cast<const LV2UI_Resize*>(find_feature(features, LV2_UI__resize)));
    if (!ui->open(reinterpret_cast<std::uintptr_t>(parent), widget)) return nullptr;
    return ui.release();
  } catch (const std::exception& e) {
    ui_log(features, e.what());
  } catch (...) {
    ui_log(features, "internal failure opening the editor");
  }
  return nullptr;
}

Ui& self(LV2UI_Handle handle) noexcept { return *static_cast<Ui*>(handle); }

void cleanup(LV2UI_Handle handle) noexcept { delete &self(handle); }

// Host values reach the editor through the instance's own processing; the copy the host sends
// here would only repeat them.
void port_event(LV2UI_Handle, std::uint32_t, std::uint32_t, std::uint32_t, const void*) noexcept {}

template <typename Body>
int guarded(Body&& body) noexcept {
  try {
    body();
    return 0;
  } catch (...) {
    return 1;
  }
}

int idle(LV2UI_Handle handle) noexcept { return guarded([&] { self(handle).idle(); }); }
int show(LV2UI_Handle handle) noexcept { return guarded([&] { self(handle).show(); }); }
int hide(LV2UI_Handle handle) noexcept { return guarded([&] { self(handle).hide(); }); }
int resize(LV2UI_Feature_Handle handle, int width, int height) noexcept {
  return guarded([&] { self(handle).resize(width, height); });
}

constexpr LV2UI_Idle_Interface kIdle{idle};
constexpr LV2UI_Show_Interface kShow{show, hide};
const LV2UI_Resize kResize{nullptr, resize};

const void* extension_data(const char* uri) noexcept {
  if (uri == nullptr) return nullptr;
  if (std::strcmp(uri, LV2_UI__idleInterface) == 0) return &kIdle;
  if (std::strcmp(uri, LV2_UI__showInterface) == 0) return &kShow;
  if (std::strcmp(uri, LV2_UI__resize) == 0) return &kResize;
  return nullptr;
}

}  // namespace

void fill_ui_record(UiRecord& record) {
  record.record.instantiate = instantiate;
  record.record.cleanup = cleanup;
  record.record.port_event = port_event;
  record.record.extension_data = extension_data;
}

}  // namespace varnel_lv2
