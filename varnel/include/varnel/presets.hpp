// User presets as the editor sees them: addresses, the store interface with its name rules
// and listing order, the shared wrapper, built-in presets, places, and the native file I/O
// the editor reaches through an interface. Main thread.
#pragma once

#include "varnel/theme.hpp"
#include "varnel_core/canvas.hpp"
#include "varnel_core/result.hpp"
#include "varnel_core/shared_cell.hpp"
#include "varnel_model/preset.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace varnel {

// The address of one preset in a store.
struct PresetPath {
  std::string name;                   // the preset's name in the store (a file name, for files)
  std::optional<std::string> folder;  // absent: the root

  PresetPath() = default;
  PresetPath(std::optional<std::string> in_folder, std::string preset_name)
      : name(std::move(preset_name)), folder(std::move(in_folder)) {}

  // "{folder}/{name}", or the name alone in the root: what messages show.
  std::string display() const;

  friend bool operator==(const PresetPath&, const PresetPath&) = default;
};

// One level of a store's listing.
struct Folder {
  std::vector<std::string> presets;  // in sort_names order
  std::optional<std::string> name;   // absent for the root

  friend bool operator==(const Folder&, const Folder&) = default;
};

// A built-in preset, listed under `folder`. Products keep these in static tables.
struct FactoryPreset {
  std::string_view folder;
  std::string_view name;
  std::string_view text;  // preset text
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

// User presets: an unnamed root and one level of named folders, each holding preset texts
// addressed by name. Every name is validated and used trimmed; failures are one-line
// messages for the user. Main thread.
class PresetStore {
 public:
  virtual ~PresetStore() = default;

  // The root first (always, possibly empty), then every folder in sort_names order.
  virtual std::vector<Folder> tree() const = 0;
  // None when the path is invalid or the preset is missing or unreadable.
  virtual std::optional<std::string> read(const PresetPath& path) const = 0;
  // Creates or replaces atomically; creates a missing folder.
  virtual varnel_core::Status write(const PresetPath& path, std::string_view text) = 0;
  virtual varnel_core::Status remove(const PresetPath& path) = 0;
  // Fails when a folder of that name exists.
  virtual varnel_core::Status add_folder(std::string_view name) = 0;
  // Keeps the presets; the same name succeeds without change; a case-only change is allowed.
  virtual varnel_core::Status rename_folder(std::string_view old_name, std::string_view new_name) = 0;
  // Deletes the folder and everything in it.
  virtual varnel_core::Status remove_folder(std::string_view name) = 0;
  // A standing problem to show the user. Default: none.
  virtual std::optional<std::string> problem() const;
  // Default: read gives a text.
  virtual bool exists(const PresetPath& path) const;
  // Same folder, new name; a case-only change is allowed.
  virtual varnel_core::Status rename(const PresetPath& path, std::string_view new_name) = 0;
  // Same name, another folder (none: the root); the folder must exist.
  virtual varnel_core::Status move_to(const PresetPath& path, const std::optional<std::string>& folder) = 0;
  // Adds "New Folder", or "New Folder {n}" with the first n from 2 not taken (ignoring case),
  // and returns its name.
  virtual varnel_core::Result<std::string> create_folder();
  // Around many writes in a row (a library import): in between, a store may put off making
  // new presets durable until end_batch, as long as each write is whole and in place when it
  // returns. Defaults: nothing.
  virtual void begin_batch();
  virtual void end_batch();
};

// Holds a store in batch mode for its lifetime.
class StoreBatch {
 public:
  explicit StoreBatch(PresetStore& store) : store_(store) { store_.begin_batch(); }
  ~StoreBatch() { store_.end_batch(); }
  StoreBatch(const StoreBatch&) = delete;
  StoreBatch& operator=(const StoreBatch&) = delete;

 private:
  PresetStore& store_;
};

// The trimmed name, or why it can't name a preset.
varnel_core::Result<std::string> valid_name(std::string_view text);
// As valid_name, and not the root's display name "Uncategorised" in any ASCII case.
varnel_core::Result<std::string> valid_folder_name(std::string_view text);
// Both parts trimmed; the folder is checked first.
varnel_core::Result<PresetPath> valid_path(const PresetPath& path);

// Full Unicode lower-casing (final sigma included); bytes that are not UTF-8 pass unchanged.
std::string lower_case(std::string_view text);
// Stable: by lower-cased bytes, then by the names as given (so "Pad" before "pad").
void sort_names(std::span<std::string> names);
// A name ending in ".preset" or ".presetbank", ignoring case.
bool is_import_file(std::string_view file_name);

// The preset field's small chevron centred at (x, y) in logical units, 3 wide and 6 tall;
// direction +1 points right, -1 left.
void arrow(varnel_core::Canvas& canvas, Rgba8 color, float x, float y, float direction,
           const varnel_core::Transform& transform);

// What a call on a shared store says when it finds the store inside another call (a
// re-entrant callback): it fails rather than re-entering or waiting.
inline constexpr std::string_view kStoreBusy = "the preset store is busy";

// One store shared by several holders (the editor and each open browser). Every call borrows
// the store for its duration. A call that finds it borrowed fails with kStoreBusy; a listing
// is then just the empty root, a read or `exists` finds nothing, and kStoreBusy is the standing
// problem. Main thread only.
class SharedStore final : public PresetStore {
 public:
  explicit SharedStore(varnel_core::SharedCell<PresetStore> cell) : cell_(std::move(cell)) {}

  std::vector<Folder> tree() const override;
  std::optional<std::string> read(const PresetPath& path) const override;
  varnel_core::Status write(const PresetPath& path, std::string_view text) override;
  varnel_core::Status remove(const PresetPath& path) override;
  varnel_core::Status add_folder(std::string_view name) override;
  varnel_core::Status rename_folder(std::string_view old_name, std::string_view new_name) override;
  varnel_core::Status remove_folder(std::string_view name) override;
  std::optional<std::string> problem() const override;
  bool exists(const PresetPath& path) const override;
  varnel_core::Status rename(const PresetPath& path, std::string_view new_name) override;
  varnel_core::Status move_to(const PresetPath& path, const std::optional<std::string>& folder) override;
  varnel_core::Result<std::string> create_folder() override;
  void begin_batch() override;
  void end_batch() override;

 private:
  varnel_core::SharedCell<PresetStore>::Borrow borrow() const;
  varnel_core::SharedCell<PresetStore> cell_;
};

// What the native preset I/O reports back.
struct IoEvent {
  struct Imported {
    std::string text;  // the whole file the user chose
  };
  struct Exported {
    std::string file_name;  // final component of the path written
  };
  struct Failed {
    std::string message;
  };
  std::variant<Imported, Exported, Failed> content;
};

// The platform's file dialogs for presets and libraries; dialogs never block, outcomes arrive
// later through take_event. Main thread.
class PresetIo {
 public:
  virtual ~PresetIo() = default;
  // Offers to save `text` under a file name the user chooses, starting from `suggested_name`.
  virtual void export_text(std::string_view suggested_name, std::string_view text) = 0;
  // Offers to choose one file; its text arrives as Imported.
  virtual void import_file() = 0;
  // A drop of 32-bit values on the editor; true when taken. Default: false.
  virtual bool import_dropped(std::span<const std::uint32_t> values);
  // Default: false.
  virtual bool can_share() const;
  // Default: fails with "sharing isn't available here".
  virtual varnel_core::Status share(const varnel_model::Preset& preset);
  // The oldest pending event; the view polls until none.
  virtual std::optional<IoEvent> take_event() = 0;
};

}  // namespace varnel
