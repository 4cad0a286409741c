#include "shell/facilities.h"

#include <gtest/gtest.h>

#include "fake_application.h"
#include "temp_tree.h"

namespace orvane::shell {
namespace {

using testing::RecordingResponder;
using testing::TempTree;

// The desktop as the facilities see it: dialogs answer what the test chose, and every
// launch is recorded instead of run.
class FakeDesktop final : public DesktopServices {
 public:
  std::vector<std::string> dialog_answer;
  std::vector<FileDialogRequest> dialogs;
  std::vector<std::string> opened;
  std::vector<std::string> revealed;
  std::vector<std::string> window_commands;

  void file_dialog(const FileDialogRequest& request, FileDialogDone done) override {
    dialogs.push_back(request);
    done(dialog_answer, {});
  }
  void message_dialog(const std::string&, const std::string&, const std::string&, Done done) override { done({}); }
  void open_uri(const std::string& uri, Done done) override {
    opened.push_back(uri);
    done({});
  }
  void reveal(const std::string& path, Done done) override {
    revealed.push_back(path);
    done({});
  }
  std::optional<CommandResult> window_command(const std::string& label, const std::string& command) override {
    window_commands.push_back(label + " " + command);
    return CommandResult::ok(true);
  }
};

class FacilitiesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dirs.home = tree.dir("home");
    dirs.data = tree.dir("home/.local/share/com.quillmere.orvane");
    dirs.local_data = dirs.data;
    dirs.config = dirs.home + "/.config/com.quillmere.orvane";
    dirs.cache = dirs.home + "/.cache/com.quillmere.orvane";
    dirs.log = dirs.data + "/logs";
    dirs.resource = tree.dir("opt/orvane");
    host = std::make_unique<FacilityHost>(context, dirs, config::build_grant_table(), desktop, dirs.home);
    for (const char* facility : {"opener", "dialog", "fs"}) host->enable(facility);
  }

  CommandResult call(const std::string& name, Json args, const CallOrigin& origin = {"main", "orvane://app/index.html"}) {
    auto responder = std::make_shared<RecordingResponder>();
    Call c;
    c.name = name;
    c.args = std::move(args);
    c.responder = responder;
    host->handle(c, origin);
    EXPECT_EQ(responder->answers.size(), 1u) << name;
    return responder->answers.empty() ? CommandResult::error("no answer") : responder->answers.front();
  }
  BinaryResult binary(const std::string& name, Json args, const std::string& body = {}) {
    return host->handle_binary(name, args, Bytes(body.begin(), body.end()), {"main", "orvane://app/index.html"});
  }

  TempTree tree;
  config::AppContext context = config::build_app_context();
  AppDirectories dirs;
  FakeDesktop desktop;
  std::unique_ptr<FacilityHost> host;
};

bool refused(const CommandResult& result) { return !result.is_ok() && result.code().rfind("forbidden: ", 0) == 0; }

TEST_F(FacilitiesTest, RefusesWhatTheTableDoesNotGrantBeforeAnythingRuns) {
  for (const char* name : {"window:close", "window:set_size", "webview:print", "updater:check", "fs:nothing"}) {
    EXPECT_TRUE(refused(call(name, {{"label", "main"}}))) << name;
  }
  EXPECT_TRUE(desktop.window_commands.empty());
  EXPECT_TRUE(call("window:inner_size", Json::object()).is_ok());
  EXPECT_EQ(desktop.window_commands, std::vector<std::string>{"main inner_size"});
  // Granted but not offered by the shell.
  EXPECT_EQ(call("menu:new", Json::object()).code(), "command menu:new not found");
}

TEST_F(FacilitiesTest, GrantsNothingToAnotherPageOrWindow) {
  const std::string file = tree.file("home/show.ovp", "zip");
  for (const CallOrigin& origin : {CallOrigin{"main", "https://evil.example/"}, CallOrigin{"main", "orvane://appx/"},
                                   CallOrigin{"other", "orvane://app/index.html"}, CallOrigin{}}) {
    EXPECT_TRUE(refused(call("fs:exists", {{"path", file}}, origin))) << origin.page_uri;
    const BinaryResult read = host->handle_binary("fs:read_file", {{"path", file}}, {}, origin);
    EXPECT_FALSE(read.ok);
    EXPECT_EQ(read.code.rfind("forbidden: ", 0), 0u);
  }
}

