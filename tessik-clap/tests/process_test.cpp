// Audio through the built Tessik.clap: sample-accurate host events, and no allocation on the
// audio path.
#include "varnel_clap/clap_abi.h"
#include "varnel_clap_testing/loaded_module.hpp"
#include "varnel_clap_testing/memory_stream.hpp"
#include "varnel_clap_testing/test_host.hpp"
#include "varnel_core_testing/counting_allocator.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

using varnel_core_testing::allocations;
using varnel_core_testing::counting;
using varnel_core_testing::live_bytes;

namespace {

using varnel_clap_testing::OutputEvents;
using varnel_clap_testing::ParamEvents;
using varnel_clap_testing::TestHost;

const clap_plugin_factory_t& factory() { return varnel_clap_testing::loaded_factory(TESSIK_CLAP_PATH); }

// One activated, processing instance and stereo buffers for it.
class Running {
 public:
  explicit Running(std::uint32_t max_frames = 4096, double sample_rate = 48000.0) {
    plugin_ = factory().create_plugin(&factory(), host_.clap(), "labs.orvane.tessik");
    EXPECT_TRUE(plugin_->init(plugin_));
    EXPECT_TRUE(plugin_->activate(plugin_, sample_rate, 1, max_frames));
    EXPECT_TRUE(plugin_->start_processing(plugin_));
  }
  ~Running() {
    plugin_->stop_processing(plugin_);
    plugin_->deactivate(plugin_);
    plugin_->destroy(plugin_);
  }
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;

  const clap_plugin_params_t& params() const {
    return *static_cast<const clap_plugin_params_t*>(plugin_->get_extension(plugin_, CLAP_EXT_PARAMS));
  }
  double value(clap_id id) const {
    double v = std::nan("");
    EXPECT_TRUE(params().get_value(plugin_, id, &v));
    return v;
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

namespace {

bool finite_from(const std::vector<float>& samples, std::size_t from) {
  for (std::size_t i = from; i < samples.size(); ++i)
    if (!std::isfinite(samples[i])) return false;
  return true;
}

float peak(const std::vector<float>& samples) {
  float p = 0.0f;
  for (float x : samples) p = std::max(p, std::fabs(x));
  return p;
}

// The parameter values of a saved state (records of id and f32 bits after the header).
std::vector<float> saved_values(const clap_plugin_t* plugin) {
  const auto* state = static_cast<const clap_plugin_state_t*>(plugin->get_extension(plugin, CLAP_EXT_STATE));
  varnel_clap_testing::MemoryStream stream;
  EXPECT_TRUE(state->save(plugin, &stream.out));
  std::uint32_t count = 0;
  std::memcpy(&count, stream.bytes.data() + 8, 4);
  std::vector<float> values;
  for (std::uint32_t k = 0; k < count; ++k) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, stream.bytes.data() + 12 + 8 * k + 4, 4);
    values.push_back(std::bit_cast<float>(bits));
  }
  return values;
}

}  // namespace

// A NaN or an infinity from the host, by any door, is ignored: the sound, the value the host
// reads back and the saved state stay finite, through resets and re-activation.
TEST(HostFaultsTest, NonFiniteParameterValuesAreIgnoredAtEveryDoor) {
  const clap_id kIds[] = {1, 3, 4, 9, 11, 34, 35, 36, 37, 38};  // gain, gamma, bits, on, decay, globals
  const double kBad[] = {std::nan(""), HUGE_VAL, -HUGE_VAL};
  enum class Door { ProcessEvent, FlushActive, FlushInactive };
  for (Door door : {Door::ProcessEvent, Door::FlushActive, Door::FlushInactive}) {
    for (clap_id id : kIds) {
      for (double bad : kBad) {
        SCOPED_TRACE("door " + std::to_string(static_cast<int>(door)) + ", id " + std::to_string(id) + ", " +
                     std::to_string(bad));
        Running run(256);
        const double before = run.value(id);
        ParamEvents events;
        events.add(0, id, bad);
        std::vector<float> left = signal(256, 0.05f), right = signal(256, 0.02f);
        if (door == Door::FlushInactive) {
          run.plugin_->stop_processing(run.plugin_);
          run.plugin_->deactivate(run.plugin_);
          run.params().flush(run.plugin_, events.clap(), nullptr);
          ASSERT_TRUE(run.plugin_->activate(run.plugin_, 48000.0, 1, 256));
          ASSERT_TRUE(run.plugin_->start_processing(run.plugin_));
        } else if (door == Door::FlushActive) {
          run.params().flush(run.plugin_, events.clap(), nullptr);
        }
        ParamEvents none;
        ASSERT_EQ(run.process(left, right, 0, 256, door == Door::ProcessEvent ? events : none),
                  CLAP_PROCESS_CONTINUE_IF_NOT_QUIET);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(run.value(id)), std::bit_cast<std::uint64_t>(before));
        for (float v : saved_values(run.plugin_)) EXPECT_TRUE(std::isfinite(v));

        // Later blocks, a reset and a re-activation all still sound.
        run.plugin_->reset(run.plugin_);
        run.plugin_->stop_processing(run.plugin_);
        run.plugin_->deactivate(run.plugin_);
        ASSERT_TRUE(run.plugin_->activate(run.plugin_, 48000.0, 1, 256));
        ASSERT_TRUE(run.plugin_->start_processing(run.plugin_));
        left = signal(256, 0.05f), right = signal(256, 0.02f);
        ASSERT_EQ(run.process(left, right, 0, 256, none), CLAP_PROCESS_CONTINUE_IF_NOT_QUIET);
        EXPECT_TRUE(finite_from(left, 0) && finite_from(right, 0));
        EXPECT_GT(peak(left), 0.01f);
        EXPECT_TRUE(run.host_.logs.empty());
      }
    }
  }
}

