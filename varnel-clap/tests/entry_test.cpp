// The generic binding driven through its entry holder with a small fake product, so that
// failures Tessik's own tables never produce (bad tables, throwing engines, re-entrant
// hosts) can be shown.
#include "instance.hpp"
#include "varnel_clap/entry.hpp"
#include "varnel_plugin/state_blob.hpp"
#include "varnel_clap_testing/memory_stream.hpp"
#include "varnel_clap_testing/test_host.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <array>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

using testing::ElementsAre;
using varnel_clap_testing::LogLine;
using varnel_clap_testing::ParamEvents;
using varnel_clap_testing::TestHost;
using varnel_model::ParamSpec;

namespace {

// One label for each step of the 0..2 range that Mode declares in the table below, so the labels
// and that range have to change together.
constexpr std::string_view kMode[] = {"A", "B", "C"};
// The host ids (7 and 3) differ from the table indices (0 and 1) and run in the opposite order.
// Host events carry ids while the engine is called with indices, so a mix-up of the two shows at
// once: an event for id 7 must arrive as "set 0=...".
const std::array kGoodTable = {
    ParamSpec::continuous("Gain", 0, 100, 10).with_id(7),
    ParamSpec::stepped("Mode", kMode, 0, 2, 1).with_id(3),
};
// Both entries carry id 5, and the expected message names the two params by their position in this
// table.
const std::array kSharedIdTable = {ParamSpec::continuous("Gain", 0, 1, 0).with_id(5),
                                   ParamSpec::continuous("Mix", 0, 1, 0).with_id(5)};
// Only the second entry lacks an id, which is why the expected message speaks of param 1 and not
// param 0.
const std::array kMissingIdTable = {ParamSpec::continuous("Gain", 0, 1, 0).with_id(1),
                                    ParamSpec::continuous("Mix", 0, 1, 0)};

// What the fake engine saw, in order.
struct Trace {
  // One string per engine call. Tests compare the whole list in order, so an extra or misplaced
  // call fails them as surely as a missing one.
  std::vector<std::string> calls;
  // The SSE control register as it stood inside the latest process call, read on the thread that
  // made the call.
  unsigned mxcsr_in_process = 0;
  // Empty unless a test sets it. It runs from the engine's destructor, which lets a test call back
  // into the plug-in while the instance is being torn down.
  std::function<void()> on_engine_destroyed;
};

// Writes into a Trace it does not own: the one inside the FakeProduct that made it, so the product
// has to outlive its engines. Doubling the samples makes the number of passes readable from the
// output: an input of 1.0 ends as 2.0 after one pass and 4.0 after two.
class RecordingEngine final : public varnel_bridge::Engine {
 public:
  explicit RecordingEngine(Trace& trace) : trace_(trace) {}
  ~RecordingEngine() override {
    // Calling an empty std::function throws, and an exception leaving a destructor ends the
    // process, so the hook is tested first.
    if (trace_.on_engine_destroyed) trace_.on_engine_destroyed();
  }
  void process(std::span<const std::span<float>> channels) noexcept override {
    trace_.mxcsr_in_process = _mm_getcsr();
    // Channels first, then frames: two channels of 100 samples give "process 2x100". The frame
    // count is read from channel 0, so an empty channel list has to be caught before indexing.
    std::string call = "process " + std::to_string(channels.size()) + "x" +
                       std::to_string(channels.empty() ? 0 : channels[0].size());
    trace_.calls.push_back(call);
    for (std::span<float> ch : channels)
      for (float& x : ch) x *= 2.0f;
  }
  void set_param(std::uint32_t index, float value) noexcept override {
    // std::to_string prints six decimals. Cutting the trailing zeros leaves the point in place, so
    // 10 is written "10." and 1.5 is written "1.5"; expected strings in the tests need that point.
    std::string v = std::to_string(value);
    v.erase(v.find_last_not_of('0') + 1);
    trace_.calls.push_back("set " + std::to_string(index) + "=" + v);
  }
  void reset() noexcept override { trace_.calls.push_back("reset"); }

 private:
  Trace& trace_;
};

// Control 0 goes with the knob on parameter index 0 and control 1 with the selector on index 1, in
// the order make_editor adds the bindings. These are the numbers handle_control takes, not the
// host ids 7 and 3.
constexpr varnel_core::Control kFakeControls[] = {
    {.rect = {0, 0, 64, 64}, .name = "gain", .kind = varnel_core::ControlKind::Knob, .id = 0},
    {.rect = {0, 70, 30, 60}, .name = "mode", .kind = varnel_core::ControlKind::Selector, .id = 1},
};
constexpr varnel_core::Layout kFakeLayout{.controls = kFakeControls, .size = {200, 150}};

// The public members are switches a test may flip between calls: another table, a hook on
// params(), an engine that throws, or a rate limit under which no engine is made. Left alone, they
// give a valid product.
class FakeProduct final : public varnel_plugin::Product {
 public:
  std::unique_ptr<varnel::EditorState> make_editor(std::unique_ptr<varnel_bridge::EngineLink> link) const override {
    std::vector<std::unique_ptr<varnel_model::Binding>> b;
    b.push_back(std::make_unique<varnel_model::ParamKnob>(0));
    b.push_back(std::make_unique<varnel_model::ParamSelector>(1));
    return std::make_unique<varnel::EditorState>(kFakeLayout, table, std::move(b), std::move(link));
  }
  const varnel_core::Layout& layout() const noexcept override { return kFakeLayout; }

