/*
 * Sends commands by name through the application's dispatcher and checks which names are taken and
 * what each one answers. The fixture fills and seals the registry, then runs the setup hook; after
 * that, its helper dispatches a command with a recording responder and polls until an answer
 * arrives. GoogleTest builds a new fixture for each test, so a pending path used up in one test is
 * back in the next.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/command_table.h"
#include "app/project_file.h"
#include "app/run.h"
#include "fake_application.h"
#include "updater/update_commands.h"

namespace orvane::app {
namespace {

using testing::FakeApplication;
using testing::RecordingResponder;

class CommandTable : public ::testing::Test {
 protected:
  void SetUp() override {
    app.registry.manage(PendingOpenFile{"B.OVP"});
    app.registry.seal();
    // An empty optional means the hook reported no error; the assertion ends the set-up otherwise.
    ASSERT_FALSE(setup_hook(app).has_value());
  }

  // Calls `name` and waits for its one answer (tasks answer from a worker thread).
  std::shared_ptr<RecordingResponder> call(const std::string& name, shell::Json args = shell::Json::object(),
                                           bool* handled = nullptr) {
    auto responder = std::make_shared<RecordingResponder>();
    shell::Call c{name, std::move(args), responder, [](std::uint64_t, const shell::Json&) {}};
    const bool took = dispatch_command(app, c);
    if (handled) *handled = took;
    // Up to 200 waits of 5 ms, about one second. A name that was not taken is not waited for, and
    // after a timeout the list is simply empty, so callers check its size first.
    for (int i = 0; took && i < 200 && responder->answers.empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return responder;
  }

  FakeApplication app;
};

TEST_F(CommandTable, TakeAnswersThePathOnceThenNull) {
  auto first = call("take_pending_open_file");
  ASSERT_EQ(first->answers.size(), 1u);
  EXPECT_EQ(first->answers[0].value(), shell::Json("B.OVP"));
  EXPECT_TRUE(call("take_pending_open_file")->answers.at(0).value().is_null());
}

TEST_F(CommandTable, OnlyTheExactNamesAreTaken) {
  for (const char* name : {"TAKE_PENDING_OPEN_FILE", "take_pending_open_file ", "updates", "", "updatesCheck"}) {
    // Starts as true, so that only the dispatcher's own result can turn it false.
    bool handled = true;
    auto r = call(name, shell::Json::object(), &handled);
    EXPECT_FALSE(handled) << name;
    EXPECT_TRUE(r->answers.empty()) << name;
  }
}

TEST_F(CommandTable, UpdateCommandsAnswerAsABuildWithoutUpdateSettings) {
  struct Case {
    const char* name;
    shell::Json args;
    bool ok;
    shell::Json expected;
  };
  const Case cases[] = {
      {"updates_check", shell::Json::object(), false, "not_configured"},
      {"updates_install_support", shell::Json::object(), true, "manual"},
      {"updates_install", shell::Json::object(), false, "no_update"},
      {"updates_download", {{"onProgress", {{"__channel", 3}}}}, false, "no_update"},
  };
  for (const auto& c : cases) {
    auto r = call(c.name, c.args);
    ASSERT_EQ(r->answers.size(), 1u) << c.name;
    ASSERT_EQ(r->answers[0].is_ok(), c.ok) << c.name;
    // A success is compared by its value and a failure by its code, wrapped as JSON so that both
    // branches have one type.
    EXPECT_EQ(c.ok ? r->answers[0].value() : shell::Json(r->answers[0].code()), c.expected) << c.name;
  }
}

TEST_F(CommandTable, DownloadWithoutItsChannelIsRejectedBeforeItRuns) {
  // No channel at all, a number in its place, and a key that differs only in case.
  for (shell::Json args : {shell::Json::object(), shell::Json{{"onProgress", 5}}, shell::Json{{"onprogress", {{"__channel", 1}}}}}) {
    auto r = call("updates_download", args);
    ASSERT_EQ(r->answers.size(), 1u);
    EXPECT_FALSE(r->answers[0].is_ok());
    EXPECT_NE(r->answers[0].code().find("onProgress"), std::string::npos);
  }
}

TEST_F(CommandTable, SetupKeepsTheFirstPendingUpdateSlot) {
  auto* slot = app.registry.find<updater::PendingUpdate>();
  ASSERT_NE(slot, nullptr);
  ASSERT_FALSE(setup_hook(app).has_value());
  // The same address means the second run did not put a new slot in place of the first.
  EXPECT_EQ(app.registry.find<updater::PendingUpdate>(), slot);
}

}  // namespace
}  // namespace orvane::app
