// A probe plug-in for the host tool's tests. Its output shows where each parameter event took
// effect: left = left input × Gain (id 3), right = right input + Out Level (id 7), so a silent
// input turns the right channel into a record of Out Level, frame by frame. Every process call
// is checked against the ABI's rules; a block a host gets wrong fails with a logged reason.
// Built with clap.params (names, ranges, texts) and, with PROBE_WITHOUT_PARAMS, without it.
// With clap.params a Gain event glides in over 64 frames, as a smoothing plug-in's parameter
// would, while a value flushed before processing takes effect at once: a host that sends its
// starting settings as events instead of flushing them shows as a glide at the file's start.
#include "varnel_clap/clap_abi.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Events carry these ids, while params_get_info is asked by position: index 0 is id 3 and index 1
// is id 7.
constexpr clap_id kGainId = 3;
constexpr clap_id kLevelId = 7;
// Gains above this fail the block, so a test can make a render fail half-way.
constexpr double kRefusedGain = 3.9;
#ifndef PROBE_WITHOUT_PARAMS
constexpr double kGainGlideFrames = 64.0;
#else
constexpr double kGainGlideFrames = 0.0;  // nothing could flush it: events take effect at once
#endif

const char* const kFeatures[] = {CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, nullptr};
// factory_create compares the requested id with the one in here, and the plug-ins it makes keep a
// pointer to this record, so it has to be static.
const clap_plugin_descriptor_t kDescriptor = {
    CLAP_VERSION_INIT, "test.tessik-host.probe", "Probe", "Orvane Labs", "", "", "", "0.0.0",
    "Shows where parameter events land", kFeatures};

struct Probe {
  // The host holds a pointer to this member, so deleting the Probe ends the host's handle too.
  clap_plugin_t plugin;
  // Borrowed, not owned: log_error calls through it, so it must stay valid for as long as the
  // plug-in exists.
  const clap_host_t* host;
  bool active = false;
  // Set by start_processing and cleared by stop_processing; params_flush reads it to choose
  // between a jump and a glide.
  bool processing = false;
  std::uint32_t min_frames = 0;
  std::uint32_t max_frames = 0;
  double gain = 1.0;         // applied now
  double gain_target = 1.0;  // where a glide goes
  double gain_step = 0.0;    // per frame while gliding
  double level = 0.0;
};

// Leaves the change to step_gain unless it is to take effect at once; a jump also ends a glide
// that is still running, because gain and target become equal.
void set_gain(Probe& probe, double value, bool at_once) {
  probe.gain_target = value;
  if (at_once || kGainGlideFrames <= 0.0) {
    probe.gain = value;
    probe.gain_step = 0.0;
  } else {
    // The step is a size without a sign, since step_gain works out the direction. From 1.0 to 0.5
    // it is 0.5 / 64 = 0.0078125 per frame. A new event during a glide starts from the gain
    // reached so far, so there is no jump.
    probe.gain_step = (value > probe.gain ? value - probe.gain : probe.gain - value) / kGainGlideFrames;
  }
}

// Moves the gain one frame closer and lands exactly on the target once a step or less is left, so
// rounding can neither overshoot nor leave a remainder. With a step of 0 and gain equal to target
// it changes nothing.
void step_gain(Probe& probe) {
  const double d = probe.gain_target - probe.gain;
  if (d > probe.gain_step) probe.gain += probe.gain_step;
  else if (d < -probe.gain_step) probe.gain -= probe.gain_step;
  else probe.gain = probe.gain_target;
}

// Works only for plug-ins made by factory_create, which stores the Probe's address in plugin_data.
Probe& self(const clap_plugin_t* p) { return *static_cast<Probe*>(p->plugin_data); }

// A host without the log extension gets no reason, but the failed status from process still
// reaches it.
void log_error(const Probe& probe, const char* message) {
  const auto* log = static_cast<const clap_host_log_t*>(probe.host->get_extension(probe.host, CLAP_EXT_LOG));
  if (log != nullptr) log->log(probe.host, CLAP_LOG_ERROR, message);
}

