// The directory preset store. Every operation re-reads the disk (other programs, and other
// instances of this one, may change the folder at any time) and relies on rename(2) for the
// consistency of a single file. Main thread.
#include "varnel_host_native/dir_store.hpp"

#include "atomic_file.hpp"
#include "varnel/text_file.hpp"
#include "varnel_core/utf8.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace varnel_host_native {

namespace fs = std::filesystem;
using varnel::Folder;
using varnel::PresetPath;
using varnel_core::failure;
using varnel_core::Result;
using varnel_core::Status;

namespace {

constexpr std::string_view kExtension = ".preset";

std::string os_error(int code) { return std::generic_category().message(code); }

std::string failed(const fs::path& path, const std::error_code& ec) { return path.string() + ": " + ec.message(); }

bool ascii_equal_ignoring_case(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// Component-wise, so "/a/bc" is not inside "/a/b".
bool is_within(const fs::path& dir, const fs::path& root) {
  return std::mismatch(root.begin(), root.end(), dir.begin(), dir.end()).first == root.end();
}

// Whether anything, a dangling link included, is at `path`.
bool something_at(const fs::path& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() != fs::file_type::not_found;
}

bool is_file(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);  // follows links: a linked preset is still a preset
}

// A listed name must address exactly the entry it was listed from: a name that the rules
// would trim or refuse would make later calls act on another file (" Pad" would delete "Pad").
bool listable(const std::string& name, bool folder) {
  if (!varnel_core::is_valid_utf8(name) || name.empty() || name.front() == '.') return false;
  const auto valid = folder ? varnel::valid_folder_name(name) : varnel::valid_name(name);
  return valid && *valid == name;
}

std::vector<std::string> list_presets(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const fs::path& p = it->path();
    if (p.extension() != kExtension || !is_file(p)) continue;  // the extension is case-sensitive
    std::string stem = p.stem().native();
    if (listable(stem, false)) names.push_back(std::move(stem));
  }
  varnel::sort_names(names);
  return names;
}

}  // namespace

static_assert(DirStore::kNameLimit == detail::kFileNameLimit - kExtension.size() - detail::kTemporaryNameExtra);
static_assert(DirStore::kFolderNameLimit == detail::kFileNameLimit);

namespace {

// valid_path, and names the disk can hold, so that every name that can be made can also be
// saved again: the same limits for writes, renames, moves and imports.
Result<PresetPath> storable_path(const PresetPath& path) {
  auto valid = varnel::valid_path(path);
  if (!valid) return valid;
  if (valid->folder && valid->folder->size() > DirStore::kFolderNameLimit) {
    return failure("\"" + *valid->folder + "\" can't be a folder name (at most " +
                   std::to_string(DirStore::kFolderNameLimit) + " bytes)");
  }
  if (valid->name.size() > DirStore::kNameLimit) {
    return failure("\"" + valid->name + "\" can't be a preset name (at most " + std::to_string(DirStore::kNameLimit) +
                   " bytes)");
  }
  return valid;
}

Result<std::string> storable_folder_name(std::string_view name) {
  auto valid = storable_path(PresetPath(std::string(name), "x"));
  if (!valid) return failure(valid.error());
  return std::move(*valid->folder);
}

}  // namespace

DirStore::DirStore(fs::path root, RenameFn rename_file, RenameFn move_file)
    : root_(std::move(root)), rename_file_(rename_file), move_file_(move_file) {}

int DirStore::system_rename(const char* from, const char* to) noexcept { return std::rename(from, to); }

int DirStore::system_move(const char* from, const char* to) noexcept { return detail::rename_no_replace(from, to); }

std::optional<DirStore> DirStore::default_for(std::string_view vendor, std::string_view product) {
  const char* home = std::getenv("HOME");
  // A relative HOME would put the store wherever the host happens to run.
  if (home == nullptr || home[0] != '/') return std::nullopt;
  return DirStore(fs::path(home) / "Library" / "Audio" / "Presets" / vendor / product);
}

// ---- helpers ----

Result<fs::path> DirStore::root() const {
  std::error_code ec;
  fs::create_directories(root_, ec);  // mode 0777 less the umask
  if (ec) return failure(failed(root_, ec));
  fs::path canonical = fs::canonical(root_, ec);
  if (ec) return failure(failed(root_, ec));
  return canonical;
}

Result<fs::path> DirStore::ensure_within(const fs::path& dir) const {
  auto canonical_root = root();
  if (!canonical_root) return canonical_root;
  std::error_code ec;
  fs::path canonical = fs::canonical(dir, ec);
  if (ec) return failure(failed(dir, ec));
  if (!is_within(canonical, *canonical_root)) {
    return failure(dir.string() + " is outside the preset folder " + canonical_root->string());
  }
  return canonical;
}