  const varnel_plugin::PluginIdentity& identity() const noexcept override { return identity_; }
  std::span<const ParamSpec> params() const noexcept override {
    // Runs on each request for the table, which gives a test a way into the middle of init. The
    // method is noexcept, so a hook that throws would end the process.
    if (on_params) on_params();
    return table;
  }
  std::unique_ptr<varnel_bridge::Engine> make_engine(float sample_rate) const override {
    // Thrown before anything is traced, so a failed attempt leaves no "engine" line.
    if (throw_on_engine) throw std::runtime_error("no engine today");
    // Traced before the rate is judged, so a refused rate still shows that the product was asked.
    // The cast drops the fraction: 3.5 is written as "engine 3".
    trace.calls.push_back("engine " + std::to_string(static_cast<int>(sample_rate)));
    // A null engine is the product's way to refuse a rate, as opposed to the exception above. With
    // the default limit of 0 no positive rate is refused.
    if (sample_rate < refuse_below) return nullptr;
    return std::make_unique<RecordingEngine>(trace);
  }

  // A view, not a copy: an array assigned here has to outlive the plug-ins and editors built from
  // it. The tables above have static storage.
  std::span<const ParamSpec> table = kGoodTable;
  std::function<void()> on_params;
  bool throw_on_engine = false;
  float refuse_below = 0.0f;
  // Mutable because make_engine is const and still has to record, and because the engines write to
  // it through a plain reference.
  mutable Trace trace;

 private:
  static constexpr std::string_view kFeatures[] = {"audio-effect"};
  varnel_plugin::PluginIdentity identity_{"com.example.fake", "Fake", "Example", "1.0.0", kFeatures};
};

// Each test gets its own product, entry and host. Plug-ins made through create() are remembered
// and destroyed in TearDown while the entry is still initialised, so a test that destroys one
// itself must first take it out of created_.
class BindingTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(entry_.init("/fake.clap")); }
  void TearDown() override {
    for (const clap_plugin_t* p : created_) p->destroy(p);
    entry_.deinit();
  }
  // Stops before init, so that a test can set hooks or a bad table and look at init on its own.
  const clap_plugin_t* create() {
    const auto* f = static_cast<const clap_plugin_factory_t*>(entry_.get_factory(CLAP_PLUGIN_FACTORY_ID));
    const clap_plugin_t* p = f->create_plugin(f, host_.clap(), "com.example.fake");
    created_.push_back(p);
    return p;
  }
  // Clears the trace at the end, so a test starts without the "engine", "set" and "reset" lines of
  // this first activation. The checks are EXPECT because the fatal ASSERT forms cannot be used in
  // a function that returns a value.
  const clap_plugin_t* activated() {
    const clap_plugin_t* p = create();
    EXPECT_TRUE(p->init(p));
    EXPECT_TRUE(p->activate(p, 48000, 1, 1024));
    product_.trace.calls.clear();
    return p;
  }

  // The user turns the gain up by wheel in the editor: 10 -> 15 on the 0..100 gain.
  static void scroll_gain_in_editor(const clap_plugin_t* p) {
    // Goes round the CLAP interface to the instance behind plugin_data, since a user's edit does
    // not come through a host call.
    auto& instance = *static_cast<varnel_clap::Instance*>(p->plugin_data);
    // The borrow fails while somebody else holds the editor, hence the check. A fatal failure here
    // leaves only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop as well.
    auto editor = instance.main().editor.try_borrow();
    ASSERT_TRUE(editor);
    varnel_core::control_event::Scroll wheel;
    wheel.dy = 5;
    editor->handle_control(0, wheel);
  }

  // Declared before entry_, which is built from it: members are constructed in this order and
  // destroyed in reverse, so the product is there for the entry's whole life.
  FakeProduct product_;
  varnel_clap::Entry entry_{product_};
  TestHost host_;
  std::vector<const clap_plugin_t*> created_;
};

