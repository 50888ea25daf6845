// The entry holder, the plug-in factory and the descriptor it owns. Main thread in practice;
// serialised by the holder's mutex because several hosts in one process may share the library.
#include "varnel_clap/entry.hpp"

#include "host_log.hpp"
#include "instance.hpp"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace varnel_clap {

struct Entry::Factory {
  clap_plugin_factory_t record;  // first member: the factory pointer the host holds is this
  const varnel_plugin::Product* product;
  // Descriptor strings live here; the descriptor points into them.
  std::string id, name, vendor, version;
  std::vector<std::string> feature_texts;
  std::vector<const char*> features;  // null-terminated
  clap_plugin_descriptor_t descriptor;
};

namespace {

Entry::Factory* factory_of(const clap_plugin_factory_t* f) {
  // The record is the first member of Factory, so the host's pointer is the Factory's.
  return reinterpret_cast<Entry::Factory*>(const_cast<clap_plugin_factory_t*>(f));
}

std::uint32_t get_plugin_count(const clap_plugin_factory_t*) { return 1; }

const clap_plugin_descriptor_t* get_plugin_descriptor(const clap_plugin_factory_t* f, std::uint32_t index) {
  if (f == nullptr || index != 0) return nullptr;
  return &factory_of(f)->descriptor;
}

const clap_plugin_t* create_plugin(const clap_plugin_factory_t* f, const clap_host_t* host,
                                   const char* plugin_id) {
  if (f == nullptr) return nullptr;
  Entry::Factory* factory = factory_of(f);
  if (host == nullptr) {
    factory_error("Plugin factory method was called with null clap_host pointer");
    return nullptr;
  }
  if (plugin_id == nullptr || std::strcmp(plugin_id, factory->id.c_str()) != 0) return nullptr;
  try {
    return Instance::create(*factory->product, factory->descriptor, host);
  } catch (...) {
    factory_error("Plugin factory could not create an instance");
    return nullptr;
  }
}

}  // namespace

Entry::Entry(const varnel_plugin::Product& product) noexcept : product_(product) {}
Entry::~Entry() = default;

void Entry::instantiate_locked() {
  auto f = std::make_unique<Factory>();
  f->record = {get_plugin_count, get_plugin_descriptor, create_plugin};
  f->product = &product_;
  const varnel_plugin::PluginIdentity& who = product_.identity();
  f->id = who.id, f->name = who.name, f->vendor = who.vendor, f->version = who.version;
  for (std::string_view feature : who.features) f->feature_texts.emplace_back(feature);
  for (const std::string& text : f->feature_texts) f->features.push_back(text.c_str());
  f->features.push_back(nullptr);
  f->descriptor = clap_plugin_descriptor_t{
      CLAP_VERSION_INIT, f->id.c_str(), f->name.c_str(), f->vendor.c_str(), "", "", "",
      f->version.c_str(), "", f->features.data()};
  factory_ = std::move(f);
  count_ = 1;
}

bool Entry::init(const char*) noexcept {
  std::lock_guard lock(mutex_);
  try {
    if (!factory_) {
      instantiate_locked();
    } else {
      ++count_;
    }
  } catch (...) {
    factory_error("Plugin entry could not be initialised");
    return false;
  }
  return true;
}

void Entry::deinit() noexcept {
  std::lock_guard lock(mutex_);
  if (!factory_) return;  // a deinit without a matching init
  if (count_ <= 1) {
    factory_.reset();
    count_ = 0;
  } else {
    --count_;
  }
}

const void* Entry::get_factory(const char* factory_id) noexcept {
  if (factory_id == nullptr || std::strcmp(factory_id, CLAP_PLUGIN_FACTORY_ID) != 0) return nullptr;
  std::lock_guard lock(mutex_);
  try {
    // Some hosts skip init; serve them as if they had called it once.
    if (!factory_) instantiate_locked();
  } catch (...) {
    factory_error("Plugin entry could not be initialised");
    return nullptr;
  }
  return &factory_->record;
}

bool Entry::is_instantiated() const noexcept {
  std::lock_guard lock(mutex_);
  return factory_ != nullptr;
}

std::uint32_t Entry::init_count() const noexcept {
  std::lock_guard lock(mutex_);
  return count_;
}

}  // namespace varnel_clap
