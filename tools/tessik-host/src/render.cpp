// `tessik-host render PLUGIN.clap IN OUT`: an audio file through the plug-in, block by block,
// with parameter settings and sweeps sent as sample-accurate value events.
#include "audio_file.hpp"
#include "commands.hpp"
#include "instance.hpp"
#include "timeline.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace tessik_host {

using varnel_core::failure;
using varnel_core::Result;
using varnel_core::Status;

namespace {

// One sweep event every 32 frames: as fine as the engine's control grid, so a sweep sounds
// smooth, while a 256-frame block still carries only eight events per sweep.
constexpr std::uint32_t kSweepStep = 32;

// The --set values, resolved, as value events for one flush.
Result<std::vector<clap_event_param_value_t>> resolve_settings(const ParamCatalog& catalog,
                                                                const RenderOptions& options) {
  std::vector<clap_event_param_value_t> settings;
  for (const SetArg& set : options.sets) {
    const auto id = catalog.resolve_id(set.assignment.key);
    if (!id) return failure("--set " + set.text + ": " + id.error());
    const auto value = catalog.resolve_value(*id, set.assignment.value);
    if (!value) return failure("--set " + set.text + ": " + value.error());
    settings.push_back(param_value_event(0, *id, *value));
  }
  return settings;
}

Result<Timeline> build_timeline(const ParamCatalog& catalog, const RenderOptions& options, std::uint64_t frames) {
  Timeline timeline;
  for (const AutomateArg& automate : options.automations) {
    const auto id = catalog.resolve_id(automate.key);
    if (!id) return failure("--automate " + automate.text + ": " + id.error());
    for (const double end : {automate.span.from, automate.span.to})
      if (auto in_range = catalog.check_range(*id, end); !in_range)
        return failure("--automate " + automate.text + ": " + in_range.error());
    timeline.sweep(*id, automate.span.from, automate.span.to, frames, kSweepStep);
  }
  if (!catalog.has_params() && (!options.sets.empty() || !options.automations.empty()))
    std::fprintf(stderr, "tessik-host: note: the plug-in has no clap.params extension; parameter ids go unchecked\n");
  return timeline;
}

// Host channel k reads file channel k. A mono file feeds both channels of a stereo input (as a
// DAW feeds a mono track into a stereo effect) and is written back from output channel 0, so it
// renders exactly like the left channel of a stereo file with the same signal on both sides.
// Channels beyond the second stay silent.
std::optional<std::uint32_t> file_channel_for(std::uint32_t port_channel, std::uint32_t file_channels) {
  if (port_channel >= 2) return std::nullopt;
  return std::min(port_channel, file_channels - 1);
}

const char* format_name(OutputFormat format) {
  switch (format) {
    case OutputFormat::WavFloat: return "WAV 32-bit float";
    case OutputFormat::AiffFloat: return "AIFF 32-bit float";
    case OutputFormat::Flac24: return "FLAC 24-bit";
  }
  return "?";
}

// Rendering a file onto itself would truncate the input before it is read.
bool same_file(const std::string& a, const std::string& b) {
  std::error_code error;
  if (std::filesystem::equivalent(a, b, error) && !error) return true;
  return std::filesystem::weakly_canonical(a, error) == std::filesystem::weakly_canonical(b, error) && !error;
}

// What a finished render says about its output.
Result<std::string> run(const RenderOptions& options) {
  if (same_file(options.input_path, options.output_path))
    return failure(options.output_path + ": the output would overwrite the input; choose another file");
  const auto format = output_format_for(options.output_path);
  if (!format) return failure(format.error());
  auto reader = AudioReader::open(options.input_path);
  if (!reader) return failure(reader.error());
  auto library = PluginLibrary::open(options.plugin_path);
  if (!library) return failure(library.error());
  auto instance = Instance::create(*library);
  if (!instance) return failure(instance.error());

  const std::uint32_t channels = reader->channels();
  const std::uint32_t port_in = instance->main_port_channels(true);
  const std::uint32_t port_out = instance->main_port_channels(false);
  if (port_in < channels || port_out < channels)
    return failure("the plug-in's main audio ports (" + std::to_string(port_in) + " in, " + std::to_string(port_out) +
                   " out) cannot take " + (channels == 1 ? "a mono" : "a stereo") + " file");

  const ParamCatalog catalog = ParamCatalog::read(instance->plugin());
  const auto settings = resolve_settings(catalog, options);
  if (!settings) return failure(settings.error());
  auto timeline = build_timeline(catalog, options, reader->frames());
  if (!timeline) return failure(timeline.error());
  // The settings go in with a flush before activation, so the render starts at them rather
  // than gliding in from the defaults; a plug-in without a flush gets them at frame 0.
  if (settings->empty() || !instance->flush(*settings)) {
    for (const clap_event_param_value_t& e : *settings) timeline->set(e.param_id, e.value);
  }

  if (auto started = instance->start(reader->sample_rate(), options.block); !started) return failure(started.error());
  auto writer = AudioWriter::create(options.output_path, *format, reader->sample_rate(), channels);
  if (!writer) return failure(writer.error());

  BlockPlan plan = options.random_seed ? BlockPlan::random(options.block, *options.random_seed)
                                       : BlockPlan::fixed(options.block);
  PortBuffers buffers(port_in, port_out, options.block);
  std::vector<float> interleaved(std::size_t{options.block} * channels);
  std::vector<clap_event_param_value_t> events;
  std::uint64_t position = 0;
  for (;;) {
    const auto frames = reader->read(interleaved.data(), plan.next());
    if (!frames) return failure(frames.error());
    if (*frames == 0) break;
    for (std::uint32_t k = 0; k < port_in; ++k) {
      const auto source = file_channel_for(k, channels);
      if (!source) continue;
      float* in = buffers.input(k);
      for (std::uint32_t n = 0; n < *frames; ++n) in[n] = interleaved[std::size_t{n} * channels + *source];
    }
    timeline->collect(position, *frames, events);
    if (instance->process(buffers, *frames, events, position) == CLAP_PROCESS_ERROR)
      return failure("the plug-in failed to process the block at frame " + std::to_string(position));
    for (std::uint32_t c = 0; c < channels; ++c) {
      const float* out = buffers.output(c);
      for (std::uint32_t n = 0; n < *frames; ++n) interleaved[std::size_t{n} * channels + c] = out[n];
    }
    if (auto written = writer->write(interleaved.data(), *frames); !written) return failure(written.error());
    position += *frames;
  }
  if (auto committed = writer->commit(); !committed) return failure(committed.error());
  char summary[64];
  std::snprintf(summary, sizeof summary, ", %u %s at %u Hz, %llu frames", channels,
                channels == 1 ? "channel" : "channels", reader->sample_rate(), static_cast<unsigned long long>(position));
  return "wrote " + options.output_path + ": " + format_name(*format) + summary;
}

}  // namespace

int render(const RenderOptions& options) {
  const Result<std::string> done = run(options);
  if (!done) {
    std::fprintf(stderr, "tessik-host: %s\n", done.error().c_str());
    return 1;
  }
  if (options.report) std::printf("%s\n", done->c_str());
  return 0;
}

}  // namespace tessik_host
