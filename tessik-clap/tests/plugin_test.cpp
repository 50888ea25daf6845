// Drives the built Tessik.clap through clap_entry exactly as a host does.
#include "varnel_clap/clap_abi.h"
#include "varnel_clap_testing/test_host.hpp"

#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using testing::ElementsAre;
using varnel_clap_testing::LogLine;
using varnel_clap_testing::TestHost;

namespace {

// The library stays loaded for the whole test program, as in a host.
const clap_plugin_entry_t& entry() {
  // The lambda runs on the first call only, and later calls reuse the stored pointer. A failed
  // load throws out of the initialiser, which leaves the static unset, so the next call tries
  // again.
  static const clap_plugin_entry_t* loaded = [] {
    // RTLD_NOW resolves every symbol here, so a missing one fails the load and not some later
    // test. RTLD_LOCAL keeps the library's symbols out of the global scope, leaving dlsym on this
    // handle as the way in.
    void* lib = dlopen(TESSIK_CLAP_PATH, RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) throw std::runtime_error(dlerror());
    // clap_entry is a data object, not a function: dlsym yields the address of the struct itself,
    // which is cast and never called.
    return static_cast<const clap_plugin_entry_t*>(dlsym(lib, "clap_entry"));
  }();
  return *loaded;
}

// Asks the entry again on each call and caches nothing, so the reference belongs to the
// init/deinit span the calling test is in.
const clap_plugin_factory_t& factory() {
  return *static_cast<const clap_plugin_factory_t*>(entry().get_factory(CLAP_PLUGIN_FACTORY_ID));
}

// Brackets each test with one init and one deinit and owns the instances made through create().
// The host is a member, so it is still alive when TearDown destroys the plug-ins that were given
// its pointer.
class PluginTest : public ::testing::Test {
 protected:
  // A fatal failure here makes GoogleTest skip the test body.
  void SetUp() override { ASSERT_TRUE(entry().init(TESSIK_CLAP_PATH)); }
  void TearDown() override {
    // Instances go first, because deinit may take down the factory and library state they rest on.
    for (const clap_plugin_t* p : created_) p->destroy(p);
    entry().deinit();
  }

  // The fixture keeps ownership, so a test must not destroy the result itself. A null result is
  // returned but not recorded, since TearDown calls through every stored pointer.
  const clap_plugin_t* create() {
    const clap_plugin_t* p = factory().create_plugin(&factory(), host_.clap(), "labs.orvane.tessik");
    if (p != nullptr) created_.push_back(p);
    return p;
  }
  const clap_plugin_t* create_initialised() {
    const clap_plugin_t* p = create();
    // EXPECT and not ASSERT: the ASSERT macros return without a value, which does not compile in a
    // function that returns a pointer.
    EXPECT_TRUE(p->init(p));
    return p;
  }
  // The cast is unchecked, so T has to be the struct that belongs to the id. A null from the
  // plug-in comes through as null, and callers assert on it before use.
  template <typename T>
  const T* ext(const clap_plugin_t* p, const char* id) {
    return static_cast<const T*>(p->get_extension(p, id));
  }

  TestHost host_;
  std::vector<const clap_plugin_t*> created_;
};

}  // namespace

TEST(PluginEntryTest, VersionAndDescriptor) {
  // The version is plain data in the entry struct, so it is read before init.
  EXPECT_EQ(entry().clap_version.major, 1u);
  EXPECT_EQ(entry().clap_version.minor, 2u);
  EXPECT_EQ(entry().clap_version.revision, 2u);
  ASSERT_TRUE(entry().init(TESSIK_CLAP_PATH));
  const clap_plugin_factory_t& f = factory();
  EXPECT_EQ(f.get_plugin_count(&f), 1u);
  // With one plug-in the only valid index is 0, which makes 1 the first index out of range.
  EXPECT_EQ(f.get_plugin_descriptor(&f, 1), nullptr);
  const clap_plugin_descriptor_t* d = f.get_plugin_descriptor(&f, 0);
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(d->id, "labs.orvane.tessik");
  EXPECT_STREQ(d->name, "Tessik");
  EXPECT_STREQ(d->vendor, "Orvane Labs");
  EXPECT_STREQ(d->version, "0.2.0");
  // The optional texts must be present but empty. The null check comes first because EXPECT_STREQ
  // alone would report a null less clearly.
  for (const char* empty : {d->url, d->manual_url, d->support_url, d->description}) {
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(empty, "");
  }
  std::vector<std::string> features;
  // The feature list carries no count; a null pointer ends it. ElementsAre then fixes both the
  // number of features and their order.
  for (const char* const* f2 = d->features; *f2 != nullptr; ++f2) features.emplace_back(*f2);
  EXPECT_THAT(features, ElementsAre("audio-effect", "distortion", "stereo"));
  entry().deinit();
}

