// File dialogs as child processes: spawned without a shell (names with spaces, quotes or any
// other bytes pass through untouched), answered through a non-blocking pipe, reaped with
// WNOHANG on each tick. Every descriptor we open is close-on-exec so no dialog inherits the
// host's files, and a dialog left open when its window or the I/O goes away is terminated and
// reaped.
#include "varnel_host_native/preset_io.hpp"

#include "atomic_file.hpp"
#include "varnel/text_file.hpp"
#include "varnel_core/result.hpp"
#include "varnel_core/utf8.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace varnel_host_native {

namespace {

// No path comes close; a dialog that prints more is not answering with a path.
constexpr std::size_t kAnswerLimit = 64 * 1024;

std::string os_error(int code) { return std::generic_category().message(code); }

const char* tool_name(DialogTool tool) { return tool == DialogTool::Zenity ? "zenity" : "kdialog"; }

// The first executable regular file called `name` in PATH's directories. An unset PATH means
// the system default; empty entries (the current directory) are skipped on purpose: a preset
// folder is no place to pick up programs from.
std::optional<std::string> find_program(std::string_view name) {
  const char* env = std::getenv("PATH");
  const std::string_view path = env != nullptr ? std::string_view(env) : std::string_view("/usr/bin:/bin");
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find(':', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view dir = path.substr(start, end - start);
    if (!dir.empty()) {
      std::string candidate(dir);
      candidate += '/';
      candidate += name;
      struct stat info {};
      if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
        return candidate;
    }
    start = end + 1;
  }
  return std::nullopt;
}

std::string patterns(const DialogRequest& request, std::string_view separator) {
  std::string out;
  for (const std::string& ext : request.extensions) {
    if (!out.empty()) out += separator;
    out += "*." + ext;
  }
  return out;
}

DialogRequest export_request(std::string_view suggested_name, std::string folder) {
  // Only the exact, case-sensitive extension marks a library: "A.PRESETBANK" is one preset.
  const std::filesystem::path suggested{std::string(suggested_name)};
  const bool library = suggested.extension() == ".presetbank";
  DialogRequest request;
  request.save = true;
  request.title = library ? "Export User Presets" : "Export Preset";
  request.filter_name = library ? "Preset library" : "Preset";
  request.extensions = {library ? "presetbank" : "preset"};
  request.file_name = std::string(suggested_name);
  request.folder = std::move(folder);
  return request;
}

DialogRequest import_request(std::string folder) {
  DialogRequest request;
  request.title = "Import Presets";
  request.filter_name = "Preset or library";
  request.extensions = {"preset", "presetbank"};
  request.folder = std::move(folder);
  return request;
}

int replace(const char* from, const char* to) noexcept { return std::rename(from, to); }

std::string display_name(const std::filesystem::path& path) {
  if (path.has_filename()) return varnel_core::utf8_lossy(path.filename().native());
  return varnel_core::utf8_lossy(path.native());
}

bool has_extension(const std::filesystem::path& path, std::string_view extension) {
  const std::string name = path.filename().native();
  const std::string tail = "." + std::string(extension);
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return name.size() > tail.size() &&
         std::equal(tail.begin(), tail.end(), name.end() - static_cast<std::ptrdiff_t>(tail.size()),
                    [&](char a, char b) { return a == lower(b); });
}

// Writes an export to the file the user chose and returns the path written. The text goes to a
// temporary file beside it that is renamed over it, so a failed write leaves the old file
// whole. A typed name without the filter's extension gets it, so that the import dialog lists
// the file; the dialog never asked about that name, so it replaces nothing. Whatever is not a
// regular file is refused without opening it (a FIFO would block the host).
varnel_core::Result<std::filesystem::path> export_to(const std::string& chosen, std::string_view extension,
                                                    std::string_view text) {
  namespace fs = std::filesystem;
  fs::path shown(chosen);
  struct stat info {};
  bool there = ::lstat(shown.c_str(), &info) == 0;
  bool confirmed = true;  // the dialog asked before replacing this name
  if (!there && !has_extension(shown, extension)) {
    shown += "." + std::string(extension);
    confirmed = false;
    there = ::lstat(shown.c_str(), &info) == 0;
  }
  fs::path target = shown;
  if (there && S_ISLNK(info.st_mode)) {
    // A link to a file: the file is what the user picked; it is replaced and the link kept.
    char* real = ::realpath(shown.c_str(), nullptr);
    if (real == nullptr || ::stat(real, &info) != 0) {
      const int code = errno;
      std::free(real);
      return varnel_core::failure(code == ENOENT ? std::string("not a regular file") : os_error(code));
    }
    target = real;
    std::free(real);
  }
  if (there) {
    if (S_ISDIR(info.st_mode)) return varnel_core::failure(os_error(EISDIR));
    if (!S_ISREG(info.st_mode)) return varnel_core::failure("not a regular file");
    if (!confirmed) return varnel_core::failure("\u201c" + display_name(shown) + "\u201d already exists");
  }
  auto temporary = detail::TemporaryFile::create_for(target);
  if (!temporary) return varnel_core::failure(temporary.error());
  if (there) temporary->set_mode(info.st_mode);  // the replaced file keeps its permissions
  if (auto written = temporary->write(text, true); !written) return varnel_core::failure(written.error());
  const int code = temporary->place(target, confirmed ? &replace : &detail::rename_no_replace);
  if (code == EEXIST && !confirmed) return varnel_core::failure("\u201c" + display_name(shown) + "\u201d already exists");
  if (code != 0) return varnel_core::failure(os_error(code));
  detail::sync_directory(target.parent_path());
  return shown;
}

}  // namespace

