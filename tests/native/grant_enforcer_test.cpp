/*
 * Tests the decisions of GrantEnforcer in layers: the wildcard matching of path_matches, the list
 * of granted command names, then the paths and addresses that a command may reach. The scope tests
 * share a fixture with an application folder layout in a temporary tree. A path is admitted
 * through the fixed scopes or through an earlier allow_picked call on the same enforcer, and the
 * web view's own data stays refused in both cases.
 */
#include "shell/grant_enforcer.h"

#include <gtest/gtest.h>

#include <set>

#include "temp_tree.h"

namespace orvane::shell {
namespace {

using testing::TempTree;

// Home and resource are created on disk, while the rest are path strings built from them, so home
// and data must be set first. The web view folders lie inside data and cache, which makes their
// refusal compete with a wider grant around them.
AppDirectories directories_in(const TempTree& tree) {
  AppDirectories d;
  d.home = tree.dir("home");
  d.data = d.home + "/.local/share/com.quillmere.orvane";
  d.local_data = d.data;
  d.config = d.home + "/.config/com.quillmere.orvane";
  d.cache = d.home + "/.cache/com.quillmere.orvane";
  d.log = d.data + "/logs";
  d.web_view_data = d.local_data + "/EBWebView";
  d.web_view_cache = d.cache + "/EBWebView";
  d.resource = tree.dir("opt/orvane");
  return d;
}

TEST(PathMatches, FollowsTheWildcardsOfTheScopes) {
  const struct {
    const char* path;
    const char* below;
    bool expected;
  } cases[] = {
      {"/b", "", true},           {"/b/x", "", false},        {"/b", "**", false},
      {"/b/x", "**", true},       {"/b/x/y/z", "**", true},   {"/b/x", "*", true},
      {"/b/x/y", "*", false},     {"/b/.hidden", "*", true},  {"/b/EBWebView", "EBWebView/**", false},
      {"/b/EBWebView/x", "EBWebView/**", true},              {"/b/ebwebview/x", "EBWebView/**", false},
      {"/b/show.ovp", "*.ovp", true},                        {"/b/show.ovp.bak", "*.ovp", false},
      {"/bb/x", "**", false},     {"/b/a/c/z", "a/**/z", true}, {"/b/a/z", "a/**/z", false},
  };
  for (const auto& c : cases) EXPECT_EQ(path_matches(c.path, "/b", c.below), c.expected) << c.path << " ~ " << c.below;
  // Hidden folders on the way are refused where asked; a hidden last name is not a folder.
  EXPECT_FALSE(path_matches("/b/.x/show.ovp", "/b", "**/*.ovp", false, true));
  // The last two arguments are ignoring case and refusing hidden folders. Any folder between base
  // and file counts, not just the first one.
  EXPECT_FALSE(path_matches("/b/a/.x/y/show.ovp", "/b", "**/*.ovp", false, true));
  // A dot at the end of a folder name doesn't make it hidden.
  EXPECT_TRUE(path_matches("/b/a/x./show.ovp", "/b", "**/*.ovp", false, true));
  EXPECT_TRUE(path_matches("/b/.show.ovp", "/b", "*.ovp", false, true));
  EXPECT_TRUE(path_matches("/.b/show.ovp", "/.b", "*.ovp", false, true));  // the base itself may be hidden
  // The root already ends in a slash, so a match that always added one after the base would look
  // for "//x" and fail.
  EXPECT_TRUE(path_matches("/x", "/", "**"));
  EXPECT_TRUE(path_matches("/b/Show.OVP", "/b", "*.ovp", true));
  EXPECT_FALSE(path_matches("/b/Show.OVP", "/b", "*.ovp"));
  EXPECT_FALSE(path_matches("/B/show.ovp", "/b", "*.ovp", true));  // the base is matched as it is
}

TEST(GrantTable, GrantsTheListedCommandsAndNoWindowChanges) {
  const config::GrantTable table = config::build_grant_table();
  EXPECT_EQ(table.window, "main");
  EXPECT_EQ(table.commands.size(), 125u);
  // A set drops duplicates, so the same size proves that no command is listed twice. Adding or
  // removing a grant means changing both counts.
  EXPECT_EQ(std::set<std::string>(table.commands.begin(), table.commands.end()).size(), 125u);
  // Empty directories are enough here, because grants looks at the command name and not at a path.
  GrantEnforcer grants(table, {});
  for (const char* granted : {"fs:read_file", "fs:write_file", "fs:write_text_file", "fs:read_dir", "fs:size",
                              "fs:mkdir", "fs:exists", "path:resolve_directory", "path:join", "path:basename",
                              "dialog:open", "dialog:save", "dialog:message", "opener:open_url", "opener:open_path",
                              "opener:reveal_item_in_dir", "event:listen", "event:unlisten", "window:inner_size",
                              "window:is_maximized", "window:internal_toggle_maximize", "app:version"}) {
    EXPECT_TRUE(grants.grants(granted)) << granted;
  }
  // The last three show that the whole name must match exactly: a trailing space, capitals or a
  // missing "fs:" are each refused.
  for (const char* refused : {"window:close", "window:set_size", "window:set_position", "window:show", "window:hide",
                              "window:create", "window:set_focus", "window:destroy", "webview:print",
                              "webview:create_webview", "updater:check", "updater:download_and_install", "log:log",
                              "dialog:ask", "dialog:confirm", "fs:read_file ", "FS:READ_FILE", "read_file"}) {
    EXPECT_FALSE(grants.grants(refused)) << refused;
  }
}

// Members are built in the order they are declared, so tree must stay before dirs and dirs before
// grants. Each test gets a fresh fixture, and picks made in one can't reach another.
class ScopeTest : public ::testing::Test {
 protected:
  TempTree tree;
  AppDirectories dirs = directories_in(tree);
  GrantEnforcer grants{config::build_grant_table(), dirs};
};

// The scope belongs to the command, not to the path alone: the same resource file may be read with
// fs:read_file but neither written nor asked about with fs:exists. EBWebViewer is admitted because
// the web view refusal covers the exact folder name and not names that merely start with it.
TEST_F(ScopeTest, AdmitsEachCommandOnlyWhereItsScopeReaches) {
  const std::string home = dirs.home, data = dirs.data;
  const struct {
    const char* command;
    std::string path;
    bool expected;
  } cases[] = {
      {"fs:read_file", home + "/Shows/night.ovp", true},
      {"fs:write_file", home + "/Shows/night.ovp", true},
      {"fs:exists", home + "/Shows/night.ovp", true},
      {"fs:read_file", dirs.resource + "/example-project/Apito.mp3", true},
      {"fs:write_file", dirs.resource + "/example-project/Apito.mp3", false},
      {"fs:exists", dirs.resource + "/example-project/Apito.mp3", false},
      {"fs:read_file", tree.path("elsewhere/night.ovp"), false},
      {"fs:read_file", home, false},  // below the home folder, not the folder itself
      // Text, listing, sizing and making folders stay inside the application directories.
      {"fs:write_text_file", home + "/notes.txt", false},
      {"fs:read_text_file", home + "/notes.txt", false},
      {"fs:read_dir", home, false},
      {"fs:mkdir", home + "/new", false},
      {"fs:write_text_file", data + "/recent-projects.json", true},
      {"fs:write_text_file", data + "/logs/app.log", true},
      {"fs:mkdir", data, true},
      {"fs:read_dir", data + "/audio-cache", true},
      {"fs:size", dirs.cache + "/x", true},
      {"fs:read_text_file", dirs.config + "/settings", true},
      // The web view's own data, whatever the command.
      {"fs:read_file", data + "/EBWebView/localstorage/orvane_app_0.localstorage", false},
      {"fs:write_file", data + "/EBWebView/x", false},
      {"fs:exists", data + "/EBWebView", false},
      {"fs:read_dir", dirs.cache + "/EBWebView", false},
      {"fs:exists", data + "/EBWebViewer", true},
  };
  for (const auto& c : cases) EXPECT_EQ(grants.file_system_admits(c.command, c.path), c.expected) << c.command << " " << c.path;
}

TEST_F(ScopeTest, ReadsAndWritesBelowTheHomeFolderOnlyProjectFilesOutsideHiddenFolders) {
  const std::string home = dirs.home;
  // The project ending has to close the last name: night.ovp.sh has it too early, and in
  // night.ovp/x it belongs to a folder. The later entries have a proper ending but pass through a
  // hidden folder.
  const std::string refused[] = {
      home + "/.bashrc",
      home + "/.profile",
      home + "/.ssh/authorized_keys",
      home + "/.ssh/id_rsa",
      home + "/.config/autostart/x.desktop",
      home + "/Shows/notes.txt",  // beside a project
      home + "/Shows/night.ovp.sh",
      home + "/Shows/night.ovp/x",
      // Project names in the folders whose files shells, sessions and ssh read by themselves.
      home + "/.bashrc.d/x.ovp",
      home + "/.config/autostart/x.ovp",
      home + "/.ssh/config.d/x.ove",
      home + "/Shows/.hidden/x.ovp",
  };
  // fs:open and fs:write follow the same rule as the whole-file commands; otherwise a refused path
  // could be reached by opening it first.
  for (const char* command : {"fs:write_file", "fs:open", "fs:write", "fs:read_file"}) {
    for (const auto& path : refused) EXPECT_FALSE(grants.file_system_admits(command, path)) << command << " " << path;
    // Both endings, .ovp and .ove, are accepted in any case, and spaces in folder names don't
    // matter.
    for (const std::string name : {"night.ovp", "Night.OVP", "export.ove", "Estreia.Ove", "Temporada 2/x.ovp"}) {
      EXPECT_TRUE(grants.file_system_admits(command, home + "/Shows/" + name)) << command << " " << name;
    }
    EXPECT_TRUE(grants.file_system_admits(command, home + "/night.ovp")) << command;
    // The data folder lies below home in .local, and .mp3 isn't a project ending, so the home rule
    // would refuse this path twice over. The data directory's own scope admits it.
    EXPECT_TRUE(grants.file_system_admits(command, dirs.data + "/audio-cache/Apito-0a1b.mp3")) << command;
  }
  // A project file whose own name is hidden is still one of the operator's projects.
  EXPECT_TRUE(grants.file_system_admits("fs:write_file", home + "/Shows/.night.ovp"));
  // The recent list asks whether each of its projects is still there, wherever it was.
  EXPECT_TRUE(grants.file_system_admits("fs:exists", home + "/.bashrc"));
  EXPECT_TRUE(grants.file_system_admits("fs:exists", home + "/.shows/night.ovp"));
}

// The hidden folder rule limits the fixed home scope and not a pick. The pick covers this one
// path, so other.ovp beside it stays refused.
TEST_F(ScopeTest, APickedFileInAHiddenFolderIsReadAndWrittenForTheRun) {
  const std::string picked = dirs.home + "/.shows/night.ovp";
  EXPECT_FALSE(grants.file_system_admits("fs:write_file", picked));
  grants.allow_picked(picked, false);
  for (const char* command : {"fs:write_file", "fs:open", "fs:write", "fs:read_file"}) {
    EXPECT_TRUE(grants.file_system_admits(command, picked)) << command;
  }
  EXPECT_FALSE(grants.file_system_admits("fs:write_file", dirs.home + "/.shows/other.ovp"));
}

TEST_F(ScopeTest, AddsWhatTheOperatorPickedForTheRestOfTheRun) {
  // This path is outside the home and application folders, so nothing but the pick can admit it.
  // The check before allow_picked proves that.
  const std::string picked = tree.path("usb/show.ovp");
  EXPECT_FALSE(grants.file_system_admits("fs:read_file", picked));
  grants.allow_picked(picked, false);
  EXPECT_TRUE(grants.file_system_admits("fs:read_file", picked));
  EXPECT_TRUE(grants.file_system_admits("fs:write_file", picked));
  EXPECT_FALSE(grants.file_system_admits("fs:read_file", tree.path("usb/other.ovp")));
  // A picked file admits its exact path; treating it as a prefix would let this one through.
  EXPECT_FALSE(grants.file_system_admits("fs:read_file", picked + "/x"));

  // The second argument marks a folder, which then covers itself and what lies below it at any
  // depth. The match ends at a slash, so media doesn't reach mediaX.
  grants.allow_picked(tree.path("media"), true);
  EXPECT_TRUE(grants.file_system_admits("fs:read_dir", tree.path("media")));
  EXPECT_TRUE(grants.file_system_admits("fs:read_file", tree.path("media/a/b.wav")));
  EXPECT_FALSE(grants.file_system_admits("fs:read_file", tree.path("mediaX/b.wav")));
  // A folder is picked to be read: nothing in it may be written, not even a project file.
  for (const char* command : {"fs:write_file", "fs:write_text_file", "fs:mkdir", "fs:open", "fs:write"}) {
    EXPECT_FALSE(grants.file_system_admits(command, tree.path("media/a/b.wav"))) << command;
    EXPECT_FALSE(grants.file_system_admits(command, tree.path("media/show.ovp"))) << command;
  }
  // A picked home folder opens no writes below it either.
  grants.allow_picked(dirs.home, true);
  // Reading .bashrc is refused by the fixed scope and becomes possible through the pick. The write
  // to show.ovp two lines on owes nothing to the pick: the fixed home scope already admits project
  // files.
  EXPECT_TRUE(grants.file_system_admits("fs:read_file", dirs.home + "/.bashrc"));
  EXPECT_FALSE(grants.file_system_admits("fs:write_file", dirs.home + "/.bashrc"));
  EXPECT_TRUE(grants.file_system_admits("fs:write_file", dirs.home + "/show.ovp"));
  // A pick never opens the web view's data.
  grants.allow_picked(dirs.data, true);
  // The refusal of the web view's data outranks a pick, even of the folder right above it.
  EXPECT_FALSE(grants.file_system_admits("fs:read_file", dirs.data + "/EBWebView/x"));
}

TEST_F(ScopeTest, ComparesBaseDirectoriesResolvedThroughLinks) {
  // A home folder reached through a link still admits what lies below it.
  tree.link("linked-home", dirs.home);
  AppDirectories linked = dirs;
  linked.home = tree.path("linked-home");
  // The base is given as linked-home while the path asked about uses the real folder. The two
  // texts share no common base, so the path is admitted only if the link is resolved first.
  GrantEnforcer through_link(config::build_grant_table(), linked);
  EXPECT_TRUE(through_link.file_system_admits("fs:read_file", dirs.home + "/show.ovp"));
}

TEST_F(ScopeTest, OpensOnlyWebMailAndPhoneAddressesAndPathsBelowTheDataDirectory) {
  // The scheme is compared without regard to case, and mailto and tel need no slashes after the
  // colon.
  for (const char* url : {"https://orvane.app/help", "http://example.com", "HTTPS://EXAMPLE.COM", "mailto:a@b.c",
                          "tel:+5511999999999"}) {
    EXPECT_TRUE(grants.opener_admits_url(url)) << url;
  }
  for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "ftp://x", "smb://host/share", "https:",
                          "http:/x", "", ":http://x", "orvane://app/index.html", "data:text/html,x"}) {
    EXPECT_FALSE(grants.opener_admits_url(url)) << url;
  }
  EXPECT_TRUE(grants.opener_admits_path(dirs.data + "/audio-cache"));
  // The scope begins below the data directory, so the directory itself is refused.
  EXPECT_FALSE(grants.opener_admits_path(dirs.data));
  EXPECT_FALSE(grants.opener_admits_path(dirs.home + "/Music"));
}

}  // namespace
}  // namespace orvane::shell
