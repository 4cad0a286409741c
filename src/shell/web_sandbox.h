#pragma once
// Whether the web view's web processes can run in their own sandbox on this machine.
// The web view builds the sandbox with bubblewrap; where bubblewrap cannot make new
// namespaces (a container, a kernel with user namespaces turned off) a sandboxed web
// process never starts and the window stays blank, so the program asks first.
#include <string>

namespace orvane::shell {

/// Where the web view looks for its sandbox tools.
inline constexpr const char* kBubblewrapPath = "/usr/bin/bwrap";
inline constexpr const char* kDbusProxyPath = "/usr/bin/xdg-dbus-proxy";

struct SandboxCheck {
  bool usable = false;
  /// Why not, in a line, when it is not usable.
  std::string reason;
};

/// Starts `bubblewrap` with the namespaces the web view's sandbox asks for, running
/// `true` inside, and says whether it worked. Blocks for as long as that takes (a few
/// ms). Any thread.
SandboxCheck check_web_sandbox(const std::string& bubblewrap = kBubblewrapPath,
                               const std::string& dbus_proxy = kDbusProxyPath);

/// As `check_web_sandbox`, but a machine found able to run the sandbox is remembered in
/// `record` (a file in the user's private runtime directory) until the machine restarts,
/// its user-namespace settings change or either tool is replaced: later launches of this
/// boot then skip starting bubblewrap. A failure is never remembered, and the record can
/// only ever switch the sandbox on. An empty `record` checks every time.
SandboxCheck check_web_sandbox_once_per_boot(const std::string& record,
                                             const std::string& bubblewrap = kBubblewrapPath,
                                             const std::string& dbus_proxy = kDbusProxyPath);

}  // namespace orvane::shell
