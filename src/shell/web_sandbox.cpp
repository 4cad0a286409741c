/*
 * Starts bubblewrap once as a trial and turns its exit status into a usable flag or a one-line
 * reason. The once-per-boot form first describes the machine as text and skips the trial when the
 * record file holds exactly that text. A trial that succeeds writes the text back, and one that
 * fails removes the record. Nothing is kept in memory between calls, so the file is all that one
 * launch passes to the next.
 */
#include "shell/web_sandbox.h"

#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <vector>

extern char** environ;

namespace orvane::shell {
namespace {

// The last line bubblewrap printed, which names what it could not do.
std::string last_line(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  const std::size_t start = text.find_last_of('\n');
  return start == std::string::npos ? text : text.substr(start + 1);
}

// A file that cannot be opened reads as empty text, so a kernel without one of the settings still
// gives a stable state.
std::string file_text(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// What the answer depends on: this boot, the kernel's user-namespace switches, the two tools.
std::string machine_state(const std::string& bubblewrap, const std::string& dbus_proxy) {
  std::ostringstream state;
  state << "boot " << file_text("/proc/sys/kernel/random/boot_id");
  for (const char* setting : {"/proc/sys/user/max_user_namespaces", "/proc/sys/kernel/unprivileged_userns_clone",
                              "/proc/sys/kernel/apparmor_restrict_unprivileged_userns"}) {
    state << setting << ' ' << file_text(setting) << '\n';
  }
  for (const auto& tool : {bubblewrap, dbus_proxy}) {
    struct stat info {};
    // A missing tool makes the whole state empty, which the caller takes as neither comparable nor
    // worth recording.
    if (::stat(tool.c_str(), &info) != 0) return {};
    state << tool << ' ' << info.st_dev << ' ' << info.st_ino << ' ' << info.st_size << ' ' << info.st_mtim.tv_sec << '.'
          << info.st_mtim.tv_nsec << '\n';
  }
  return state.str();
}

// The record's text, read only from a plain file of this user's that is no link.
std::string read_record(const std::string& record) {
  const int fd = ::open(record.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return {};
  std::string text;
  struct stat info {};
  // Checked on the open descriptor, not the path, so the file examined is the file read.
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::getuid() && info.st_size < 4096) {
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
      if (n > 0) text.append(buffer, static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  return text;
}

void write_record(const std::string& record, const std::string& text) {
  const std::string temporary = record + ".new";
  ::unlink(temporary.c_str());
  // The text goes to a new file that is then renamed, so a reader finds the old record or the new
  // one, whole. Failures stay silent because they cost only another trial.
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  if (!written || ::rename(temporary.c_str(), record.c_str()) != 0) ::unlink(temporary.c_str());
}

}  // namespace

SandboxCheck check_web_sandbox_once_per_boot(const std::string& record, const std::string& bubblewrap,
                                             const std::string& dbus_proxy) {
  if (record.empty()) return check_web_sandbox(bubblewrap, dbus_proxy);
  const std::string state = machine_state(bubblewrap, dbus_proxy);
  // An unreadable record also reads as empty, so without the first test an empty state would match
  // it and count as usable.
  if (!state.empty() && read_record(record) == state) return {true, {}};
  SandboxCheck check = check_web_sandbox(bubblewrap, dbus_proxy);
  // The state was taken before the trial, so a tool replaced meanwhile leaves a record that no
  // longer matches.
  if (check.usable && !state.empty()) {
    write_record(record, state);
  } else {
    ::unlink(record.c_str());
  }
  return check;
}

SandboxCheck check_web_sandbox(const std::string& bubblewrap, const std::string& dbus_proxy) {
  for (const auto& tool : {bubblewrap, dbus_proxy}) {
    if (::access(tool.c_str(), X_OK) != 0) return {false, tool + " is missing"};
  }
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return {false, "no pipe for bubblewrap"};
  // The same namespaces, a fresh /proc and /dev: a container that refuses any of them
  // refuses the web view's sandbox too.
  std::vector<std::string> args = {bubblewrap, "--ro-bind", "/", "/", "--proc", "/proc", "--dev", "/dev",
                                   "--unshare-all", "--die-with-parent", "--", "true"};
  // These pointers reach into the strings of args, which must not change until the spawn is done.
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDERR_FILENO);
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, bubblewrap.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  std::string said;
  if (spawned == 0) {
    char buffer[512];
    ssize_t n;
    while ((n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
      // Reading goes on past the cap so that bubblewrap cannot block on a full pipe. The cap is
      // tested before each append, so at most 4095 + 512 = 4607 bytes are kept.
      if (n > 0 && said.size() < 4096) said.append(buffer, static_cast<std::size_t>(n));
    }
  }
  ::close(pipe_fds[0]);
  if (spawned != 0) return {false, bubblewrap + " cannot be started"};
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {true, {}};
  const std::string line = last_line(said);
  return {false, line.empty() ? bubblewrap + " failed" : line};
}

}  // namespace orvane::shell
