// What the editor knows about the current preset, where presets come from, and how it makes
// random ones. Part of EditorState. Main thread.
#pragma once

#include "varnel/preset_random.hpp"
#include "varnel/presets.hpp"
#include "varnel/prompt.hpp"
#include "varnel_core/shared_cell.hpp"
#include "varnel_model/preset.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace varnel {

// What the save-as dialog needs: the store, shared, and the factory list.
struct PresetSetup {
  std::unique_ptr<SharedStore> store;
  std::span<const FactoryPreset> factory_presets;
};

// The current settings as an exportable text.
struct PresetText {
  std::string name;
  std::string text;
};

// How a save in place ended.
struct SaveInPlace {
  enum class Outcome : std::uint8_t { Saved, NeedsSaveAs, Failed };
  Outcome outcome = Outcome::Saved;
  std::string message;  // Failed only
};

struct PresetSession {
  std::optional<std::uint64_t> last_class;   // of the previous random seed (with a classifier)
  std::optional<std::string> name;           // absent after "Init"
  std::optional<std::string> status;         // the message the view shows for a while
  bool modified = false;                     // edited since loaded or saved
  std::optional<std::string> comment;        // written into saved presets; the preset tooltip
  std::optional<std::string> suggested_folder;  // proposed by save-as; set by a product's randomiser
  std::optional<Place> place;                // absent when the settings are not a stored preset
  varnel_core::SharedCell<PresetStore> store;  // empty: no user presets
  std::span<const FactoryPreset> factory_presets;
  std::shared_ptr<PresetIo> io;              // installed by the window; stays after it closes
  std::shared_ptr<TextPrompt> text_prompt;   // installed by the window; stays after it closes
  std::optional<varnel_model::AppVersion> app_version;  // presets from outside are checked against it
  Randomiser randomiser;                     // empty: the built-in one
  SeedClassifier seed_classifier;            // empty: none
  std::uint64_t seed_state = 0;              // the view mixes the clock in on its first tick
  bool loading = false;                      // true while a preset's values are being applied
};

}  // namespace varnel
