// The built Tessik.lv2 in a lilv host, side by side with the built Tessik.clap: the same
// parameters, the same sound to the bit, and one state blob both editions read.
#include "lv2_host.hpp"

#include "tessik/params.hpp"
#include "varnel_clap/clap_abi.h"
#include "varnel_clap_testing/loaded_module.hpp"
#include "varnel_clap_testing/memory_stream.hpp"
#include "varnel_clap_testing/test_host.hpp"
#include "varnel_plugin/param_ids.hpp"
#include "varnel_plugin/state_blob.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <lv2/atom/atom.h>
#include <lv2/state/state.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

using tessik_lv2_testing::kControls;
using tessik_lv2_testing::lv2_restore;
using tessik_lv2_testing::lv2_save;
using tessik_lv2_testing::state_interface;
using tessik_lv2_testing::StoredState;
using tessik_lv2_testing::kFirstControl;
using tessik_lv2_testing::Lv2Instance;
using tessik_lv2_testing::World;
using testing::ElementsAre;
using testing::HasSubstr;
using varnel_clap_testing::ParamEvents;
using varnel_clap_testing::TestHost;

namespace {

// ---- the CLAP edition ----

const clap_plugin_factory_t& clap_factory() { return varnel_clap_testing::loaded_factory(TESSIK_CLAP_PATH); }

// Owns one plug-in object of the CLAP edition from creation to destruction. Copying is deleted
// because two copies would hold the same pointer and each would destroy it.
class ClapInstance {
 public:
  // The checks here are EXPECT because the ASSERT macros return from the function, which a
  // constructor does not allow. A failed init is therefore recorded and the test runs on.
  ClapInstance() {
    plugin_ = clap_factory().create_plugin(&clap_factory(), host_.clap(), "labs.orvane.tessik");
    EXPECT_TRUE(plugin_->init(plugin_));
  }
  // CLAP wants the reverse of the start-up order: stop processing, deactivate, then destroy. An
  // instance that was only flushed, loaded or saved was never activated, so it goes straight to
  // destroy.
  ~ClapInstance() {
    if (active_) {
      plugin_->stop_processing(plugin_);
      plugin_->deactivate(plugin_);
    }
    plugin_->destroy(plugin_);
  }
  ClapInstance(const ClapInstance&) = delete;
  ClapInstance& operator=(const ClapInstance&) = delete;

