// A small LV2 host on lilv for the tests: it loads the built bundle, maps URIs, records what
// the plug-in logs, and runs one instance with its own port buffers. Single-threaded.
#pragma once

#include <dlfcn.h>
#include <lilv/lilv.h>
#include <gtest/gtest.h>
#include <lv2/atom/atom.h>
#include <lv2/log/log.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace tessik_lv2_testing {

// Has to equal the plug-in's URI in the bundle's Turtle, or World finds no plug-in and throws.
inline constexpr const char* kUri = "urn:labs.orvane.tessik";
inline constexpr std::uint32_t kControls = 38;
// Ports 0 to 3 carry audio, so the controls take ports 4 to 41 and parameter id n sits on port n +
// 3.
inline constexpr std::uint32_t kFirstControl = 4;

// URIs to URIDs and back; ids start at 1.
class UridMap {
 public:
  // Both structs carry this object's address as their handle, so a map must stay where it was
  // built; a copy's callbacks would still reach the original.
  UridMap() {
    map_ = LV2_URID_Map{this, map};
    unmap_ = LV2_URID_Unmap{this, unmap};
  }
  LV2_URID_Map* lv2_map() { return &map_; }
  LV2_URID_Unmap* lv2_unmap() { return &unmap_; }
  LV2_URID id(const char* uri) { return map(this, uri); }

 private:
  // The id is the position in the list plus one: the first URI gets 1, the second 2, and the first
  // asked for again gets 1. The list only grows, so an id keeps its meaning, and 0 is never given
  // out because LV2 uses it for failure.
  static LV2_URID map(LV2_URID_Map_Handle h, const char* uri) {
    auto& uris = static_cast<UridMap*>(h)->uris_;
    for (std::size_t i = 0; i < uris.size(); ++i)
      if (uris[i] == uri) return static_cast<LV2_URID>(i + 1);
    uris.emplace_back(uri);
    return static_cast<LV2_URID>(uris.size());
  }
  static const char* unmap(LV2_URID_Unmap_Handle h, LV2_URID id) {
    auto& uris = static_cast<UridMap*>(h)->uris_;
    // Rejects 0 before the subtraction, which would otherwise wrap, and any id that was never
    // given out.
    return id >= 1 && id <= uris.size() ? uris[id - 1].c_str() : nullptr;
  }
  std::vector<std::string> uris_;
  LV2_URID_Map map_;
  LV2_URID_Unmap unmap_;
};

// The log feature, recording every line.
class Log {
 public:
  // The two names are the static members below, which hide the C functions inside this class. The
  // handle is this object's address, so it must not move while a plug-in holds the feature.
  explicit Log(UridMap& map) : map_(map) { log_ = LV2_Log_Log{this, printf, vprintf}; }
  LV2_Log_Log* lv2() { return &log_; }
  std::vector<std::string> lines;

 private:
  // Keeps at most 511 characters of a message, while the return value is the full formatted
  // length. The message type is dropped, so a test sees the text alone.
  static int vprintf(LV2_Log_Handle h, LV2_URID, const char* fmt, va_list ap) {
    char text[512];
    const int n = std::vsnprintf(text, sizeof text, fmt, ap);
    static_cast<Log*>(h)->lines.emplace_back(text);
    return n;
  }
  // Packs its arguments into a va_list and hands them to the class's own vprintf, so both ways of
  // logging end in the same list.
  static int printf(LV2_Log_Handle h, LV2_URID type, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    const int n = vprintf(h, type, fmt, ap);
    va_end(ap);
    return n;
  }
  UridMap& map_;
  LV2_Log_Log log_;
};

// The lilv world with the built bundle loaded, once per process.
class World {
 public:
  // Built on first use and kept until the program ends. Every instance shares its URID map, so a
  // number means the same URI in all of them.
  static World& get() {
    static World world;
    return world;
  }
  LilvWorld* lilv() { return world_; }
  const LilvPlugin* plugin() { return plugin_; }
  UridMap& urids() { return urids_; }
  // The plug-in pointer belongs to the world and is not freed separately.
  ~World() { lilv_world_free(world_); }