TEST_F(FacilitiesTest, WritesAndReadsProjectFilesBelowTheHomeFolderOnly) {
  ASSERT_TRUE(binary("fs:write_file", {{"path", "~/Shows/night.ovp"}}, "PK").code.rfind("not_found: ", 0) == 0);
  tree.dir("home/Shows");
  ASSERT_TRUE(binary("fs:write_file", {{"path", "~/Shows/night.ovp"}}, "PK\x03\x04").ok);
  const BinaryResult read = binary("fs:read_file", {{"path", dirs.home + "/Shows//night.ovp"}});
  ASSERT_TRUE(read.ok);
  EXPECT_EQ(std::string(read.bytes.begin(), read.bytes.end()), "PK\x03\x04");

  tree.file("secret/passwd", "root");
  tree.link("home/escape", tree.path("secret"));
  for (const std::string& path : {tree.path("secret/passwd"), std::string("~/../secret/passwd"), std::string("~/escape/passwd"),
                                 dirs.home + "/Shows/../../secret/passwd"}) {
    const BinaryResult r = binary("fs:read_file", {{"path", path}});
    EXPECT_FALSE(r.ok) << path;
    EXPECT_EQ(r.code.rfind("forbidden: ", 0), 0u) << r.code;
    const BinaryResult w = binary("fs:write_file", {{"path", path}}, "overwritten");
    EXPECT_FALSE(w.ok) << path;
  }
  EXPECT_EQ(TempTree::read(tree.path("secret/passwd")), "root");
  EXPECT_FALSE(TempTree::exists(tree.path("secret/.passwd")));
  // Whole files travel as bytes, never inside JSON.
  EXPECT_EQ(call("fs:read_file", {{"path", "~/Shows/night.ovp"}}).code().rfind("invalid_request: ", 0), 0u);
}

TEST_F(FacilitiesTest, OpensAFileOutsideTheHomeFolderOnlyAfterTheOperatorPickedIt) {
  const std::string usb = tree.file("media/usb/show.ovp", "PK");
  tree.file("media/usb/other.ovp", "PK");
  EXPECT_FALSE(binary("fs:read_file", {{"path", usb}}).ok);

  desktop.dialog_answer = {usb};
  const CommandResult picked = call("dialog:open", {{"filters", {{{"name", "orvane"}, {"extensions", {"ovp", "ove"}}}}}});
  ASSERT_TRUE(picked.is_ok());
  EXPECT_EQ(picked.value(), usb);
  ASSERT_EQ(desktop.dialogs.size(), 1u);
  EXPECT_EQ(desktop.dialogs[0].filters[0].extensions, (std::vector<std::string>{"ovp", "ove"}));

  EXPECT_TRUE(binary("fs:read_file", {{"path", usb}}).ok);
  EXPECT_TRUE(binary("fs:write_file", {{"path", usb}}, "PK2").ok);
  EXPECT_FALSE(binary("fs:read_file", {{"path", tree.path("media/usb/other.ovp")}}).ok);

  // A save dialog's answer does not exist yet; it is admitted all the same.
  const std::string saved = tree.path("media/usb/new.ovp");
  desktop.dialog_answer = {saved};
  EXPECT_EQ(call("dialog:save", {{"defaultPath", "Show.ovp"}}).value(), saved);
  EXPECT_TRUE(binary("fs:write_file", {{"path", saved}}, "PK").ok);

  desktop.dialog_answer = {};
  EXPECT_TRUE(call("dialog:open", Json::object()).value().is_null());
}