  // T has to be the struct that `id` stands for, since the cast from void pointer checks nothing.
  // The result is dereferenced at once, so this is only for extensions the plug-in offers.
  template <typename T>
  const T& ext(const char* id) const {
    return *static_cast<const T*>(plugin_->get_extension(plugin_, id));
  }
  // Later blocks may hold from 1 to `max_frames` frames. The rate of 48000 Hz matches the one that
  // signal() uses for its time axis.
  void activate(std::uint32_t max_frames) {
    EXPECT_TRUE(plugin_->activate(plugin_, 48000.0, 1, max_frames));
    EXPECT_TRUE(plugin_->start_processing(plugin_));
    active_ = true;
  }
  // One block with `events` at its first frame.
  void process(std::vector<float>& left, std::vector<float>& right, std::uint32_t frames, ParamEvents& events) {
    // Input and output point at the same two channels, so the plug-in works in place and the
    // caller's vectors hold the processed sound afterwards. Callers who still need the input must
    // pass copies.
    float* channels[2] = {left.data(), right.data()};
    clap_audio_buffer_t in{channels, nullptr, 2, 0, 0};
    clap_audio_buffer_t out{channels, nullptr, 2, 0, 0};
    clap_process_t block{};
    // In CLAP, -1 says that the host has no steady sample clock to offer.
    block.steady_time = -1;
    block.frames_count = frames;
    block.audio_inputs = &in;
    block.audio_outputs = &out;
    block.audio_inputs_count = 1;
    block.audio_outputs_count = 1;
    block.in_events = events.clap();
    // Takes whatever events the plug-in sends out; it is dropped at the end of the call, so
    // nothing here checks them.
    varnel_clap_testing::OutputEvents sink;
    block.out_events = sink.clap();
    EXPECT_EQ(plugin_->process(plugin_, &block), CLAP_PROCESS_CONTINUE_IF_NOT_QUIET);
  }
  // Hands over parameter changes without an audio block, which is how an instance that was never
  // activated can still be given settings.
  void flush(ParamEvents& events) {
    varnel_clap_testing::OutputEvents sink;
    ext<clap_plugin_params_t>(CLAP_EXT_PARAMS).flush(plugin_, events.clap(), sink.clap());
  }
  double value(clap_id id) const {
    // Starts as NaN, which equals nothing, so a get_value that fails to write makes the caller's
    // comparison fail as well.
    double v = std::nan("");
    EXPECT_TRUE(ext<clap_plugin_params_t>(CLAP_EXT_PARAMS).get_value(plugin_, id, &v));
    return v;
  }
  std::vector<std::uint8_t> save() const {
    varnel_clap_testing::MemoryStream stream;
    EXPECT_TRUE(ext<clap_plugin_state_t>(CLAP_EXT_STATE).save(plugin_, &stream.out));
    return stream.bytes;
  }
  // Returns the plug-in's answer instead of checking it here, so the test itself decides whether a
  // refusal is a failure.
  bool load(const std::vector<std::uint8_t>& bytes) const {
    varnel_clap_testing::MemoryStream stream(bytes);
    return ext<clap_plugin_state_t>(CLAP_EXT_STATE).load(plugin_, &stream.in);
  }
  // The editor's zoom, set as a host sizes the editor (no window needed).
  void set_zoom_size(std::uint32_t width, std::uint32_t height) {
    // The editor is created embedded (not floating) but never given a parent or shown. Setting the
    // size is enough to change the zoom that save() then writes.
    const auto& gui = ext<clap_plugin_gui_t>(CLAP_EXT_GUI);
    EXPECT_TRUE(gui.create(plugin_, CLAP_WINDOW_API_X11, false));
    EXPECT_TRUE(gui.set_size(plugin_, width, height));
  }
  const clap_plugin_t* plugin() const { return plugin_; }

