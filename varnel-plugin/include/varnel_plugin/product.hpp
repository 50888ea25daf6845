// Product: the description a product gives of itself (identity, parameter table, engine and
// editor factories), the same for every plug-in format. The format adapters read it on the
// main thread and build engines from it at activation.
#pragma once

#include "varnel/editor_state.hpp"
#include "varnel_bridge/bridge.hpp"
#include "varnel_bridge/engine.hpp"
#include "varnel_core/layout.hpp"
#include "varnel_core/raster_set.hpp"
#include "varnel_model/param.hpp"

#include <memory>
#include <span>
#include <string_view>

namespace varnel_plugin {

class WindowFactory;

struct PluginIdentity {
  std::string_view id;  // reverse-domain, e.g. "com.example.gain"; the LV2 URI is derived from it
  std::string_view name;
  std::string_view vendor;
  std::string_view version;
  std::span<const std::string_view> features;
};

class Product {
 public:
  virtual ~Product() = default;

  virtual const PluginIdentity& identity() const noexcept = 0;

  // The static, ordered parameter table; a parameter's position is its index everywhere.
  virtual std::span<const varnel_model::ParamSpec> params() const noexcept = 0;

  // [main-thread, at activation] An engine starting from the parameter defaults; null when
  // the engine cannot run at `sample_rate` (finite and positive), and activation then fails.
  virtual std::unique_ptr<varnel_bridge::Engine> make_engine(float sample_rate) const = 0;

  // [main-thread, at instance initialisation] The editor state, given the editor's end of the
  // bridge. It lives as long as the instance, window or not.
  virtual std::unique_ptr<varnel::EditorState> make_editor(std::unique_ptr<varnel_bridge::EngineLink> link) const = 0;

  // The faceplate the editor window is sized from.
  virtual const varnel_core::Layout& layout() const noexcept = 0;
  // The faceplate image set the editor window draws its background from. Default: no image,
  // so the editor shows its fallback colour behind the controls.
  virtual const varnel_core::RasterSet& faceplate() const noexcept;

  // [main-thread, at instance initialisation] The user preset store handed to the editor
  // state; null keeps no user presets. Default: the directory store for (vendor, name), or
  // none without a usable HOME.
  virtual std::unique_ptr<varnel::PresetStore> preset_store() const;
  // The built-in presets, static for the life of the process. Default: none.
  virtual std::span<const varnel::FactoryPreset> factory_presets() const noexcept { return {}; }

  // [main-thread] Opens editor windows. Default: the platform's window shell.
  virtual WindowFactory& window_factory() const;
};

}  // namespace varnel_plugin
