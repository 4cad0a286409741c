#include "shell/web_sandbox.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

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

TEST(WebSandbox, AMachineFoundAbleIsRememberedForTheBootAndAFailureNever) {
  testing::TempTree tree;
  const std::string proxy = tool(tree, "proxy", "exit 0");
  // Counts its runs, and succeeds while the file "refuse" is absent.
  const std::string runs = tree.path("runs");
  const std::string bubblewrap =
      tool(tree, "bwrap", "echo x >>'" + runs + "'; [ ! -e '" + tree.path("refuse") + "' ] || { echo 'bwrap: refused' >&2; exit 1; }");
  const std::string record = tree.path("runtime/web-sandbox");
  tree.dir("runtime");
  const auto run_count = [&] { return testing::TempTree::read(runs).size() / 2; };

  EXPECT_TRUE(check_web_sandbox_once_per_boot(record, bubblewrap, proxy).usable);
  EXPECT_TRUE(check_web_sandbox_once_per_boot(record, bubblewrap, proxy).usable);
  EXPECT_EQ(run_count(), 1u) << "the second launch of the boot starts no bubblewrap";

  // A record of another boot, or another machine state, is checked again.
  tree.file("runtime/web-sandbox", "boot 0\n");
  EXPECT_TRUE(check_web_sandbox_once_per_boot(record, bubblewrap, proxy).usable);
  EXPECT_EQ(run_count(), 2u);
  // A record that is a link is not trusted.
  const std::string kept = testing::TempTree::read(record);
  tree.file("elsewhere", kept);
  std::filesystem::remove(record);
  tree.link("runtime/web-sandbox", tree.path("elsewhere"));
  EXPECT_TRUE(check_web_sandbox_once_per_boot(record, bubblewrap, proxy).usable);
  EXPECT_EQ(run_count(), 3u);

  // Bubblewrap replaced by one that fails: checked, not remembered, and asked again next time.
  const std::string failing = tool(tree, "bwrap-failing", "echo x >>'" + runs + "'; echo 'bwrap: refused' >&2; exit 1");
  for (int launch = 0; launch < 2; ++launch) {
    const SandboxCheck check = check_web_sandbox_once_per_boot(record, failing, proxy);
    EXPECT_FALSE(check.usable);
    EXPECT_EQ(check.reason, "bwrap: refused");
  }
  EXPECT_EQ(run_count(), 5u);
  EXPECT_FALSE(testing::TempTree::exists(record));

  // Without a runtime directory every launch checks.
  tree.file("refuse");
  EXPECT_FALSE(check_web_sandbox_once_per_boot("", bubblewrap, proxy).usable);
  EXPECT_FALSE(check_web_sandbox_once_per_boot("", bubblewrap, proxy).usable);
  EXPECT_EQ(run_count(), 7u);
}

}  // namespace
}  // namespace orvane::shell