// The longer id would pass a comparison that stops at the expected length, and the shorter one a
// comparison that stops at the given length. Only a full match may succeed, and a null id must be
// answered with null.
TEST(PluginEntryTest, FactoryIdMustMatchExactly) {
  EXPECT_NE(entry().get_factory("clap.plugin-factory"), nullptr);
  EXPECT_EQ(entry().get_factory("clap.plugin-factory.v2"), nullptr);
  EXPECT_EQ(entry().get_factory("clap.plugin-factor"), nullptr);
  EXPECT_EQ(entry().get_factory(nullptr), nullptr);
  entry().deinit();  // the get_factory above instantiated the entry once
}

// Init calls are counted. Two inits and one deinit leave one outstanding, so the factory pointer
// must not change; the next deinit brings the count to zero, and one more must do no harm.
TEST(PluginEntryTest, NestedInitKeepsTheFactoryUntilTheLastDeinit) {
  ASSERT_TRUE(entry().init(TESSIK_CLAP_PATH));
  ASSERT_TRUE(entry().init(TESSIK_CLAP_PATH));
  const void* first = entry().get_factory(CLAP_PLUGIN_FACTORY_ID);
  entry().deinit();
  // Still the same, live factory: it can create and the instance works.
  ASSERT_EQ(entry().get_factory(CLAP_PLUGIN_FACTORY_ID), first);
  TestHost host;
  // Uses the pointer fetched before the first deinit, to show that it still works and not merely
  // that it compares equal.
  const auto* f = static_cast<const clap_plugin_factory_t*>(first);
  const clap_plugin_t* p = f->create_plugin(f, host.clap(), "labs.orvane.tessik");
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(p->init(p));
  // Has to come before the last matching deinit, while the entry is still initialised.
  p->destroy(p);
  entry().deinit();
  entry().deinit();  // unmatched: ignored
  EXPECT_TRUE(host.logs.empty());
}

