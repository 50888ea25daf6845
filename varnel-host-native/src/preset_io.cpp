// File dialogs as child processes: spawned without a shell (names with spaces, quotes or any
// other bytes pass through untouched), answered through a non-blocking pipe, reaped with
// WNOHANG on each tick. Every descriptor we open is close-on-exec so no dialog inherits the
// host's files, and a dialog left open when the I/O goes away is terminated and reaped.
#include "varnel_host_native/preset_io.hpp"

#include "varnel/text_file.hpp"
#include "varnel_core/result.hpp"
#include "varnel_core/utf8.hpp"

#include <cerrno>
#include <csignal>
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

DialogRequest export_request(std::string_view suggested_name) {
  // Only the exact, case-sensitive extension marks a library: "A.PRESETBANK" is one preset.
  const std::filesystem::path suggested{std::string(suggested_name)};
  const bool library = suggested.extension() == ".presetbank";
  DialogRequest request;
  request.save = true;
  request.title = library ? "Export User Presets" : "Export Preset";
  request.filter_name = library ? "Preset library" : "Preset";
  request.extensions = {library ? "presetbank" : "preset"};
  request.file_name = std::string(suggested_name);
  return request;
}

DialogRequest import_request() {
  DialogRequest request;
  request.title = "Import Presets";
  request.filter_name = "Preset or library";
  request.extensions = {"preset", "presetbank"};
  return request;
}

varnel_core::Status write_whole_file(const std::string& path, std::string_view text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return varnel_core::failure(os_error(errno));
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int code = errno;
      ::close(fd);
      return varnel_core::failure(os_error(code));
    }
    done += static_cast<std::size_t>(n);
  }
  // A full disk can surface only at close on some file systems.
  if (::close(fd) != 0 && errno != EINTR) return varnel_core::failure(os_error(errno));
  return {};
}

std::string display_name(const std::string& chosen) {
  const std::filesystem::path path(chosen);
  if (path.has_filename()) return varnel_core::utf8_lossy(path.filename().native());
  return varnel_core::utf8_lossy(chosen);
}

}  // namespace

std::vector<std::string> dialog_arguments(DialogTool tool, const DialogRequest& request,
                                          std::optional<std::uint64_t> parent) {
  std::vector<std::string> args{tool_name(tool)};
  if (tool == DialogTool::Zenity) {
    args.push_back("--file-selection");
    if (request.save) {
      args.push_back("--save");
      args.push_back("--confirm-overwrite");
      args.push_back("--filename=" + request.file_name);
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
  // kdialog resolves a bare name against its working directory: start both dialogs at home.
  const char* home = std::getenv("HOME");
  std::string start = home != nullptr && home[0] == '/' ? std::string(home) : std::string(".");
  if (request.save) start += "/" + request.file_name;
  args.push_back(start);
  args.push_back(request.filter_name + " (" + patterns(request, " ") + ")");
  return args;
}

NativePresetIo::~NativePresetIo() {
  if (!pending_) return;
  ::kill(pending_->pid, SIGTERM);
  int status = 0;
  while (::waitpid(pending_->pid, &status, 0) < 0 && errno == EINTR) {
  }
  ::close(pending_->fd);
}

void NativePresetIo::export_text(std::string_view suggested_name, std::string_view text) {
  if (pending_) return;
  start(export_request(suggested_name), std::string(text));
}

void NativePresetIo::import_file() {
  if (pending_) return;
  start(import_request(), std::nullopt);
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
  pending_ = Pending{pid, pipe_fds[0], {}, std::move(text)};
}

bool NativePresetIo::drain_pipe() {
  char chunk[4096];
  for (;;) {
    const ssize_t n = ::read(pending_->fd, chunk, sizeof chunk);
    if (n > 0) {
      // Past the limit the answer is no path; keep draining so the dialog never blocks.
      if (pending_->output.size() <= kAnswerLimit) pending_->output.append(chunk, static_cast<std::size_t>(n));
      continue;
    }
    if (n == 0) return false;
    if (errno == EINTR) continue;
    return true;  // EAGAIN: nothing more for now
  }
}

void NativePresetIo::poll() {
  if (!pending_) return;
  drain_pipe();
  int status = 0;
  pid_t waited = ::waitpid(pending_->pid, &status, WNOHANG);
  while (waited < 0 && errno == EINTR) waited = ::waitpid(pending_->pid, &status, WNOHANG);
  if (waited == 0) return;  // still open
  // ECHILD: a host that ignores SIGCHLD has the child reaped for it; its status is lost.
  const bool status_known = waited == pending_->pid;
  drain_pipe();  // what the dialog wrote just before it exited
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

  if (done.export_text) {
    if (auto written = write_whole_file(chosen, *done.export_text); !written) {
      fail(prefix + written.error());
      return;
    }
    events_.push_back({varnel::IoEvent::Exported{display_name(chosen)}});
    return;
  }
  auto text = varnel::read_text_file(chosen);
  if (!text) {
    fail(prefix + text.error());
    return;
  }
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
