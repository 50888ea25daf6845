/*
 * Drives NativePresetIo against real child processes. A test writes a shell script named zenity or
 * kdialog into its own folder, requests an export or import, and polls until an event arrives or
 * the dialog is gone. The script leaves its arguments in "args" and a line per run in "runs", and
 * the tests read these back along with the preset files. Environment, file size limit, signal
 * handling and children belong to the whole process, so these tests must not run side by side in
 * one process.
 */
#include "varnel_host_native/preset_io.hpp"
#include "file_contents.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using testing::ElementsAre;
using varnel::IoEvent;
using varnel_host_native::NativePresetIo;

namespace {

// getline drops the newline and adds no empty entry after a final one, so "a\nb\n" gives two
// entries. A file that can't be opened gives an empty result too, so a test that expects no lines
// has to check that the file exists.
std::vector<std::string> lines(const fs::path& file) {
  std::vector<std::string> out;
  std::ifstream in(file, std::ios::binary);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Single-quoted for sh: every byte literal, a quote closed, escaped and reopened.
std::string sh_quote(const std::string& text) {
  // For example, it's becomes 'it'\''s', which the shell joins back into one word. The fixture's
  // folder name contains spaces, so even plain paths need this.
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The count includes the descriptor that the iteration itself holds on /proc/self/fd, so compare
// two calls rather than reading one as an exact number.
std::size_t open_fds() {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator{}));
}

// The names in `dir`, sorted.
std::vector<std::string> names(const fs::path& dir) {
  std::vector<std::string> out;
  for (const fs::directory_entry& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  // Directory order is unspecified, and the tests compare the whole list in order.
  std::sort(out.begin(), out.end());
  return out;
}

// True for a running child (waitpid returns 0) and for one that has exited but was not reaped
// (waitpid returns its pid). In the second case this call reaps it, so a repeated call can give a
// different answer.
bool has_children() {
  errno = 0;
  return !(::waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD);
}

// Each test gets a fresh folder that is the whole PATH, so only the fake dialogs it writes
// there can answer; PATH and HOME are restored afterwards.
class NativePresetIoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X's in place, so this has to be a writable string, and it holds the
    // real path afterwards. The spaces make every path handed to a dialog or a script one that
    // breaks without quoting.
    std::string pattern = (fs::temp_directory_path() / "varnel preset io XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    fs::create_directory(bin());
    // getenv's pointer may not survive the setenv calls below, so the old values are copied first.
    for (const char* name : {"PATH", "HOME"})
      if (const char* old = std::getenv(name)) saved_.emplace_back(name, old);
    ::setenv("PATH", bin().c_str(), 1);
    ::setenv("HOME", dir_.c_str(), 1);
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) ::setenv(name.c_str(), value.c_str(), 1);
    fs::remove_all(dir_);
  }

  fs::path bin() const { return dir_ / "bin"; }
  fs::path args_file() const { return dir_ / "args"; }

  // A dialog program that records its arguments (one per line), appends a line to "runs",
  // prints `answer` (when given) and exits with `code`. `extra` runs first.
  void fake(const std::string& program, std::optional<std::string> answer, int code = 0,
            const std::string& extra = "") {
    // Opening truncates, so a second call with the same program replaces the earlier dialog. The
    // script gets by with shell builtins because PATH holds nothing but the fakes. "args" is
    // overwritten by a run and describes the latest one, while "runs" grows by a line per run.
    std::ofstream script(bin() / program, std::ios::binary);
    script << "#!/bin/sh\n"
           << "printf '%s\\n' \"$@\" > " << sh_quote(args_file().string()) << "\n"
           << "echo run >> " << sh_quote((dir_ / "runs").string()) << "\n"
           << extra;
    // No answer prints nothing, as a cancelled dialog does; an empty string still prints an empty
    // line.
    if (answer) script << "printf '%s\\n' " << sh_quote(*answer) << "\n";
    script << "exit " << code << "\n";
    // Closed before anyone can start it: the text must have left the stream's buffer, and Linux
    // refuses to execute a file that is still open for writing.
    script.close();
    fs::permissions(bin() / program, fs::perms::owner_all);
  }