 private:
  World() : world_(lilv_world_new()) {
    // Kept loaded for the whole run, as a host keeps a library its sessions use: lilv unloads
    // it with the last instance, and its libraries' static data would then read as leaked.
    const std::string binary = std::string(TESSIK_LV2_BUNDLE) + "/Tessik.so";
    // The handle is not kept: RTLD_NODELETE alone holds the library in memory, even after lilv
    // closes its own reference.
    if (dlopen(binary.c_str(), RTLD_NOW | RTLD_NODELETE) == nullptr) throw std::runtime_error(dlerror());
    // Lilv identifies a bundle by the URI of its folder, and the closing slash is part of it.
    const std::string bundle = "file://" + std::string(TESSIK_LV2_BUNDLE) + "/";
    LilvNode* node = lilv_new_uri(world_, bundle.c_str());
    lilv_world_load_specifications(world_);
    lilv_world_load_plugin_classes(world_);
    lilv_world_load_bundle(world_, node);
    // Loading does not take over the node, so it is freed here, as is the URI node after the
    // lookup.
    lilv_node_free(node);
    LilvNode* uri = lilv_new_uri(world_, kUri);
    plugin_ = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world_), uri);
    lilv_node_free(uri);
    if (plugin_ == nullptr) throw std::runtime_error("Tessik.lv2 is not in the bundle folder");
  }
  LilvWorld* world_;
  const LilvPlugin* plugin_ = nullptr;
  UridMap urids_;
};

// One instance with stereo buffers and a value per control port.
class Lv2Instance {
 public:
  // Builds the feature list, instantiates, then reads the defaults and connects every port. A
  // refused instantiation is not an error here: the constructor returns early with no controls,
  // and ok() reports it, so test ok() before using anything else.
  explicit Lv2Instance(double sample_rate = 48000.0, std::uint32_t max_frames = 4096, bool with_log = true)
      : log_(World::get().urids()), in_(2, std::vector<float>(max_frames)), out_(2, std::vector<float>(max_frames)) {
    map_feature_ = LV2_Feature{LV2_URID__map, World::get().urids().lv2_map()};
    unmap_feature_ = LV2_Feature{LV2_URID__unmap, World::get().urids().lv2_unmap()};
    log_feature_ = LV2_Feature{LV2_LOG__log, log_.lv2()};
    // Holds pointers to this object's own members and must end with a null, which is added after
    // the optional log feature.
    features_ = {&map_feature_, &unmap_feature_};
    if (with_log) features_.push_back(&log_feature_);
    features_.push_back(nullptr);
    instance_ = lilv_plugin_instantiate(World::get().plugin(), sample_rate, features_.data());
    if (instance_ == nullptr) return;
    const LilvPlugin* plugin = World::get().plugin();
    // Lilv writes one value per port, audio ports included, so the array covers them all. Dropping
    // the first four then leaves controls_[0] as the default of parameter 1.
    std::vector<float> defaults(lilv_plugin_get_num_ports(plugin));
    lilv_plugin_get_port_ranges_float(plugin, nullptr, nullptr, defaults.data());
    controls_.assign(defaults.begin() + kFirstControl, defaults.end());
    connect_all();
  }
  ~Lv2Instance() {
    if (instance_ == nullptr) return;
    // LV2 requires an active instance to be deactivated before it is freed, hence the flag.
    if (active_) lilv_instance_deactivate(instance_);
    lilv_instance_free(instance_);
  }
  // The plug-in holds pointers into this object's buffers and features, so a copy would share an
  // instance that both would free.
  Lv2Instance(const Lv2Instance&) = delete;
  Lv2Instance& operator=(const Lv2Instance&) = delete;

  bool ok() const { return instance_ != nullptr; }
  LilvInstance* lilv() { return instance_; }
  const std::vector<std::string>& logs() const { return log_.lines; }
  const LV2_Feature* const* features() const { return features_.data(); }
  void activate() {
    lilv_instance_activate(instance_);
    active_ = true;
  }
  void deactivate() {
    lilv_instance_deactivate(instance_);
    active_ = false;
  }
  // Control port values by parameter id (1..38).
  float& control(std::uint32_t id) { return controls_[id - 1]; }
  // The ports point straight at these floats, so a written value counts from the next run.
  // Anything that reallocates the vector must be followed by connect_all().
  std::vector<float>& controls() { return controls_; }
  void connect_all() {
    lilv_instance_connect_port(instance_, 0, in_[0].data());
    lilv_instance_connect_port(instance_, 1, in_[1].data());
    lilv_instance_connect_port(instance_, 2, out_[0].data());
    lilv_instance_connect_port(instance_, 3, out_[1].data());
    // Entry k goes to port 4 + k: parameter 1 to port 4, parameter 38 to port 41.
    for (std::uint32_t k = 0; k < kControls; ++k) lilv_instance_connect_port(instance_, kFirstControl + k, &controls_[k]);
  }
  // Runs `frames` frames of `left`/`right` from `offset`, appending the output.
  void run(const std::vector<float>& left, const std::vector<float>& right, std::size_t offset, std::uint32_t frames,
           std::vector<float>& out_left, std::vector<float>& out_right) {
    // The slice is copied to the start of the buffers, where the ports are connected. The frames
    // must fit both the max_frames given at construction and what remains of the input after the
    // offset.
    std::copy_n(left.begin() + static_cast<std::ptrdiff_t>(offset), frames, in_[0].begin());
    std::copy_n(right.begin() + static_cast<std::ptrdiff_t>(offset), frames, in_[1].begin());
    lilv_instance_run(instance_, frames);
    // Appending lets consecutive runs build one continuous signal: blocks of 100 and 156 frames
    // give 256 samples.
    out_left.insert(out_left.end(), out_[0].begin(), out_[0].begin() + frames);
    out_right.insert(out_right.end(), out_[1].begin(), out_[1].begin() + frames);
  }
  std::vector<std::vector<float>>& inputs() { return in_; }
  std::vector<std::vector<float>>& outputs() { return out_; }

