/*
 * Answers the framework's questions about the product from compile-time constants and the shared
 * parameter table, and hands out an engine that ignores parameter changes along with the audio.
 */
#include "tessik_clap/tessik_plugin.hpp"

#include "tessik/params.hpp"

namespace tessik_clap {

namespace {

constexpr std::string_view kFeatures[] = {"audio-effect", "distortion", "stereo"};
constexpr varnel_clap::PluginIdentity kIdentity{"labs.orvane.tessik", "Tessik", "Orvane Labs", "0.2.0", kFeatures};

// Stands in until the three-band engine lands: leaves the audio as it is.
class PassThrough final : public varnel_bridge::Engine {
 public:
  void process(std::span<const std::span<float>>) noexcept override {}
  void set_param(std::uint32_t, float) noexcept override {}
  void reset() noexcept override {}
};

}  // namespace

const varnel_clap::PluginIdentity& TessikPlugin::identity() const noexcept { return kIdentity; }

std::span<const varnel_model::ParamSpec> TessikPlugin::params() const noexcept { return tessik::params(); }

// Each call gives the caller a new engine to own; the sample rate stays unnamed since PassThrough
// computes nothing from it.
std::unique_ptr<varnel_bridge::Engine> TessikPlugin::make_engine(float) const {
  return std::make_unique<PassThrough>();
}

}  // namespace tessik_clap