  // Polls the way the view's tick does until the dialog has been dealt with (bounded).
  std::optional<IoEvent> settle(NativePresetIo& io) {
    // Returns the event, or nothing when the dialog ended without one, which is how a cancel
    // looks. After ten seconds the test is failed instead of hanging.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < give_up) {
      // Read before take_event, which may finish the dialog; the poll below is reached only while
      // one is still pending.
      const int fd = io.pending_fd();
      // Asked before has_pending, because an event can be waiting when no dialog is open, for
      // instance after a request that failed at once.
      if (auto event = io.take_event()) return event;
      if (!io.has_pending()) return std::nullopt;
      // Wakes early when the dialog writes or closes its end, and otherwise after 5 ms, so the
      // loop also notices an exit that the descriptor doesn't announce.
      pollfd watch{fd, POLLIN, 0};
      ::poll(&watch, 1, 5);
    }
    ADD_FAILURE() << "the dialog never finished";
    return std::nullopt;
  }

  fs::path dir_;
  std::vector<std::pair<std::string, std::string>> saved_;
};

// Gives a marker instead of failing, so it can be compared with an expected message and also
// streamed into another assertion to explain it.
std::string failed_text(const std::optional<IoEvent>& event) {
  if (!event) return "<no event>";
  if (const auto* failed = std::get_if<IoEvent::Failed>(&event->content)) return failed->message;
  return "<not a failure>";
}

TEST_F(NativePresetIoTest, ExportWritesTheChosenFileWithAnOddNameUnchanged) {
  // Folder and name both differ from the suggestion, so the checks below can tell the chosen path
  // from the suggested one. The quotes and non-ASCII letters must survive the trip through the
  // script's output.
  const fs::path chosen = dir_ / "My Presets" / "Pad \"1\" it's “neu” é.preset";
  fs::create_directory(chosen.parent_path());
  fake("zenity", chosen.string());
  NativePresetIo io;
  io.export_text("Pad \"1\" it's é.preset", "name: Pad\n");
  const auto event = settle(io);
  ASSERT_TRUE(event);
  const auto* exported = std::get_if<IoEvent::Exported>(&event->content);
  ASSERT_NE(exported, nullptr) << failed_text(event);
  // The event carries the bare file name without its folder.
  EXPECT_EQ(exported->file_name, "Pad \"1\" it's “neu” é.preset");
  EXPECT_EQ(contents(chosen), "name: Pad\n");
  EXPECT_THAT(lines(args_file()),
              ElementsAre("--file-selection", "--save", "--confirm-overwrite",
                          "--filename=" + (dir_ / "Pad \"1\" it's é.preset").string(), "--title=Export Preset",
                          "--file-filter=Preset | *.preset"));
  // An event is handed out once; settle has already taken it.
  EXPECT_FALSE(io.take_event());
}