TEST(HostFaultsTest, UnusableSampleRatesAreRefusedAndEveryAudioRateRuns) {
  struct Refused {
    double rate;
    const char* message;
  };
  const Refused kRefused[] = {
      {0.0, "sample rate 0 Hz is not supported"},
      {-44100.0, "sample rate -44100 Hz is not supported"},
      {std::nan(""), "sample rate nan Hz is not supported"},
      {HUGE_VAL, "sample rate inf Hz is not supported"},
      {-HUGE_VAL, "sample rate -inf Hz is not supported"},
      {1.0, "sample rate 1 Hz is not supported"},
      {4000.0, "sample rate 4000 Hz is not supported"},  // the crossovers no longer fit
      {4.0e6, "sample rate 4000000 Hz is not supported"},
      {1e300, "sample rate 1e+300 Hz is not supported"},
  };
  for (const Refused& r : kRefused) {
    SCOPED_TRACE(r.message);
    TestHost host;
    const clap_plugin_t* p = factory().create_plugin(&factory(), host.clap(), "labs.orvane.tessik");
    ASSERT_TRUE(p->init(p));
    EXPECT_FALSE(p->activate(p, r.rate, 1, 256));
    EXPECT_THAT(host.logs, testing::ElementsAre(varnel_clap_testing::LogLine{CLAP_LOG_HOST_MISBEHAVING, r.message}));
    p->destroy(p);
  }
  for (double rate : {4100.0, 8000.0, 11025.0, 44100.0, 96000.0, 192000.0, 384000.0, 768000.0, 3072000.0}) {
    SCOPED_TRACE(rate);
    Running run(1024, rate);
    std::vector<float> left = signal(1024, 0.01f), right = signal(1024, 0.03f);
    ParamEvents none;
    ASSERT_EQ(run.process(left, right, 0, 1024, none), CLAP_PROCESS_CONTINUE_IF_NOT_QUIET);
    EXPECT_TRUE(finite_from(left, 0) && finite_from(right, 0));
    EXPECT_GT(peak(left), 0.01f);
    EXPECT_TRUE(run.host_.logs.empty());
  }
}

// One bad input sample costs at most the rest of its 32-sample control block: from the next
// one on, the output is finite again, whatever the settings.
TEST(HostFaultsTest, NonFiniteInputIsForgottenWithinOneControlBlock) {
  struct Setting {
    const char* name;
    std::vector<std::pair<clap_id, double>> values;
  };
  const Setting kSettings[] = {
      {"defaults", {}},
      {"auto gain, range detectors, separate", {{2, 1}, {13, 1}, {24, 1}, {10, 1}, {21, 1}, {32, 1}, {36, 1}}},
      {"auto gain, peak detectors, mono", {{2, 1}, {13, 1}, {24, 1}, {10, 0}, {21, 0}, {32, 0}, {36, 0}}},
  };
  const float kBad[] = {std::nanf(""), HUGE_VALF, -HUGE_VALF};
  for (const Setting& setting : kSettings) {
    for (float bad : kBad) {
      for (std::size_t channel : {0u, 1u}) {
        for (std::size_t at : {0u, 31u, 100u}) {
          SCOPED_TRACE(std::string(setting.name) + ", " + std::to_string(bad) + " at " + std::to_string(at) +
                       " of channel " + std::to_string(channel));
          Running run(1024);
          ParamEvents events;
          for (auto [id, v] : setting.values) events.add(0, id, v);
          std::vector<float> chans[2] = {signal(1024, 0.05f), signal(1024, 0.13f)};
          chans[channel][at] = bad;
          ASSERT_EQ(run.process(chans[0], chans[1], 0, 256, events), CLAP_PROCESS_CONTINUE_IF_NOT_QUIET);
          ParamEvents none;
          ASSERT_EQ(run.process(chans[0], chans[1], 256, 768, none), CLAP_PROCESS_CONTINUE_IF_NOT_QUIET);
          const std::size_t next_block = (at / 32 + 1) * 32;
          EXPECT_TRUE(finite_from(chans[0], next_block));
          EXPECT_TRUE(finite_from(chans[1], next_block));
          EXPECT_GT(peak(std::vector<float>(chans[0].begin() + 512, chans[0].end())), 0.01f);
        }
      }
    }
  }
}

// With the editor closed, every host change still passes through the editor's model; a long
// automated session must not pile them up.
TEST(HostFaultsTest, ThreeMillionHostChangesWithTheEditorClosedKeepMemoryFlat) {
  TestHost host;
  const clap_plugin_t* p = factory().create_plugin(&factory(), host.clap(), "labs.orvane.tessik");
  ASSERT_TRUE(p->init(p));
  const auto& params = *static_cast<const clap_plugin_params_t*>(p->get_extension(p, CLAP_EXT_PARAMS));
  // Every flush moves all 38 parameters to new values, so every one is a change to record.
  const auto flush_all = [&](std::uint32_t round) {
    ParamEvents events;
    for (clap_id id = 1; id <= 38; ++id) events.add(0, id, (round + id) % 2 == 0 ? 1e9 : -1e9);  // max, min
    params.flush(p, events.clap(), nullptr);
  };
  constexpr std::uint32_t kRounds = 3'000'000 / 38 + 1;
  for (std::uint32_t r = 0; r < 1000; ++r) flush_all(r);
  const long long settled = live_bytes.load();
  for (std::uint32_t r = 1000; r < kRounds; ++r) {
    flush_all(r);
    if (r % 20'000 == 0) (void)saved_values(p);  // a state save pumps too
  }
  double v = 0.0;
  ASSERT_TRUE(params.get_value(p, 1, &v));
  EXPECT_LT(live_bytes.load() - settled, 64 * 1024);
  p->destroy(p);
}
