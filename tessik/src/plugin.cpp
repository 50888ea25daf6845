// Tessik as a plug-in: the parts of the product every format edition is built from.
#include "tessik/plugin.hpp"

#include "tessik/editor.hpp"
#include "tessik/engine.hpp"
#include "tessik/faceplate.hpp"
#include "tessik/params.hpp"

namespace tessik {

namespace {

constexpr std::string_view kFeatures[] = {"audio-effect", "distortion", "stereo"};
constexpr varnel_plugin::PluginIdentity kIdentity{"labs.orvane.tessik", "Tessik", "Orvane Labs", "0.2.0", kFeatures};

}  // namespace

// The identity is a constant at namespace scope, so the reference stays valid after the plug-in
// object is gone.
const varnel_plugin::PluginIdentity& TessikPlugin::identity() const noexcept { return kIdentity; }

// The qualifier is needed: a bare params() would find this member first and call itself without
// end. make_engine below needs it for the same reason.
std::span<const varnel_model::ParamSpec> TessikPlugin::params() const noexcept { return tessik::params(); }

std::unique_ptr<varnel_bridge::Engine> TessikPlugin::make_engine(float sample_rate) const {
  return tessik::make_engine(sample_rate);
}

// Takes over the link and moves it on into the editor state; the plug-in keeps no hold on it.
std::unique_ptr<varnel::EditorState> TessikPlugin::make_editor(std::unique_ptr<varnel_bridge::EngineLink> link) const {
  return tessik::state(std::move(link));
}

const varnel_core::Layout& TessikPlugin::layout() const noexcept { return tessik::faceplate::LAYOUT; }

const varnel_core::RasterSet& TessikPlugin::faceplate() const noexcept { return tessik::faceplate::FACEPLATE; }

}  // namespace tessik