std::vector<std::string> dialog_arguments(DialogTool tool, const DialogRequest& request,
                                          std::optional<std::uint64_t> parent) {
  std::vector<std::string> args{tool_name(tool)};
  // zenity resolves a bare name against its working directory, the host's: name the folder.
  const std::string start = request.folder.empty() ? std::string() : request.folder + "/";
  if (tool == DialogTool::Zenity) {
    args.push_back("--file-selection");
    if (request.save) {
      args.push_back("--save");
      args.push_back("--confirm-overwrite");
      args.push_back("--filename=" + start + request.file_name);
    } else if (!start.empty()) {
      args.push_back("--filename=" + start);  // a trailing slash: show the folder, choose nothing
    }
    args.push_back("--title=" + request.title);
    args.push_back("--file-filter=" + request.filter_name + " | " + patterns(request, " "));
    return args;
  }
  if (parent) {
    args.push_back("--attach");
    args.push_back(std::to_string(*parent));
  }
  args.push_back("--title");
  args.push_back(request.title);
  args.push_back(request.save ? "--getsavefilename" : "--getopenfilename");
  // kdialog too: its start is a folder, or a file name in one.
  const std::string folder = request.folder.empty() ? std::string(".") : request.folder;
  args.push_back(request.save ? folder + "/" + request.file_name : folder);
  args.push_back(request.filter_name + " (" + patterns(request, " ") + ")");
  return args;
}

NativePresetIo::~NativePresetIo() { close_dialog(); }

void NativePresetIo::close_dialog() {
  poll();  // an answer already given is dealt with, not lost with the window
  if (!pending_) return;
  Pending done = std::move(*pending_);
  pending_.reset();
  ::kill(done.pid, SIGTERM);
  int status = 0;
  pid_t waited = ::waitpid(done.pid, &status, 0);
  while (waited < 0 && errno == EINTR) waited = ::waitpid(done.pid, &status, 0);
  // It may have answered between the poll and the signal: then the answer counts.
  const bool answered = waited == done.pid && WIFEXITED(status);
  if (answered) drain_pipe(done);
  ::close(done.fd);
  if (answered) finish(std::move(done), status, true);
}