Result<fs::path> DirStore::existing_folder(std::string_view name) const {
  auto valid = varnel::valid_folder_name(name);
  if (!valid) return failure(valid.error());
  const fs::path dir = root_ / *valid;
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(dir, ec);
  if (status.type() == fs::file_type::not_found) return failure("no folder \"" + *valid + "\"");
  if (ec) return failure(failed(dir, ec));
  if (status.type() != fs::file_type::directory) return failure("\"" + *valid + "\" is not a folder");
  return ensure_within(dir);
}

fs::path DirStore::folder_dir(const std::optional<std::string>& folder) const { return folder ? root_ / *folder : root_; }

fs::path DirStore::file(const PresetPath& valid) const { return folder_dir(valid.folder) / (valid.name + std::string(kExtension)); }

// ---- reading ----

std::vector<Folder> DirStore::tree() const {
  std::vector<Folder> tree;
  tree.push_back({list_presets(root_), std::nullopt});
  std::vector<std::string> folders;
  std::error_code ec;
  fs::directory_iterator it(root_, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code type_ec;
    if (it->symlink_status(type_ec).type() != fs::file_type::directory) continue;  // a link to a folder is no folder
    std::string name = it->path().filename().native();
    if (listable(name, true)) folders.push_back(std::move(name));
  }
  varnel::sort_names(folders);
  for (std::string& name : folders) tree.push_back({list_presets(root_ / name), std::move(name)});
  return tree;
}

bool DirStore::exists(const PresetPath& path) const {
  auto valid = varnel::valid_path(path);
  // Not a read: a preset that is unreadable, not UTF-8 or too big is still there, and
  // Save As must ask before it replaces it.
  return valid && something_at(file(*valid));
}

std::optional<std::string> DirStore::read(const PresetPath& path) const {
  auto valid = varnel::valid_path(path);
  if (!valid) return std::nullopt;
  // The containment guard without creating anything: no root, nothing to read.
  std::error_code ec;
  const fs::path canonical_root = fs::canonical(root_, ec);
  if (ec) return std::nullopt;
  const fs::path dir = fs::canonical(folder_dir(valid->folder), ec);
  if (ec || !is_within(dir, canonical_root)) return std::nullopt;
  auto text = varnel::read_text_file(dir / (valid->name + std::string(kExtension)));
  if (!text) return std::nullopt;
  return std::move(text).value();
}

// ---- changing ----

Status DirStore::write(const PresetPath& path, std::string_view text) {
  auto valid = storable_path(path);
  if (!valid) return failure(valid.error());
  if (auto made = root(); !made) return failure(made.error());
  const fs::path dir = folder_dir(valid->folder);
  if (valid->folder && !something_at(dir)) {
    if (Status added = add_folder(*valid->folder); !added) return added;
  }
  auto inside = ensure_within(dir);
  if (!inside) return failure(inside.error());
  const fs::path target = *inside / (valid->name + std::string(kExtension));
  // What a crash left behind; younger temporary files may be another instance's save.
  detail::remove_stale_temporaries(*inside, target.filename().native());
  auto temporary = detail::TemporaryFile::create_for(target);
  if (!temporary) return failure(detail::TemporaryFile::pattern_for(target).string() + ": " + temporary.error());
  // A batch syncs its folders once at the end. A preset it replaces is synced at once all the
  // same: a power cut must never cost an existing preset.
  const bool sync = !batch_ || something_at(target);
  if (Status written = temporary->write(text, sync); !written) {
    return failure(temporary->path().string() + ": " + written.error());
  }
  // Until this rename the previous preset is untouched; a failed write removes its own
  // temporary file, and a crash leaves one that is never listed and later saves remove.
  if (const int code = temporary->place(target, rename_file_); code != 0) return failure(target.string() + ": " + os_error(code));
  if (sync) {
    detail::sync_directory(*inside);
  } else if (std::find(unsynced_.begin(), unsynced_.end(), *inside) == unsynced_.end()) {
    unsynced_.push_back(*inside);
  }
  return {};
}

void DirStore::begin_batch() { batch_ = true; }

void DirStore::end_batch() {
  batch_ = false;
  // A folder made during the batch is an entry of the root: sync the root after its folders.
  std::vector<fs::path> folders = std::move(unsynced_);
  unsynced_.clear();
  if (folders.empty()) return;
  if (auto canonical_root = root(); canonical_root && std::find(folders.begin(), folders.end(), *canonical_root) == folders.end()) {
    folders.push_back(*canonical_root);
  }
  for (const fs::path& dir : folders) detail::sync_directory(dir);
}

