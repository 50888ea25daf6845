// TessikPlugin: Tessik's description for every plug-in format (identity, parameter table,
// engine, editor). Both editions, Tessik.clap and Tessik.lv2, serve this one.
#pragma once

#include "varnel_plugin/product.hpp"

namespace tessik {

class TessikPlugin final : public varnel_plugin::Product {
 public:
  const varnel_plugin::PluginIdentity& identity() const noexcept override;
  std::span<const varnel_model::ParamSpec> params() const noexcept override;
  std::unique_ptr<varnel_bridge::Engine> make_engine(float sample_rate) const override;
  std::unique_ptr<varnel::EditorState> make_editor(std::unique_ptr<varnel_bridge::EngineLink> link) const override;
  const varnel_core::Layout& layout() const noexcept override;
  const varnel_core::RasterSet& faceplate() const noexcept override;
};

}  // namespace tessik
