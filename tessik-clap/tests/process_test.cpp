// Audio through the built Tessik.clap: sample-accurate host events, and no allocation on the
// audio path.
#include "varnel_clap/clap_abi.h"
#include "varnel_clap_testing/test_host.hpp"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

// Counts every allocation made while `counting` is set, in this program and in the plug-in
// (its operator new resolves to this one).
namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
}  // namespace

// Every form of the global allocator is replaced, so nothing pairs ours with another's.
namespace {
void* counted_alloc(std::size_t size, std::size_t align) noexcept {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
  if (size == 0) size = 1;
  if (align <= alignof(std::max_align_t)) return std::malloc(size);
  return std::aligned_alloc(align, (size + align - 1) / align * align);
}
void* counted_or_throw(std::size_t size, std::size_t align) {
  if (void* p = counted_alloc(size, align)) return p;
  throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t n) { return counted_or_throw(n, 0); }
void* operator new[](std::size_t n) { return counted_or_throw(n, 0); }
void* operator new(std::size_t n, std::align_val_t a) { return counted_or_throw(n, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t n, std::align_val_t a) { return counted_or_throw(n, static_cast<std::size_t>(a)); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return counted_alloc(n, 0); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return counted_alloc(n, 0); }
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return counted_alloc(n, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return counted_alloc(n, static_cast<std::size_t>(a));
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

using varnel_clap_testing::OutputEvents;
using varnel_clap_testing::ParamEvents;
using varnel_clap_testing::TestHost;

const clap_plugin_factory_t& factory() {
  static const clap_plugin_factory_t* f = [] {
    void* lib = dlopen(TESSIK_CLAP_PATH, RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) throw std::runtime_error(dlerror());
    const auto* entry = static_cast<const clap_plugin_entry_t*>(dlsym(lib, "clap_entry"));
    entry->init(TESSIK_CLAP_PATH);
    return static_cast<const clap_plugin_factory_t*>(entry->get_factory(CLAP_PLUGIN_FACTORY_ID));
  }();
  return *f;
}

// One activated, processing instance and stereo buffers for it.
class Running {
 public:
  explicit Running(std::uint32_t max_frames = 4096) {
    plugin_ = factory().create_plugin(&factory(), host_.clap(), "labs.orvane.tessik");
    EXPECT_TRUE(plugin_->init(plugin_));
    EXPECT_TRUE(plugin_->activate(plugin_, 48000.0, 1, max_frames));
    EXPECT_TRUE(plugin_->start_processing(plugin_));
  }
  ~Running() {
    plugin_->stop_processing(plugin_);
    plugin_->deactivate(plugin_);
    plugin_->destroy(plugin_);
  }

  // Processes `frames` samples of each channel starting at `offset`, in place.
  clap_process_status process(std::vector<float>& left, std::vector<float>& right, std::uint32_t offset,
                              std::uint32_t frames, ParamEvents& events) {
    float* chans[] = {left.data() + offset, right.data() + offset};
    clap_audio_buffer_t in{chans, nullptr, 2, 0, 0};
    clap_audio_buffer_t out{chans, nullptr, 2, 0, 0};
    const clap_process_t block{0, frames, nullptr, &in, &out, 1, 1, events.clap(), out_.clap()};
    return plugin_->process(plugin_, &block);
  }

  TestHost host_;
  OutputEvents out_;
  const clap_plugin_t* plugin_ = nullptr;
};

std::vector<float> signal(std::size_t n, float freq) {
  std::vector<float> s(n);
  for (std::size_t i = 0; i < n; ++i) s[i] = 0.6f * std::sin(freq * static_cast<float>(i));
  return s;
}

}  // namespace

// An event at time 100 of a 256-frame block must sound exactly like the same event at time 0
// of a block that starts at sample 100.
TEST(ProcessTest, HostEventsTakeEffectAtTheirSamplePosition) {
  std::vector<float> a_left = signal(256, 0.05f), a_right = signal(256, 0.11f);
  std::vector<float> b_left = a_left, b_right = a_right;
  {
    Running run;
    ParamEvents events;
    events.add(100, 4, 2.0);   // Low Bit Depth
    events.add(100, 37, 30.0); // Mix
    ASSERT_EQ(run.process(a_left, a_right, 0, 256, events), CLAP_PROCESS_CONTINUE_IF_NOT_QUIET);
  }
  {
    Running run;
    ParamEvents none, events;
    events.add(0, 4, 2.0);
    events.add(0, 37, 30.0);
    ASSERT_EQ(run.process(b_left, b_right, 0, 100, none), CLAP_PROCESS_CONTINUE_IF_NOT_QUIET);
    ASSERT_EQ(run.process(b_left, b_right, 100, 156, events), CLAP_PROCESS_CONTINUE_IF_NOT_QUIET);
  }
  EXPECT_EQ(a_left, b_left);
  EXPECT_EQ(a_right, b_right);
}

TEST(ProcessTest, TheAudioPathNeverAllocates) {
  // The counter must see the plug-in's own allocations, or a zero below proves nothing.
  allocations.store(0);
  counting.store(true);
  auto run_ptr = std::make_unique<Running>();
  counting.store(false);
  ASSERT_GT(allocations.load(), 0);
  Running& run = *run_ptr;
  std::vector<float> left = signal(4096, 0.03f), right = signal(4096, 0.07f);
  ParamEvents events;
  for (std::uint32_t t = 0; t < 512; t += 16) {
    events.add(t, 1 + t % 38, static_cast<double>(t % 7));  // every kind of parameter moves
  }
  events.add(300, 36, 1.0);  // Stereo: Separate
  ParamEvents none;
  // Warm up once (first-touch work belongs to activation, not to steady processing).
  ASSERT_EQ(run.process(left, right, 0, 512, none), CLAP_PROCESS_CONTINUE_IF_NOT_QUIET);
  allocations.store(0);
  counting.store(true);
  for (std::uint32_t offset = 0; offset + 512 <= left.size(); offset += 512) {
    run.process(left, right, offset, 512, offset == 0 ? events : none);
  }
  run.process(left, right, 0, 1, none);
  run.process(left, right, 0, 0, none);
  counting.store(false);
  EXPECT_EQ(allocations.load(), 0);
}
