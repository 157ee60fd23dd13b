/*
 * Starts and watches the child processes of the end-to-end tests through posix_spawnp: an Xvfb
 * server, the program under test in a prepared folder, and short-lived tools whose standard output
 * is read back. Every spawn goes through Spawn, which merges the current environment with the
 * caller's overrides. VirtualDisplay and Process own their child and stop and reap it in their
 * destructors, and Process::WaitForExit can reap it earlier. XwinInfo and FindTarnelWindow turn
 * xwininfo text into window facts, and ElevationMismatch checks the files that the recording
 * pkexec script wrote.
 */
#include "e2e_support.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/temp_dir.h"

extern char** environ;

namespace tarnel::e2e {

namespace {

// Builds the null-terminated char* array that posix_spawnp expects. The pointers point into
// `strings`, so that vector must outlive the spawn and must not be resized meanwhile; it is taken
// by non-const reference because data() must be writable.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> result;
  for (auto& s : strings) result.push_back(s.data());
  result.push_back(nullptr);
  return result;
}

// Inherited entries go in first, so an override replaces them; entries without '=' are dropped.
// Because empty values are skipped at the end, an override with an empty value removes a variable:
// {"DISPLAY", ""} leaves no DISPLAY at all. The std::map also sorts the result by name.
std::vector<std::string> Environment(const std::map<std::string, std::string>& overrides) {
  std::map<std::string, std::string> merged;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    const auto eq = entry.find('=');
    if (eq != std::string::npos) merged[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& [k, v] : overrides) merged[k] = v;
  std::vector<std::string> result;
  for (const auto& [k, v] : merged) {
    if (!v.empty()) result.push_back(k + "=" + v);
  }
  return result;
}

// argv is taken by value so that Pointers can point into this function's own copy. Reaping the
// child is left to the caller.
pid_t Spawn(std::vector<std::string> argv, const std::map<std::string, std::string>& env,
            posix_spawn_file_actions_t* actions) {
  auto envStrings = Environment(env);
  auto args = Pointers(argv);
  auto envp = Pointers(envStrings);
  pid_t pid = -1;
  // posix_spawnp returns an error number instead of setting errno; any non-zero value means no
  // child was started.
  if (posix_spawnp(&pid, args[0], actions, nullptr, args.data(), envp.data()) != 0) {
    throw std::runtime_error("cannot start " + argv[0]);
  }
  return pid;
}

}  // namespace

// done() is checked once more after the deadline, so a condition that came true during the last
// sleep still counts. The default of 15 s is at most about 750 polls.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// The child's standard output is the pipe's write end, it closes its own copy of the read end, and
// its standard error goes to /dev/null.
std::string Capture(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const pid_t pid = Spawn(argv, env, &actions);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its write end; while it holds one, read would never see end-of-file and
  // the loop would block after the child exits.
  close(fds[1]);
  std::string output;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) output.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  // Reaps the child so that no zombie is left; its exit status is not used.
  waitpid(pid, &status, 0);
  return output;
}

// With -displayfd, Xvfb picks a free display number and writes it, followed by a newline, to the
// inherited descriptor fds[1]. Reading it one byte at a time therefore blocks until the server is
// ready to accept clients.
VirtualDisplay::VirtualDisplay(const std::string& log, const std::string& screen) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // -noreset: by default the server resets whenever its last client leaves,
  // and a client connecting during the reset cannot open the display.
  pid_ = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten", "tcp", "-noreset"},
               {}, &actions);
  posix_spawn_file_actions_destroy(&actions);
  // Closing the parent's write end makes read return end-of-file if Xvfb exits without writing.
  // The number then stays empty and the constructor throws.
  close(fds[1]);
  std::string number;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (number.empty()) throw std::runtime_error("Xvfb did not start");
  // A number of 1 gives the display name ":1".
  name_ = ":" + number;
}