Status DirStore::remove(const PresetPath& path) {
  auto valid = varnel::valid_path(path);
  if (!valid) return failure(valid.error());
  if (!is_file(file(*valid))) return failure("no preset \"" + valid->display() + "\"");
  auto inside = ensure_within(folder_dir(valid->folder));
  if (!inside) return failure(inside.error());
  const fs::path target = *inside / (valid->name + std::string(kExtension));
  std::error_code ec;
  fs::remove(target, ec);  // a linked preset loses its link, never the file it points to
  if (ec) return failure(failed(target, ec));
  return {};
}

Status DirStore::add_folder(std::string_view name) {
  auto valid = storable_folder_name(name);
  if (!valid) return failure(valid.error());
  auto canonical_root = root();
  if (!canonical_root) return failure(canonical_root.error());
  const fs::path dir = *canonical_root / *valid;
  if (something_at(dir)) return failure("a folder called \"" + *valid + "\" already exists");
  std::error_code ec;
  fs::create_directory(dir, ec);  // mode 0777 less the umask; parents are not created
  if (ec) return failure(failed(dir, ec));
  return {};
}

Status DirStore::rename_folder(std::string_view old_name, std::string_view new_name) {
  auto new_valid = storable_folder_name(new_name);
  if (!new_valid) return failure(new_valid.error());
  auto old_dir = existing_folder(old_name);
  if (!old_dir) return failure(old_dir.error());
  const std::string old_valid(varnel_core::trim(old_name));
  if (old_valid == *new_valid) return {};
  auto canonical_root = root();
  if (!canonical_root) return failure(canonical_root.error());
  const fs::path new_dir = *canonical_root / *new_valid;
  const std::string taken = "a folder called \"" + *new_valid + "\" already exists";
  bool case_change = false;
  if (something_at(new_dir)) {
    // A case-only change is allowed where the file system ignores case (the "new" name is the
    // same folder); where it doesn't, another folder of that spelling must not be replaced.
    std::error_code ec;
    case_change = ascii_equal_ignoring_case(old_valid, *new_valid) && fs::equivalent(*old_dir, new_dir, ec);
    if (!case_change) return failure(taken);
  }
  // Anything that appeared at the new name since the check stays: the move refuses.
  if ((case_change ? rename_file_ : move_file_)(old_dir->c_str(), new_dir.c_str()) != 0) {
    if (errno == EEXIST || errno == ENOTEMPTY) return failure(taken);
    return failure(old_dir->string() + ": " + os_error(errno));
  }
  return {};
}

Status DirStore::remove_folder(std::string_view name) {
  auto dir = existing_folder(name);
  if (!dir) return failure(dir.error());
  std::error_code ec;
  fs::remove_all(*dir, ec);  // removes links inside, never what they point to
  if (ec) return failure(failed(*dir, ec));
  return {};
}

Status DirStore::rename(const PresetPath& path, std::string_view new_name) {
  auto from = varnel::valid_path(path);
  if (!from) return failure(from.error());
  auto to = storable_path(PresetPath(from->folder, std::string(new_name)));
  if (!to) return failure(to.error());
  return relocate(*from, *to);
}

Status DirStore::move_to(const PresetPath& path, const std::optional<std::string>& folder) {
  auto from = varnel::valid_path(path);
  if (!from) return failure(from.error());
  auto to = storable_path(PresetPath(folder, from->name));
  if (!to) return failure(to.error());
  return relocate(*from, *to);
}

Status DirStore::relocate(const PresetPath& from, const PresetPath& to) {
  if (from == to) return {};
  const fs::path from_file = file(from);
  const fs::path to_file = file(to);
  if (!is_file(from_file)) return failure("no preset \"" + from.display() + "\"");
  const std::string taken = "a preset called \"" + to.display() + "\" already exists";
  bool case_change = false;
  if (something_at(to_file)) {
    // As for folders: a case change is only allowed when both names are the same file.
    std::error_code ec;
    case_change = from.folder == to.folder && ascii_equal_ignoring_case(from.name, to.name) &&
                  fs::equivalent(from_file, to_file, ec);
    if (!case_change) return failure(taken);
  }
  if (to.folder) {
    if (auto target = existing_folder(*to.folder); !target) return failure(target.error());
  }
  auto from_dir = ensure_within(folder_dir(from.folder));
  if (!from_dir) return failure(from_dir.error());
  auto to_dir = ensure_within(folder_dir(to.folder));
  if (!to_dir) return failure(to_dir.error());
  const fs::path source = *from_dir / from_file.filename();
  const fs::path destination = *to_dir / to_file.filename();
  // A preset saved at the target since the check (another instance) stays: the move refuses.
  if ((case_change ? rename_file_ : move_file_)(source.c_str(), destination.c_str()) != 0) {
    if (errno == EEXIST) return failure(taken);
    return failure(source.string() + ": " + os_error(errno));
  }
  return {};
}

}  // namespace varnel_host_native
