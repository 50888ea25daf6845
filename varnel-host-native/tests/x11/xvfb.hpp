// A private X server for window tests: when DISPLAY is unset, starts Xvfb on a free display
// number and stops it after the tests; with DISPLAY set, uses that server. Also runs xdotool
// for real input. Test support only.
#pragma once

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <signal.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace varnel_host_native::testing {

// Runs a program with an argument vector (no shell) and waits; its exit status.
inline int run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Polls `done` (running `step` in between) for at most `ms`.
inline bool wait_until(const std::function<bool()>& done, const std::function<void()>& step, int ms = 3000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    step();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  step();
  return done();
}

// One Xvfb server owned by the test process; stopped when dropped.
class XvfbServer {
 public:
  XvfbServer() = default;
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;
  ~XvfbServer() { stop(); }

  // Starts a server on a free display number with `extra` arguments; its name (":N"), or
  // empty on failure.
  std::string start(const std::vector<std::string>& extra = {}) {
    // The server picks a free display number itself and writes it to a pipe (-displayfd), so
    // test programs running at the same time never share or steal a number.
    int fds[2];
    if (pipe(fds) != 0) return {};
    // -noreset: without it the server restarts whenever its last client leaves, and a
    // connection attempt during the restart fails.
    std::vector<std::string> args{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "2100x1500x24",
                                  "-nolisten", "tcp", "-noreset"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      // The server goes with this process even when a test dies abnormally.
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      close(fds[0]);
      const int quiet = open("/dev/null", O_WRONLY);
      dup2(quiet, 1);
      dup2(quiet, 2);
      execvp(argv[0], argv.data());
      _exit(127);
    }
    close(fds[1]);
    if (pid_ < 0) {
      close(fds[0]);
      return {};
    }
    std::string number;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) {
      stop();
      return {};
    }
    return ":" + number;
  }

  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }

 private:
  pid_t pid_ = 0;
};

class XvfbEnvironment final : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    if (display != nullptr && *display != '\0') return;
    const std::string name = server_.start();
    ASSERT_FALSE(name.empty()) << "could not start Xvfb";
    setenv("DISPLAY", name.c_str(), 1);
  }
  void TearDown() override { server_.stop(); }

 private:
  XvfbServer server_;
};

}  // namespace varnel_host_native::testing
