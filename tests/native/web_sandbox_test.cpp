#include "shell/web_sandbox.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "temp_tree.h"

namespace orvane::shell {
namespace {

// A stand-in for bubblewrap that behaves as the real one does on a given machine.
std::string tool(const testing::TempTree& tree, const std::string& name, const std::string& script) {
  const std::string path = tree.file(name, "#!/bin/sh\n" + script + "\n");
  ::chmod(path.c_str(), 0755);
  return path;
}

TEST(WebSandbox, UsableOnlyWhereBubblewrapCanMakeItsNamespaces) {
  testing::TempTree tree;
  const std::string proxy = tool(tree, "proxy", "exit 0");
  struct Case {
    const char* what;
    std::string bubblewrap;
    std::string proxy;
    bool usable;
    std::string reason;
  } cases[] = {
      {"a machine that allows it", tool(tree, "ok", "exit 0"), proxy, true, ""},
      {"no user namespaces",
       tool(tree, "no-userns", "echo 'bwrap: No permissions to create new namespace' >&2; exit 1"), proxy, false,
       "bwrap: No permissions to create new namespace"},
      {"a silent failure", tool(tree, "silent", "exit 1"), proxy, false, tree.path("silent") + " failed"},
      {"killed while it starts", tool(tree, "killed", "kill -9 $$"), proxy, false, tree.path("killed") + " failed"},
      {"no bubblewrap", tree.path("absent"), proxy, false, tree.path("absent") + " is missing"},
      {"no bus proxy", tool(tree, "ok2", "exit 0"), tree.path("absent-proxy"), false,
       tree.path("absent-proxy") + " is missing"},
  };
  for (const auto& c : cases) {
    const SandboxCheck check = check_web_sandbox(c.bubblewrap, c.proxy);
    EXPECT_EQ(check.usable, c.usable) << c.what;
    EXPECT_EQ(check.reason, c.reason) << c.what;
  }
}

}  // namespace
}  // namespace orvane::shell
