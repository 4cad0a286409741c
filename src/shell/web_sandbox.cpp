#include "shell/web_sandbox.h"

#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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

}  // namespace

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