std::string NativePresetIo::start_folder() const {
  // The folder of the last file chosen while it still exists; else home. Never the host's
  // working directory, which is where a dialog without a folder starts.
  struct stat info {};
  if (!last_folder_.empty() && ::stat(last_folder_.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return last_folder_;
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return home;
  return {};
}

void NativePresetIo::export_text(std::string_view suggested_name, std::string_view text) {
  if (pending_) return;
  start(export_request(suggested_name, start_folder()), std::string(text));
}

void NativePresetIo::import_file() {
  if (pending_) return;
  start(import_request(start_folder()), std::nullopt);
}

void NativePresetIo::fail(std::string message) { events_.push_back({varnel::IoEvent::Failed{std::move(message)}}); }

void NativePresetIo::start(const DialogRequest& request, std::optional<std::string> text) {
  const std::string prefix = text ? "Couldn't export: " : "Couldn't import: ";
  std::optional<std::string> program;
  DialogTool tool = DialogTool::Zenity;
  for (const DialogTool candidate : {DialogTool::Zenity, DialogTool::Kdialog}) {
    if ((program = find_program(tool_name(candidate)))) {
      tool = candidate;
      break;
    }
  }
  if (!program) {
    fail(prefix + "no file dialog is available (install zenity or kdialog)");
    return;
  }

  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
    fail(prefix + os_error(errno));
    return;
  }
  // Only our end is non-blocking: the dialog writes its answer normally.
  ::fcntl(pipe_fds[0], F_SETFL, ::fcntl(pipe_fds[0], F_GETFL) | O_NONBLOCK);

  const std::vector<std::string> args = dialog_arguments(tool, request, parent_);
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  // Toolkit chatter would land in the host's log.
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  // Descriptors the host opened without close-on-exec must not reach the dialog either.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, program->c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  if (spawned != 0) {
    ::close(pipe_fds[0]);
    fail(prefix + os_error(spawned));
    return;
  }
  const std::string extension = text ? request.extensions.front() : std::string();
  pending_ = Pending{pid, pipe_fds[0], {}, std::move(text), extension};
}

bool NativePresetIo::drain_pipe(Pending& dialog) {
  char chunk[4096];
  for (;;) {
    const ssize_t n = ::read(dialog.fd, chunk, sizeof chunk);
    if (n > 0) {
      // Past the limit the answer is no path; keep draining so the dialog never blocks.
      if (dialog.output.size() <= kAnswerLimit) dialog.output.append(chunk, static_cast<std::size_t>(n));
      continue;
    }
    if (n == 0) return false;
    if (errno == EINTR) continue;
    return true;  // EAGAIN: nothing more for now
  }
}

void NativePresetIo::poll() {
  if (!pending_) return;
  drain_pipe(*pending_);
  int status = 0;
  pid_t waited = ::waitpid(pending_->pid, &status, WNOHANG);
  while (waited < 0 && errno == EINTR) waited = ::waitpid(pending_->pid, &status, WNOHANG);
  if (waited == 0) return;  // still open
  // ECHILD: a host that ignores SIGCHLD has the child reaped for it; its status is lost.
  const bool status_known = waited == pending_->pid;
  drain_pipe(*pending_);  // what the dialog wrote just before it exited
  Pending done = std::move(*pending_);
  pending_.reset();
  ::close(done.fd);
  finish(std::move(done), status, status_known);
}

void NativePresetIo::finish(Pending done, int wait_status, bool status_known) {
  const std::string prefix = done.export_text ? "Couldn't export: " : "Couldn't import: ";
  if (status_known) {
    if (WIFSIGNALED(wait_status)) {
      fail(prefix + "the file dialog ended unexpectedly");
      return;
    }
    const int code = WEXITSTATUS(wait_status);
    if (code == 1) return;  // both programs: the user cancelled
    if (code != 0) {
      fail(prefix + "the file dialog failed (exit status " + std::to_string(code) + ")");
      return;
    }
  }
  std::string chosen = std::move(done.output);
  if (chosen.size() > kAnswerLimit) {
    fail(prefix + "the file dialog's answer is not a path");
    return;
  }
  // The programs end the path with one newline; anything else belongs to the name.
  if (!chosen.empty() && chosen.back() == '\n') chosen.pop_back();
  if (chosen.empty()) return;  // no choice: cancelled

  const auto remember_folder = [&](const std::filesystem::path& file) {
    if (file.is_absolute()) last_folder_ = file.parent_path().native();
  };
  if (done.export_text) {
    auto written = export_to(chosen, done.extension, *done.export_text);
    if (!written) {
      fail(prefix + written.error());
      return;
    }
    remember_folder(*written);
    events_.push_back({varnel::IoEvent::Exported{display_name(*written)}});
    return;
  }
  auto text = varnel::read_text_file(chosen);
  if (!text) {
    fail(prefix + text.error());
    return;
  }
  remember_folder(chosen);
  events_.push_back({varnel::IoEvent::Imported{std::move(*text)}});
}

std::optional<varnel::IoEvent> NativePresetIo::take_event() {
  poll();
  if (events_.empty()) return std::nullopt;
  varnel::IoEvent event = std::move(events_.front());
  events_.pop_front();
  return event;
}

}  // namespace varnel_host_native