bool init(const clap_plugin_t*) { return true; }
// Frees the whole Probe, including the clap_plugin_t that p points to, so p is dangling
// afterwards.
void destroy(const clap_plugin_t* p) { delete &self(p); }

// Refuses a second activation and requires 1 <= min_frames <= max_frames. Gain and level are left
// alone, so values flushed before activation are still there for the first block.
bool activate(const clap_plugin_t* p, double sample_rate, std::uint32_t min_frames, std::uint32_t max_frames) {
  Probe& probe = self(p);
  if (probe.active || sample_rate <= 0.0 || min_frames < 1 || max_frames < min_frames) return false;
  probe.active = true, probe.min_frames = min_frames, probe.max_frames = max_frames;
  return true;
}
void deactivate(const clap_plugin_t* p) { self(p).active = false; }
bool start_processing(const clap_plugin_t* p) {
  Probe& probe = self(p);
  if (!probe.active || probe.processing) return false;
  probe.processing = true;
  return true;
}
void stop_processing(const clap_plugin_t* p) { self(p).processing = false; }
void reset(const clap_plugin_t*) {}

// Returns the reason an event is refused, or null when it is fine. The order matters: the pointer
// is checked before the header is read, and size and type before the event is read as a value
// event.
const char* check_event(const clap_event_header_t* e, std::uint32_t previous_time, std::uint32_t frames) {
  if (e == nullptr) return "null event";
  if (e->size != sizeof(clap_event_param_value_t)) return "event size is not that of a value event";
  if (e->space_id != CLAP_CORE_EVENT_SPACE_ID || e->type != CLAP_EVENT_PARAM_VALUE) return "not a core value event";
  // Equal times are allowed, so several events may share a frame and are applied in list order.
  if (e->time < previous_time) return "events out of time order";
  // Times count from the start of the block: in a block of 256 frames the last valid time is 255.
  if (e->time >= frames) return "event time beyond the block";
  const auto* v = reinterpret_cast<const clap_event_param_value_t*>(e);
  if (v->cookie != nullptr || v->note_id != -1 || v->port_index != -1 || v->channel != -1 || v->key != -1)
    return "value event is not global (cookie, note id, port, channel, key)";
  if (v->param_id != kGainId && v->param_id != kLevelId) return "value event for an unknown parameter";
  return nullptr;
}

// Returns the first broken rule, or null. The port counts are checked before the ports are
// indexed, and process relies on all of these checks when it uses the buffers and the event list.
const char* check_block(const Probe& probe, const clap_process_t* b) {
  if (!probe.active || !probe.processing) return "process outside start_processing and stop_processing";
  if (b->frames_count < probe.min_frames || b->frames_count > probe.max_frames) return "block length outside the activated range";
  if (b->audio_inputs_count != 1 || b->audio_outputs_count != 1) return "expected one input and one output port";
  const clap_audio_buffer_t& in = b->audio_inputs[0];
  const clap_audio_buffer_t& out = b->audio_outputs[0];
  if (in.channel_count != 2 || out.channel_count != 2) return "expected two channels on each port";
  if (in.data32 == nullptr || out.data32 == nullptr || in.data64 != nullptr || out.data64 != nullptr)
    return "expected 32-bit buffers only";
  if (b->in_events == nullptr || b->out_events == nullptr) return "missing event lists";
  return nullptr;
}