// A stereo block over owned buffers.
struct Block {
  // The fill values tell the outcomes apart. With 1.0 in, 7.0 out and an engine that doubles, 2.0
  // means copied then processed, 0.0 means silenced, 7.0 means untouched and 14.0 would mean
  // processed without the copy.
  explicit Block(std::uint32_t frames, std::uint32_t in_channels = 2, std::uint32_t out_channels = 2)
      : in_data(in_channels, std::vector<float>(frames, 1.0f)), out_data(out_channels, std::vector<float>(frames, 7.0f)) {
    for (auto& ch : in_data) in_ptrs.push_back(ch.data());
    for (auto& ch : out_data) out_ptrs.push_back(ch.data());
    in = {in_ptrs.data(), nullptr, in_channels, 0, 0};
    out = {out_ptrs.data(), nullptr, out_channels, 0, 0};
    // Points into this same object, at in, out and the events, so a Block has to be used where it
    // was built and not copied. The final null is the output event list; tests that read what the
    // plug-in sends set it afterwards.
    process = {0, frames, nullptr, &in, &out, 1, 1, events.clap(), nullptr};
  }
  std::vector<std::vector<float>> in_data, out_data;
  std::vector<float*> in_ptrs, out_ptrs;
  clap_audio_buffer_t in{}, out{};
  ParamEvents events;
  clap_process_t process{};
};

}  // namespace

TEST(EntryTest, CountsNestedInitsAndReleasesOnTheLast) {
  FakeProduct product;
  varnel_clap::Entry entry(product);
  EXPECT_FALSE(entry.is_instantiated());
  entry.deinit();  // without a matching init: nothing
  EXPECT_FALSE(entry.is_instantiated());
  ASSERT_TRUE(entry.init("/a"));
  ASSERT_TRUE(entry.init("/a"));
  // Inits are counted even when the path is the same: two of them need two deinits, and only the
  // step from 1 to 0 releases.
  EXPECT_EQ(entry.init_count(), 2u);
  entry.deinit();
  EXPECT_TRUE(entry.is_instantiated());
  EXPECT_EQ(entry.init_count(), 1u);
  entry.deinit();
  EXPECT_FALSE(entry.is_instantiated());
  // A host that skips init gets an instantiated entry from get_factory.
  EXPECT_NE(entry.get_factory(CLAP_PLUGIN_FACTORY_ID), nullptr);
  // The init made on the host's behalf is counted like any other, so it takes a deinit to undo it.
  EXPECT_EQ(entry.init_count(), 1u);
  entry.deinit();
  EXPECT_FALSE(entry.is_instantiated());
}

TEST_F(BindingTest, InvalidTablesFailInitWithTheirMessages) {
  struct Case {
    std::span<const ParamSpec> table;
    const char* stderr_line;
  };
  const Case cases[] = {
      {kSharedIdTable, "com.example.fake: params \"Gain\" and \"Mix\" share id 5. Param ids must be unique\n"},
      {kMissingIdTable,
       "com.example.fake: param 1 (\"Mix\") has no id. Give every ParamSpec a stable `.id(n)`; hosts save "
       "automation and projects against it\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stderr_line);
    product_.table = c.table;
    host_.logs.clear();
    // Each case needs a new plug-in, because a failed init is final: a second attempt on the same
    // one is refused without looking at the table again.
    const clap_plugin_t* p = create();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(p->init(p));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.stderr_line);
    // The repeated init and the get_extension after it each add one "already failed" line, which
    // makes three log lines with the table error.
    EXPECT_FALSE(p->init(p));
    EXPECT_EQ(p->get_extension(p, "clap.latency"), nullptr);
    EXPECT_THAT(host_.logs,
                ElementsAre(LogLine{CLAP_LOG_ERROR, "invalid parameter table (details on stderr)"},
                            LogLine{CLAP_LOG_HOST_MISBEHAVING, "Plugin initialization has already failed"},
                            LogLine{CLAP_LOG_HOST_MISBEHAVING, "Plugin initialization has already failed"}));
  }
}

TEST_F(BindingTest, ReentrantCallsDuringInitAndDestroyAreRefused) {
  const clap_plugin_t* p = create();
  // Init asks the product for its parameters, so this hook calls activate from inside init. The
  // exact log list below holds one refusal, so init may ask only once.
  product_.on_params = [&] { EXPECT_FALSE(p->activate(p, 48000, 1, 64)); };
  ASSERT_TRUE(p->init(p));
  // Taken off before the real activation, since a params() call from there would otherwise start
  // another activate inside it.
  product_.on_params = nullptr;
  ASSERT_TRUE(p->activate(p, 48000, 1, 64));
  // Fires while destroy is releasing the engine: the instance is half gone by then, and even a
  // plain extension query has to get null.
  product_.trace.on_engine_destroyed = [&] { EXPECT_EQ(p->get_extension(p, "clap.latency"), nullptr); };
  // TearDown would otherwise destroy the same plug-in a second time.
  created_.clear();
  p->destroy(p);  // host forgot to deactivate: the engine goes with the instance
  EXPECT_THAT(host_.logs,
              ElementsAre(LogLine{CLAP_LOG_HOST_MISBEHAVING, "Host tried to call plugin function during initialization"},
                          LogLine{CLAP_LOG_HOST_MISBEHAVING, "Plugin is being destroyed"}));
}

