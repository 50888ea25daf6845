// TessikPlugin: Tessik's product hook for the CLAP binding (identity, parameter table, engine,
// editor).
#pragma once

#include "varnel_clap/plugin.hpp"

namespace tessik_clap {

class TessikPlugin final : public varnel_clap::VarnelPlugin {
 public:
  const varnel_clap::PluginIdentity& identity() const noexcept override;
  std::span<const varnel_model::ParamSpec> params() const noexcept override;
  std::unique_ptr<varnel_bridge::Engine> make_engine(float sample_rate) const override;
  std::unique_ptr<varnel::EditorState> make_editor(std::unique_ptr<varnel_bridge::EngineLink> link) const override;
  const varnel_core::Layout& layout() const noexcept override;
  const varnel_core::RasterSet& faceplate() const noexcept override;
};

}  // namespace tessik_clap