TEST_F(NativePresetIoTest, ExportReplacesAnExistingFileWholeAndKeepsItsPermissions) {
  const fs::path chosen = dir_ / "old.preset";
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // export. It is longer than the new text, so overwriting without truncating would leave a
  // visible tail.
  std::ofstream(chosen) << "a much longer text that was here before";
  fs::permissions(chosen, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  fake("zenity", chosen.string());
  NativePresetIo io;
  io.export_text("x.preset", "short");
  ASSERT_TRUE(settle(io));
  EXPECT_EQ(contents(chosen), "short");
  EXPECT_EQ(fs::status(chosen).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // "args" and "runs" come from the fake dialog; any other name would be a leftover of the export
  // itself.
  EXPECT_THAT(names(dir_), ElementsAre("args", "bin", "old.preset", "runs"));
}

TEST_F(NativePresetIoTest, AnExportThatFailsHalfWayLeavesTheFileItWouldReplaceWhole) {
  const fs::path chosen = dir_ / "old.preset";
  std::ofstream(chosen) << "the preset that was here";
  fake("zenity", chosen.string());
  NativePresetIo io;
  // 64 KiB against a limit of 4096 bytes makes the write fail after a part of it has fitted. The
  // dialog is started here, before the limit is lowered, and the file is written later, inside
  // settle.
  io.export_text("x.preset", std::string(64 * 1024, 'x'));
  // The disk fills up: writes past 4 KiB fail (EFBIG instead of the signal).
  struct sigaction ignore {}, old_action {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGXFSZ, &ignore, &old_action);
  rlimit old_limit{};
  ::getrlimit(RLIMIT_FSIZE, &old_limit);
  // Lowers the soft limit and keeps the hard one, because an unprivileged process could not raise
  // a hard limit again.
  const rlimit small{4096, old_limit.rlim_max};
  ::setrlimit(RLIMIT_FSIZE, &small);
  // The limit and the signal action are put back before the first expectation, since they apply to
  // the whole process, including a test log written to a file.
  const auto event = settle(io);
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  ::sigaction(SIGXFSZ, &old_action, nullptr);
  EXPECT_EQ(failed_text(event), "Couldn't export: File too large");
  EXPECT_EQ(contents(chosen), "the preset that was here");
  EXPECT_THAT(names(dir_), ElementsAre("args", "bin", "old.preset", "runs"));
}

TEST_F(NativePresetIoTest, ExportRefusesWhatIsNotARegularFileWithoutOpeningIt) {
  ASSERT_EQ(::mkfifo((dir_ / "fifo.preset").c_str(), 0600), 0);
  fs::create_symlink(dir_ / "nowhere.preset", dir_ / "dangling.preset");
  std::ofstream(dir_ / "real.preset") << "old";
  fs::create_symlink(dir_ / "real.preset", dir_ / "link.preset");
  struct Case {
    const char* answer;
    const char* message;  // empty: exported
  };
  const Case kCases[] = {
      {"fifo.preset", "Couldn't export: not a regular file"},  // opening it would wait for a reader
      {"dangling.preset", "Couldn't export: not a regular file"},
      {"bin", "Couldn't export: Is a directory"},
      {"link.preset", ""},  // the file it names is replaced; the link stays
  };
  // Refused cases must give their exact message. The link case has an empty message and must
  // report an export.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.answer);
    fake("zenity", (dir_ / c.answer).string());
    NativePresetIo io;
    io.export_text("x.preset", "new");
    const auto event = settle(io);
    if (*c.message != '\0') {
      EXPECT_EQ(failed_text(event), c.message);
    } else {
      ASSERT_TRUE(event);
      EXPECT_TRUE(std::holds_alternative<IoEvent::Exported>(event->content)) << failed_text(event);
    }
  }
  EXPECT_TRUE(fs::is_fifo(dir_ / "fifo.preset"));
  // The new text went through the link into real.preset, and the link was not replaced by a file.
  // The dangling link, in contrast, must not cause its target to be created.
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.preset"));
  EXPECT_EQ(contents(dir_ / "real.preset"), "new");
  EXPECT_FALSE(fs::exists(dir_ / "nowhere.preset"));
}

TEST_F(NativePresetIoTest, ATypedNameWithoutTheExtensionGetsItButReplacesNothingUnasked) {
  std::ofstream(dir_ / "Taken.preset") << "taken";
  std::ofstream(dir_ / "notes") << "old notes";
  struct Case {
    const char* suggested;
    const char* answer;
    const char* written;  // the file that gets the text; empty: none
    const char* message;  // empty: exported as `written`
  };
  // The extension comes from the suggested name, so "All" becomes All.presetbank when a bank is
  // exported. "my.lead" has a dot but not the extension, so .preset is appended, while
  // "Bass.PRESET" counts as having it in spite of its case. For "Taken" the dialog saw no such
  // file and could not ask about Taken.preset, so the export is refused.
  const Case kCases[] = {
      {"x.preset", "Lead", "Lead.preset", ""},
      {"User presets.presetbank", "All", "All.presetbank", ""},
      {"x.preset", "Bass.PRESET", "Bass.PRESET", ""},
      {"x.preset", "my.lead", "my.lead.preset", ""},
      {"x.preset", "notes", "notes", ""},  // an existing file the dialog asked about
      {"x.preset", "Taken", "", "Couldn't export: \u201cTaken.preset\u201d already exists"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.answer);
    fake("zenity", (dir_ / c.answer).string());
    NativePresetIo io;
    // The typed name doubles as the text, so a file's contents show which case wrote it.
    io.export_text(c.suggested, c.answer);
    const auto event = settle(io);
    if (*c.message != '\0') {
      EXPECT_EQ(failed_text(event), c.message);
      continue;
    }
    ASSERT_TRUE(event);
    const auto* exported = std::get_if<IoEvent::Exported>(&event->content);
    ASSERT_NE(exported, nullptr) << failed_text(event);
    EXPECT_EQ(exported->file_name, c.written);
    EXPECT_EQ(contents(dir_ / c.written), c.answer);
  }
  EXPECT_EQ(contents(dir_ / "Taken.preset"), "taken");
  EXPECT_FALSE(fs::exists(dir_ / "Taken"));
}

TEST_F(NativePresetIoTest, DialogsStartAtHomeThenInTheFolderOfTheLastFileChosen) {
  fs::create_directory(dir_ / "sub");
  std::ofstream(dir_ / "sub" / "in.preset") << "text";
  // One object serves all the steps, because it is what remembers the last folder.
  NativePresetIo io;
  fake("zenity", (dir_ / "sub" / "in.preset").string());
  io.import_file();
  ASSERT_TRUE(settle(io));
  // Nothing was chosen before this import, so it starts at HOME. The trailing slash marks a
  // folder; an export puts the suggested name there instead.
  EXPECT_THAT(lines(args_file()), testing::Contains("--filename=" + dir_.string() + "/"));

  fake("zenity", (dir_ / "sub" / "out.preset").string());
  io.export_text("Lead.preset", "text");
  ASSERT_TRUE(settle(io));
  EXPECT_THAT(lines(args_file()), testing::Contains("--filename=" + (dir_ / "sub" / "Lead.preset").string()));

  // Cancelling is enough from here on, since the script records its arguments before it exits.
  fake("zenity", std::nullopt, 1);
  io.import_file();
  EXPECT_FALSE(settle(io));
  EXPECT_THAT(lines(args_file()), testing::Contains("--filename=" + (dir_ / "sub").string() + "/"));

  fs::remove_all(dir_ / "sub");  // gone: home again
  io.export_text("Lead.preset", "text");
  EXPECT_FALSE(settle(io));
  EXPECT_THAT(lines(args_file()), testing::Contains("--filename=" + (dir_ / "Lead.preset").string()));
}

TEST_F(NativePresetIoTest, ClosingTheDialogWithItsWindowKeepsAnAnswerAlreadyGiven) {
  std::ofstream(dir_ / "in.preset") << "imported text";
  struct Case {
    bool import;
    const char* answer;
  };
  const Case kCases[] = {{true, "in.preset"}, {false, "out.preset"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.answer);
    fake("zenity", (dir_ / c.answer).string());
    NativePresetIo io;
    if (c.import) {
      io.import_file();
    } else {
      io.export_text("x.preset", "exported text");
    }
    // The dialog has answered and exited; the window closes before its next tick.
    pollfd hangup{io.pending_fd(), 0, 0};
    // No events are requested, but poll reports a hangup regardless. It therefore returns 1 when
    // the script has closed its end, and not as soon as the answer can be read.
    ASSERT_EQ(::poll(&hangup, 1, 10000), 1);
    io.close_dialog();
    EXPECT_FALSE(io.has_pending());
    // close_dialog must have reaped the child by the time it returns; nothing else here would.
    EXPECT_FALSE(has_children());
    const auto event = io.take_event();  // the next window's first tick
    ASSERT_TRUE(event);
    if (c.import) {
      ASSERT_TRUE(std::holds_alternative<IoEvent::Imported>(event->content)) << failed_text(event);
      EXPECT_EQ(std::get<IoEvent::Imported>(event->content).text, "imported text");
    } else {
      ASSERT_TRUE(std::holds_alternative<IoEvent::Exported>(event->content)) << failed_text(event);
      EXPECT_EQ(contents(dir_ / "out.preset"), "exported text");
    }
  }

  // Still open when its window closes: the dialog goes, and nothing arrives later.
  fake("zenity", std::nullopt, 0, "exec /bin/sleep 30\n");
  NativePresetIo io;
  io.import_file();
  // Makes sure a dialog is really open, or the checks after close_dialog would prove nothing.
  ASSERT_TRUE(io.has_pending());
  io.close_dialog();
  EXPECT_FALSE(io.has_pending());
  EXPECT_FALSE(has_children());
  EXPECT_FALSE(io.take_event());
}

TEST_F(NativePresetIoTest, DialogTitleAndFilterFollowTheCaseSensitiveExtension) {
  struct Case {
    const char* suggested;
    const char* title;
    const char* filter;
  };
  const Case kCases[] = {
      {"User presets.presetbank", "--title=Export User Presets", "--file-filter=Preset library | *.presetbank"},
      {"A.PRESETBANK", "--title=Export Preset", "--file-filter=Preset | *.preset"},
      {"Bass.preset", "--title=Export Preset", "--file-filter=Preset | *.preset"},
  };
  // The same cancelling dialog serves all the cases, because only its arguments matter and no file
  // gets written.
  fake("zenity", std::nullopt, 1);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.suggested);
    NativePresetIo io;
    io.export_text(c.suggested, "text");
    EXPECT_FALSE(settle(io));
    const auto args = lines(args_file());
    // An assertion that stops the test, since the lines below index up to args[5].
    ASSERT_EQ(args.size(), 6u);
    // The suggested name is passed on as it is, even for A.PRESETBANK, whose upper-case extension
    // makes it count as a single preset.
    EXPECT_EQ(args[3], "--filename=" + (dir_ / c.suggested).string());
    EXPECT_EQ(args[4], c.title);
    EXPECT_EQ(args[5], c.filter);
  }
}

