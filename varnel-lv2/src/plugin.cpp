// The plug-in descriptor's callbacks: short trampolines to the instance; no exception crosses
// the C boundary.
#include "records.hpp"

#include <cstdio>
#include <cstring>
#include <exception>

namespace varnel_lv2 {

namespace {

// Connects LV2's C callbacks to an Instance. instantiate creates the object whose pointer becomes
// the host's handle, self turns that handle back into the object for the later calls, and cleanup
// deletes it. Activation, save and restore catch exceptions and log them through the instance's
// host, while a failed creation has no instance to log through and writes to stderr.
// fill_plugin_record puts the callbacks into the descriptor.
Instance& self(LV2_Handle handle) noexcept { return *static_cast<Instance*>(handle); }

LV2_Handle instantiate(const LV2_Descriptor* descriptor, double sample_rate, const char*,
                       const LV2_Feature* const* features) noexcept {
  if (descriptor == nullptr) return nullptr;
  // Valid only because the LV2_Descriptor is the first member of PluginRecord, and only for
  // descriptors that live inside such a record.
  const auto& record = *reinterpret_cast<const PluginRecord*>(descriptor);
  try {
    return Instance::create(*record.product, *record.names, sample_rate, features);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "[LV2_PLUGIN_ERROR] could not create an instance: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "[LV2_PLUGIN_ERROR] could not create an instance\n");
  }
  // Reached only after a caught exception; a null handle tells the host that instantiation failed.
  return nullptr;
}

void connect_port(LV2_Handle handle, std::uint32_t port, void* data) noexcept { self(handle).connect(port, data); }

void activate(LV2_Handle handle) noexcept {
  try {
    self(handle).activate();
  } catch (...) {
    self(handle).host().log(varnel_plugin::Severity::PluginMisbehaving, "internal failure in activate");
  }
}

void run(LV2_Handle handle, std::uint32_t frames) noexcept { self(handle).run(frames); }

void deactivate(LV2_Handle handle) noexcept { self(handle).deactivate(); }

// Ends the ownership the host received from instantiate, so the handle is dead after this call.
void cleanup(LV2_Handle handle) noexcept { delete &self(handle); }

LV2_State_Status save(LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state, std::uint32_t,
                      const LV2_Feature* const*) noexcept {
  try {
    return self(handle).save(store, state);
  } catch (...) {
    self(handle).host().log(varnel_plugin::Severity::PluginMisbehaving, "internal failure in state save");
  }
  // Only the catch path gets here; otherwise the instance's own status has already been returned.
  return LV2_STATE_ERR_UNKNOWN;
}

LV2_State_Status restore(LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state,
                         std::uint32_t, const LV2_Feature* const*) noexcept {
  try {
    return self(handle).restore(retrieve, state);
  } catch (...) {
    self(handle).host().log(varnel_plugin::Severity::PluginMisbehaving, "internal failure in state restore");
  }
  return LV2_STATE_ERR_UNKNOWN;
}

// Static storage keeps the pointer handed out by extension_data valid after the call returns.
constexpr LV2_State_Interface kState{save, restore};

const void* extension_data(const char* uri) noexcept {
  if (uri != nullptr && std::strcmp(uri, LV2_STATE__interface) == 0) return &kState;
  return nullptr;
}

}  // namespace

// Sets the function pointers alone; product and names must be filled in before instantiate runs,
// as it dereferences both.
void fill_plugin_record(PluginRecord& record) {
  record.record.instantiate = instantiate;
  record.record.connect_port = connect_port;
  record.record.activate = activate;
  record.record.run = run;
  record.record.deactivate = deactivate;
  record.record.cleanup = cleanup;
  record.record.extension_data = extension_data;
}

}  // namespace varnel_lv2
