// A minimal CLAP host for tests: records what the plug-in logs, and builds process blocks
// with event lists. Single-threaded; tests only.
#pragma once

#include "varnel_clap/clap_abi.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace varnel_clap_testing {

struct LogLine {
  clap_log_severity severity;
  std::string message;
  bool operator==(const LogLine&) const = default;
};

class TestHost {
 public:
  explicit TestHost(bool with_log = true) : with_log_(with_log) {
    host_ = clap_host_t{CLAP_VERSION_INIT, this, "varnel test host", "Orvane Labs", "", "0.0.0",
                        get_extension, noop, noop, noop};
    log_ = clap_host_log_t{log};
  }
  TestHost(const TestHost&) = delete;
  TestHost& operator=(const TestHost&) = delete;

  const clap_host_t* clap() const { return &host_; }

  std::vector<LogLine> logs;
  std::vector<std::string> queried;  // extension ids the plug-in asked for
  // Set, the host offers "clap.params" and answers request_flush with it, at once.
  std::function<void()> on_request_flush;

 private:
  static TestHost& self(const clap_host_t* h) { return *static_cast<TestHost*>(h->host_data); }
  static const void* get_extension(const clap_host_t* h, const char* id) {
    TestHost& host = self(h);
    host.queried.emplace_back(id);
    if (host.with_log_ && std::strcmp(id, CLAP_EXT_LOG) == 0) return &host.log_;
    if (host.on_request_flush && std::strcmp(id, CLAP_EXT_PARAMS) == 0) return &host.params_;
    return nullptr;
  }
  static void request_flush(const clap_host_t* h) { self(h).on_request_flush(); }
  static void rescan(const clap_host_t*, clap_param_rescan_flags) {}
  static void clear(const clap_host_t*, clap_id, clap_param_clear_flags) {}
  static void log(const clap_host_t* h, clap_log_severity severity, const char* message) {
    self(h).logs.push_back({severity, message});
  }
  static void noop(const clap_host_t*) {}

  clap_host_t host_;
  clap_host_log_t log_;
  clap_host_params_t params_{rescan, clear, request_flush};
  bool with_log_;
};

// An input event list over parameter value events, in the order given.
class ParamEvents {
 public:
  void add(std::uint32_t time, clap_id id, double value) {
    clap_event_param_value_t ev{};
    ev.header = {sizeof(clap_event_param_value_t), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
    ev.param_id = id;
    ev.note_id = -1, ev.port_index = -1, ev.channel = -1, ev.key = -1;
    ev.value = value;
    events_.push_back(ev);
  }
  // Any other event kind, to check that it is ignored.
  void add_raw(const clap_event_param_value_t& ev) { events_.push_back(ev); }

  const clap_input_events_t* clap() {
    list_ = clap_input_events_t{this, size, get};
    return &list_;
  }

 private:
  static std::uint32_t size(const clap_input_events_t* l) {
    return static_cast<std::uint32_t>(static_cast<ParamEvents*>(l->ctx)->events_.size());
  }
  static const clap_event_header_t* get(const clap_input_events_t* l, std::uint32_t i) {
    return &static_cast<ParamEvents*>(l->ctx)->events_[i].header;
  }
  std::vector<clap_event_param_value_t> events_;
  clap_input_events_t list_{};
};

// An output list that records every event's header fields and, for values, the value.
class OutputEvents {
 public:
  struct Pushed {
    std::uint16_t type;
    clap_id param_id;
    double value;
  };
  std::vector<Pushed> pushed;

  const clap_output_events_t* clap() {
    list_ = clap_output_events_t{this, try_push};
    return &list_;
  }

 private:
  static bool try_push(const clap_output_events_t* l, const clap_event_header_t* e) {
    auto* self = static_cast<OutputEvents*>(l->ctx);
    Pushed p{e->type, 0, 0.0};
    if (e->type == CLAP_EVENT_PARAM_VALUE) {
      const auto* v = reinterpret_cast<const clap_event_param_value_t*>(e);
      p.param_id = v->param_id, p.value = v->value;
    } else if (e->type == CLAP_EVENT_PARAM_GESTURE_BEGIN || e->type == CLAP_EVENT_PARAM_GESTURE_END) {
      p.param_id = reinterpret_cast<const clap_event_param_gesture_t*>(e)->param_id;
    }
    self->pushed.push_back(p);
    return true;
  }
  clap_output_events_t list_{};
};

}  // namespace varnel_clap_testing
