/*
 * Calls the shell's facilities as a page would and checks what they grant, what they refuse and
 * what reaches the disk or the desktop. A fixture builds a host over a temporary home folder and a
 * fake desktop, then sends it either JSON commands, answered through a responder, or whole-file
 * calls, answered with a descriptor. A write takes three steps: begin with a length, write to the
 * descriptor, end by id. Paths picked in a dialog widen what the same host admits afterwards, so
 * the order of calls within a test matters.
 */
#include "shell/facilities.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>

#include "fake_application.h"
#include "shell/handover_payload.h"
#include "shell/page_message.h"
#include "temp_tree.h"

namespace orvane::shell {
namespace {

using testing::RecordingResponder;
using testing::TempTree;

// The desktop as the facilities see it: dialogs answer what the test chose, and every
// launch is recorded instead of run.
class FakeDesktop final : public DesktopServices {
 public:
  // Given to each dialog until the test changes it. Empty stands for a dialog that was cancelled.
  std::vector<std::string> dialog_answer;
  // Each request that got as far as a dialog, so an empty list shows that a call was refused
  // earlier.
  std::vector<FileDialogRequest> dialogs;
  std::vector<std::string> opened;
  std::vector<std::string> revealed;
  // Each entry is the window's label, a space and the command.
  std::vector<std::string> window_commands;

  void file_dialog(const FileDialogRequest& request, FileDialogDone done) override {
    dialogs.push_back(request);
    // Answers before returning, so a dialog command has its answer by the time the host's handler
    // returns.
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
  // Says yes to whatever arrives, so a refusal seen by a test has to come from the host.
  std::optional<CommandResult> window_command(const std::string& label, const std::string& command) override {
    window_commands.push_back(label + " " + command);
    return CommandResult::ok(true);
  }
};

class FacilitiesTest : public ::testing::Test {
 protected:
  // The home, data and resource folders are created in the tree; the configuration, cache and log
  // folders are only named here.
  void SetUp() override {
    dirs.home = tree.dir("home");
    dirs.data = tree.dir("home/.local/share/com.quillmere.orvane");
    dirs.local_data = dirs.data;
    dirs.config = dirs.home + "/.config/com.quillmere.orvane";
    dirs.cache = dirs.home + "/.cache/com.quillmere.orvane";
    dirs.log = dirs.data + "/logs";
    dirs.resource = tree.dir("opt/orvane");
    host = std::make_unique<FacilityHost>(context, dirs, config::build_grant_table(), desktop, dirs.home);
    // Only these three are switched on. The tests also call window, path, event and app commands,
    // which need no such step.
    for (const char* facility : {"opener", "dialog", "fs"}) host->enable(facility);
  }