TEST_F(BindingTest, AFailureInsideACallbackIsCaughtAtTheBoundary) {
  const clap_plugin_t* p = create();
  ASSERT_TRUE(p->init(p));
  product_.throw_on_engine = true;
  // The callback is called through a C interface, so the exception is turned into a false return
  // and a log line made of the callback's name and the exception's text.
  EXPECT_FALSE(p->activate(p, 48000, 1, 64));
  EXPECT_THAT(host_.logs, ElementsAre(LogLine{CLAP_LOG_PLUGIN_MISBEHAVING,
                                              "internal failure in activate: no engine today"}));
  product_.throw_on_engine = false;
  EXPECT_TRUE(p->activate(p, 48000, 1, 64));  // nothing was lost by the failed attempt
}

TEST_F(BindingTest, ActivationSeedsTheEngineThenResetsIt) {
  const clap_plugin_t* p = create();
  ASSERT_TRUE(p->init(p));
  ASSERT_TRUE(p->activate(p, 44100, 1, 64));
  // Parameters are set in table order with their defaults, 10 and 1, and reset comes last, when
  // the engine already holds them.
  EXPECT_THAT(product_.trace.calls, ElementsAre("engine 44100", "set 0=10.", "set 1=1.", "reset"));
}

TEST_F(BindingTest, HostValuesAreAppliedAtTheirSamplePositionsAndSurviveReactivation) {
  const clap_plugin_t* p = activated();
  Block b(256);
  b.events.add(0, 7, 250.0);   // above the range: clamped to 100
  b.events.add(100, 3, 1.7);   // stepped: rounded to 2
  b.events.add(100, 99, 5.0);  // unknown id: ignored
  b.events.add(300, 7, 20.0);  // beyond the block: applied, no samples
  b.process.in_events = b.events.clap();
  ASSERT_EQ(p->process(p, &b.process), CLAP_PROCESS_CONTINUE_IF_NOT_QUIET);
  // The 256 frames are cut only where an event takes effect: 100 before the change of Mode and 156
  // after it. Id 99 leaves no trace, and the event at 300 comes after all the samples.
  EXPECT_THAT(product_.trace.calls,
              ElementsAre("set 0=100.", "process 2x100", "set 1=2.", "process 2x156", "set 0=20."));
  EXPECT_EQ(b.out_data[0][255], 2.0f);  // copied from the input, then processed

  p->deactivate(p);
  product_.trace.calls.clear();
  ASSERT_TRUE(p->activate(p, 48000, 1, 64));
  // The new engine starts from the last host values, 20 and 2, and not from the table's defaults.
  EXPECT_THAT(product_.trace.calls, ElementsAre("engine 48000", "set 0=20.", "set 1=2.", "reset"));
}

TEST_F(BindingTest, ALateFirstEventLeavesAnEmptyBatchBeforeIt) {
  const clap_plugin_t* p = activated();
  Block b(64);
  b.events.add(10, 7, 1.0);
  b.events.add(10, 3, 0.0);
  b.process.in_events = b.events.clap();
  ASSERT_EQ(p->process(p, &b.process), CLAP_PROCESS_CONTINUE_IF_NOT_QUIET);
  // Samples 0 to 9 run first with the old values. The two events share time 10, so both are set
  // with no zero-length process call between them, and the other 54 samples follow.
  EXPECT_THAT(product_.trace.calls, ElementsAre("process 2x10", "set 0=1.", "set 1=0.", "process 2x54"));
}

TEST_F(BindingTest, ChannelsArePairedByPosition) {
  const clap_plugin_t* p = activated();
  {
    SCOPED_TRACE("mono in, stereo out: the second output is silence before processing");
    Block b(8, 1, 2);
    ASSERT_EQ(p->process(p, &b.process), CLAP_PROCESS_CONTINUE_IF_NOT_QUIET);
    EXPECT_EQ(b.out_data[0], std::vector<float>(8, 2.0f));
    // Zero doubled is still zero. The 7.0 that the buffer held would have come out as 14.0 if it
    // had not been silenced.
    EXPECT_EQ(b.out_data[1], std::vector<float>(8, 0.0f));
  }
  {
    SCOPED_TRACE("in place: the buffer is processed as it is");
    Block b(8, 2, 2);
    b.out_data[0].assign(8, 3.0f);
    // Makes input and output the same memory. Both vectors hold two pointers, so the copy fits the
    // storage in.data32 already points at.
    b.in_ptrs = b.out_ptrs;
    ASSERT_EQ(p->process(p, &b.process), CLAP_PROCESS_CONTINUE_IF_NOT_QUIET);
    // 3.0 doubled once. Silencing the output before reading the input would have given 0.0.
    EXPECT_EQ(b.out_data[0], std::vector<float>(8, 6.0f));
  }
  {
    SCOPED_TRACE("a third output channel is left alone");
    Block b(4, 3, 3);
    ASSERT_EQ(p->process(p, &b.process), CLAP_PROCESS_CONTINUE_IF_NOT_QUIET);
    EXPECT_EQ(b.out_data[1], std::vector<float>(4, 2.0f));
    // Still the fill value, though a third input channel of 1.0 was there to copy: the binding
    // handles two channels and does not write to the rest.
    EXPECT_EQ(b.out_data[2], std::vector<float>(4, 7.0f));
  }
}