VirtualDisplay::~VirtualDisplay() {
  if (pid_ > 0) {
    // Waits after SIGTERM so that the server has really gone, with no zombie left, before the next
    // display is started.
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

Process::Process(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                 const std::string& output) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard input comes from /dev/null and standard output goes to a truncated `output`. Standard
  // error is then duplicated from descriptor 1, so this order matters, and both streams interleave
  // in one file.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_ = Spawn(argv, env, &actions);
  posix_spawn_file_actions_destroy(&actions);
}

Process::~Process() {
  // Sends SIGKILL only when WaitForExit has not reaped the child already; once reaped, the pid may
  // belong to another process.
  if (!reaped_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

// Polls waitpid with WNOHANG. A normal exit gives its exit code, and death by a signal gives 128
// plus the signal number, as shells do: SIGKILL (9) gives 137. The result is empty while the child
// still runs when the timeout passes.
std::optional<int> Process::WaitForExit(std::chrono::milliseconds timeout) {
  std::optional<int> result;
  WaitFor(
      [&] {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
          reaped_ = true;
          result = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        return result.has_value();
      },
      timeout);
  return result;
}

std::string XwinInfo(const std::string& display, const std::vector<std::string>& args) {
  std::vector<std::string> argv{"xwininfo"};
  argv.insert(argv.end(), args.begin(), args.end());
  return Capture(argv, {{"DISPLAY", display}, {"LC_ALL", "C.UTF-8"}});
}

std::unique_ptr<Process> StartTarnelFrom(const std::filesystem::path& executable, const std::filesystem::path& folder,
                                         const std::string& display, int downloaderId, const std::string& uuid,
                                         const std::map<std::string, std::string>& env, const std::string& config) {
  namespace fs = std::filesystem;
  const auto file = [&folder](const std::string& name) { return (folder / name).string(); };
  fs::create_directories(file("app"));
  fs::copy_file(executable, file("app/tarnel"), fs::copy_options::overwrite_existing);
  // For downloaderId 31 and uuid U the default file reads
  // "[root]\ndownloader_id=31\n[user]\nuuid=U\n".
  test::WriteFile(file("app/config.ini"), !config.empty() ? config
                                                          : "[root]\ndownloader_id=" + std::to_string(downloaderId) +
                                                                "\n[user]\nuuid=" + uuid + "\n");
  fs::create_directories(file("home/.config"));
  fs::create_directories(file("home/Downloads"));
  fs::create_directories(file("bin"));
  fs::create_directories(file("runtime"));
  // fs::permissions replaces the mode by default, so this leaves 0700, the owner-only mode
  // expected of an XDG runtime directory.
  fs::permissions(file("runtime"), fs::perms::owner_all);
  test::WriteFile(file("home/.config/user-dirs.dirs"), "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n");
  // Recording stand-ins for the programs tarnel starts. pkexec also copies
  // the program it was given (its last argument) and, when pkexec.run holds
  // a number of seconds, waits that long as the password prompt would and
  // then runs the command, its output into pkexec.out.
  test::WriteFile(file("bin/xdg-open"), "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"" + file("xdg-open.args") + "\"\n");
  // `for program; do :; done` leaves $program holding the last argument. Output goes to a .tmp
  // file and is renamed, so pkexec.out appears only when complete; the tests poll for its
  // existence.
  test::WriteFile(file("bin/pkexec"), "#!/bin/sh\nfor program; do :; done\ncat \"$program\" > \"" +
                                          file("pkexec.program") + "\"\nprintf '%s\\n' \"$@\" >> \"" +
                                          file("pkexec.args") + "\"\nif [ -f \"" + file("pkexec.run") +
                                          "\" ]; then\n  sleep \"$(cat \"" + file("pkexec.run") +
                                          "\")\"\n  \"$@\" > \"" + file("pkexec.out") + ".tmp\" 2>&1\n  mv \"" +
                                          file("pkexec.out") + ".tmp\" \"" + file("pkexec.out") + "\"\nfi\n");
  // Replaces the mode with 0700, which makes the scripts executable.
  for (const std::string tool : {"pkexec", "xdg-open"}) fs::permissions(file("bin/" + tool), fs::perms::owner_all);
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
  std::map<std::string, std::string> environment{{"DISPLAY", display},
                                                 {"HOME", file("home")},
                                                 {"XDG_CONFIG_HOME", file("home/.config")},
                                                 {"XDG_DATA_HOME", file("home/.local/share")},
                                                 {"XDG_CACHE_HOME", file("home/.cache")},
                                                 {"XDG_RUNTIME_DIR", file("runtime")},
                                                 {"GSETTINGS_BACKEND", "memory"},
                                                 {"NO_AT_BRIDGE", "1"},
                                                 {"WEBKIT_DISABLE_COMPOSITING_MODE", "1"},
                                                 {"PATH", file("bin") + ":" + path}};
  // The caller's entries are applied last; an empty value then removes the variable in
  // Environment.
  for (const auto& [name, value] : env) environment[name] = value;
  return std::make_unique<Process>(std::vector<std::string>{file("app/tarnel")}, environment, file("tarnel.log"));
}

std::string ElevationMismatch(const std::filesystem::path& folder, const std::string& installer) {
  const auto file = [&folder](const std::string& name) { return (folder / name).string(); };
  std::vector<std::string> args;
  std::istringstream lines(test::ReadFile(file("pkexec.args")));
  for (std::string line; std::getline(lines, line);) args.push_back(line);
  const std::string name = std::filesystem::path(installer).filename().string();
  if (args.size() != 3 || args[0] != "/usr/bin/env" || args[1] != "TARNEL_INSTALLER=" + name ||
      args[2].rfind("/proc/", 0) != 0) {
    std::string got = "pkexec got:";
    for (const auto& arg : args) got += " [" + arg + "]";
    return got;
  }
  // Compares the bytes the pkexec script copied from its last argument with the installer's
  // current bytes.
  if (test::ReadFile(file("pkexec.program")) != test::ReadFile(installer)) {
    return "the program pkexec got is not " + installer;
  }
  return {};
}

std::optional<WindowInfo> FindTarnelWindow(const std::string& display) {
  // Top-level lines of `xwininfo -root -tree`, e.g.
  //      0x200003 "Title": ("tarnel-1" "tarnel-1")  720x460+280+282  +280+282
  // (the class is the build's desktop id, tarnel-<downloader_id>).
  const std::string tree = XwinInfo(display, {"-root", "-tree"});
  // Static, so the pattern is compiled once. Group 1 is the id, group 2 the title (empty for "(has
  // no name)"), groups 3 and 4 the size, and groups 5 and 6 the last, absolute position. In the
  // example above this gives w 720, h 460, x 280, y 282.
  static const std::regex line(
      R"re(^\s+(0x[0-9a-f]+) (?:"(.*)"|\(has no name\)): \("tarnel-\d+" "tarnel-\d+"\)\s+(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+?(-?\d+)\+?(-?\d+))re");
  std::optional<WindowInfo> best;
  std::istringstream in(tree);
  for (std::string text; std::getline(in, text);) {
    std::smatch m;
    if (!std::regex_search(text, m, line)) continue;
    WindowInfo info{m[1], m[2], std::stoi(m[5]), std::stoi(m[6]), std::stoi(m[3]), std::stoi(m[4]), false};
    // The largest area wins; on a tie the window listed first is kept.
    if (!best || info.width * info.height > best->width * best->height) best = info;
  }
  if (best) {
    // A second xwininfo call, made only for the chosen window, reads its map state.
    const std::string state = XwinInfo(display, {"-id", best->id});
    best->viewable = state.find("Map State: IsViewable") != std::string::npos;
  }
  return best;
}

}  // namespace tarnel::e2e