TEST_F(FacilitiesTest, KeepsTextFilesInsideTheApplicationDirectories) {
  const std::string recent = dirs.data + "/recent-projects.json";
  ASSERT_TRUE(call("fs:write_text_file", {{"path", recent}, {"text", "[]"}}).is_ok());
  ASSERT_TRUE(call("fs:write_text_file", {{"path", recent}, {"text", "\n"}, {"append", true}}).is_ok());
  EXPECT_EQ(call("fs:read_text_file", {{"path", recent}}).value(), "[]\n");
  EXPECT_TRUE(refused(call("fs:write_text_file", {{"path", "~/recent-projects.json"}, {"text", "[]"}})));
  EXPECT_FALSE(TempTree::exists(dirs.home + "/recent-projects.json"));
  EXPECT_TRUE(refused(call("fs:mkdir", {{"path", "~/made"}, {"recursive", true}})));
  EXPECT_FALSE(TempTree::exists(dirs.home + "/made"));

  tree.file("home/.local/share/com.quillmere.orvane/EBWebView/localstorage", "prefs");
  EXPECT_TRUE(refused(call("fs:read_text_file", {{"path", dirs.data + "/EBWebView/localstorage"}})));
  EXPECT_TRUE(refused(call("fs:read_dir", {{"path", dirs.data + "/audio-cache/../EBWebView"}})));
  EXPECT_TRUE(call("fs:read_dir", {{"path", dirs.data}}).is_ok());

  // A text that is not UTF-8 on disk still travels, with its broken bytes replaced.
  tree.file("home/.local/share/com.quillmere.orvane/odd.txt", "a\xFF");
  EXPECT_EQ(call("fs:read_text_file", {{"path", dirs.data + "/odd.txt"}}).value(), "a\xEF\xBF\xBD");
}

TEST_F(FacilitiesTest, OpensOnlyGrantedAddressesAndPaths) {
  EXPECT_TRUE(call("opener:open_url", {{"url", "https://orvane.app/"}}).is_ok());
  for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "https://a b", "https://x\n", "smb://host"}) {
    EXPECT_TRUE(refused(call("opener:open_url", {{"url", url}}))) << url;
  }
  EXPECT_EQ(desktop.opened, std::vector<std::string>{"https://orvane.app/"});

  tree.dir("home/.local/share/com.quillmere.orvane/audio-cache/Só um");
  ASSERT_TRUE(call("opener:open_path", {{"path", dirs.data + "/audio-cache/Só um"}}).is_ok());
  EXPECT_EQ(desktop.opened.back(), "file://" + dirs.data + "/audio-cache/S%C3%B3%20um");
  EXPECT_TRUE(refused(call("opener:open_path", {{"path", dirs.home}})));
  EXPECT_EQ(desktop.opened.size(), 2u);

  const std::string show = tree.file("elsewhere/show.ovp");
  ASSERT_TRUE(call("opener:reveal_item_in_dir", {{"path", show}}).is_ok());
  EXPECT_EQ(desktop.revealed, std::vector<std::string>{show});
  EXPECT_EQ(call("opener:reveal_item_in_dir", {{"path", "/nothing/here"}}).code().rfind("not_found: ", 0), 0u);
}

TEST_F(FacilitiesTest, AnswersPathsAndApplicationInformation) {
  EXPECT_EQ(call("path:resolve_directory", {{"directory", "appData"}}).value(), dirs.data);
  EXPECT_EQ(call("path:resolve_directory", {{"directory", "resource"}}).value(), dirs.resource);
  EXPECT_FALSE(call("path:resolve_directory", {{"directory", "desktop"}}).is_ok());
  EXPECT_EQ(call("path:join", {{"paths", {"/a/b", "c", "../d.ovp"}}}).value(), "/a/b/d.ovp");
  EXPECT_EQ(call("path:join", {{"paths", {"/a/", "audio-cache"}}}).value(), "/a/audio-cache");
  EXPECT_EQ(call("path:basename", {{"path", "/shows/Noite de Estreia.ovp"}}).value(), "Noite de Estreia.ovp");
  EXPECT_EQ(call("path:basename", {{"path", "/shows/folder/"}}).value(), "folder");
  EXPECT_EQ(call("app:version", Json::object()).value(), "0.10.0");
  EXPECT_EQ(call("app:identifier", Json::object()).value(), "com.quillmere.orvane");

  const CommandResult id = call("event:listen", {{"event", "open-file"}});
  ASSERT_TRUE(id.is_ok());
  EXPECT_TRUE(call("event:unlisten", {{"event", "open-file"}, {"id", id.value()}}).is_ok());
  EXPECT_FALSE(call("event:listen", {{"event", "open file<script>"}}).is_ok());
}

}  // namespace
}  // namespace orvane::shell