TEST_F(NativePresetIoTest, ImportReadsTheChosenFile) {
  // Quotes and a space in the path check that the answer is used as one literal file name.
  const fs::path chosen = dir_ / "lib 'x'.presetbank";
  std::ofstream(chosen, std::ios::binary) << "library text ü\n";
  fake("zenity", chosen.string());
  NativePresetIo io;
  io.import_file();
  const auto event = settle(io);
  ASSERT_TRUE(event);
  const auto* imported = std::get_if<IoEvent::Imported>(&event->content);
  ASSERT_NE(imported, nullptr) << failed_text(event);
  // The text arrives byte for byte, with its final newline and the two-byte ü.
  EXPECT_EQ(imported->text, "library text ü\n");
  EXPECT_THAT(lines(args_file()), ElementsAre("--file-selection", "--filename=" + dir_.string() + "/",
                                              "--title=Import Presets",
                                              "--file-filter=Preset or library | *.preset *.presetbank"));
}

TEST_F(NativePresetIoTest, KdialogAnswersWhenZenityIsMissing) {
  const fs::path chosen = dir_ / "out.preset";
  fake("kdialog", chosen.string());
  // The number given here must come back in decimal after --attach, so 0x2a00005 is passed as
  // 44040197.
  NativePresetIo io(0x2a00005);
  io.export_text("Lead One.preset", "text");
  const auto event = settle(io);
  ASSERT_TRUE(event);
  EXPECT_TRUE(std::holds_alternative<IoEvent::Exported>(event->content)) << failed_text(event);
  EXPECT_THAT(lines(args_file()),
              ElementsAre("--attach", std::to_string(0x2a00005), "--title", "Export Preset", "--getsavefilename",
                          (dir_ / "Lead One.preset").string(), "Preset (*.preset)"));

  // The script still answers out.preset, so the import reads back the "text" that the export has
  // just written.
  io.import_file();
  const auto imported = settle(io);
  ASSERT_TRUE(imported);
  ASSERT_TRUE(std::holds_alternative<IoEvent::Imported>(imported->content)) << failed_text(imported);
  EXPECT_EQ(std::get<IoEvent::Imported>(imported->content).text, "text");
  EXPECT_THAT(lines(args_file()), ElementsAre("--attach", std::to_string(0x2a00005), "--title", "Import Presets",
                                              "--getopenfilename", dir_.string(),
                                              "Preset or library (*.preset *.presetbank)"));
}