  // Sends one command, by default from the main window showing the application's own page. There
  // is no waiting: exactly one answer must be there when the handler returns.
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
  // A whole-file call as the web process extension makes it; its answer may come from a worker.
  FileReply file_call(const FileCall& request, const CallOrigin& origin = {"main", "orvane://app/index.html"}) {
    // Shared with the callback, so that an answer arriving after the ten-second wait was given up
    // still finds its promise.
    auto answer = std::make_shared<std::promise<FileReply>>();
    std::future<FileReply> future = answer->get_future();
    host->handle_file(request, origin, [answer](FileReply reply) { answer->set_value(std::move(reply)); });
    if (future.wait_for(std::chrono::seconds(10)) != std::future_status::ready) return FileReply{"no answer", {}, 0};
    return future.get();
  }
  struct Read {
    std::string error;
    std::string bytes;
  };
  // Leaves the kind of the request at its default, which is a read, and drains the descriptor. A
  // refused read has an error and no bytes.
  Read read_file(const std::string& path, const CallOrigin& origin = {"main", "orvane://app/index.html"}) {
    FileCall request;
    request.path = path;
    FileReply reply = file_call(request, origin);
    Read read{reply.error, {}};
    if (reply.fd) {
      char buffer[4096];
      ssize_t n;
      while ((n = ::read(reply.fd.get(), buffer, sizeof buffer)) > 0) read.bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return read;
  }
  // Announces the length before anything is written. The reply carries the descriptor to write to
  // and the id that ends the write.
  FileReply begin_write(const std::string& path, std::uint64_t length) {
    FileCall request;
    request.kind = FileCall::Kind::write_begin;
    request.path = path;
    request.length = length;
    return file_call(request);
  }
  // A failure other than 0 is the errno of the page's own write and makes the host drop the write.
  // The window asking must be the one that began it.
  std::string end_write(std::uint64_t id, int failure = 0, const CallOrigin& origin = {"main", "orvane://app/index.html"}) {
    FileCall request;
    request.kind = FileCall::Kind::write_end;
    request.id = id;
    request.failure = failure;
    return file_call(request, origin).error;
  }
  // Begins, writes `body` into the handed descriptor as the page would, and ends.
  std::string write_file(const std::string& path, const std::string& body) {
    FileReply begun = begin_write(path, body.size());
    if (!begun.error.empty()) return begun.error;
    // A short write returns without ending, so the host still counts that write as pending.
    if (::write(begun.fd.get(), body.data(), body.size()) != static_cast<ssize_t>(body.size())) return "short write";
    return end_write(begun.id);
  }

  TempTree tree;
  config::AppContext context = config::build_app_context();
  AppDirectories dirs;
  FakeDesktop desktop;
  // Declared last and so destroyed first, while the desktop and the context it was built with
  // still exist.
  std::unique_ptr<FacilityHost> host;
};

std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Tells a refusal by the grant rules from other failures, such as a missing file or a bad
// argument.
bool refused(const CommandResult& result) { return !result.is_ok() && result.code().rfind("forbidden: ", 0) == 0; }

// A name made elsewhere in another encoding ("Coração.ovp" in Latin-1) reaches every
// command, and a 100,000-deep array every command's message: each gets one answer the page
// can read, and nothing throws.
TEST_F(FacilitiesTest, EveryCommandAnswersANameInAnotherEncodingAndADeepArrayWithoutFailing) {
  // The bytes 0xE7 and 0xE3 are letters in Latin-1 but not valid UTF-8 in this place.
  const std::string latin1 = dirs.home + "/Cora\xe7\xe3o.ovp";
  tree.file("home/Cora\xe7\xe3o.ovp", "PK");
  const Json odd = latin1;
  // One object holds the arguments of many commands at once, so the loop can send it to each
  // without knowing which keys that command reads.
  Json args = {{"path", odd}, {"directory", "\xe7"}, {"paths", {odd, "\xff"}}, {"url", "https://\xe7.example/"},
               {"message", "\xe7"}, {"title", "\xe7"}, {"kind", "\xe7"}, {"deviceId", "\xe7"}, {"defaultPath", odd},
               {"event", "\xe7"}, {"label", "\xe7"}, {"contents", "\xe7"}, {"data", "\xe7"}, {"from", odd},
               {"to", latin1 + ".ove"}, {"oldPath", odd}, {"newPath", latin1 + "2.ovp"}, {"recursive", true},
               {"filters", {{{"name", "\xe7"}, {"extensions", {"\xe7"}}}}}};
  const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
  std::vector<std::string> commands = config::build_grant_table().commands;
  // Added to the table's own list so that the loop covers these as well.
  for (const char* more : {"path:resolve_directory", "path:join", "path:basename", "path:dirname", "event:listen",
                           "event:unlisten", "event:emit", "audio_output:list", "audio_output:select"}) {
    commands.push_back(more);
  }
  for (const auto& name : commands) {
    const CommandResult answer = call(name, args);
    // Success and failure are both turned into page text, since an error message may repeat the
    // odd name as much as a value may.
    const std::string text = to_page_text(answer.is_ok() ? Json{{"ok", answer.value()}} : Json{{"err", answer.code()}});
    EXPECT_TRUE(is_valid_utf8(text)) << name;
    const PageMessage message = parse_page_message(R"({"cmd":")" + name + R"(","args":{"path":)" + deep + "}}");
    // The nesting limit stops the message at parsing, so the depth is reported whatever the
    // command is.
    EXPECT_EQ(message.error, "invalid_request: the message nests deeper than 128 levels") << name;
  }
  // The folder's listing names the file as the system shows it.
  tree.file("home/.local/share/com.quillmere.orvane/listing/Cora\xe7\xe3o.ovp", "PK");
  const CommandResult listing = call("fs:read_dir", {{"path", dirs.data + "/listing"}});
  ASSERT_TRUE(listing.is_ok()) << listing.code();
  // Each of the two broken bytes becomes its own replacement character, EF BF BD.
  EXPECT_NE(to_page_text(listing.value()).find("Cora\xef\xbf\xbd\xef\xbf\xbdo.ovp"), std::string::npos);
}

TEST_F(FacilitiesTest, RefusesWhatTheTableDoesNotGrantBeforeAnythingRuns) {
  for (const char* name : {"window:close", "window:set_size", "webview:print", "updater:check", "fs:nothing"}) {
    EXPECT_TRUE(refused(call(name, {{"label", "main"}}))) << name;
  }
  // No refused command reached the desktop. The granted one below does, which shows that the
  // recording works.
  EXPECT_TRUE(desktop.window_commands.empty());
  EXPECT_TRUE(call("window:inner_size", Json::object()).is_ok());
  EXPECT_EQ(desktop.window_commands, std::vector<std::string>{"main inner_size"});
  // Granted but not offered by the shell.
  EXPECT_EQ(call("menu:new", Json::object()).code(), "command menu:new not found");
}

TEST_F(FacilitiesTest, GrantsNothingToAnotherPageOrWindow) {
  const std::string file = tree.file("home/show.ovp", "zip");
  // Another site, an address that merely begins like the application's, another window on the
  // right page, and an origin with nothing filled in.
  for (const CallOrigin& origin : {CallOrigin{"main", "https://evil.example/"}, CallOrigin{"main", "orvane://appx/"},
                                   CallOrigin{"other", "orvane://app/index.html"}, CallOrigin{}}) {
    EXPECT_TRUE(refused(call("fs:exists", {{"path", file}}, origin))) << origin.page_uri;
    // Whole-file calls take another way into the host than commands do, so the origin is tried on
    // both.
    const Read read = read_file(file, origin);
    EXPECT_EQ(read.error.rfind("forbidden: ", 0), 0u) << read.error;
    EXPECT_EQ(read.bytes, "");
  }
}

TEST_F(FacilitiesTest, WritesAndReadsProjectFilesBelowTheHomeFolderOnly) {
  // A write does not create the folder it needs; the same call succeeds once Shows exists.
  ASSERT_EQ(write_file("~/Shows/night.ovp", "PK").rfind("not_found: ", 0), 0u);
  tree.dir("home/Shows");
  ASSERT_EQ(write_file("~/Shows/night.ovp", "PK\x03\x04"), "");
  // Written through "~" and read back through the full path with a doubled slash: both lead to the
  // same file.
  const Read read = read_file(dirs.home + "/Shows//night.ovp");
  ASSERT_EQ(read.error, "");
  EXPECT_EQ(read.bytes, "PK\x03\x04");
  // An ended write no longer counts towards the window's pending ones.
  EXPECT_EQ(host->pending_writes("main"), 0u);

  tree.file("secret/passwd", "root");
  tree.link("home/escape", tree.path("secret"));
  // Four ways out of the home folder: a direct path, ".." after "~", a link inside the folder, and
  // ".." after a real subfolder.
  for (const std::string& path : {tree.path("secret/passwd"), std::string("~/../secret/passwd"), std::string("~/escape/passwd"),
                                 dirs.home + "/Shows/../../secret/passwd"}) {
    const Read r = read_file(path);
    EXPECT_EQ(r.error.rfind("forbidden: ", 0), 0u) << path << ": " << r.error;
    const FileReply w = begin_write(path, 11);
    EXPECT_EQ(w.error.rfind("forbidden: ", 0), 0u) << path;
    EXPECT_FALSE(w.fd);
  }
  EXPECT_EQ(TempTree::read(tree.path("secret/passwd")), "root");
  // A second name here would be a temporary file made before the refusal.
  EXPECT_EQ(names_in(tree.path("secret")), std::vector<std::string>{"passwd"});
  // Below the home folder only project files are written: nothing that runs or is trusted.
  tree.file("home/.bashrc", "# shell");
  tree.file("home/Shows/notes.txt", "cue 3");
  // Some of these exist and others do not, so the refusal cannot depend on finding a file.
  for (const std::string path : {"~/.bashrc", "~/.profile", "~/.ssh/authorized_keys", "~/.config/autostart/x.desktop",
                                 "~/Shows/notes.txt"}) {
    const FileReply w = begin_write(path, 1);
    EXPECT_EQ(w.error.rfind("forbidden: ", 0), 0u) << path << ": " << w.error;
    EXPECT_FALSE(w.fd);
  }
  EXPECT_EQ(TempTree::read(dirs.home + "/.bashrc"), "# shell");
  EXPECT_EQ(TempTree::read(dirs.home + "/Shows/notes.txt"), "cue 3");
  // Whole files travel as bytes, never inside JSON.
  EXPECT_EQ(call("fs:read_file", {{"path", "~/Shows/night.ovp"}}).code().rfind("invalid_request: ", 0), 0u);
  // Pipes, devices and folders are never opened for the page.
  ASSERT_EQ(::mkfifo(tree.path("home/Shows/pipe.ovp").c_str(), 0600), 0);
  // The name ends in .ovp and passes the rule for names, so the refusal comes from the kind of
  // file.
  EXPECT_EQ(read_file("~/Shows/pipe.ovp").error.rfind("not_a_file: ", 0), 0u);
  EXPECT_EQ(begin_write("~/Shows/pipe.ovp", 1).error.rfind("not_a_file: ", 0), 0u);
  tree.dir("home/Shows/folder.ovp");
  EXPECT_EQ(read_file("~/Shows/folder.ovp").error.rfind("is_a_directory: ", 0), 0u);
  EXPECT_EQ(begin_write("~/Shows/folder.ovp", 1).error.rfind("is_a_directory: ", 0), 0u);
}

TEST_F(FacilitiesTest, AnswersReadsAskedForTogetherEachAsItsOwnReadWould) {
  tree.file("home/.local/share/com.quillmere.orvane/audio-cache/a.wav", "RIFF a");
  tree.file("home/.local/share/com.quillmere.orvane/audio-cache/b.wav", "RIFF b");
  tree.file("secret/passwd", "root");
  tree.link("home/escape", tree.path("secret"));
  const std::string cache = dirs.data + "/audio-cache/";
  // Successes and failures are mixed so that one bad path is seen neither to stop the others nor
  // to shift their replies: reply i belongs to path i.
  const std::vector<std::string> paths = {cache + "a.wav", cache + "gone.wav", "~/escape/passwd", cache, cache + "b.wav"};
  std::vector<FileReply> replies = host->handle_reads(paths, {"main", "orvane://app/index.html"});
  ASSERT_EQ(replies.size(), paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i) {
    // The single read serves as the reference, for the error text as well as for the bytes.
    const Read alone = read_file(paths[i]);
    std::string bytes;
    if (replies[i].fd) {
      char buffer[256];
      // One read is enough, since these files hold six bytes.
      const ssize_t n = ::read(replies[i].fd.get(), buffer, sizeof buffer);
      if (n > 0) bytes.assign(buffer, static_cast<std::size_t>(n));
    }
    EXPECT_EQ(replies[i].error, alone.error) << paths[i];
    EXPECT_EQ(bytes, alone.bytes) << paths[i];
  }
  EXPECT_EQ(replies[0].error, "");
  EXPECT_EQ(replies[1].error.rfind("not_found: ", 0), 0u) << replies[1].error;
  EXPECT_EQ(replies[2].error.rfind("forbidden: ", 0), 0u) << replies[2].error;
  EXPECT_EQ(replies[3].error.rfind("is_a_directory: ", 0), 0u) << replies[3].error;
  EXPECT_EQ(replies[4].error, "");

  // Another page gets nothing of the lot.
  for (const FileReply& reply : host->handle_reads(paths, {"main", "https://evil.example/"})) {
    EXPECT_EQ(reply.error.rfind("forbidden: ", 0), 0u) << reply.error;
    EXPECT_FALSE(reply.fd);
  }
}

// Three faulty endings are tried in turn on one file, and each must leave it with its old content
// and no temporary file beside it.
TEST_F(FacilitiesTest, ReplacesATargetOnlyWithExactlyTheAnnouncedBytesOfAFinishedWrite) {
  const std::string show = tree.file("home/Shows/night.ovp", "old");
  struct Case {
    const char* what;
    std::string written;
    std::uint64_t announced;
    int failure;
  };
  // With three bytes announced, two and five are both refused. The third case has the right count,
  // so only the reported failure can stop it.
  for (const Case& c : {Case{"fewer bytes than announced", "ne", 3, 0}, Case{"more bytes than announced", "newer", 3, 0},
                        Case{"the page's own write failed", "new", 3, ENOSPC}}) {
    FileReply begun = begin_write(show, c.announced);
    ASSERT_EQ(begun.error, "") << c.what;
    ASSERT_EQ(::write(begun.fd.get(), c.written.data(), c.written.size()), static_cast<ssize_t>(c.written.size()));
    const std::string error = end_write(begun.id, c.failure);
    EXPECT_FALSE(error.empty()) << c.what;
    if (c.failure) {
      // The errno from the page is turned into the same kind of error text as the host's own
      // failures.
      EXPECT_EQ(error.rfind("no_space: ", 0), 0u) << error;
    }
    EXPECT_EQ(TempTree::read(show), "old") << c.what;
    EXPECT_EQ(names_in(tree.path("home/Shows")), std::vector<std::string>{"night.ovp"}) << c.what;
  }

  // A write that its page never finishes is dropped, with its temporary file, when the page goes.
  FileReply never = begin_write(show, 3);
  ASSERT_EQ(never.error, "");
  ASSERT_EQ(::write(never.fd.get(), "new", 3), 3);
  // Its temporary file has no name: nothing of it shows in the folder while it is under way.
  EXPECT_EQ(names_in(tree.path("home/Shows")), std::vector<std::string>{"night.ovp"});
  // Only the window that began a write may finish it.
  EXPECT_EQ(end_write(never.id, 0, {"other", "orvane://app/index.html"}).rfind("forbidden: ", 0), 0u);
  host->abandon_writes("main");
  EXPECT_EQ(host->pending_writes("main"), 0u);
  // Once abandoned, the id is no longer known, even to the window that began the write.
  EXPECT_EQ(end_write(never.id).rfind("invalid_request: ", 0), 0u);
  EXPECT_EQ(TempTree::read(show), "old");
  EXPECT_EQ(names_in(tree.path("home/Shows")), std::vector<std::string>{"night.ovp"});
}

TEST_F(FacilitiesTest, CapsTheWritesOnePageHoldsOpenAndCleansThemUp) {
  tree.dir("home/Shows");
  // Keeping the replies keeps their descriptors open for the whole test.
  std::vector<FileReply> begun;
  for (std::size_t i = 0; i < FacilityHost::kMaxPendingWrites; ++i) {
    begun.push_back(begin_write(dirs.home + "/Shows/track" + std::to_string(i) + ".ovp", 1));
    ASSERT_EQ(begun.back().error, "") << i;
  }
  const FileReply over = begin_write(dirs.home + "/Shows/one-more.ovp", 1);
  // The call over the limit is answered at once with an error; it is not queued until room
  // appears.
  EXPECT_EQ(over.error.rfind("busy: ", 0), 0u) << over.error;
  EXPECT_FALSE(over.fd);
  // Finishing one makes room again, for a write of the same page.
  ASSERT_EQ(::write(begun[0].fd.get(), "x", 1), 1);
  ASSERT_EQ(end_write(begun[0].id), "");
  EXPECT_EQ(write_file(dirs.home + "/Shows/one-more.ovp", "y"), "");
  host->abandon_writes("main");
  // Only the two finished writes landed. The other tracks were begun but never ended, so
  // abandoning them leaves no file.
  EXPECT_EQ(names_in(tree.path("home/Shows")), (std::vector<std::string>{"one-more.ovp", "track0.ovp"}));

  // Hundreds in turn, each finished before the cap is reached, all land whole.
  for (int i = 0; i < 300; ++i) ASSERT_EQ(write_file(dirs.home + "/Shows/many" + std::to_string(i) + ".ovp", std::to_string(i)), "");
  EXPECT_EQ(TempTree::read(dirs.home + "/Shows/many299.ovp"), "299");
  // The 300 new files and the two from before.
  EXPECT_EQ(names_in(tree.path("home/Shows")).size(), 302u);
}

TEST_F(FacilitiesTest, OpensAFileOutsideTheHomeFolderOnlyAfterTheOperatorPickedIt) {
  const std::string usb = tree.file("media/usb/show.ovp", "PK");
  tree.file("media/usb/other.ovp", "PK");
  // The extension is right but the file lies outside the home folder, so it stays closed until it
  // is picked.
  EXPECT_EQ(read_file(usb).error.rfind("forbidden: ", 0), 0u);

  desktop.dialog_answer = {usb};
  const CommandResult picked = call("dialog:open", {{"filters", {{{"name", "orvane"}, {"extensions", {"ovp", "ove"}}}}}});
  ASSERT_TRUE(picked.is_ok());
  // A single choice comes back as a plain string, not as a list of one.
  EXPECT_EQ(picked.value(), usb);
  ASSERT_EQ(desktop.dialogs.size(), 1u);
  EXPECT_EQ(desktop.dialogs[0].filters[0].extensions, (std::vector<std::string>{"ovp", "ove"}));

  EXPECT_EQ(read_file(usb).bytes, "PK");
  EXPECT_EQ(write_file(usb, "PK2"), "");
  EXPECT_EQ(TempTree::read(usb), "PK2");
  // The pick admits that one file and not its neighbour in the same folder.
  EXPECT_EQ(read_file(tree.path("media/usb/other.ovp")).error.rfind("forbidden: ", 0), 0u);

  // A save dialog's answer does not exist yet; it is admitted all the same.
  const std::string saved = tree.path("media/usb/new.ovp");
  desktop.dialog_answer = {saved};
  EXPECT_EQ(call("dialog:save", {{"defaultPath", "Show.ovp"}}).value(), saved);
  EXPECT_EQ(write_file(saved, "PK"), "");

  desktop.dialog_answer = {};
  // A cancelled dialog is a success with null, so the page can tell it from an error.
  EXPECT_TRUE(call("dialog:open", Json::object()).value().is_null());
}

TEST_F(FacilitiesTest, ASaveDialogGrantsTheFileTheOperatorNamedAndNothingElse) {
  tree.dir("home/Shows");
  const std::string bashrc = tree.file("home/.bashrc", "# shell");
  // An extension is added to the typed name as it stands: one that is not a plain
  // extension never reaches the dialog.
  for (const char* extension : {"x/../../.bashrc", "../x", "o.vp", "ovp/", " ovp", "ov\np", "abcdefghijk"}) {
    // Emptied for each try, so that the check below speaks of this extension alone.
    desktop.dialogs.clear();
    const CommandResult answer =
        call("dialog:save", {{"filters", {{{"name", "orvane"}, {"extensions", {"ovp", extension}}}}}});
    EXPECT_EQ(answer.code().rfind("invalid args `filters` for command `dialog:save`: ", 0), 0u) << answer.code();
    EXPECT_TRUE(desktop.dialogs.empty()) << extension;
  }
  // What a dialog answers is taken as the kernel would take it: no ".." after a name that
  // is not there, no file in a folder that does not exist.
  for (const std::string& answer : {dirs.home + "/Shows/show.x/../../.bashrc", dirs.home + "/Shows/nothing/../../.bashrc",
                                    dirs.home + "/Gone/show.ovp"}) {
    desktop.dialog_answer = {answer};
    EXPECT_FALSE(call("dialog:save", {{"defaultPath", "show.ovp"}}).is_ok()) << answer;
  }
  // The refused answers above must not have granted the file they led to.
  EXPECT_EQ(begin_write(bashrc, 1).error.rfind("forbidden: ", 0), 0u);
  EXPECT_EQ(TempTree::read(bashrc), "# shell");
  // The ordinary save still grants its file, wherever the operator put it.
  const std::string hidden = tree.dir("home/.shows") + "/night.ovp";
  // A hidden folder is outside what the page may write by itself, so this write rests on the pick
  // alone.
  desktop.dialog_answer = {hidden};
  const CommandResult saved = call("dialog:save", {{"filters", {{{"name", "orvane"}, {"extensions", {"ovp"}}}}}});
  ASSERT_TRUE(saved.is_ok()) << saved.code();
  EXPECT_EQ(desktop.dialogs.back().filters[0].extensions, std::vector<std::string>{"ovp"});
  EXPECT_EQ(write_file(hidden, "PK"), "");
  EXPECT_EQ(TempTree::read(hidden), "PK");
  // An open dialog answers only with what is there, of the kind it asked for.
  desktop.dialog_answer = {dirs.home + "/Shows"};
  // The same folder is an error when a file was asked for and a valid answer when a folder was.
  EXPECT_FALSE(call("dialog:open", Json::object()).is_ok());
  EXPECT_TRUE(call("dialog:open", {{"directory", true}}).is_ok());
}

// The host hands over a descriptor with the file's bytes, and the test tries to get from it back
// to the original: by reopening, writing, cutting and changing the mode.
TEST_F(FacilitiesTest, HandsOverACopyOfAReadFileThatLeadsBackToNoFile) {
  const std::string show = tree.file("home/Shows/night.ovp", "PK\x03\x04 show");
  ::chmod(show.c_str(), 0644);
  std::vector<FileReply> replies = host->handle_reads({show}, {"main", "orvane://app/index.html"});
  ASSERT_EQ(replies.size(), 1u);
  ASSERT_EQ(replies[0].error, "");
  const int fd = replies[0].fd.get();
  char bytes[64];
  // Two letters, two control bytes and " show" make nine. Reading at a fixed offset does not move
  // the descriptor's position.
  ASSERT_EQ(::pread(fd, bytes, sizeof bytes, 0), 9);
  EXPECT_EQ(std::string(bytes, 9), "PK\x03\x04 show");
  // What a taken-over web process would try with the descriptor it was given.
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  // On Linux, opening this path makes a new descriptor with its own access mode, so one that was
  // read-only could otherwise come back writable. The open may fail; if it works, the write has to
  // fail.
  const int reopened = ::open(self.c_str(), O_WRONLY | O_CLOEXEC);
  if (reopened >= 0) {
    EXPECT_LT(::write(reopened, "evil", 4), 0);
    ::close(reopened);
  }
  EXPECT_LT(::write(fd, "evil", 4), 0);
  EXPECT_LT(::ftruncate(fd, 0), 0);
  ::fchmod(fd, 04777);
  struct stat info;
  ASSERT_EQ(::stat(show.c_str(), &info), 0);
  // The mask includes the set-user-id bit, which the change of mode just before asked for. Whether
  // that change succeeds on the descriptor does not matter as long as the original keeps 0644.
  EXPECT_EQ(info.st_mode & 07777, 0644u);
  EXPECT_EQ(TempTree::read(show), "PK\x03\x04 show");
  // The descriptor names no file of the disk.
  char target[512] = {};
  // readlink adds no terminating zero; the zeroed buffer and its one spare byte provide it.
  ASSERT_GT(::readlink(self.c_str(), target, sizeof target - 1), 0);
  EXPECT_EQ(std::string(target).find(dirs.home), std::string::npos) << target;
}

TEST_F(FacilitiesTest, ReadsBelowTheHomeFolderOnlyProjectFilesAndWhatWasPicked) {
  tree.file("home/.ssh/id_rsa", "KEY");
  tree.file("home/.bashrc", "# shell");
  tree.file("home/Shows/notes.txt", "cue 3");
  tree.file("home/Shows/night.ovp", "PK");
  tree.file("home/.shows/hidden.ovp", "PK");
  // The last path has a project file's extension but lies in a hidden folder, so the extension
  // alone is not enough.
  for (const std::string path : {"~/.ssh/id_rsa", "~/.bashrc", "~/Shows/notes.txt", "~/.shows/hidden.ovp"}) {
    EXPECT_EQ(read_file(path).error.rfind("forbidden: ", 0), 0u) << path;
    // Reads asked for together go through another entry point and must apply the same rule.
    for (const FileReply& reply : host->handle_reads({path}, {"main", "orvane://app/index.html"})) {
      EXPECT_EQ(reply.error.rfind("forbidden: ", 0), 0u) << path;
      EXPECT_FALSE(reply.fd);
    }
  }
  EXPECT_EQ(read_file("~/Shows/night.ovp").bytes, "PK");
  // A folder picked for an import is read whole; a file beside it is not.
  tree.file("home/Music/Act 1/rain.wav", "RIFF");
  desktop.dialog_answer = {dirs.home + "/Music/Act 1"};
  // Picking the folder admits what is inside it, although a .wav file would be refused by its
  // name.
  ASSERT_TRUE(call("dialog:open", {{"directory", true}}).is_ok());
  EXPECT_EQ(read_file("~/Music/Act 1/rain.wav").bytes, "RIFF");
  EXPECT_EQ(read_file("~/Shows/notes.txt").error.rfind("forbidden: ", 0), 0u);
  // Whether a path is there stays open, as the recent list asks it.
  EXPECT_EQ(call("fs:exists", {{"path", "~/.ssh/id_rsa"}}).value(), true);
}

TEST_F(FacilitiesTest, KeepsTextFilesInsideTheApplicationDirectories) {
  const std::string recent = dirs.data + "/recent-projects.json";
  ASSERT_TRUE(call("fs:write_text_file", {{"path", recent}, {"text", "[]"}}).is_ok());
  // Appending adds to the two characters already there; without the flag the text would replace
  // them.
  ASSERT_TRUE(call("fs:write_text_file", {{"path", recent}, {"text", "\n"}, {"append", true}}).is_ok());
  EXPECT_EQ(call("fs:read_text_file", {{"path", recent}}).value(), "[]\n");
  EXPECT_TRUE(refused(call("fs:write_text_file", {{"path", "~/recent-projects.json"}, {"text", "[]"}})));
  // A refused write must not leave an empty file behind, and the refused mkdir below no folder.
  EXPECT_FALSE(TempTree::exists(dirs.home + "/recent-projects.json"));
  EXPECT_TRUE(refused(call("fs:mkdir", {{"path", "~/made"}, {"recursive", true}})));
  EXPECT_FALSE(TempTree::exists(dirs.home + "/made"));

  tree.file("home/.local/share/com.quillmere.orvane/EBWebView/localstorage", "prefs");
  tree.dir("home/.local/share/com.quillmere.orvane/audio-cache");
  // This folder lies inside the data folder and is still kept from the page, both directly and
  // through ".." from a folder beside it.
  EXPECT_TRUE(refused(call("fs:read_text_file", {{"path", dirs.data + "/EBWebView/localstorage"}})));
  EXPECT_TRUE(refused(call("fs:read_dir", {{"path", dirs.data + "/audio-cache/../EBWebView"}})));
  // The rule covers that one subfolder; the data folder around it can still be listed.
  EXPECT_TRUE(call("fs:read_dir", {{"path", dirs.data}}).is_ok());

  // A text that is not UTF-8 on disk still travels, with its broken bytes replaced.
  tree.file("home/.local/share/com.quillmere.orvane/odd.txt", "a\xFF");
  EXPECT_EQ(call("fs:read_text_file", {{"path", dirs.data + "/odd.txt"}}).value(), "a\xEF\xBF\xBD");
}

TEST_F(FacilitiesTest, OpensOnlyGrantedAddressesAndPaths) {
  EXPECT_TRUE(call("opener:open_url", {{"url", "https://orvane.app/"}}).is_ok());
  // Other schemes, and https addresses with a space or a line break in them.
  for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "https://a b", "https://x\n", "smb://host"}) {
    EXPECT_TRUE(refused(call("opener:open_url", {{"url", url}}))) << url;
  }
  EXPECT_EQ(desktop.opened, std::vector<std::string>{"https://orvane.app/"});

