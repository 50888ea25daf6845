// NativePresetIo: preset import and export through the desktop's file dialogs. On Linux the
// dialog is a separate `zenity` (or `kdialog`) process started with an argument vector; its
// answer is read from a pipe and the process is reaped by polling, so the host's main thread
// never waits. An export replaces the chosen file atomically. Main thread only.
#pragma once

#include "varnel/presets.hpp"

#include <sys/types.h>

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnel_host_native {

// What one file dialog shows: enough for any dialog program.
struct DialogRequest {
  bool save = false;              // a save dialog (else: open one file)
  std::string title;              // "Export Preset", "Import Presets", …
  std::string filter_name;        // "Preset", "Preset library", "Preset or library"
  std::vector<std::string> extensions;  // without dots
  std::string file_name;          // save only: the initial file name
  std::string folder;             // absolute: where the dialog starts; empty: its own default
};

// Which dialog program runs a request, found on PATH when the request is made.
enum class DialogTool : std::uint8_t { Zenity, Kdialog };

// The argument vector (argv[0] included) that asks `tool` for `request`. `parent` is the X11
// window to attach the dialog to, when known (kdialog only: zenity has no portable option).
std::vector<std::string> dialog_arguments(DialogTool tool, const DialogRequest& request,
                                          std::optional<std::uint64_t> parent);

// One per editor state: each editor window adopts it (set_parent) and closes its dialog when
// the window closes, so what the user chose is never lost between windows.
class NativePresetIo final : public varnel::PresetIo {
 public:
  // `parent`: the editor window's X11 id, when known.
  explicit NativePresetIo(std::optional<std::uint64_t> parent = std::nullopt) : parent_(parent) {}
  // As close_dialog.
  ~NativePresetIo() override;
  NativePresetIo(const NativePresetIo&) = delete;
  NativePresetIo& operator=(const NativePresetIo&) = delete;

  // Dropped while another dialog is open.
  void export_text(std::string_view suggested_name, std::string_view text) override;
  void import_file() override;
  // Polls the open dialog once without waiting, then hands out the oldest event.
  std::optional<varnel::IoEvent> take_event() override;

  // The window later dialogs are attached to (kdialog).
  void set_parent(std::optional<std::uint64_t> parent) noexcept { parent_ = parent; }
  // Ends the open dialog with the window it belongs to. A dialog that has already answered is
  // dealt with first: an export is written, an import waits for the next take_event (the
  // next window's first tick). One still open is terminated and reaped.
  void close_dialog();

  bool has_pending() const noexcept { return pending_.has_value(); }
  // The pipe the open dialog answers on (-1 when none): readable or hung up once it is done,
  // for hosts that watch file descriptors.
  int pending_fd() const noexcept { return pending_ ? pending_->fd : -1; }

 private:
  struct Pending {
    pid_t pid = -1;
    int fd = -1;                       // read end of the child's stdout, non-blocking
    std::string output;                // what the dialog printed so far
    std::optional<std::string> export_text;  // absent: an import
    std::string extension;             // export: what the dialog's filter shows, without the dot
  };

  // Starts a dialog for `request`; when none can start, queues Failed at once.
  void start(const DialogRequest& request, std::optional<std::string> export_text);
  void poll();
  // Reads what the dialog's pipe holds now; false at end of file.
  static bool drain_pipe(Pending& dialog);
  void finish(Pending done, int wait_status, bool status_known);
  void fail(std::string message);

  // Where the next dialog starts: the folder of the last file chosen, else HOME.
  std::string start_folder() const;

  std::optional<std::uint64_t> parent_;
  std::string last_folder_;
  std::optional<Pending> pending_;
  std::deque<varnel::IoEvent> events_;
};

}  // namespace varnel_host_native