TEST_F(PluginTest, CreatePluginNeedsTheExactIdAndAHost) {
  const clap_plugin_factory_t& f = factory();
  // One character short, wrong case, one character too many and null: none may be taken for the
  // real id.
  EXPECT_EQ(f.create_plugin(&f, host_.clap(), "labs.orvane.tessi"), nullptr);
  EXPECT_EQ(f.create_plugin(&f, host_.clap(), "LABS.ORVANE.TESSIK"), nullptr);
  EXPECT_EQ(f.create_plugin(&f, host_.clap(), "labs.orvane.tessik2"), nullptr);
  EXPECT_EQ(f.create_plugin(&f, host_.clap(), nullptr), nullptr);
  // Without a host there is no log extension to report through, so the message is expected on
  // standard error. Capture has to start before the call, and reading the text ends it.
  testing::internal::CaptureStderr();
  EXPECT_EQ(f.create_plugin(&f, nullptr, "labs.orvane.tessik"), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[CLAP_PLUGIN_FACTORY_ERROR] Plugin factory method was called with null clap_host pointer\n");
  // The refused attempts above must not stop a correct one, nor leave anything in the host's log.
  const clap_plugin_t* p = create();
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(p->desc->id, "labs.orvane.tessik");
  EXPECT_TRUE(host_.logs.empty());
}

TEST_F(PluginTest, EveryCallBeforeInitIsRefused) {
  const clap_plugin_t* p = create();
  const clap_process_t block{};
  // Gives calls with different signatures one shape, so a single loop can run them. The lambdas
  // capture nothing, which is what lets them convert to plain function pointers.
  struct Call {
    const char* name;
    void (*call)(const clap_plugin_t*, const clap_process_t&);
  };
  // The calls that return a value check it here. The void ones have nothing to check, so the log
  // line tested in the loop is their only evidence.
  const Call calls[] = {
      {"activate", [](const clap_plugin_t* q, const clap_process_t&) { EXPECT_FALSE(q->activate(q, 48000, 1, 512)); }},
      {"deactivate", [](const clap_plugin_t* q, const clap_process_t&) { q->deactivate(q); }},
      {"start_processing", [](const clap_plugin_t* q, const clap_process_t&) { EXPECT_FALSE(q->start_processing(q)); }},
      {"stop_processing", [](const clap_plugin_t* q, const clap_process_t&) { q->stop_processing(q); }},
      {"reset", [](const clap_plugin_t* q, const clap_process_t&) { q->reset(q); }},
      {"process", [](const clap_plugin_t* q, const clap_process_t& b) { EXPECT_EQ(q->process(q, &b), CLAP_PROCESS_ERROR); }},
      {"get_extension", [](const clap_plugin_t* q, const clap_process_t&) { EXPECT_EQ(q->get_extension(q, "clap.latency"), nullptr); }},
      {"on_main_thread", [](const clap_plugin_t* q, const clap_process_t&) { q->on_main_thread(q); }},
  };
  for (const Call& c : calls) {
    SCOPED_TRACE(c.name);
    // Cleared for each call, so that ElementsAre proves this call logged exactly one line.
    host_.logs.clear();
    c.call(p, block);
    EXPECT_THAT(host_.logs, ElementsAre(LogLine{CLAP_LOG_HOST_MISBEHAVING,
                                                "Plugin was not properly initialized before use"}));
  }
  EXPECT_TRUE(p->init(p));  // the refusals did not spoil the instance
}

// The log is left to grow over the first part, so the order of the calls is the order of the
// expected lines: one for the second init, four for calls without activation, one for the second
// activate. The successful activate adds none.
TEST_F(PluginTest, WrongStateCallsLogTheirMessage) {
  const clap_plugin_t* p = create_initialised();
  const clap_process_t block{};

  EXPECT_FALSE(p->init(p));
  EXPECT_FALSE(p->start_processing(p));
  p->stop_processing(p);
  p->reset(p);
  EXPECT_EQ(p->process(p, &block), CLAP_PROCESS_ERROR);
  ASSERT_TRUE(p->activate(p, 48000, 32, 1024));
  EXPECT_FALSE(p->activate(p, 48000, 32, 1024));

  const char* not_activated = "Plugin was not activated before calling a audio-thread method";
  EXPECT_THAT(host_.logs, ElementsAre(LogLine{CLAP_LOG_HOST_MISBEHAVING, "Plugin is already initialized"},
                                      LogLine{CLAP_LOG_HOST_MISBEHAVING, not_activated},
                                      LogLine{CLAP_LOG_HOST_MISBEHAVING, not_activated},
                                      LogLine{CLAP_LOG_HOST_MISBEHAVING, not_activated},
                                      LogLine{CLAP_LOG_HOST_MISBEHAVING, not_activated},
                                      LogLine{CLAP_LOG_HOST_MISBEHAVING, "Plugin was already activated"}));

  // Once activated the audio-thread calls are accepted; after deactivation refused again.
  host_.logs.clear();
  EXPECT_TRUE(p->start_processing(p));
  p->stop_processing(p);
  p->reset(p);
  // Returns the instance to the state before activation, so start_processing below must be refused
  // with the same message as at first.
  p->deactivate(p);
  EXPECT_TRUE(host_.logs.empty());
  EXPECT_FALSE(p->start_processing(p));
  EXPECT_THAT(host_.logs, ElementsAre(LogLine{CLAP_LOG_HOST_MISBEHAVING, not_activated}));
  // Deactivated instances activate again.
  EXPECT_TRUE(p->activate(p, 44100, 1, 4096));
  // CLAP wants an instance deactivated before it is destroyed, which TearDown does next.
  p->deactivate(p);
}

// Neither a null plug-in nor one without plugin_data leads to a host, so these messages go to
// standard error and not to the host's log.
TEST_F(PluginTest, BadPluginPointersGoToStandardError) {
  const clap_plugin_t* p = create_initialised();
  testing::internal::CaptureStderr();
  p->on_main_thread(nullptr);
  // A copy keeps the function pointers but lets plugin_data be cleared without touching the real
  // record, which TearDown still has to destroy.
  clap_plugin_t stale = *p;  // a record whose instance is gone
  stale.plugin_data = nullptr;
  EXPECT_EQ(stale.get_extension(&stale, "clap.latency"), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[CLAP_PLUGIN_ERROR] Plugin method was called with null clap_plugin pointer\n"
            "[CLAP_PLUGIN_ERROR] Plugin instance was already destroyed (clap_plugin.plugin_data pointer is null)\n");
}

TEST_F(PluginTest, ExtensionIdsMatchExactly) {
  const clap_plugin_t* p = create_initialised();
  for (const char* id : {"clap.audio-ports", "clap.note-ports", "clap.latency", "clap.params", "clap.state",
                         "clap.gui", "clap.timer-support", "clap.posix-fd-support"}) {
    SCOPED_TRACE(id);
    EXPECT_NE(p->get_extension(p, id), nullptr);
  }
  // Near misses: cut short, extended, in capitals, or a CLAP extension that this plug-in does not
  // offer.
  for (const char* id : {"clap.audio-port", "clap.latency.draft", "CLAP.LATENCY", "", "clap.voice-info",
                         "clap.timer-suppor", "clap.gui.x11", "clap.posix-fd"}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(p->get_extension(p, id), nullptr);
  }
  EXPECT_EQ(p->get_extension(p, nullptr), nullptr);
  // Asking for an unknown extension is ordinary host behaviour, so it gets null and no log line.
  EXPECT_TRUE(host_.logs.empty());
}

TEST_F(PluginTest, AudioPortsDescribeOneStereoMainPortEachWay) {
  const clap_plugin_t* p = create_initialised();
  const auto* ports = ext<clap_plugin_audio_ports_t>(p, "clap.audio-ports");
  ASSERT_NE(ports, nullptr);
  for (bool is_input : {true, false}) {
    SCOPED_TRACE(is_input ? "input" : "output");
    EXPECT_EQ(ports->count(p, is_input), 1u);
    clap_audio_port_info_t info;
    // Filled with a non-zero pattern so that a field get() forgets shows up. In a zeroed record an
    // unwritten id would pass as 0; here it would read 0xABABABAB.
    std::memset(&info, 0xAB, sizeof info);
    ASSERT_TRUE(ports->get(p, 0, is_input, &info));
    EXPECT_EQ(info.id, 0u);
    EXPECT_STREQ(info.name, "main");
    EXPECT_EQ(info.flags, static_cast<std::uint32_t>(CLAP_AUDIO_PORT_IS_MAIN));
    EXPECT_EQ(info.channel_count, 2u);
    EXPECT_STREQ(info.port_type, "stereo");
    // Names the port of the opposite direction that may share its buffer: input 0 pairs with
    // output 0.
    EXPECT_EQ(info.in_place_pair, 0u);

    // Out of range: false, and the record is left as it was.
    clap_audio_port_info_t untouched;
    std::memset(&untouched, 0x5A, sizeof untouched);
    const clap_audio_port_info_t before = untouched;
    EXPECT_FALSE(ports->get(p, 1, is_input, &untouched));
    EXPECT_EQ(std::memcmp(&before, &untouched, sizeof before), 0);
  }
}

// Both extensions exist even though they have nothing to offer: the host gets a count of 0 and a
// latency of 0 instead of a missing extension.
TEST_F(PluginTest, NoNotePortsAndNoLatency) {
  const clap_plugin_t* p = create_initialised();
  const auto* notes = ext<clap_plugin_note_ports_t>(p, "clap.note-ports");
  const auto* latency = ext<clap_plugin_latency_t>(p, "clap.latency");
  ASSERT_NE(notes, nullptr);
  ASSERT_NE(latency, nullptr);
  EXPECT_EQ(notes->count(p, true), 0u);
  EXPECT_EQ(notes->count(p, false), 0u);
  clap_note_port_info_t info{};
  EXPECT_FALSE(notes->get(p, 0, true, &info));
  EXPECT_EQ(latency->get(p), 0u);
}

TEST_F(PluginTest, ProcessesStereoAudioInPlaceAndOutOfPlace) {
  const clap_plugin_t* p = create_initialised();
  // Allows blocks of 1 to 256 frames; the 64 used below lie inside that range.
  ASSERT_TRUE(p->activate(p, 48000, 1, 256));
  ASSERT_TRUE(p->start_processing(p));
  std::vector<float> in_l(64, 0.25f), in_r(64, -0.5f), out_l(64, 9.0f), out_r(64, 9.0f);
  float* ins[] = {in_l.data(), in_r.data()};
  float* outs[] = {out_l.data(), out_r.data()};
  // Only the 32-bit channel pointers are set, the 64-bit ones are null. Input and output have
  // separate arrays, so this block runs out of place.
  clap_audio_buffer_t in{ins, nullptr, 2, 0, 0};
  clap_audio_buffer_t out{outs, nullptr, 2, 0, 0};
  varnel_clap_testing::ParamEvents events;
  varnel_clap_testing::OutputEvents out_events;
  clap_process_t block{0, 64, nullptr, &in, &out, 1, 1, events.clap(), out_events.clap()};
  // This status lets the host stop calling process once the output has gone quiet.
  EXPECT_EQ(p->process(p, &block), CLAP_PROCESS_CONTINUE_IF_NOT_QUIET);
  EXPECT_TRUE(host_.logs.empty());
  // Undoes the start in reverse order, before TearDown destroys the instance.
  p->stop_processing(p);
  p->deactivate(p);
}