  tree.dir("home/.local/share/com.quillmere.orvane/audio-cache/Só um");
  ASSERT_TRUE(call("opener:open_path", {{"path", dirs.data + "/audio-cache/Só um"}}).is_ok());
  // The path becomes a file address: the two UTF-8 bytes of "ó" are written as %C3%B3 and the
  // space as %20, while the slashes stay.
  EXPECT_EQ(desktop.opened.back(), "file://" + dirs.data + "/audio-cache/S%C3%B3%20um");
  // A folder that exists but is not among the granted ones.
  EXPECT_TRUE(refused(call("opener:open_path", {{"path", dirs.home}})));
  // Folders only: a file the page wrote in its data folder is never run by its handler.
  ASSERT_TRUE(call("fs:write_text_file", {{"path", dirs.data + "/run.desktop"}, {"text", "[Desktop Entry]"}}).is_ok());
  // The link's name has no extension, so only following it shows that it leads to a file.
  tree.link("home/.local/share/com.quillmere.orvane/to-run", dirs.data + "/run.desktop");
  for (const std::string& path : {dirs.data + "/run.desktop", dirs.data + "/to-run"}) {
    const CommandResult answer = call("opener:open_path", {{"path", path}});
    EXPECT_TRUE(refused(answer)) << path << ": " << answer.code();
  }
  // One web address and one folder: no refused call got as far as the desktop.
  EXPECT_EQ(desktop.opened.size(), 2u);

