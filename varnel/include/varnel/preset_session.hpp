// What the editor knows about the current preset. Main thread.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace varnel {

// A built-in preset, listed under `folder`.
struct FactoryPreset {
  std::string_view folder;
  std::string_view name;
  std::string_view text;
};

// Where a preset lives: a factory group, or the user store (root when no folder).
struct FactoryPlace {
  std::string folder;
  friend bool operator==(const FactoryPlace&, const FactoryPlace&) = default;
};
struct UserPlace {
  std::optional<std::string> folder;
  friend bool operator==(const UserPlace&, const UserPlace&) = default;
};
using Place = std::variant<FactoryPlace, UserPlace>;

struct PresetSession {
  std::optional<std::string> name;     // absent after "Init"
  std::optional<std::string> status;   // the message the view shows for a while
  bool modified = false;               // edited since loaded or saved
  std::optional<std::string> comment;
  std::optional<Place> place;          // absent when the settings are not a stored preset
  std::span<const FactoryPreset> factory_presets;
  bool loading = false;                // true while a preset's values are being applied
};

}  // namespace varnel