TEST_F(BindingTest, WithoutAudioPortsOnlyTheEventsAreApplied) {
  const clap_plugin_t* p = activated();
  Block b(32);
  b.events.add(5, 7, 42.0);
  b.process.in_events = b.events.clap();
  b.process.audio_inputs_count = 0;
  b.process.audio_outputs_count = 0;
  EXPECT_EQ(p->process(p, &b.process), CLAP_PROCESS_CONTINUE);
  // With no channels to run there is no process call and no cut at time 5; the value still reaches
  // the engine, and the status is the plain continue.
  EXPECT_THAT(product_.trace.calls, ElementsAre("set 0=42."));
}

TEST_F(BindingTest, BufferProblemsFailTheBlockWithTheirMessages) {
  const clap_plugin_t* p = activated();
  std::vector<double> d(16);
  // Both channels may share one array, because a 64-bit buffer is refused before a sample is read
  // or written.
  double* d_ptrs[] = {d.data(), d.data()};
  struct Case {
    const char* message;
    // Applied to a freshly built Block, so one case's damage does not reach the next.
    std::function<void(Block&)> spoil;
  };
  const Case cases[] = {
      {"Invalid port channels buffers: both the data32 and data64 pointers were null",
       [](Block& b) { b.in.data32 = nullptr; }},
      {"Invalid channel buffer pairing: attempted to read/write a 32-bit buffer and a 64-bit buffer together",
       [&](Block& b) { b.out.data32 = nullptr, b.out.data64 = d_ptrs; }},
      {"expected f32 audio",
       [&](Block& b) { b.in.data32 = nullptr, b.in.data64 = d_ptrs, b.out.data32 = nullptr, b.out.data64 = d_ptrs; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    host_.logs.clear();
    product_.trace.calls.clear();
    Block b(16);
    c.spoil(b);
    EXPECT_EQ(p->process(p, &b.process), CLAP_PROCESS_ERROR);
    EXPECT_THAT(host_.logs, ElementsAre(LogLine{CLAP_LOG_ERROR, c.message}));
    // The buffers are checked before the engine is called, so a refused block makes no set or
    // process call.
    EXPECT_TRUE(product_.trace.calls.empty());
  }
}

TEST_F(BindingTest, DenormalsAreFlushedDuringProcessAndRestoredAfter) {
  const clap_plugin_t* p = activated();
  const unsigned original = _mm_getcsr();
  // Both bits have to be clear at the start: the loop only adds bits, so the first case would
  // otherwise not be a host with neither.
  ASSERT_EQ(original & 0x8040u, 0u);
  // The host's thread with neither bit, with flush-to-zero only, denormals-are-zero only, both.
  for (const unsigned host_bits : {0u, 0x8000u, 0x0040u, 0x8040u}) {
    SCOPED_TRACE(host_bits);
    _mm_setcsr(original | host_bits);
    const unsigned before = _mm_getcsr();
    Block b(4);
    ASSERT_EQ(p->process(p, &b.process), CLAP_PROCESS_CONTINUE_IF_NOT_QUIET);
    EXPECT_EQ(product_.trace.mxcsr_in_process & 0x8040u, 0x8040u);
    // The whole register is compared. Simply clearing the two bits afterwards would pass for the
    // first host and fail for one that had set either itself.
    EXPECT_EQ(_mm_getcsr(), before);
  }
  _mm_setcsr(original);
}

// The host automates a parameter while the user drags it in the editor: the host sees one
// gesture around the user's values, and the user's value wins.
TEST_F(BindingTest, HostAutomationDuringAnEditorDragEndsAtTheUsersValue) {
  const clap_plugin_t* p = activated();
  ASSERT_TRUE(p->start_processing(p));
  auto& instance = *static_cast<varnel_clap::Instance*>(p->plugin_data);
  namespace ce = varnel_core::control_event;
  // The pump comes first, so the editor takes in what the host changed before the user's next
  // move, as it would in a running window. The borrow ends with the lambda, before the next block
  // is processed.
  const auto user = [&](const varnel_core::ControlEvent& e) {
    auto editor = instance.main().editor.try_borrow();
    ASSERT_TRUE(editor);
    editor->pump();
    editor->handle_control(0, e);
  };
  const auto drag = [](float dy) {
    ce::Drag d;
    d.dy = dy;
    return varnel_core::ControlEvent(d);
  };
  varnel_clap_testing::OutputEvents out;
  // The blocks push into the same output list, so the order is checked over the whole drag and not
  // block by block.
  const auto block = [&](std::optional<double> automation) {
    Block b(64);
    if (automation) b.events.add(0, 7, *automation);
    b.process.in_events = b.events.clap();
    b.process.out_events = out.clap();
    ASSERT_EQ(p->process(p, &b.process), CLAP_PROCESS_CONTINUE_IF_NOT_QUIET);
  };

  user(ce::DragStart{});
  user(drag(-20));     // 10 -> 20
  block(80.0);         // the host's automation arrives in the same block
  user(drag(-20));     // the user keeps dragging: 30
  block(85.0);
  user(drag(-20));     // 40
  user(ce::DragEnd{});
  block(std::nullopt);

  // Values are rounded to whole numbers, because the drag arithmetic is done in float and 40 may
  // arrive a little off.
  std::vector<std::string> seen;
  for (const auto& e : out.pushed) {
    if (e.type == CLAP_EVENT_PARAM_GESTURE_BEGIN) seen.push_back("begin");
    if (e.type == CLAP_EVENT_PARAM_GESTURE_END) seen.push_back("end");
    if (e.type == CLAP_EVENT_PARAM_VALUE) seen.push_back("value " + std::to_string(static_cast<int>(std::lround(e.value))));
    EXPECT_EQ(e.param_id, 7u);
  }
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "begin"), 1);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "end"), 1);
  EXPECT_EQ(seen.front(), "begin");
  EXPECT_EQ(seen.back(), "end");
  // The last value before the end is what the host keeps: 40 is the user's 10 plus three moves of
  // 10, not a move counted from the automated 85.
  EXPECT_EQ(seen[seen.size() - 2], "value 40");
  auto editor = instance.main().editor.try_borrow();
  editor->pump();
  EXPECT_FLOAT_EQ(editor->model().value(0), 40.0f);
  // Three moves with host values between them still make one undo step.
  EXPECT_EQ(editor->model().history().undo_entries().size(), 1u);
}

