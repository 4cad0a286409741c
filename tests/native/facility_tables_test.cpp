/*
 * Compares the facilities' handler tables with the grant table and pins the exact text given for
 * each kind of disagreement. The altered cases start from the real table of build_grant_table and
 * change one command through without or with, so exactly one mismatch line is expected from each.
 * The last test sends such a table through the FacilityHost constructor, which has to end the
 * process and print the same line.
 */
#include "shell/facilities/facility.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "shell/facilities.h"

namespace orvane::shell::facility {
namespace {

// The table is taken by value, so several cases can be cut from one original. A command that isn't
// in the table leaves the copy unchanged, and a case built on it would then expect a mismatch that
// never comes.
config::GrantTable without(config::GrantTable table, const std::string& command) {
  table.commands.erase(std::remove(table.commands.begin(), table.commands.end(), command), table.commands.end());
  return table;
}

config::GrantTable with(config::GrantTable table, const std::string& command) {
  table.commands.push_back(command);
  return table;
}

TEST(FacilityTables, AgreeWithTheGrantTable) {
  EXPECT_EQ(table_mismatches(config::build_grant_table()), std::vector<std::string>{});
}

TEST(FacilityTables, NameEveryDisagreementWithTheGrants) {
  const config::GrantTable grants = config::build_grant_table();
  const struct {
    config::GrantTable table;
    std::string mismatch;
  } cases[] = {
      {without(grants, "fs:exists"), "fs:exists has a handler but is not granted"},
      {with(grants, "fs:chmod"), "fs:chmod is granted but has no handler"},
      {with(grants, "clipboard:read_text"), "clipboard:read_text is granted but has no handler"},
      {without(grants, "menu:popup"), "menu:popup is listed as a grant without a handler but is not granted"},
  };
  // The whole list is compared, so an extra mismatch fails the case as surely as a missing one.
  for (const auto& c : cases) EXPECT_EQ(table_mismatches(c.table), std::vector<std::string>{c.mismatch});
}

TEST(FacilityTables, EachCommandIsFoundInItsOwnFacilityByItsExactName) {
  ASSERT_NE(find_table("fs"), nullptr);
  EXPECT_TRUE(find_table("fs")->handlers.count("fs:exists"));
  EXPECT_FALSE(find_table("fs")->handlers.count("fs:Exists"));
  EXPECT_FALSE(find_table("fs")->handlers.count("exists"));
  // A name without a table gives null, even for "menu", which does have a grant; test the result
  // before using it.
  for (const char* unserved : {"menu", "tray", "", "FS"}) EXPECT_EQ(find_table(unserved), nullptr) << unserved;
}

class NoDesktop final : public DesktopServices {
 public:
  void file_dialog(const FileDialogRequest&, FileDialogDone done) override { done({}, {}); }
  void message_dialog(const std::string&, const std::string&, const std::string&, Done done) override { done({}); }
  void open_uri(const std::string&, Done done) override { done({}); }
  void reveal(const std::string&, Done done) override { done({}); }
  std::optional<CommandResult> window_command(const std::string&, const std::string&) override { return {}; }
};

TEST(FacilityTablesDeathTest, StopTheProgramBeforeAnyCallWhenTheyDisagree) {
  const config::AppContext context = config::build_app_context();
  NoDesktop desktop;
  // The statement runs in a child process, so its death doesn't end the test run; the text is
  // matched against that child's stderr.
  EXPECT_DEATH(FacilityHost(context, AppDirectories{}, with(config::build_grant_table(), "fs:chmod"), desktop, "/"),
               "the facilities disagree with the grant table:\n  fs:chmod is granted but has no handler");
}

}  // namespace
}  // namespace orvane::shell::facility