// Renders in slices: the frames before an event are written with the old values, then the event is
// applied. On an error the frames already written stay in the output and the rest are not touched.
clap_process_status process(const clap_plugin_t* p, const clap_process_t* b) {
  Probe& probe = self(p);
  if (const char* why = check_block(probe, b)) {
    log_error(probe, why);
    return CLAP_PROCESS_ERROR;
  }
  const std::uint32_t frames = b->frames_count;
  float* const* in = b->audio_inputs[0].data32;
  float* const* out = b->audio_outputs[0].data32;
  const std::uint32_t count = b->in_events->size(b->in_events);
  std::uint32_t done = 0;
  // Continues from where the last slice stopped, so a second event on the same frame writes
  // nothing and simply takes effect after the first.
  const auto run_to = [&](std::uint32_t end) {
    // The level changes only between slices, so one read per slice is enough; the gain may glide
    // and is read on each frame.
    const auto level = static_cast<float>(probe.level);
    for (; done < end; ++done) {
      out[0][done] = in[0][done] * static_cast<float>(probe.gain);
      out[1][done] = in[1][done] + level;
      // Stepping after the write means a gliding gain is still the old one on the event's own
      // frame and reaches its target 64 frames later.
      step_gain(probe);
    }
  };
  std::uint32_t previous_time = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    const clap_event_header_t* e = b->in_events->get(b->in_events, i);
    if (const char* why = check_event(e, previous_time, frames)) {
      log_error(probe, why);
      return CLAP_PROCESS_ERROR;
    }
    previous_time = e->time;
    // Must run before the values change. With an event at time 10, frames 0 to 9 still get the old
    // level and frame 10 is the first with the new one.
    run_to(e->time);
    const auto* v = reinterpret_cast<const clap_event_param_value_t*>(e);
    if (v->param_id == kGainId) set_gain(probe, v->value, false);
    else probe.level = v->value;
    // Looks at the target, not the current gain, so the block fails at the event itself and not
    // some frames into the glide. The limit is below Gain's listed maximum of 4.0, so 3.95 is in
    // range and still fails here.
    if (probe.gain_target > kRefusedGain) {
      log_error(probe, "gains above 3.9 are refused");
      return CLAP_PROCESS_ERROR;
    }
  }
  // Writes what follows the last event, or the whole block when there were no events.
  run_to(frames);
  return CLAP_PROCESS_CONTINUE;
}

// The direction flag is ignored: input and output have one port each, both stereo, which is what
// check_block insists on.
std::uint32_t port_count(const clap_plugin_t*, bool) { return 1; }
bool port_get(const clap_plugin_t*, std::uint32_t index, bool, clap_audio_port_info_t* info) {
  if (index != 0) return false;
  *info = clap_audio_port_info_t{};
  info->id = 0;
  std::snprintf(info->name, sizeof info->name, "main");
  info->flags = CLAP_AUDIO_PORT_IS_MAIN;
  info->channel_count = 2;
  info->port_type = CLAP_PORT_STEREO;
  // Declares no pairing of input and output for in-place processing.
  info->in_place_pair = CLAP_INVALID_ID;
  return true;
}
const clap_plugin_audio_ports_t kAudioPorts = {port_count, port_get};

#ifndef PROBE_WITHOUT_PARAMS
struct ParamDef {
  clap_id id;
  const char* name;
  double min, max, default_value;
  const char* unit;  // optional in texts
};
// params_text_to_value picks the units by position, so Gain must stay first. The defaults repeat
// the starting values of gain and level in Probe and have to change with them.
const ParamDef kParams[] = {{kGainId, "Gain", 0.0, 4.0, 1.0, "%"}, {kLevelId, "Out Level", -100.0, 100.0, 0.0, "dB"}};