TEST_F(BindingTest, EditorChangesWhileDeactivatedSeedTheNextActivation) {
  const clap_plugin_t* p = activated();
  p->deactivate(p);
  ASSERT_NO_FATAL_FAILURE(scroll_gain_in_editor(p));
  // The host answers the plug-in's flush request while stopped: the edit reaches it, and the
  // engine end keeps the value for the next activation.
  varnel_clap_testing::OutputEvents out;
  const auto* params = static_cast<const clap_plugin_params_t*>(p->get_extension(p, CLAP_EXT_PARAMS));
  params->flush(p, nullptr, out.clap());
  ASSERT_EQ(out.pushed.size(), 3u);  // begin, value, end
  EXPECT_NEAR(out.pushed[1].value, 15.0, 1e-5);
  // Repeats the engine's own formatting on the value that was really pushed, so a float slightly
  // off 15 still matches the seed exactly.
  std::string seeded = std::to_string(static_cast<float>(out.pushed[1].value));
  seeded.erase(seeded.find_last_not_of('0') + 1);
  product_.trace.calls.clear();
  ASSERT_TRUE(p->activate(p, 48000, 1, 64));
  EXPECT_THAT(product_.trace.calls, ElementsAre("engine 48000", "set 0=" + seeded, "set 1=1.", "reset"));
}

TEST_F(BindingTest, EventsOutOfTimeOrderNeverRunASampleTwice) {
  struct Case {
    const char* name;
    // A time earlier than the current position is treated as the current position. With {200, 10,
    // 220} the second event applies at 200, the third runs 20 samples later, and the last 36
    // complete 256.
    std::vector<std::uint32_t> times;  // gain events, values 1, 2, 3, ... in list order
    std::vector<std::string> calls;
  };
  const Case kCases[] = {
      {"one step back", {100, 50}, {"process 2x100", "set 0=1.", "set 0=2.", "process 2x156"}},
      {"back to the start",
       {200, 10, 220},
       {"process 2x200", "set 0=1.", "set 0=2.", "process 2x20", "set 0=3.", "process 2x36"}},
      {"back after one past the end", {300, 5}, {"process 2x256", "set 0=1.", "set 0=2."}},
      {"sorted but for one", {0, 64, 32, 128}, {"set 0=1.", "process 2x64", "set 0=2.", "set 0=3.", "process 2x64",
                                                 "set 0=4.", "process 2x128"}},
  };
  const clap_plugin_t* p = activated();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    product_.trace.calls.clear();
    Block b(256);
    // The values count up in list order, so the expected calls also show that late events are
    // applied in the order given and not sorted by time.
    double value = 1.0;
    for (std::uint32_t t : c.times) b.events.add(t, 7, value++);
    b.process.in_events = b.events.clap();
    ASSERT_EQ(p->process(p, &b.process), CLAP_PROCESS_CONTINUE_IF_NOT_QUIET);
    EXPECT_EQ(product_.trace.calls, c.calls);
    for (float x : b.out_data[0]) ASSERT_EQ(x, 2.0f);  // every sample processed exactly once
  }
}