 private:
  Log log_;
  LV2_Feature map_feature_{}, unmap_feature_{}, log_feature_{};
  std::vector<const LV2_Feature*> features_;
  LilvInstance* instance_ = nullptr;
  bool active_ = false;
  std::vector<std::vector<float>> in_, out_;
  std::vector<float> controls_;
};

// The state interface, driven as a host drives it: one property in memory.

struct StoredState {
  std::map<LV2_URID, std::pair<LV2_URID, std::vector<std::uint8_t>>> properties;  // key -> (type, bytes)
  static LV2_State_Status store(LV2_State_Handle h, std::uint32_t key, const void* value, std::size_t size,
                                std::uint32_t type, std::uint32_t) {
    const auto* bytes = static_cast<const std::uint8_t*>(value);
    // The value is only lent for the call, so its bytes are copied. Storing the same key again
    // replaces the earlier entry.
    static_cast<StoredState*>(h)->properties[key] = {type, std::vector<std::uint8_t>(bytes, bytes + size)};
    return LV2_STATE_SUCCESS;
  }
  static const void* retrieve(LV2_State_Handle h, std::uint32_t key, std::size_t* size, std::uint32_t* type,
                              std::uint32_t* flags) {
    auto& props = static_cast<StoredState*>(h)->properties;
    const auto found = props.find(key);
    // An unknown key gives null and leaves size, type and flags unwritten.
    if (found == props.end()) return nullptr;
    *size = found->second.second.size();
    *type = found->second.first;
    *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
    // Points into the map, so the StoredState must outlive the restore call and stay unchanged
    // during it.
    return found->second.second.data();
  }
};

// Goes through the same map the plug-in was given, so both sides arrive at the same number for
// this URI.
inline LV2_URID state_key() { return World::get().urids().id("urn:labs.orvane.tessik:state"); }
inline LV2_URID chunk() { return World::get().urids().id(LV2_ATOM__Chunk); }

inline const LV2_State_Interface& state_interface(Lv2Instance& instance) {
  return *static_cast<const LV2_State_Interface*>(lilv_instance_get_extension_data(instance.lilv(), LV2_STATE__interface));
}

// Lets the plug-in save into memory and returns the bytes. Exactly one property is expected, under
// the state key and of type Chunk. If the key is missing the result is empty and the test has
// already failed on the status, the count or both, unless another key was used.
inline std::vector<std::uint8_t> lv2_save(Lv2Instance& instance) {
  StoredState stored;
  const LV2_Handle handle = lilv_instance_get_handle(instance.lilv());
  EXPECT_EQ(state_interface(instance).save(handle, StoredState::store, &stored, 0, instance.features()), LV2_STATE_SUCCESS);
  EXPECT_EQ(stored.properties.size(), 1u);
  const auto found = stored.properties.find(state_key());
  if (found == stored.properties.end()) return {};
  EXPECT_EQ(found->second.first, chunk());
  return found->second.second;
}

// Wraps the bytes as that single property and hands back the plug-in's status unchecked, so a
// caller can pass a damaged blob and judge the answer itself.
inline LV2_State_Status lv2_restore(Lv2Instance& instance, const std::vector<std::uint8_t>& blob) {
  StoredState stored;
  stored.properties[state_key()] = {chunk(), blob};
  const LV2_Handle handle = lilv_instance_get_handle(instance.lilv());
  return state_interface(instance).restore(handle, StoredState::retrieve, &stored, 0, instance.features());
}

}  // namespace tessik_lv2_testing
