// A real X server with a window manager for the tests that look at what a user's screen shows
// (where a window lands, whether a box is mapped): Xvfb on a free display number with openbox
// running on it, both started by the test program before its QApplication and ended with it.
// Qt then runs on xcb against that display.
//
// Where either cannot be started (not installed, no free display), or one of the X tools the
// tests use (xprop, xwininfo, xdotool) is not installed, Available() is false and Why() says
// what failed; the tests skip themselves with that message, and the program's QApplication
// stays on the offscreen platform.
//
//   static const TVirtualDisplay& display = TVirtualDisplay::Started(1366, 768);
//   TEST(..) { if (!display.Available()) GTEST_SKIP() << display.Why(); ... }
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace sdb::app::testing {

class TVirtualDisplay {
 public:
  // The display of this test program, started at the first call (before the QApplication: call
  // it from a static initialiser), `width` x `height` at 24 bits.
  static TVirtualDisplay& Started(int width, int height) {
    static TVirtualDisplay display(width, height);
    return display;
  }

  bool Available() const { return why_.empty(); }
  const std::string& Why() const { return why_; }
  // ":N"
  const std::string& Name() const { return name_; }
  int Width() const { return width_; }
  int Height() const { return height_; }

  // Runs `args` (a program of the X tools) on this display and answers its standard output.
  std::string Run(const std::vector<std::string>& args) const {
    int out[2];
    if (pipe(out) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const pid_t pid = Spawn(args, &actions);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    close(out[0]);
    if (pid > 0) waitpid(pid, nullptr, 0);
    return text;
  }

  ~TVirtualDisplay() {
    Stop(window_manager_);
    Stop(server_);
  }
  TVirtualDisplay(const TVirtualDisplay&) = delete;
  TVirtualDisplay& operator=(const TVirtualDisplay&) = delete;

 private:
  TVirtualDisplay(int width, int height) : width_(width), height_(height) {
    // The server, its window manager, and the X tools the tests ask (xprop, xwininfo) and
    // click through (xdotool): without one a test would wait for what never comes, and fail.
    for (const char* tool : {"Xvfb", "openbox", "xprop", "xwininfo", "xdotool"})
      if (!Installed(tool)) {
        why_ = std::string("no X server with a window manager and its tools: ") + tool +
               " is not installed (scripts/install-deps.sh installs it)";
        return;
      }
    // A free display number: no lock file and no socket of another server.
    for (int number = 90 + static_cast<int>(getpid() % 400); number < 1000; ++number) {
      const std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
      const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
      if (access(lock.c_str(), F_OK) == 0 || access(socket.c_str(), F_OK) == 0) continue;
      name_ = ":" + std::to_string(number);
      const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
      server_ = SpawnQuiet({"Xvfb", name_, "-screen", "0", screen, "-nolisten", "tcp"});
      if (server_ > 0 && WaitFor([&] { return access(socket.c_str(), F_OK) == 0; })) break;
      Stop(server_);
      name_.clear();
    }
    if (name_.empty()) {
      why_ = "no X server with a window manager: Xvfb could not be started on a free display";
      return;
    }
    setenv("DISPLAY", name_.c_str(), 1);
    window_manager_ = SpawnQuiet({"openbox", "--sm-disable"});
    // openbox names itself on the root window once it manages the screen.
    if (window_manager_ <= 0 || !WaitFor([&] {
          return Run({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).find("window id") !=
                 std::string::npos;
        })) {
      why_ = "no X server with a window manager: openbox did not start on " + name_;
      Stop(window_manager_);
      Stop(server_);
      return;
    }
    setenv("QT_QPA_PLATFORM", "xcb", 1);
  }

  static bool Installed(const std::string& tool) {
    const char* path = std::getenv("PATH");
    std::string rest = path != nullptr ? path : "/usr/bin:/bin";
    for (size_t at = 0; at <= rest.size();) {
      const size_t end = rest.find(':', at);
      const std::string folder = rest.substr(at, end == std::string::npos ? end : end - at);
      if (access((folder + "/" + tool).c_str(), X_OK) == 0) return true;
      if (end == std::string::npos) break;
      at = end + 1;
    }
    return false;
  }

  static pid_t Spawn(const std::vector<std::string>& args,
                     const posix_spawn_file_actions_t* actions) {
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], actions, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
  }
  static pid_t SpawnQuiet(const std::vector<std::string>& args) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const pid_t pid = Spawn(args, &actions);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
  }
  // Up to ten seconds for `ready`.
  template <class F>
  static bool WaitFor(F ready) {
    for (int i = 0; i < 200; ++i) {
      if (ready()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  static void Stop(pid_t& pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    pid = 0;
  }

  int width_;
  int height_;
  std::string name_;
  std::string why_;
  pid_t server_ = 0;
  pid_t window_manager_ = 0;
};

}  // namespace sdb::app::testing