  const std::string show = tree.file("elsewhere/show.ovp");
  // Showing a file in its folder needs neither the home folder nor a pick, but the file has to
  // exist.
  ASSERT_TRUE(call("opener:reveal_item_in_dir", {{"path", show}}).is_ok());
  EXPECT_EQ(desktop.revealed, std::vector<std::string>{show});
  EXPECT_EQ(call("opener:reveal_item_in_dir", {{"path", "/nothing/here"}}).code().rfind("not_found: ", 0), 0u);
}

TEST_F(FacilitiesTest, AnswersPathsAndApplicationInformation) {
  EXPECT_EQ(call("path:resolve_directory", {{"directory", "appData"}}).value(), dirs.data);
  EXPECT_EQ(call("path:resolve_directory", {{"directory", "resource"}}).value(), dirs.resource);
  // An unknown name is an error, not an empty path.
  EXPECT_FALSE(call("path:resolve_directory", {{"directory", "desktop"}}).is_ok());
  // Joining also resolves "..": "/a/b/c/../d.ovp" becomes "/a/b/d.ovp".
  EXPECT_EQ(call("path:join", {{"paths", {"/a/b", "c", "../d.ovp"}}}).value(), "/a/b/d.ovp");
  EXPECT_EQ(call("path:join", {{"paths", {"/a/", "audio-cache"}}}).value(), "/a/audio-cache");
  EXPECT_EQ(call("path:basename", {{"path", "/shows/Noite de Estreia.ovp"}}).value(), "Noite de Estreia.ovp");
  // A trailing slash is ignored and does not give an empty name.
  EXPECT_EQ(call("path:basename", {{"path", "/shows/folder/"}}).value(), "folder");
  EXPECT_EQ(call("app:version", Json::object()).value(), "0.10.0");
  EXPECT_EQ(call("app:identifier", Json::object()).value(), "com.quillmere.orvane");

  // The id in the answer is what ends the subscription, together with the same event name.
  const CommandResult id = call("event:listen", {{"event", "open-file"}});
  ASSERT_TRUE(id.is_ok());
  EXPECT_TRUE(call("event:unlisten", {{"event", "open-file"}, {"id", id.value()}}).is_ok());
  // Event names are checked too: a space or angle brackets make the call fail.
  EXPECT_FALSE(call("event:listen", {{"event", "open file<script>"}}).is_ok());
}

}  // namespace
}  // namespace orvane::shell
