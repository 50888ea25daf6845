// A complete preset store in memory for the browser's tests: folders, renames, moves and
// removals with the store's name rules, and failures on demand. Tests only.
#pragma once

#include "varnel/presets.hpp"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace varnel_testing {

// Each folder maps preset names to their texts, and tests may fill or read the maps directly. A
// path without a folder means the root, hence the value_or("") in the lookups. The changing calls
// look at fail_with before anything else, and a call that returns a failure has altered nothing.
class FolderStore final : public varnel::PresetStore {
 public:
  using Presets = std::map<std::string, std::string>;
  // Folder "" is the root (no folder can be named "").
  std::map<std::string, Presets> folders{{"", {}}};
  // Every changing call fails with this message while it is set.
  std::optional<std::string> fail_with;
  // Handed out by problem() as it is; unlike fail_with, it makes no call fail.
  std::optional<std::string> standing_problem;

  // The root comes first and has no name. The others follow in the order of varnel::sort_names,
  // because the map itself sorts by plain byte order.
  std::vector<varnel::Folder> tree() const override {
    std::vector<std::string> names;
    for (const auto& [folder, presets] : folders)
      if (!folder.empty()) names.push_back(folder);
    varnel::sort_names(names);
    std::vector<varnel::Folder> out{{listed(folders.at("")), std::nullopt}};
    for (const std::string& name : names) out.push_back({listed(folders.at(name)), name});
    return out;
  }
  // A missing folder and a missing preset both give nullopt, and fail_with has no effect on
  // reading.
  std::optional<std::string> read(const varnel::PresetPath& path) const override {
    const auto folder = folders.find(path.folder.value_or(""));
    if (folder == folders.end()) return std::nullopt;
    const auto preset = folder->second.find(path.name);
    if (preset == folder->second.end()) return std::nullopt;
    return preset->second;
  }
  varnel_core::Status write(const varnel::PresetPath& path, std::string_view text) override {
    if (fail_with) return varnel_core::failure(*fail_with);
    auto valid = varnel::valid_path(path);
    if (!valid) return varnel_core::failure(valid.error());
    // Stores under the names that valid_path returned, not the ones passed in. operator[] creates
    // a missing folder, and a preset that already exists is overwritten.
    folders[valid->folder.value_or("")][valid->name] = std::string(text);
    return {};
  }
  varnel_core::Status remove(const varnel::PresetPath& path) override {
    if (fail_with) return varnel_core::failure(*fail_with);
    auto folder = folders.find(path.folder.value_or(""));
    // erase returns how many entries it removed, so 0 means there was no such preset. The end()
    // test must come first, as end() cannot be dereferenced.
    if (folder == folders.end() || folder->second.erase(path.name) == 0)
      return varnel_core::failure("\"" + path.display() + "\" doesn't exist");
    return {};
  }
  varnel_core::Status add_folder(std::string_view name) override {
    if (fail_with) return varnel_core::failure(*fail_with);
    auto valid = varnel::valid_folder_name(name);
    if (!valid) return varnel_core::failure(valid.error());
    if (folders.contains(*valid)) return varnel_core::failure("a folder called \"" + *valid + "\" already exists");
    // Naming the key is enough: operator[] inserts an empty folder.
    folders[*valid];
    return {};
  }
  varnel_core::Status rename_folder(std::string_view old_name, std::string_view new_name) override {
    if (fail_with) return varnel_core::failure(*fail_with);
    auto valid = varnel::valid_folder_name(new_name);
    if (!valid) return varnel_core::failure(valid.error());
    // A folder may be renamed to its own name. Another folder's name has to be refused before the
    // extract: insert would not replace the existing key, and the presets would be lost with the
    // discarded node.
    if (*valid != old_name && folders.contains(*valid))
      return varnel_core::failure("a folder called \"" + *valid + "\" already exists");
    auto node = folders.extract(std::string(old_name));
    if (node.empty()) return varnel_core::failure("no folder \"" + std::string(old_name) + "\"");
    // Keys are const inside a map, so the node is taken out, renamed and put back. The presets
    // come along without being copied.
    node.key() = *valid;
    folders.insert(std::move(node));
    return {};
  }
  varnel_core::Status remove_folder(std::string_view name) override {
    if (fail_with) return varnel_core::failure(*fail_with);
    // The empty name is the root, which cannot be removed. Erasing a folder drops its presets too.
    if (name.empty() || folders.erase(std::string(name)) == 0)
      return varnel_core::failure("no folder \"" + std::string(name) + "\"");
    return {};
  }
  std::optional<std::string> problem() const override { return standing_problem; }
  varnel_core::Status rename(const varnel::PresetPath& path, std::string_view new_name) override {
    if (fail_with) return varnel_core::failure(*fail_with);
    auto valid = varnel::valid_name(new_name);
    if (!valid) return varnel_core::failure(valid.error());
    // The folder has to exist, since at() throws instead of returning a failure.
    Presets& presets = folders.at(path.folder.value_or(""));
    if (*valid != path.name && presets.contains(*valid))
      return varnel_core::failure("a preset called \"" + *valid + "\" already exists");
    auto node = presets.extract(path.name);
    if (node.empty()) return varnel_core::failure("\"" + path.display() + "\" doesn't exist");
    node.key() = *valid;
    presets.insert(std::move(node));
    return {};
  }
  varnel_core::Status move_to(const varnel::PresetPath& path, const std::optional<std::string>& folder) override {
    if (fail_with) return varnel_core::failure(*fail_with);
    // Look up the target before taking the preset out, so that an unknown folder leaves it where
    // it was.
    auto target = folders.find(folder.value_or(""));
    if (target == folders.end()) return varnel_core::failure("no folder \"" + folder.value_or("") + "\"");
    Presets& from = folders.at(path.folder.value_or(""));
    auto node = from.extract(path.name);
    if (node.empty()) return varnel_core::failure("\"" + path.display() + "\" doesn't exist");
    target->second.insert(std::move(node));
    return {};
  }

 private:
  static std::vector<std::string> listed(const Presets& presets) {
    std::vector<std::string> names;
    for (const auto& [name, text] : presets) names.push_back(name);
    varnel::sort_names(names);
    return names;
  }
};

}  // namespace varnel_testing