TEST_F(NativePresetIoTest, FailuresBecomeMessages) {
  struct Case {
    const char* name;
    bool import;
    std::string answer;
    int code;
    std::string message;
  };
  // 0xE9 is é in Latin-1, but in UTF-8 it starts a three-byte sequence, which the newline after it
  // can't continue.
  std::ofstream(dir_ / "latin1.preset", std::ios::binary) << "caf\xe9\n";
  const Case kCases[] = {
      {"missing folder", false, (dir_ / "nowhere" / "x.preset").string(), 0,
       "Couldn't export: No such file or directory"},
      {"a folder chosen", false, dir_.string(), 0, "Couldn't export: Is a directory"},
      {"missing file", true, (dir_ / "gone.preset").string(), 0, "Couldn't import: No such file or directory"},
      {"not UTF-8", true, (dir_ / "latin1.preset").string(), 0, "Couldn't import: not UTF-8 text"},
      {"dialog error", true, "", 3, "Couldn't import: the file dialog failed (exit status 3)"},
  };
  // The last case separates an error from a cancel: exit status 3 becomes a message, while status
  // 1 without an answer, as used in other tests, gives no event at all.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    fake("zenity", c.answer, c.code);
    NativePresetIo io;
    if (c.import)
      io.import_file();
    else
      io.export_text("x.preset", "text");
    EXPECT_EQ(failed_text(settle(io)), c.message);
  }
}

