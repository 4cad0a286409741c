#include "shell/canonical_path.h"

#include <gtest/gtest.h>

#include "temp_tree.h"

namespace orvane::shell {
namespace {

using testing::TempTree;

class CanonicalPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.dir("home/docs");
    tree.file("outside/secret");
    tree.link("home/out", tree.path("outside"));
    tree.link("home/up", "../outside");
    tree.link("home/dangle", tree.path("outside/nothing"));
    tree.link("home/loop", tree.path("home/loop"));
    tree.link("home/docs/back", "..");
    home = tree.path("home");
  }
  CanonicalPath resolve(const std::string& input) { return canonicalize_path(input, home, home + "/docs"); }

  TempTree tree;
  std::string home;
};

TEST_F(CanonicalPathTest, ResolvesEveryFormToTheRealPlaceItNames) {
  const struct {
    const char* input;
    const char* expected;  // below the tree's root
  } cases[] = {
      {"~/docs/a.ovp", "home/docs/a.ovp"},
      {"~//docs///./a.ovp", "home/docs/a.ovp"},
      {"~/docs/../docs/a.ovp", "home/docs/a.ovp"},
      {"a.ovp", "home/docs/a.ovp"},
      {"../docs/a.ovp", "home/docs/a.ovp"},
      {"~", "home"},
      {"~/", "home"},
      // Links are followed wherever they point, so the scope sees where a path really leads.
      {"~/out/secret", "outside/secret"},
      {"~/up/secret", "outside/secret"},
      {"~/dangle", "outside/nothing"},
      // ".." after a link leaves the link's target, as the kernel does, not the link's folder.
      {"~/out/../home/docs", "home/docs"},
      {"~/docs/back/docs/back/out/secret", "outside/secret"},
      // A part that does not exist yet stays as named below its nearest existing parent.
      {"~/new/deeper/file.ovp", "home/new/deeper/file.ovp"},
      // Escapes are names, never decoded: they cannot climb.
      {"~/%2e%2e/%2e%2e/outside/secret", "home/%2e%2e/%2e%2e/outside/secret"},
      {"~/..%2f..%2foutside", "home/..%2f..%2foutside"},
  };
  for (const auto& c : cases) {
    const CanonicalPath got = resolve(c.input);
    ASSERT_TRUE(got.path) << c.input << ": " << got.error;
    EXPECT_EQ(*got.path, tree.path(c.expected)) << c.input;
  }
}

TEST_F(CanonicalPathTest, TheRootHasNoParent) {
  EXPECT_EQ(*resolve("/..").path, "/");
  EXPECT_EQ(*resolve("/../../etc/passwd").path, "/etc/passwd");
  EXPECT_EQ(*resolve("~/../../../../../../../../../../etc/passwd").path, "/etc/passwd");
}

TEST_F(CanonicalPathTest, RefusesWhatCannotBeAPath) {
  for (const std::string& input : {std::string(), std::string("~/a\0b", 5), std::string("~/\xC0\xAE\xC0\xAE/x"),
                                  std::string("~/\xED\xA0\x80"), std::string("~/loop/x"),
                                  // ".." after a name that does not exist, as the kernel refuses it too.
                                  std::string("~/new/../../outside/secret"), std::string("~/new/.."),
                                  std::string("~/Shows/show.x/../../.bashrc"), std::string("~/out/secret/.."),
                                  std::string("~/out/secret/../secret")}) {
    const CanonicalPath got = resolve(input);
    EXPECT_FALSE(got.path) << input;
    EXPECT_EQ(got.error.rfind("invalid_path: ", 0), 0u) << got.error;
  }
}

}  // namespace
}  // namespace orvane::shell