 private:
  // Declared before `plugin_` so that the host exists when the constructor passes it to
  // create_plugin, and outlives the destroy call in the destructor body.
  TestHost host_;
  const clap_plugin_t* plugin_;
  bool active_ = false;
};

// Turns a blob from either edition into values and a zoom. On a bad blob it records a failure with
// the decoder's message and returns an empty state, so the caller's own checks then fail too
// instead of reading an error result.
varnel_plugin::DecodedState decode(const std::vector<std::uint8_t>& blob) {
  // Built once, on the first call, and shared by all later ones; the parameter table is the same
  // for both editions.
  static const varnel_plugin::ParamIds ids = varnel_plugin::ParamIds::build(tessik::params()).value();
  auto decoded = varnel_plugin::decode_state(blob, ids);
  EXPECT_TRUE(decoded) << decoded.error();
  return decoded ? *decoded : varnel_plugin::DecodedState{};
}

// Settings away from every default: all bands on and crushed hard, separate stereo.
const std::map<std::uint32_t, float> kSettings = {
    {1, 6.5f},    {2, 0.0f},    {3, 0.37f},   {4, 3.25f},  {5, 35.0f},  {6, 1.0f},   {9, 1.0f},  {10, 0.0f},
    {11, 900.0f}, {12, 12.0f},  {14, -0.4f},  {15, 2.5f},  {16, 20.0f}, {19, -6.0f}, {23, 9.0f}, {24, 0.0f},
    {25, 0.8f},   {26, 5.5f},   {29, 70.0f},  {33, 20.0f}, {34, 350.0f}, {35, 4000.0f}, {36, 1.0f}, {37, 85.0f}};

// Sines and noise at -6 dBFS peak, different on each side; the same on every machine.
std::vector<float> signal(std::size_t frames, int channel) {
  std::vector<float> out(frames);
  // Each channel has its own seed, 12345 on the left and 12346 on the right, so the noise differs
  // between the sides.
  std::uint32_t noise = 12345u + static_cast<std::uint32_t>(channel);
  for (std::size_t i = 0; i < frames; ++i) {
    // Unsigned arithmetic wraps at 32 bits by definition, which makes this sequence repeatable
    // everywhere without a library random generator.
    noise = noise * 1664525u + 1013904223u;
    const double t = static_cast<double>(i) / 48000.0;
    // Dropping the low 8 bits leaves a 24-bit number; dividing by 2^24 gives 0 up to just under 1,
    // and the shift centres it to -0.5 up to just under 0.5.
    const double n = static_cast<double>(noise >> 8) / 16777216.0 - 0.5;
    // The parts can add up to at most 0.3 + 0.15 + 0.025 = 0.475, just below half of full scale.
    // The low sine is at 110 Hz on the left and 150 Hz on the right, so a swap or mix of the sides
    // shows up.
    const double s = 0.3 * std::sin(2 * M_PI * (110.0 + 40.0 * channel) * t) + 0.15 * std::sin(2 * M_PI * 3300.0 * t) + 0.05 * n;
    out[i] = static_cast<float>(s);
  }
  return out;
}

// Block b of `left`/`right` through the CLAP edition, appended to the outputs.
void clap_block(ClapInstance& clap, const std::vector<float>& left, const std::vector<float>& right, std::size_t b,
                std::uint32_t frames, ParamEvents& events, std::vector<float>& out_left, std::vector<float>& out_right) {
  // With 256 frames, block 2 covers samples 512 up to but not including 768. Both inputs must
  // reach at least to the end of block b.
  const auto from = static_cast<std::ptrdiff_t>(b * frames), to = static_cast<std::ptrdiff_t>((b + 1) * frames);
  // Copies, because process() overwrites its buffers and the same input also goes to the LV2
  // edition.
  std::vector<float> l(left.begin() + from, left.begin() + to), r(right.begin() + from, right.begin() + to);
  clap.process(l, r, frames, events);
  out_left.insert(out_left.end(), l.begin(), l.end());
  out_right.insert(out_right.end(), r.begin(), r.end());
}

// ---- tests ----

TEST(Lv2PortsTest, ControlPortsAreTheClapEditionsParametersInIdOrder) {
  const LilvPlugin* plugin = World::get().plugin();
  LilvWorld* world = World::get().lilv();
  // An ASSERT, since the loop below indexes ports up to this count.
  ASSERT_EQ(lilv_plugin_get_num_ports(plugin), kFirstControl + kControls);
  LilvNode* audio = lilv_new_uri(world, LV2_CORE__AudioPort);
  LilvNode* control = lilv_new_uri(world, LV2_CORE__ControlPort);
  LilvNode* input = lilv_new_uri(world, LV2_CORE__InputPort);
  LilvNode* output = lilv_new_uri(world, LV2_CORE__OutputPort);
  // The null ends lilv's variable list of classes. Two inputs, two outputs and the control inputs
  // together leave no room for a port of another kind.
  EXPECT_EQ(lilv_plugin_get_num_ports_of_class(plugin, audio, input, nullptr), 2u);
  EXPECT_EQ(lilv_plugin_get_num_ports_of_class(plugin, audio, output, nullptr), 2u);
  EXPECT_EQ(lilv_plugin_get_num_ports_of_class(plugin, control, input, nullptr), kControls);

  ClapInstance clap;
  const auto& params = clap.ext<clap_plugin_params_t>(CLAP_EXT_PARAMS);
  ASSERT_EQ(params.count(clap.plugin()), kControls);
  std::vector<std::string> symbols;
  for (std::uint32_t k = 0; k < kControls; ++k) {
    clap_param_info_t info{};
    ASSERT_TRUE(params.get_info(clap.plugin(), k, &info));
    SCOPED_TRACE(info.name);
    ASSERT_EQ(info.id, k + 1);  // ids in table order: port k is info k
    const LilvPort* port = lilv_plugin_get_port_by_index(plugin, kFirstControl + k);
    EXPECT_TRUE(lilv_port_is_a(plugin, port, control));
    // The caller owns the node with the name and must free it; the symbol read further down
    // belongs to the port and must not be freed.
    LilvNode* name = lilv_port_get_name(plugin, port);
    EXPECT_STREQ(lilv_node_as_string(name), info.name);
    lilv_node_free(name);
    LilvNode *def = nullptr, *min = nullptr, *max = nullptr;
    // A bound that the bundle's data leaves out stays null, so all three are checked before they
    // are read.
    lilv_port_get_range(plugin, port, &def, &min, &max);
    ASSERT_TRUE(def && min && max);
    // CLAP gives doubles while LV2 ports carry floats, so the CLAP side is narrowed first; a value
    // like 0.1 would otherwise differ from its float form.
    EXPECT_EQ(lilv_node_as_float(def), static_cast<float>(info.default_value));
    EXPECT_EQ(lilv_node_as_float(min), static_cast<float>(info.min_value));
    EXPECT_EQ(lilv_node_as_float(max), static_cast<float>(info.max_value));
    lilv_node_free(def), lilv_node_free(min), lilv_node_free(max);
    symbols.emplace_back(lilv_node_as_string(lilv_port_get_symbol(plugin, port)));
  }
  // CLAP has no counterpart to a port symbol, so there is nothing to compare against in the loop;
  // the first and last are pinned here by name.
  EXPECT_EQ(symbols.front(), "low_gain");
  EXPECT_EQ(symbols.back(), "solo");
  for (LilvNode* n : {audio, control, input, output}) lilv_node_free(n);
}

// Feeds both editions the same 60 blocks of 256 frames, 15360 in all. Settings go in through port
// buffers on one side and as events on the other, both ahead of the block they apply to.
TEST(Lv2RenderTest, SoundsBitIdenticalToTheClapEditionWithTheSameSettings) {
  constexpr std::uint32_t kBlock = 256;
  constexpr std::size_t kFrames = kBlock * 60;
  const std::vector<float> left = signal(kFrames, 0), right = signal(kFrames, 1);

  Lv2Instance lv2;
  ASSERT_TRUE(lv2.ok());
  lv2.activate();
  ClapInstance clap;
  clap.activate(kBlock);

  std::vector<float> lv2_left, lv2_right, clap_left, clap_right;
  for (std::size_t b = 0; b * kBlock < kFrames; ++b) {
    ParamEvents events;
    if (b == 0) {
      for (const auto& [id, value] : kSettings) {
        lv2.control(id) = value;
        // Offset 0 is essential: a later offset would let the CLAP edition change inside the
        // block, while an LV2 port holds one value for the whole block.
        events.add(0, id, value);
      }
    }
    if (b == 30) {  // a change mid-way: LV2 ports are per block, so it lands at the block start
      // The constants count from 0 and the ids from 1, hence the + 1 here and in the events.
      lv2.control(tessik::kLowXover + 1) = 150.0f;
      lv2.control(tessik::kStereo + 1) = 0.0f;
      events.add(0, tessik::kLowXover + 1, 150.0);
      events.add(0, tessik::kStereo + 1, 0.0);
    }
    // This call takes its start in frames, while clap_block takes the block number and multiplies
    // by itself.
    lv2.run(left, right, b * kBlock, kBlock, lv2_left, lv2_right);
    clap_block(clap, left, right, b, kBlock, events, clap_left, clap_right);
  }
  // Must stop the test on a mismatch, because the comparisons below read exactly kFrames floats
  // from each buffer.
  ASSERT_EQ(lv2_left.size(), kFrames);
  // The settings crush audibly: the output is not the input.
  EXPECT_NE(std::memcmp(lv2_left.data(), left.data(), kFrames * sizeof(float)), 0);
  // Compares bytes and not numbers, so even 0.0 against -0.0 counts as a difference.
  EXPECT_EQ(std::memcmp(lv2_left.data(), clap_left.data(), kFrames * sizeof(float)), 0);
  EXPECT_EQ(std::memcmp(lv2_right.data(), clap_right.data(), kFrames * sizeof(float)), 0);
}

// A blob of the settings and zoom 1.5 as the CLAP edition writes it.
std::vector<std::uint8_t> clap_blob_of_settings() {
  // Never activated, so the settings go in by flush and not with an audio block.
  ClapInstance clap;
  ParamEvents events;
  for (const auto& [id, value] : kSettings) events.add(0, id, value);
  clap.flush(events);
  // The editor is 972 x 700 at zoom 1, so this size is 1.5 times both: 972 * 1.5 = 1458 and 700 *
  // 1.5 = 1050.
  clap.set_zoom_size(1458, 1050);
  return clap.save();
}

// Checks that a state holds every parameter: the value from kSettings where there is one, the
// table's default otherwise. Id 7, for example, is not in kSettings and must be at its default.
void expect_settings(const varnel_plugin::DecodedState& state, float zoom) {
  std::map<std::uint32_t, float> got;
  // Decoded values carry an index from 0, so index 36 becomes id 37. The map also folds duplicates
  // together, so a repeated index cannot make up for a missing one in the size check.
  for (const auto& [index, value] : state.values) got[index + 1] = value;
  ASSERT_EQ(got.size(), kControls);
  for (std::uint32_t id = 1; id <= kControls; ++id) {
    SCOPED_TRACE(id);
    const auto set = kSettings.find(id);
    const float expected = set != kSettings.end() ? set->second : tessik::params()[id - 1].default_value;
    EXPECT_EQ(got[id], expected);
  }
  EXPECT_EQ(state.zoom, zoom);
}

TEST(Lv2StateTest, AClapStateLoadsInTheLv2EditionAndBack) {
  const std::vector<std::uint8_t> clap_blob = clap_blob_of_settings();
  // The starting blob is checked on its own first, so a fault in the CLAP edition's save is not
  // mistaken for one in the LV2 edition's restore.
  expect_settings(decode(clap_blob), 1.5f);

  Lv2Instance lv2;
  ASSERT_TRUE(lv2.ok());
  ASSERT_EQ(lv2_restore(lv2, clap_blob), LV2_STATE_SUCCESS);
  const std::vector<std::uint8_t> lv2_blob = lv2_save(lv2);
  expect_settings(decode(lv2_blob), 1.5f);

  ClapInstance back;
  ASSERT_TRUE(back.load(lv2_blob));
  // The stored floats widen to double without loss, so exact equality is the right test.
  for (const auto& [id, value] : kSettings) EXPECT_EQ(back.value(id), static_cast<double>(value)) << id;
  expect_settings(decode(back.save()), 1.5f);
}

TEST(Lv2StateTest, ALilvStateReloadsThroughItsTextWithEveryValueAndTheZoomInAFreshInstance) {
  Lv2Instance first;
  ASSERT_TRUE(first.ok());
  // The host's ports hold the settings, the plug-in has taken them in, and the zoom came
  // with a loaded state.
  ASSERT_EQ(lv2_restore(first, clap_blob_of_settings()), LV2_STATE_SUCCESS);
  // The restore filled the plug-in, but lilv saves the ports from the host's buffers, so these
  // must be set to the same values by hand.
  for (const auto& [id, value] : kSettings) first.control(id) = value;
  first.activate();
  std::vector<float> l, r;
  first.run(signal(64, 0), signal(64, 1), 0, 64, l, r);

  // lilv calls this with a port's symbol when it saves. The pointer returned leads straight into
  // the instance's control buffer, so `first` has to stay alive and unchanged during the save.
  const auto get_value = [](const char* symbol, void* user, std::uint32_t* size, std::uint32_t* type) -> const void* {
    auto& self = *static_cast<Lv2Instance*>(user);
    const LilvPlugin* plugin = World::get().plugin();
    LilvNode* sym = lilv_new_string(World::get().lilv(), symbol);
    const LilvPort* port = lilv_plugin_get_port_by_symbol(plugin, sym);
    lilv_node_free(sym);
    const std::uint32_t index = lilv_port_get_index(plugin, port);
    *size = sizeof(float);
    *type = World::get().urids().id(LV2_ATOM__Float);
    // The control buffer starts at the first control port, so the audio ports before it are
    // subtracted from the port index.
    return &self.controls()[index - kFirstControl];
  };
  // The four nulls are lilv's directories for files in a state; this state is saved without them.
  LilvState* state = lilv_state_new_from_instance(World::get().plugin(), first.lilv(), World::get().urids().lv2_map(),
                                                  nullptr, nullptr, nullptr, nullptr, get_value, &first, 0,
                                                  first.features());
  ASSERT_NE(state, nullptr);
  // The ports are saved as port values; the plug-in's own state is one property.
  EXPECT_EQ(lilv_state_get_num_properties(state), 1u);

  Lv2Instance fresh;
  ASSERT_TRUE(fresh.ok());
  // The reverse of the getter above: lilv hands over one saved port value and it is copied into
  // the fresh instance's control buffer.
  const auto set_value = [](const char* symbol, void* user, const void* value, std::uint32_t size, std::uint32_t) {
    auto& self = *static_cast<Lv2Instance*>(user);
    const LilvPlugin* plugin = World::get().plugin();
    LilvNode* sym = lilv_new_string(World::get().lilv(), symbol);
    const LilvPort* port = lilv_plugin_get_port_by_symbol(plugin, sym);
    lilv_node_free(sym);
    ASSERT_EQ(size, sizeof(float));
    std::memcpy(&self.controls()[lilv_port_get_index(plugin, port) - kFirstControl], value, sizeof(float));
  };
  // Through its Turtle text, as a host writes it into a project: the blob goes as base64.
  auto& urids = World::get().urids();
  char* text = lilv_state_to_string(World::get().lilv(), urids.lv2_map(), urids.lv2_unmap(), state,
                                    "urn:test:tessik-state", nullptr);
  lilv_state_free(state);
  ASSERT_NE(text, nullptr);
  EXPECT_THAT(std::string(text), HasSubstr("<urn:labs.orvane.tessik:state> \"\"\"VlJOTA"));  // "VRNL"
  // The text is parsed into a state of its own, so both the text and the first state can be freed
  // before the restore.
  LilvState* reread = lilv_state_new_from_string(World::get().lilv(), urids.lv2_map(), text);
  lilv_free(text);
  ASSERT_NE(reread, nullptr);
  lilv_state_restore(reread, fresh.lilv(), set_value, &fresh, 0, fresh.features());
  lilv_state_free(reread);
  // No block has run on `fresh` yet, so no run has had a chance to pass the port values on to the
  // plug-in before this save.
  expect_settings(decode(lv2_save(fresh)), 1.5f);

  // And it sounds as the CLAP edition does when it starts from the same state.
  ClapInstance clap;
  ASSERT_TRUE(clap.load(clap_blob_of_settings()));
  clap.activate(256);
  fresh.activate();
  const std::vector<float> left = signal(4096, 0), right = signal(4096, 1);
  std::vector<float> fl, fr, cl, cr;
  // 16 blocks of 256 use up all 4096 samples. The event list stays empty, so the CLAP edition's
  // settings come from the loaded blob alone.
  for (std::size_t b = 0; b < 16; ++b) {
    fresh.run(left, right, b * 256, 256, fl, fr);
    ParamEvents none;
    clap_block(clap, left, right, b, 256, none, cl, cr);
  }
  EXPECT_EQ(fl, cl);
  EXPECT_EQ(fr, cr);
}

// Starts from a good restore, so that a refused one which still reset or half-changed the state
// would show up in the last decode.
TEST(Lv2StateTest, DamagedOrMissingStateIsRefusedAndChangesNothing) {
  Lv2Instance lv2;
  ASSERT_TRUE(lv2.ok());
  ASSERT_EQ(lv2_restore(lv2, clap_blob_of_settings()), LV2_STATE_SUCCESS);
  EXPECT_EQ(lv2_restore(lv2, {'N', 'O', 'P', 'E', 1, 0, 0, 0, 0, 0, 0, 0}), LV2_STATE_ERR_UNKNOWN);
  // Holds no property at all. The interface is called directly because lv2_restore always supplies
  // a blob.
  StoredState empty;
  EXPECT_EQ(state_interface(lv2).restore(lilv_instance_get_handle(lv2.lilv()), StoredState::retrieve, &empty, 0,
                                         lv2.features()),
            LV2_STATE_ERR_NO_PROPERTY);
  expect_settings(decode(lv2_save(lv2)), 1.5f);
  // Two refusals but exactly one line: the absent property is answered by its status code without
  // a log message.
  EXPECT_THAT(lv2.logs(), ElementsAre("invalid state (details on stderr)\n"));
}

TEST(Lv2StateTest, AfterARestoreThePluginsStateWinsUntilTheHostMovesAPort) {
  Lv2Instance lv2;
  ASSERT_TRUE(lv2.ok());
  lv2.activate();
  std::vector<float> l, r;
  lv2.run(signal(64, 0), signal(64, 1), 0, 64, l, r);  // the ports' defaults are taken in
  ASSERT_EQ(lv2_restore(lv2, clap_blob_of_settings()), LV2_STATE_SUCCESS);
  // The ports still hold the defaults from the run before. They have not moved since, so this run
  // must not put them back over the restored values.
  lv2.run(signal(64, 0), signal(64, 1), 0, 64, l, r);
  expect_settings(decode(lv2_save(lv2)), 1.5f);

  lv2.control(37) = 40.0f;  // Mix: the host moves one port
  lv2.run(signal(64, 0), signal(64, 1), 0, 64, l, r);
  const varnel_plugin::DecodedState after = decode(lv2_save(lv2));
  ASSERT_EQ(after.values.size(), kControls);
  // Index 36 is id 37, which the restore had set to 85; the moved port now makes it 40. Reading by
  // position relies on the values being in index order with none left out.
  EXPECT_EQ(after.values[36].second, 40.0f);
  EXPECT_EQ(after.values[0].second, kSettings.at(1));  // the others keep the restored values
}

TEST(Lv2InstanceTest, AnUnusableSampleRateIsRefusedAtInstantiationAndLogged) {
  struct Case {
    double rate;
    const char* message;
  };
  const Case kCases[] = {{0.0, "sample rate 0 Hz is not supported\n"},
                         {-48000.0, "sample rate -48000 Hz is not supported\n"},
                         {1000.0, "sample rate 1000 Hz is not supported\n"},
                         {4000000.0, "sample rate 4000000 Hz is not supported\n"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.rate);
    // Instantiation fails here, yet the wrapper object remains usable for reading what was logged.
    Lv2Instance lv2(c.rate);
    EXPECT_FALSE(lv2.ok());
    EXPECT_THAT(lv2.logs(), ElementsAre(c.message));
  }
  // The counter-check: an ordinary rate is accepted and logs nothing, so the refusals above do
  // come from the rate.
  Lv2Instance fine(44100.0);
  EXPECT_TRUE(fine.ok());
  EXPECT_THAT(fine.logs(), ElementsAre());
}

TEST(Lv2InstanceTest, UnconnectedAudioPortsNeverCrashAndAreReportedOnce) {
  Lv2Instance lv2, reference;
  ASSERT_TRUE(lv2.ok() && reference.ok());
  lv2.activate();
  reference.activate();
  // No output: nothing is written, the parameters still move.
  lilv_instance_connect_port(lv2.lilv(), 2, nullptr);
  lv2.control(37) = 25.0f;
  // Run directly through lilv on the instance's own buffers, with the left output still
  // disconnected.
  lilv_instance_run(lv2.lilv(), 128);
  lv2.connect_all();
  // No right input: silence goes in on both sides, as the reference gets it.
  lilv_instance_connect_port(lv2.lilv(), 1, nullptr);
  // A left input of 0.5 would be heard if it slipped through, and an output prefilled with 1.0
  // would keep that value if run returned without writing it.
  std::fill(lv2.inputs()[0].begin(), lv2.inputs()[0].end(), 0.5f);
  std::fill(lv2.outputs()[0].begin(), lv2.outputs()[0].end(), 1.0f);
  reference.control(37) = 25.0f;
  std::vector<float> ignored_l, ignored_r;
  // The reference has all its ports connected and is fed 128 zeros on each side, which is what the
  // missing input should amount to.
  reference.run(std::vector<float>(128), std::vector<float>(128), 0, 128, ignored_l, ignored_r);
  lilv_instance_run(lv2.lilv(), 128);
  for (int c = 0; c < 2; ++c)
    for (std::size_t i = 0; i < 128; ++i) ASSERT_EQ(lv2.outputs()[c][i], reference.outputs()[c][i]) << c << " " << i;
  EXPECT_THAT(lv2.logs(), ElementsAre());  // never from the audio thread
  // The message comes out only once the instance is deactivated. The second activate and
  // deactivate shows that it is not repeated, and two faulty runs still give one line.
  lv2.deactivate();
  lv2.activate();
  lv2.deactivate();
  EXPECT_THAT(lv2.logs(), ElementsAre("run was called with an unconnected audio port\n"));
  // The value was set for the block that had no left output, and it is still there at the end.
  EXPECT_EQ(decode(lv2_save(lv2)).values[36].second, 25.0f);
}

}  // namespace
