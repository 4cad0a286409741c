/*
 * These tests follow a project file from a command line to the page. The first argument with a
 * project ending is picked out, held in a registry slot, announced by an event and handed out once
 * on request. The fake application records events and focus requests, so the tests can check them
 * without a window.
 */
#include <gtest/gtest.h>

#include "app/project_file.h"
#include "fake_application.h"

namespace orvane::app {
namespace {

// Only the ending is looked at, so a bare ".ovp" counts, while "show.ovp.bak" and "show.ovpx" do
// not.
TEST(IsProjectFile, AcceptsEitherEndingInAnyCaseAndNothingElse) {
  struct Case {
    const char* text;
    bool expected;
  };
  const Case cases[] = {
      {"show.ovp", true},     {"SHOW.OVP", true},         {"Two.OVE", true},      {".ove", true},
      {".ovp", true},         {"dir/Noite de Estreia.oVe", true},                 {"show.ovp.bak", false},
      {"ovp", false},         {"x.ov", false},            {"", false},            {".ov", false},
      {"show.ovpx", false},   {"a\xC3\xA9.OVP", true},    {"show. ovp", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_project_file(c.text), c.expected) << c.text;
}

// Index 0 is the program and is skipped even when its own name ends in ".ovp". The path need not
// exist and comes back as it was written; an empty list gives nothing.
TEST(FindProjectFile, TakesTheFirstAfterTheProgramPathUnchanged) {
  EXPECT_EQ(find_project_file({"/usr/bin/orvane", "a.txt", "B.OVP", "c.ove"}), "B.OVP");
  EXPECT_EQ(find_project_file({"/opt/x/orvane.ovp", "notes.txt"}), std::nullopt);
  EXPECT_EQ(find_project_file({"/opt/x/orvane.ovp"}), std::nullopt);
  EXPECT_EQ(find_project_file({"orvane", "../rel/does-not-exist.ove"}), "../rel/does-not-exist.ove");
  EXPECT_EQ(find_project_file({}), std::nullopt);
}

class HandOver : public ::testing::Test {
 protected:
  // The slot must be registered before the code under test or held() looks it up.
  void SetUp() override { app.registry.manage(PendingOpenFile{}); }
  // Reads the slot without emptying it, unlike take_pending_open_file.
  std::optional<std::string> held() {
    return app.registry.get<PendingOpenFile>().with([](PendingOpenFile& p) { return p.path; });
  }
  testing::FakeApplication app;
};

TEST_F(HandOver, StoresAndEmitsTheFirstProjectFileThenAsksForFocus) {
  // "x.txt" is passed over and "three.ovp" comes too late. The working directory is not joined to
  // the name here: "Two.OVE" is held and emitted as given.
  on_second_instance(app, {"/usr/bin/orvane", "x.txt", "Two.OVE", "three.ovp"}, "/home/op");
  EXPECT_EQ(held(), "Two.OVE");
  ASSERT_EQ(app.emitted.size(), 1u);
  EXPECT_EQ(app.emitted[0].first, "open-file");
  EXPECT_EQ(app.emitted[0].second, shell::Json("Two.OVE"));
  EXPECT_EQ(app.focus_requests, std::vector<std::string>{"main"});
}

TEST_F(HandOver, ANewerPathReplacesOneNotTakenYet) {
  on_second_instance(app, {"orvane", "first.ovp"}, "");
  on_second_instance(app, {"orvane", "a\\b.ovp"}, "");
  // The slot holds one path and no queue, so "first.ovp" is gone.
  EXPECT_EQ(held(), "a\\b.ovp");
  // The path has a single backslash; JSON escaping doubles it in the dumped text, and the C++
  // literal doubles it again.
  EXPECT_EQ(app.emitted.back().second.dump(), "\"a\\\\b.ovp\"");
}

TEST_F(HandOver, WithoutAProjectFileOnlyAsksForFocus) {
  // Focus is asked for even with no main window, once for each of the two launches.
  app.has_main_window = false;
  on_second_instance(app, {"orvane.ovp"}, "/tmp");
  on_second_instance(app, {"orvane", "readme.txt"}, "/tmp");
  EXPECT_EQ(held(), std::nullopt);
  EXPECT_TRUE(app.emitted.empty());
  EXPECT_EQ(app.focus_requests.size(), 2u);
}

// Taking empties the slot, so a second request gets JSON null and the same file is not opened
// twice.
TEST_F(HandOver, TakeAnswersOnceThenNull) {
  on_second_instance(app, {"orvane", "show.ovp"}, "");
  auto& slot = app.registry.get<PendingOpenFile>();
  EXPECT_EQ(take_pending_open_file(slot).value(), shell::Json("show.ovp"));
  EXPECT_TRUE(take_pending_open_file(slot).value().is_null());
}

}  // namespace
}  // namespace orvane::app