TEST_F(NativePresetIoTest, CancelLeavesNoEventAndNoProcess) {
  fake("zenity", std::nullopt, 1);
  // Counted before the object exists and compared while it is still alive, so the descriptors must
  // be closed when the cancel is handled and not merely in the destructor.
  const std::size_t fds_before = open_fds();
  NativePresetIo io;
  io.import_file();
  EXPECT_TRUE(io.has_pending());
  EXPECT_FALSE(settle(io));
  EXPECT_FALSE(io.has_pending());
  EXPECT_FALSE(has_children());
  EXPECT_EQ(open_fds(), fds_before);
}

TEST_F(NativePresetIoTest, SecondRequestWhileADialogIsOpenIsDropped) {
  // The dialog stays open until the test lets it go by creating the "go" file.
  const std::string wait_for_go = "while [ ! -e " + sh_quote((dir_ / "go").string()) + " ]; do :; done\n";
  // The waiting loop is made of shell builtins, as PATH offers no sleep.
  fake("zenity", (dir_ / "first.preset").string(), 0, wait_for_go);
  NativePresetIo io;
  io.export_text("first.preset", "one");
  io.export_text("second.preset", "two");
  io.import_file();
  // The two dropped requests are silent: they produce no failure event, and the open dialog has
  // not answered yet.
  EXPECT_FALSE(io.take_event());
  std::ofstream(dir_ / "go") << "";
  const auto event = settle(io);
  ASSERT_TRUE(event);
  EXPECT_TRUE(std::holds_alternative<IoEvent::Exported>(event->content)) << failed_text(event);
  EXPECT_EQ(contents(dir_ / "first.preset"), "one");
  // A single line in "runs" proves that neither dropped request started a dialog, not even after
  // the first one finished.
  EXPECT_EQ(lines(dir_ / "runs").size(), 1u);
  EXPECT_FALSE(io.take_event());
}

TEST_F(NativePresetIoTest, WithoutADialogProgramTheRequestFailsAtOnce) {
  ::setenv("PATH", "", 1);
  NativePresetIo io;
  io.export_text("x.preset", "text");
  // The request fails inside export_text, so no dialog is pending and the event is already waiting
  // for the first take_event.
  EXPECT_FALSE(io.has_pending());
  EXPECT_EQ(failed_text(io.take_event()),
            "Couldn't export: no file dialog is available (install zenity or kdialog)");
  // The failed export must not block the object for the next request.
  io.import_file();
  EXPECT_EQ(failed_text(io.take_event()),
            "Couldn't import: no file dialog is available (install zenity or kdialog)");
}

TEST_F(NativePresetIoTest, DialogInheritsNoHostDescriptor) {
  // A descriptor the host left inheritable must still not reach the dialog.
  const int leaky = ::open("/dev/null", O_RDONLY);
  // Keeps the descriptor within the 3 to 9 that the script looks at; outside that range the test
  // would pass without checking anything.
  ASSERT_GE(leaky, 3);
  ASSERT_LT(leaky, 10);  // below the shells' own script descriptors
  // Descriptors 3 to 9: the pipe's ends and the leaky one are among them; the shells keep
  // their own above 9.
  const std::string report = "for n in 3 4 5 6 7 8 9; do if [ -e /proc/self/fd/$n ]; then echo $n; fi; done > " +
                             sh_quote((dir_ / "fds").string()) + "\n";
  fake("zenity", std::nullopt, 1, report);
  NativePresetIo io;
  io.import_file();
  // The event is of no interest; this waits until the script has run and written its report.
  settle(io);
  ::close(leaky);
  // Needed because lines() also returns nothing for a file that doesn't exist, so the next check
  // would pass if the script had never run.
  ASSERT_TRUE(fs::exists(dir_ / "fds"));
  EXPECT_THAT(lines(dir_ / "fds"), testing::IsEmpty());
}

TEST_F(NativePresetIoTest, DestroyingTheIoEndsAnOpenDialog) {
  // exec turns the shell into sleep, so the process to end is the very one that was started and no
  // grandchild stays behind holding the pipe. The full path is needed because PATH holds just the
  // fakes.
  fake("zenity", std::nullopt, 0, "exec /bin/sleep 30\n");
  const std::size_t fds_before = open_fds();
  {
    NativePresetIo io;
    io.import_file();
    ASSERT_TRUE(io.has_pending());
  }
  // The destructor must both end and reap the dialog. Left alone, sleep would still be running
  // here, and an unreaped child would count as well.
  EXPECT_FALSE(has_children());
  EXPECT_EQ(open_fds(), fds_before);
}

}  // namespace