std::uint32_t params_count(const clap_plugin_t*) { return 2; }
bool params_get_info(const clap_plugin_t*, std::uint32_t index, clap_param_info_t* info) {
  if (index >= 2) return false;
  const ParamDef& d = kParams[index];
  *info = clap_param_info_t{};
  info->id = d.id;
  info->flags = CLAP_PARAM_IS_AUTOMATABLE;
  std::snprintf(info->name, sizeof info->name, "%s", d.name);
  info->min_value = d.min, info->max_value = d.max, info->default_value = d.default_value;
  return true;
}
// During a glide this gives the gain applied now, not the one it is heading for.
bool params_get_value(const clap_plugin_t* p, clap_id id, double* value) {
  if (id != kGainId && id != kLevelId) return false;
  *value = id == kGainId ? self(p).gain : self(p).level;
  return true;
}
// Gain 0.5 gives "50 %" and level 12.5 gives "12.50 dB"; snprintf cuts the text to fit a small
// buffer and still terminates it.
bool params_value_to_text(const clap_plugin_t*, clap_id id, double value, char* buffer, std::uint32_t capacity) {
  if ((id != kGainId && id != kLevelId) || capacity < 2) return false;
  if (id == kGainId) std::snprintf(buffer, capacity, "%.0f %%", value * 100.0);
  else std::snprintf(buffer, capacity, "%.2f dB", value);
  return true;
}
// Gain reads as a percentage ("50 %" or "50" is 0.5), Out Level as decibels ("12.5 dB").
bool params_text_to_value(const clap_plugin_t*, clap_id id, const char* text, double* value) {
  if (id != kGainId && id != kLevelId) return false;
  char* end = nullptr;
  const double number = std::strtod(text, &end);
  // No number was read, as with "%" alone or an empty text.
  if (end == text) return false;
  while (*end == ' ') ++end;
  const char* unit = id == kGainId ? kParams[0].unit : kParams[1].unit;
  // The unit may be missing, but whatever follows it must be the end of the text: "50 %" and "50"
  // pass, "50 dB" fails for Gain.
  if (std::strncmp(end, unit, std::strlen(unit)) == 0) end += std::strlen(unit);
  if (*end != '\0') return false;
  *value = id == kGainId ? number / 100.0 : number;
  return true;
}
// Values flushed outside processing (before activation, say) take effect at once.
void params_flush(const clap_plugin_t* p, const clap_input_events_t* in, const clap_output_events_t*) {
  Probe& probe = self(p);
  const std::uint32_t count = in != nullptr ? in->size(in) : 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    const clap_event_header_t* e = in->get(in, i);
    // Unlike process, a flush skips events it does not know instead of failing.
    if (e == nullptr || e->space_id != CLAP_CORE_EVENT_SPACE_ID || e->type != CLAP_EVENT_PARAM_VALUE) continue;
    const auto* v = reinterpret_cast<const clap_event_param_value_t*>(e);
    // While processing, a flushed gain glides like an event in a block, so the output does not
    // jump.
    if (v->param_id == kGainId) set_gain(probe, v->value, !probe.processing);
    else if (v->param_id == kLevelId) probe.level = v->value;
  }
}
const clap_plugin_params_t kParamsExtension = {params_count, params_get_info, params_get_value,
                                               params_value_to_text, params_text_to_value, params_flush};
#endif

const void* get_extension(const clap_plugin_t*, const char* id) {
  if (std::strcmp(id, CLAP_EXT_AUDIO_PORTS) == 0) return &kAudioPorts;
#ifndef PROBE_WITHOUT_PARAMS
  if (std::strcmp(id, CLAP_EXT_PARAMS) == 0) return &kParamsExtension;
#endif
  // In the build without clap.params a request for it ends here too, which is how the host learns
  // that it is missing.
  return nullptr;
}
void on_main_thread(const clap_plugin_t*) {}

std::uint32_t factory_count(const clap_plugin_factory_t*) { return 1; }
const clap_plugin_descriptor_t* factory_descriptor(const clap_plugin_factory_t*, std::uint32_t index) {
  return index == 0 ? &kDescriptor : nullptr;
}
const clap_plugin_t* factory_create(const clap_plugin_factory_t*, const clap_host_t* host, const char* id) {
  if (host == nullptr || std::strcmp(id, kDescriptor.id) != 0) return nullptr;
  // The caller owns the result and gives it back through destroy. The table is filled after the
  // allocation because plugin_data needs the Probe's own address.
  auto* probe = new Probe{};
  probe->host = host;
  probe->plugin = clap_plugin_t{&kDescriptor, probe, init, destroy, activate, deactivate, start_processing,
                                stop_processing, reset, process, get_extension, on_main_thread};
  return &probe->plugin;
}
const clap_plugin_factory_t kFactory = {factory_count, factory_descriptor, factory_create};

bool entry_init(const char*) { return true; }
void entry_deinit() {}
const void* entry_factory(const char* id) { return std::strcmp(id, CLAP_PLUGIN_FACTORY_ID) == 0 ? &kFactory : nullptr; }

}  // namespace

// The symbol a CLAP host looks up after loading the library; the attribute keeps it exported even
// when the build hides symbols by default.
extern "C" __attribute__((visibility("default"))) const clap_plugin_entry_t clap_entry = {
    CLAP_VERSION_INIT, entry_init, entry_deinit, entry_factory};