TEST_F(BindingTest, NonFiniteHostValuesNeverReachTheEngineOrTheEditor) {
  const double kBad[] = {std::nan(""), -std::nan(""), HUGE_VAL, -HUGE_VAL};
  // The three ways a host value can come in: an event in a block, a flush with an engine present,
  // and a flush while deactivated.
  enum class Door { ProcessEvent, FlushActive, FlushInactive };
  const clap_plugin_t* p = activated();
  const auto* params = static_cast<const clap_plugin_params_t*>(p->get_extension(p, CLAP_EXT_PARAMS));
  for (Door door : {Door::ProcessEvent, Door::FlushActive, Door::FlushInactive}) {
    for (double bad : kBad) {
      SCOPED_TRACE(static_cast<int>(door));
      SCOPED_TRACE(bad);
      // Undone by the activate at the end of the loop body, so each round starts with an active
      // plug-in.
      if (door == Door::FlushInactive) p->deactivate(p);
      product_.trace.calls.clear();
      ParamEvents events;
      events.add(0, 7, bad);
      events.add(0, 3, bad);
      events.add(0, 3, 1e300);  // finite but beyond float: clamped like any other value
      if (door == Door::ProcessEvent) {
        Block b(16);
        b.process.in_events = events.clap();
        ASSERT_EQ(p->process(p, &b.process), CLAP_PROCESS_CONTINUE_IF_NOT_QUIET);
        // Two of the three events vanish and 1e300 is clamped to the top of Mode's range, 2. Gain
        // gets no call at all, not even with its old value.
        EXPECT_THAT(product_.trace.calls, ElementsAre("set 1=2.", "process 2x16"));
      } else {
        params->flush(p, events.clap(), nullptr);
        if (door == Door::FlushActive) {
          EXPECT_THAT(product_.trace.calls, ElementsAre("set 1=2."));
        }
      }
      // Reads the values back as the host sees them, which for the inactive flush is the first
      // evidence, as there is no engine to trace.
      double gain = 0.0, mode = 0.0;
      ASSERT_TRUE(params->get_value(p, 7, &gain));
      ASSERT_TRUE(params->get_value(p, 3, &mode));
      EXPECT_EQ(gain, 10.0);  // the default, kept
      EXPECT_EQ(mode, 2.0);
      if (door == Door::FlushInactive) {
        product_.trace.calls.clear();
        ASSERT_TRUE(p->activate(p, 48000, 1, 64));
        // The seeds show what the inactive flush stored: Gain is still at its default and Mode is
        // at the clamped value.
        EXPECT_THAT(product_.trace.calls, ElementsAre("engine 48000", "set 0=10.", "set 1=2.", "reset"));
      }
    }
  }
}

TEST_F(BindingTest, AnEditWhileDeactivatedIsWhereTheEngineStartsWithoutAFlush) {
  const clap_plugin_t* p = activated();
  p->deactivate(p);
  ASSERT_NO_FATAL_FAILURE(scroll_gain_in_editor(p));
  // No flush: the host did not answer the request before activating.
  product_.trace.calls.clear();
  ASSERT_TRUE(p->activate(p, 48000, 1, 64));
  ASSERT_EQ(product_.trace.calls.size(), 4u);
  ASSERT_THAT(product_.trace.calls[1], testing::StartsWith("set 0="));
  // Position 6 is just past "set 0=". The number is parsed and compared with a tolerance, since
  // the wheel step may not land on exactly 15.
  EXPECT_NEAR(std::stod(product_.trace.calls[1].substr(6)), 15.0, 1e-4);
  EXPECT_EQ(product_.trace.calls[3], "reset");

  // The first block runs at the new value from its first sample, and tells the host of it.
  product_.trace.calls.clear();
  varnel_clap_testing::OutputEvents out;
  Block b(64);
  b.process.out_events = out.clap();
  ASSERT_EQ(p->process(p, &b.process), CLAP_PROCESS_CONTINUE_IF_NOT_QUIET);
  // No set call: activation already gave the engine this value, and the block only has to report
  // it.
  EXPECT_THAT(product_.trace.calls, ElementsAre("process 2x64"));
  // Only the value is owed. The wheel gesture began and ended before the host saw any of it, so it
  // gets no begin or end.
  ASSERT_EQ(out.pushed.size(), 1u);
  EXPECT_EQ(out.pushed[0].type, CLAP_EVENT_PARAM_VALUE);
  EXPECT_EQ(out.pushed[0].param_id, 7u);
  EXPECT_NEAR(out.pushed[0].value, 15.0, 1e-5);
}

TEST_F(BindingTest, AHostThatFlushesInsideTheFlushRequestReadsTheNewValues) {
  const clap_plugin_t* p = create();
  ASSERT_TRUE(p->init(p));
  const auto* params = static_cast<const clap_plugin_params_t*>(p->get_extension(p, CLAP_EXT_PARAMS));
  const auto* state = static_cast<const clap_plugin_state_t*>(p->get_extension(p, CLAP_EXT_STATE));
  std::vector<double> read_inside;
  // Plays a host that answers at once, calling flush and get_value while the load that asked for
  // it is still running.
  host_.on_request_flush = [&] {
    params->flush(p, nullptr, nullptr);
    double gain = -1.0;
    EXPECT_TRUE(params->get_value(p, 7, &gain));
    read_inside.push_back(gain);
  };
  const float values[] = {42.0f, 0.0f};
  varnel_clap_testing::MemoryStream blob(varnel_plugin::encode_state(kGoodTable, values, {}, 1.0f));
  ASSERT_TRUE(state->load(p, &blob.in));
  // One request, and it already reads 42. The default 10 would mean the request went out before
  // the loaded values were in place, and -1 that get_value wrote nothing.
  EXPECT_THAT(read_inside, ElementsAre(42.0));
  EXPECT_TRUE(host_.logs.empty());
}

TEST_F(BindingTest, UnusableSampleRatesFailActivationWithOneLine) {
  struct Case {
    double rate;
    const char* message;
    // Tells a rate the binding turns down itself from one only the product can judge. 1e300 is
    // finite as a double but beyond float, the type make_engine takes, and belongs to the first
    // kind.
    bool reaches_product;
  };
  const Case kCases[] = {
      {0.0, "sample rate 0 Hz is not supported", false},
      {-48000.0, "sample rate -48000 Hz is not supported", false},
      {std::nan(""), "sample rate nan Hz is not supported", false},
      {HUGE_VAL, "sample rate inf Hz is not supported", false},
      {1e300, "sample rate 1e+300 Hz is not supported", false},
      {3.5, "sample rate 3.5 Hz is not supported", true},  // the product says no
  };
  // High enough for the product to refuse 3.5 and low enough to accept the 48000 that closes each
  // case.
  product_.refuse_below = 8000.0f;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.message);
    const clap_plugin_t* p = create();
    ASSERT_TRUE(p->init(p));
    host_.logs.clear();
    product_.trace.calls.clear();
    EXPECT_FALSE(p->activate(p, c.rate, 1, 64));
    EXPECT_THAT(host_.logs, ElementsAre(LogLine{CLAP_LOG_HOST_MISBEHAVING, c.message}));
    EXPECT_EQ(product_.trace.calls.size(), c.reaches_product ? 1u : 0u);
    // Nothing half-built is left behind: a usable rate still activates.
    EXPECT_TRUE(p->activate(p, 48000, 1, 64));
  }
}

TEST_F(BindingTest, AGestureTheHostSawBeginEndsOnTheFirstBlockAfterActivation) {
  const clap_plugin_t* p = activated();
  p->deactivate(p);
  auto& instance = *static_cast<varnel_clap::Instance*>(p->plugin_data);
  namespace ce = varnel_core::control_event;
  const auto user = [&](const varnel_core::ControlEvent& e) {
    auto editor = instance.main().editor.try_borrow();
    ASSERT_TRUE(editor);
    editor->handle_control(0, e);
  };
  ce::Drag up;
  up.dy = -20;
  user(ce::DragStart{});
  user(up);
  // The host flushes while the drag goes on: it sees the gesture begin.
  const auto* params = static_cast<const clap_plugin_params_t*>(p->get_extension(p, CLAP_EXT_PARAMS));
  varnel_clap_testing::OutputEvents before;
  params->flush(p, nullptr, before.clap());
  ASSERT_FALSE(before.pushed.empty());
  EXPECT_EQ(before.pushed.front().type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
  // Moves the gain from 20 to 30 after the host's flush, so the host knows of the gesture but not
  // yet of this value.
  user(up);
  user(ce::DragEnd{});
  // Activation takes the rest of the drag without an output list; the first block owes the
  // host the last value and the gesture's end, once.
  ASSERT_TRUE(p->activate(p, 48000, 1, 64));
  varnel_clap_testing::OutputEvents after;
  // Two blocks on purpose: the pair of events has to come once, and the second block must add
  // nothing.
  for (int block = 0; block < 2; ++block) {
    Block b(64);
    b.process.out_events = after.clap();
    ASSERT_EQ(p->process(p, &b.process), CLAP_PROCESS_CONTINUE_IF_NOT_QUIET);
  }
  ASSERT_EQ(after.pushed.size(), 2u);
  EXPECT_EQ(after.pushed[0].type, CLAP_EVENT_PARAM_VALUE);
  EXPECT_NEAR(after.pushed[0].value, 30.0, 1e-4);  // 10, then 10 more per 20 px on the 0..100 gain
  EXPECT_EQ(after.pushed[1].type, CLAP_EVENT_PARAM_GESTURE_END);
}
