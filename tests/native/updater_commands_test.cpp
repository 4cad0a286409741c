// The update commands against a real HTTPS server on loopback, with releases signed at
// test time by minisign and a test CA that only the code under test trusts.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <mutex>
#include <thread>

#include "temp_tree.h"
#include "updater/update_commands.h"
#include "updater_fixture.h"

namespace orvane::updater {
namespace {

using nlohmann::json;
using orvane::testing::ReleaseServer;
using orvane::testing::Signer;
using orvane::testing::TempTree;
using shell::CommandResult;
namespace facility = shell::updater;

// Keeps what a command sends on its channel.
struct ProgressLog {
  // Taken for each push, as messages may arrive on the thread that runs a download. The tests read
  // values without it, once download has returned.
  std::mutex mutex;
  std::vector<double> values;
  // The callback captures this, so the log must stay where it was built; the mutex member already
  // rules out copies and moves. values is declared first and so outlives the channel.
  shell::Channel channel{7, [this](std::uint64_t, const shell::Json& message) {
                           std::lock_guard lock(mutex);
                           values.push_back(message.get<double>());
                         }};
};

// Turns a result into one string, so a single comparison checks both success and content: a
// successful null gives "null", a failure gives its code after "error ".
std::string answer_text(const CommandResult& r) { return r.is_ok() ? r.value().dump() : "error " + r.code(); }

// Runs the commands against one shared slot: serve publishes a manifest and a package, check puts
// the release in the slot, and download adds the verified bytes. What a call answers depends on
// what earlier calls left there, so the order within a test matters; each test starts with a new
// fixture and an empty slot.
class UpdateCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.running());
    context.settings = UpdaterSettings{server.https("/site///"), key.pubkey()};
    context.facility.pubkey = key.pubkey();
    context.facility.ca_file = server.ca_file();
    context.facility.package_kind = facility::PackageKind::appimage;
    // One second keeps the stalled download in NoBadPackageIsEverAccepted well within the 15
    // seconds allowed for each case there. The memory test widens it to 30.
    context.facility.stall_window = std::chrono::seconds(1);
    // The version that releases are compared with: 0.11.0 and 0.12.0-rc.1 are newer, 0.10.0-rc.2
    // and 0.9.9 are not.
    context.current_version = "0.10.0";
    context.executable_path = facility::executable_path();
  }

  // A package file of `size` bytes and its signature naming `version`.
  std::string package(const std::string& name, std::size_t size = 1000) {
    std::string bytes;
    // Byte i is the letter at i % 26, so byte 26 is 'a' again. Two packages of one size hold the
    // same bytes whatever their names; callers make the signature themselves with key.sign.
    for (std::size_t i = 0; i < size; ++i) bytes += static_cast<char>('a' + i % 26);
    return tree.file(name, bytes);
  }

  json manifest(const std::string& version, const std::string& url, const std::string& signature,
                std::optional<std::string> date = "2026-12-01T12:00:00Z") {
    json m = {{"version", version}, {"notes", "Notas"}, {"platforms", {{"linux-x86_64", {{"url", url}, {"signature", signature}}}}}};
    // std::nullopt leaves pub_date out altogether, which is a different failure from a date that
    // cannot be read: the first ends in invalid_manifest, the second in download_failed.
    if (date) m["pub_date"] = *date;
    return m;
  }

  // Serves `m` as the manifest and `file` at /pkg with the route options given.
  void serve(const json& m, const std::string& file = "", json package_route = json::object()) {
    json routes = {{"/site/updates/latest.json", {{"body", m.dump()}}}};
    if (!file.empty()) {
      // package_route is a copy, so adding the file does not change the caller's options. Without
      // a file no /pkg route is given, which is enough for tests that stop at the check.
      package_route["file"] = file;
      routes["/pkg"] = package_route;
    }
    server.set_routes(routes);
  }

  CommandResult check() { return updates_check(pending, context); }
  CommandResult download() { return updates_download(pending, progress.channel); }
  bool has_package() {
    return pending.with([](PendingUpdate& s) { return s.package.has_value(); });
  }
  std::optional<std::string> pending_version() {
    // The version is copied out inside the callback, so nothing refers to the slot's content once
    // with has returned.
    return pending.with([](PendingUpdate& s) {
      return s.release ? std::optional<std::string>(s.release->release.version) : std::nullopt;
    });
  }

  // The tree comes first because the signer and the server are built on it. Members are destroyed
  // in reverse order, so the folder goes only after both of them.
  TempTree tree;
  Signer key{tree, "release"};
  ReleaseServer server{tree};
  UpdateContext context;
  shell::Slot<PendingUpdate> pending{PendingUpdate{}};
  ProgressLog progress;
};

TEST_F(UpdateCommands, CheckFindsANewerReleaseUnderTheBaseAddress) {
  const auto file = package("p.bin");
  serve(manifest("0.11.0", server.https("/pkg"), key.sign(file, "version:0.11.0"), "1970-01-01T00:00:01.9999Z"));
  auto r = check();
  ASSERT_TRUE(r.is_ok()) << answer_text(r);
  // 1.9999 seconds after the epoch are 1999.9 milliseconds, which are cut to 1999 and not rounded
  // up to 2000.
  EXPECT_EQ(r.value(), json::parse(R"({"version":"0.11.0","notes":"Notas","releaseDate":1999})"));
  EXPECT_EQ(pending_version(), "0.11.0");
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["path"], "/site/updates/latest.json");  // "///" became one "/"

  // An offset is counted in UTC; notes absent answer null.
  json m = manifest("0.12.0-rc.1", server.https("/pkg"), "s", "2026-12-15T10:00:00+02:00");
  // The signature in this manifest is just "s", and the check still succeeds: a signature is put
  // to the test at the download.
  m.erase("notes");
  serve(m);
  r = check();
  ASSERT_TRUE(r.is_ok()) << answer_text(r);
  // 10:00 at +02:00 is 08:00 UTC, which is 1797321600 seconds after the epoch, times 1000 for
  // milliseconds. A pre-release of 0.12.0 still ranks above 0.10.0, so it is offered.
  EXPECT_EQ(r.value(), json::parse(R"({"version":"0.12.0-rc.1","notes":null,"releaseDate":1797321600000})"));
}

TEST_F(UpdateCommands, CheckAnswersNotConfiguredWithoutSendingARequest) {
  // Only a full https address counts as configured. Plain HTTP is refused in either letter case,
  // and so are another scheme, text that is no address and a path without a host.
  const std::vector<std::optional<UpdaterSettings>> cases = {
      std::nullopt,
      UpdaterSettings{server.http("/site"), key.pubkey()},
      UpdaterSettings{"HTTP://127.0.0.1:1/site", key.pubkey()},
      UpdaterSettings{"ftp://127.0.0.1/site", key.pubkey()},
      UpdaterSettings{"not an address", key.pubkey()},
      UpdaterSettings{"/relative/site", key.pubkey()},
  };
  serve(manifest("0.11.0", server.https("/pkg"), "s"));
  for (const auto& settings : cases) {
    context.settings = settings;
    auto r = check();
    EXPECT_EQ(answer_text(r), "error not_configured") << (settings ? settings->base_url : "none");
  }
  EXPECT_TRUE(server.requests().empty());
  EXPECT_FALSE(pending_version());
}

TEST_F(UpdateCommands, NoNewerReleaseAnswersNullAndEmptiesTheSlot) {
  const auto file = package("p.bin");
  struct Case {
    const char* name;
    json route;
  };
  // Build metadata has no part in the order, so 0.10.0+7 equals 0.10.0. A pre-release ranks below
  // its release, so 0.10.0-rc.2 is older than the current version.
  const Case cases[] = {
      {"status 204", {{"status", 204}, {"length", true}}},
      {"the same version", {{"body", manifest("0.10.0", server.https("/pkg"), "s").dump()}}},
      {"the same version with build metadata", {{"body", manifest("0.10.0+7", server.https("/pkg"), "s").dump()}}},
      {"a lower version", {{"body", manifest("0.9.9", server.https("/pkg"), "s").dump()}}},
      {"a pre-release of this version", {{"body", manifest("0.10.0-rc.2", server.https("/pkg"), "s").dump()}}},
  };
  for (const auto& c : cases) {
    // Each round first fills the slot with a release and its package. Otherwise the slot would be
    // empty from the start and the checks below would pass without showing that anything was
    // cleared.
    serve(manifest("0.11.0", server.https("/pkg"), key.sign(file, "version:0.11.0")), file);
    ASSERT_TRUE(check().is_ok());
    ASSERT_TRUE(download().is_ok());
    ASSERT_TRUE(has_package());
    server.set_routes({{"/site/updates/latest.json", c.route}});
    auto r = check();
    EXPECT_EQ(answer_text(r), "null") << c.name;
    EXPECT_FALSE(pending_version()) << c.name;
    EXPECT_FALSE(has_package()) << c.name;
  }
}

TEST_F(UpdateCommands, FailedChecksLeaveTheSlotAsItWas) {
  const auto file = package("p.bin");
  struct Case {
    const char* name;
    json route;
    const char* code;
  };
  // JSON that parses but describes no usable release gives invalid_manifest. An answer that is no
  // JSON at all, or a date that cannot be read, gives download_failed.
  const Case cases[] = {
      {"a newer release without a date",
       {{"body", manifest("0.11.0", server.https("/pkg"), "s", std::nullopt).dump()}}, "invalid_manifest"},
      {"no release at the address", {{"status", 404}, {"body", "missing"}}, "invalid_manifest"},
      {"a server error", {{"status", 500}}, "invalid_manifest"},
      {"no entry for this platform",
       {{"body", json({{"version", "0.11.0"}, {"platforms", {{"windows-x86_64", {{"url", "u"}, {"signature", "s"}}}}}}).dump()}},
       "invalid_manifest"},
      {"JSON that is no release", {{"body", R"({"name":"Orvane"})"}}, "invalid_manifest"},
      {"an answer that is not JSON", {{"body", "<html>"}}, "download_failed"},
      {"a date that is not RFC 3339",
       {{"body", manifest("0.11.0", server.https("/pkg"), "s", "15/12/2026").dump()}}, "download_failed"},
      {"a redirect to plain HTTP", {{"status", 302}, {"location", server.http("/site/updates/latest.json")}}, "network"},
  };
  for (const auto& c : cases) {
    serve(manifest("0.11.0", server.https("/pkg"), key.sign(file, "version:0.11.0")), file);
    ASSERT_TRUE(check().is_ok());
    ASSERT_TRUE(download().is_ok());
    server.set_routes({{"/site/updates/latest.json", c.route},
                       {"/site/updates/plain.json", {{"body", manifest("0.12.0", server.https("/pkg"), "s").dump()}}}});
    EXPECT_EQ(answer_text(check()), std::string("error ") + c.code) << c.name;
    // An error must not be treated like the answer null, which empties the slot: after a failed
    // check, the package already downloaded can still be installed.
    EXPECT_EQ(pending_version(), "0.11.0") << c.name;
    EXPECT_TRUE(has_package()) << c.name;
  }
}

TEST_F(UpdateCommands, TheServerMustProveItselfWithTheTrustedCertificate) {
  serve(manifest("0.11.0", server.https("/pkg"), "s"));
  context.facility.ca_file.reset();  // the system's store does not know the test CA
  EXPECT_EQ(answer_text(check()), "error network");
  context.facility.ca_file = server.ca_file();
  context.settings->base_url = "https://localhost:" + server.https().substr(server.https().rfind(':') + 1) + "/site";
  EXPECT_TRUE(check().is_ok());
}

TEST_F(UpdateCommands, DownloadReportsProgressPerChunkAndKeepsTheVerifiedBytes) {
  const auto file = package("p.bin", 1000);
  // The pause lets the client read each chunk by itself; two chunks read together would be
  // reported as one value.
  serve(manifest("0.11.0", server.https("/pkg"), key.sign(file, "version:0.11.0")), file,
        {{"chunk", 400}, {"pause", 0.15}});
  ASSERT_TRUE(check().is_ok());
  auto r = download();
  ASSERT_TRUE(r.is_ok()) << answer_text(r);
  EXPECT_TRUE(r.value().is_null());
  // 1000 bytes in chunks of 400 arrive as 400, 800 and 1000 in total, hence these three fractions.
  EXPECT_EQ(progress.values, (std::vector<double>{0.4, 0.8, 1.0}));
  const std::string held = pending.with([](PendingUpdate& s) { return std::string(s.package->begin(), s.package->end()); });
  EXPECT_EQ(held, TempTree::read(file));
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1]["path"], "/pkg");
  EXPECT_EQ(requests[1]["accept"], "application/octet-stream");
}

TEST_F(UpdateCommands, ProgressWithoutOrBeyondTheAnnouncedLength) {
  const auto file = package("p.bin", 1000);
  const auto sig = key.sign(file, "version:0.11.0");
  serve(manifest("0.11.0", server.https("/pkg"), sig), file, {{"length", false}, {"chunk", 400}});
  ASSERT_TRUE(check().is_ok());
  // A missing length costs only the progress messages; the package is still downloaded and
  // verified.
  ASSERT_TRUE(download().is_ok());
  EXPECT_TRUE(progress.values.empty());  // no total, no message at all

  // Announcing less than is sent over a closing connection still reports at most 1.
  progress.values.clear();
  serve(manifest("0.11.0", server.https("/pkg"), sig), file, {{"announce", 0}});
  ASSERT_TRUE(check().is_ok());
  auto r = download();
  EXPECT_TRUE(progress.values.empty());  // a total of zero sends nothing
  (void)r;
}

TEST_F(UpdateCommands, DownloadAndInstallFollowTheSlot) {
  EXPECT_EQ(answer_text(download()), "error no_update");
  EXPECT_EQ(answer_text(updates_install(pending)), "error no_update");
  const auto file = package("p.bin");
  serve(manifest("0.11.0", server.https("/pkg"), key.sign(file, "version:0.11.0")), file);
  ASSERT_TRUE(check().is_ok());
  // An install takes the release out of the slot even when there is no package to go with it. That
  // is why the same call answers no_update the second time, and why a new check is needed before
  // another download.
  EXPECT_EQ(answer_text(updates_install(pending)), "error not_downloaded");
  EXPECT_EQ(answer_text(updates_install(pending)), "error no_update");
  EXPECT_EQ(answer_text(download()), "error no_update");
}

TEST_F(UpdateCommands, ADownloadFinishingAfterTheSlotWasEmptiedDropsItsBytes) {
  const auto file = package("p.bin", 1000);
  // 1000 bytes in chunks of 250 make four chunks with pauses between them, so the transfer is
  // still under way when the install below empties the slot.
  serve(manifest("0.11.0", server.https("/pkg"), key.sign(file, "version:0.11.0")), file,
        {{"chunk", 250}, {"pause", 0.3}});
  ASSERT_TRUE(check().is_ok());
  auto running = std::async(std::launch::async, [this] { return download(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(answer_text(updates_install(pending)), "error not_downloaded");  // empties the slot
  // The download itself went well, so it answers null, but the release it belonged to has left the
  // slot and its bytes are not stored. A null answer alone is therefore no proof that a package is
  // held.
  EXPECT_EQ(answer_text(running.get()), "null");
  EXPECT_FALSE(pending_version());
  EXPECT_FALSE(has_package());
}

TEST_F(UpdateCommands, ASignatureForAnotherVersionKeepsTheEarlierBytes) {
  const auto file = package("p.bin");
  serve(manifest("0.11.0", server.https("/pkg"), key.sign(file, "version:0.11.0")), file);
  ASSERT_TRUE(check().is_ok());
  ASSERT_TRUE(download().is_ok());
  // Copied by value, so the comparison at the end is with the bytes of the first download,
  // whatever happens to the slot in between.
  const auto before = pending.with([](PendingUpdate& s) { return *s.package; });
  // The same release now carries a signature made for another version.
  pending.with([&](PendingUpdate& s) { s.release->release.signature = key.sign(file, "version:0.12.0"); });
  // Verification comes before storing, so a second download that fails leaves the first package in
  // place.
  EXPECT_EQ(answer_text(download()), "error invalid_signature");
  EXPECT_EQ(pending.with([](PendingUpdate& s) { return *s.package; }), before);
}

TEST_F(UpdateCommands, ACheckFindingTheDownloadedVersionAgainKeepsItsPackage) {
  const auto file = package("p.bin");
  serve(manifest("0.11.0", server.https("/pkg"), key.sign(file, "version:0.11.0")), file);
  ASSERT_TRUE(check().is_ok());
  ASSERT_TRUE(download().is_ok());
  ASSERT_TRUE(check().is_ok());  // a background check while "Install" is on offer
  EXPECT_TRUE(has_package());
  EXPECT_EQ(pending_version(), "0.11.0");
  // Another version is another package: the old one goes.
  serve(manifest("0.12.0", server.https("/pkg"), key.sign(file, "version:0.12.0")), file);
  ASSERT_TRUE(check().is_ok());
  // Had the old package stayed beside the new release, an install would put the bytes of 0.11.0 in
  // place as 0.12.0.
  EXPECT_EQ(pending_version(), "0.12.0");
  EXPECT_FALSE(has_package());
}

TEST_F(UpdateCommands, APackageAnnouncedOverTheLimitIsRefusedBeforeItIsRead) {
  const auto file = package("p.bin", 4000);
  // The file has only 4000 bytes; what is over the limit, by a single byte, is the announced
  // length. The refusal must therefore rest on the announcement and not on a count of bytes
  // received.
  serve(manifest("0.11.0", server.https("/pkg"), key.sign(file, "version:0.11.0")), file,
        {{"announce", facility::kMaxPackageBytes + 1}, {"chunk", 400}, {"pause", 0.05}});
  ASSERT_TRUE(check().is_ok());
  EXPECT_EQ(answer_text(download()), "error network");
  EXPECT_TRUE(progress.values.empty());  // not one chunk was taken in
  EXPECT_FALSE(has_package());
}

TEST_F(UpdateCommands, ADownloadThatRunsOutOfMemoryAnswersInsteadOfEndingTheProgram) {
  // 64 MiB of zeros, on disk without taking its room; a loaded server may be slow to start.
  const std::string big = tree.path("big.bin");
  ASSERT_TRUE(orvane::testing::shell("truncate -s 64M " + orvane::testing::shell_quote(big)));
  context.facility.stall_window = std::chrono::seconds(30);
  // The signature belongs to small.bin, so a download that did get all 64 MiB would answer
  // invalid_signature, which cannot be mistaken for the expected download_failed.
  serve(manifest("0.11.0", server.https("/pkg"), key.sign(package("small.bin"), "version:0.11.0")), big);
  ASSERT_TRUE(check().is_ok());
  // The memory limit is set in a child, so it ends with that process and this one can go on
  // downloading below.
  const pid_t child = ::fork();
  if (child == 0) {
    // Room for the client, not for the package: writable memory, so that address space
    // the allocator only reserves does not count.
    const std::string status = TempTree::read("/proc/self/status");
    const auto at = status.find("VmData:");
    // Adding 7 steps over "VmData:" itself; strtoull then skips the blanks and stops at the unit
    // after the number.
    const rlim_t data_kib = std::strtoull(status.c_str() + at + 7, nullptr, 10);
    // The figure is in KiB: with 20000 in use the limit is (20000 + 32768) * 1024 bytes. That
    // leaves 32 MiB of new memory, half of what the package needs.
    const rlimit limit{(data_kib + 32 * 1024) * 1024, RLIM_INFINITY};
    ::setrlimit(RLIMIT_DATA, &limit);
    const auto answer = answer_text(download());
    // The child leaves through _exit and does not return from the test body. Returning would run
    // the fixture's destructors there, and the tree's would delete the folder this process still
    // uses.
    if (answer != "error download_failed") std::fprintf(stderr, "the download answered %s\n", answer.c_str());
    ::_exit(answer == "error download_failed" ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // An allocation failure that nobody catches would abort the child, which shows up here as an end
  // by signal instead of an exit code.
  ASSERT_TRUE(WIFEXITED(status)) << "the download ended the process with signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // This process, with memory to spare, still downloads and verifies as before.
  const auto file = package("p.bin");
  serve(manifest("0.11.0", server.https("/pkg"), key.sign(file, "version:0.11.0")), file);
  ASSERT_TRUE(check().is_ok());
  EXPECT_EQ(answer_text(download()), "null");
}

TEST_F(UpdateCommands, NoBadPackageIsEverAccepted) {
  const auto good = package("good.bin", 5000);
  Signer stranger(tree, "stranger");
  const auto flipped = tree.file("flipped.bin", [&] {
    auto s = TempTree::read(good);
    // Changes one bit and leaves the length alone: byte 2500 is 'e', as 2500 % 26 is 4, and
    // becomes 'E'. Only a check of the content can notice it.
    s[2500] ^= 0x20;
    return s;
  }());
  // One byte short, but served as a whole file of 4999 bytes, so the signature has to catch it. In
  // the case cut short by the server, 6000 bytes are announced for 5000, and the transfer itself
  // fails.
  const auto truncated = tree.file("truncated.bin", TempTree::read(good).substr(0, 4999));
  // Made with the right key for the right version, so the cases that use it have to fail for the
  // fault they name.
  const std::string signed_good = key.sign(good, "timestamp:1\tversion:0.11.0");
  const auto big = std::string(2 * 1024 * 1024, ' ');

  struct Case {
    const char* name;
    json manifest;
    std::string file;
    json route;
    const char* code;  // at the check, or at the download when the check passes
  };
  const std::vector<Case> cases = {
      {"signed with another key", manifest("0.11.0", server.https("/pkg"), stranger.sign(good, "version:0.11.0")),
       good, json::object(), "invalid_signature"},
      {"signed with another key, legacy",
       manifest("0.11.0", server.https("/pkg"), stranger.sign(good, "version:0.11.0", true)), good,
       json::object(), "invalid_signature"},
      {"a signature for another version", manifest("0.11.0", server.https("/pkg"), key.sign(good, "version:0.10.5")),
       good, json::object(), "invalid_signature"},
      {"a trusted comment without a version",
       manifest("0.11.0", server.https("/pkg"), key.sign(good, "timestamp:1\tfile:good.bin")), good, json::object(),
       "invalid_signature"},
      {"one flipped byte", manifest("0.11.0", server.https("/pkg"), signed_good), flipped, json::object(),
       "invalid_signature"},
      {"a truncated package", manifest("0.11.0", server.https("/pkg"), signed_good), truncated, json::object(),
       "invalid_signature"},
      {"cut short by the server", manifest("0.11.0", server.https("/pkg"), signed_good), good, {{"announce", 6000}},
       "network"},
      {"a package over plain HTTP", manifest("0.11.0", server.http("/pkg"), signed_good), good, json::object(),
       "network"},
      {"a package redirected to plain HTTP", manifest("0.11.0", server.https("/moved"), signed_good), good,
       json::object(), "network"},
      {"a package that is not found", manifest("0.11.0", server.https("/nowhere"), signed_good), good,
       json::object(), "network"},
      {"no signature at all", manifest("0.11.0", server.https("/pkg"), ""), good, json::object(),
       "invalid_signature"},
      {"a downgrade", manifest("0.9.0", server.https("/pkg"), key.sign(good, "version:0.9.0")), good,
       json::object(), "null"},
      {"an oversized manifest", [&] {
         auto m = manifest("0.11.0", server.https("/pkg"), signed_good);
         // The notes make the manifest itself too large, so this case ends at the check and no
         // package is asked for.
         m["notes"] = big;
         return m;
       }(), good, json::object(), "network"},
      {"a server that stalls during the download", manifest("0.11.0", server.https("/pkg"), signed_good), good,
       {{"stall", true}, {"stall_after", 100}}, "network"},
  };
  int tried = 0, accepted = 0;
  for (const auto& c : cases) {
    // Starts each case with an empty slot, so a package found afterwards can only come from that
    // case.
    pending.with([](PendingUpdate& s) { s = PendingUpdate{}; });
    serve(c.manifest, c.file, c.route);
    // /moved leads to the same package over plain HTTP, so it is the change of transport that the
    // redirect case tests, not the bytes.
    server.set_routes([&] {
      json routes = {{"/site/updates/latest.json", {{"body", c.manifest.dump()}}},
                     {"/moved", {{"status", 301}, {"location", server.http("/pkg")}}}};
      json route = c.route;
      route["file"] = c.file;
      routes["/pkg"] = route;
      return routes;
    }());
    ++tried;
    const auto started = std::chrono::steady_clock::now();
    auto found = check();
    std::string outcome = answer_text(found);
    // After a null answer the slot is empty, and a download would replace the outcome with
    // no_update.
    if (found.is_ok() && !found.value().is_null()) outcome = answer_text(download());
    if (has_package()) ++accepted;
    // The downgrade is no error: its check answers null, so that text is compared as it is,
    // without the "error " in front.
    EXPECT_EQ(outcome, std::string(c.code) == "null" ? "null" : std::string("error ") + c.code) << c.name;
    EXPECT_FALSE(has_package()) << c.name;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15)) << c.name;
  }
  std::printf("bad packages tried: %d, accepted: %d\n", tried, accepted);
  EXPECT_EQ(accepted, 0);
}

TEST_F(UpdateCommands, AStalledCheckEndsAtItsTimeLimit) {
  server.set_routes({{"/site/updates/latest.json", {{"stall", true}, {"announce", 500}}}});
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(answer_text(check()), "error network");
  const auto took = std::chrono::steady_clock::now() - started;
  // The fixture's stall window is one second, yet the check has to last at least 19: a check is
  // ended by a time limit of its own and not by that window.
  EXPECT_GE(took, std::chrono::seconds(19));
  EXPECT_LT(took, std::chrono::seconds(30));
}

// The AppImage install, in a child process since a successful one ends the process.
class AppImageInstall : public UpdateCommands {
 protected:
  // Leaves an executable old AppImage on disk and a signed new release on the server, so a test
  // can begin with check. The old file is plain text, which makes any change to it easy to see.
  void SetUp() override {
    UpdateCommands::SetUp();
    appimage = tree.file("apps/Orvane.AppImage", "the old AppImage");
    ::chmod(appimage.c_str(), 0755);
    record = tree.path("relaunched.txt");
    // The new release writes down the arguments it was started with.
    new_release = tree.file("new.AppImage", appimage_of(TempTree::read(ORVANE_RECORD_ARGS)));
    serve(manifest("0.11.0", server.https("/pkg"), key.sign(new_release, "version:0.11.0")), new_release);
  }

  // An x86-64 program marked as an AppImage is, in the identification bytes that the
  // loader leaves alone.
  static std::string appimage_of(std::string elf) {
    // Puts 'A', 'I' and 2 into bytes 8 to 10. Three bytes replace three, so no offset in the
    // program moves and it can still be run.
    elf.replace(8, 3, std::string("AI\x02", 3));
    return elf;
  }

  // Serves `bytes`, signed for the release's own version, and downloads them.
  void download_package(const std::string& name, const std::string& bytes) {
    // The download accepts any bytes with a good signature; whether they are an AppImage is
    // settled at the install. An ASSERT that fails here leaves only this helper, and the calling
    // test goes on.
    const std::string file = tree.file(name, bytes);
    serve(manifest("0.11.0", server.https("/pkg"), key.sign(file, "version:0.11.0")), file);
    ASSERT_TRUE(check().is_ok());
    ASSERT_EQ(answer_text(download()), "null") << name;
  }

  std::vector<std::string> names_in(const std::string& folder) {
    std::vector<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
    // A directory is listed in no fixed order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    return names;
  }

  // Runs `updates_install` in a child; answers its exit code, or -1 when it answered.
  int install_in_child(const char* appimage_env) {
    // 0 means the install went through and ended the child itself, 100 that updates_install came
    // back with an answer, and -1 that the child was ended by a signal. The environment is changed
    // in the child only.
    const pid_t child = ::fork();
    if (child == 0) {
      if (appimage_env) ::setenv("APPIMAGE", appimage_env, 1);
      else ::unsetenv("APPIMAGE");
      ::setenv("ORVANE_TEST_RECORD", record.c_str(), 1);
      // This works on the child's copy of the slot, so the release and the package are still in
      // the slot of the process that runs the test.
      auto r = updates_install(pending);
      std::fprintf(stderr, "install answered %s\n", answer_text(r).c_str());
      ::_exit(100);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string appimage, record, new_release;
};

TEST_F(AppImageInstall, ReplacesTheFileAndStartsItWithTheSameArguments) {
  ASSERT_TRUE(check().is_ok());
  ASSERT_TRUE(download().is_ok());
  EXPECT_EQ(install_in_child(appimage.c_str()), 0);
  // The new program runs as a process of its own and may write after the child has ended, so the
  // test waits for its file, up to 200 times 10 ms.
  for (int i = 0; i < 200 && !TempTree::exists(record); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(TempTree::read(appimage), TempTree::read(new_release));
  struct stat st;
  ASSERT_EQ(::stat(appimage.c_str(), &st), 0);
  // The new file has to be as executable as the old one was, or it could not be started again.
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  // The new file got this process's arguments, its own path first.
  std::string expected = appimage + "\n";
  const std::string cmdline = TempTree::read("/proc/self/cmdline");
  // Arguments in cmdline end in a null byte each, and the first is skipped because the new path
  // takes its place. For "test\0-x\0" start is 5 and end is 7, so "-x" is added; start then
  // becomes 8, the size, and the loop ends.
  for (std::size_t start = cmdline.find('\0') + 1; start < cmdline.size();) {
    const auto end = cmdline.find('\0', start);
    expected += cmdline.substr(start, end - start) + "\n";
    start = end + 1;
  }
  // The recorder creates its file before it writes the lines, so finding the file is not enough;
  // this waits for the full text.
  for (int i = 0; i < 100 && TempTree::read(record) != expected; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(TempTree::read(record), expected);
  // Nothing is left beside it.
  int entries = 0;
  for (auto& e : std::filesystem::directory_iterator(tree.path("apps"))) entries += e.exists() ? 1 : 0;
  EXPECT_EQ(entries, 1);
}

TEST_F(AppImageInstall, AFailedVerificationOrNoAppImageLeavesTheOldFileUntouched) {
  // A package whose signature names another version is never stored, so nothing installs.
  serve(manifest("0.11.0", server.https("/pkg"), key.sign(new_release, "version:0.10.9")), new_release);
  ASSERT_TRUE(check().is_ok());
  EXPECT_EQ(answer_text(download()), "error invalid_signature");
  EXPECT_EQ(answer_text(updates_install(pending)), "error not_downloaded");
  EXPECT_EQ(TempTree::read(appimage), "the old AppImage");

  // Without APPIMAGE, or with one that names no file, the install fails in the child.
  for (const char* env : {static_cast<const char*>(nullptr), "relative.AppImage", "/nonexistent/Orvane.AppImage"}) {
    serve(manifest("0.11.0", server.https("/pkg"), key.sign(new_release, "version:0.11.0")), new_release);
    ASSERT_TRUE(check().is_ok());
    ASSERT_TRUE(download().is_ok());
    // 100 shows that the install came back with an answer; a child that had replaced the file and
    // started it would have ended with 0.
    EXPECT_EQ(install_in_child(env), 100) << (env ? env : "unset");
  }
  EXPECT_EQ(TempTree::read(appimage), "the old AppImage");
  EXPECT_FALSE(TempTree::exists(record));

  // Another kind of package installs nothing in place.
  context.facility.package_kind = facility::PackageKind::deb;
  serve(manifest("0.11.0", server.https("/pkg"), key.sign(new_release, "version:0.11.0")), new_release);
  ASSERT_TRUE(check().is_ok());
  ASSERT_TRUE(download().is_ok());
  // Called in this process, as an answer is expected and no restart. That way the slot can be
  // looked at afterwards: a failed install has emptied it as well.
  EXPECT_EQ(answer_text(updates_install(pending)), "error download_failed");
  EXPECT_FALSE(pending_version());
  EXPECT_EQ(TempTree::read(appimage), "the old AppImage");
}

TEST_F(AppImageInstall, RefusesEveryPackageThatIsNotAnX86_64AppImageAndKeepsTheOldOne) {
  const std::string program = TempTree::read(ORVANE_RECORD_ARGS);
  // A real Debian package, made by dpkg-deb.
  tree.file("deb/DEBIAN/control", "Package: orvane\nVersion: 0.11.0\nArchitecture: amd64\nMaintainer: t <t@t>\nDescription: t\n");
  tree.file("deb/usr/bin/orvane", program);
  ASSERT_TRUE(orvane::testing::shell("dpkg-deb --build --root-owner-group " + orvane::testing::shell_quote(tree.path("deb")) +
                                     " " + orvane::testing::shell_quote(tree.path("orvane.deb")) + " >/dev/null"));
  std::string other_machine = appimage_of(program);
  // In an ELF header bytes 18 and 19 hold the machine number, low byte first, so 183 and 0 read as
  // 183. The AppImage mark stays, which leaves the processor as the only fault.
  other_machine[18] = static_cast<char>(183);  // aarch64
  other_machine[19] = 0;
  // The last case stops after 11 bytes, right behind the mark. The machine number would start at
  // byte 18, so the length has to be checked before that field is read.
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"a Debian package", TempTree::read(tree.path("orvane.deb"))},
      {"a text file", "#!/bin/sh\necho the new release\n"},
      {"an x86-64 program that is no AppImage", program},
      {"an AppImage for another processor", other_machine},
      {"the AppImage mark alone", std::string("\x7f" "ELF\x02\x01\x01\0AI\x02", 11)},
  };
  for (const auto& c : cases) {
    download_package("package.bin", c.bytes);
    EXPECT_EQ(install_in_child(appimage.c_str()), 100) << c.what;  // it answered: nothing ran
    EXPECT_EQ(TempTree::read(appimage), "the old AppImage") << c.what;
    // The listing also shows that a refused install leaves no half-written file beside the old
    // one.
    EXPECT_EQ(names_in(tree.path("apps")), std::vector<std::string>{"Orvane.AppImage"}) << c.what;
  }
  EXPECT_FALSE(TempTree::exists(record));
  // The counterpart to the refusals: the marked x86-64 program has to pass, or a test that refused
  // everything would look right.
  const std::string marked = TempTree::read(new_release);
  EXPECT_TRUE(facility::is_x86_64_appimage(std::span(reinterpret_cast<const std::uint8_t*>(marked.data()), marked.size())));
}

TEST_F(AppImageInstall, ReplacesTheFileALinkNamesAndKeepsTheLink) {
  tree.link("bin/orvane", appimage);
  const std::string link = tree.path("bin/orvane");
  ASSERT_TRUE(check().is_ok());
  ASSERT_TRUE(download().is_ok());
  EXPECT_EQ(install_in_child(link.c_str()), 0);
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  // Moving the new file onto the link's own name would have turned the link into a plain file and
  // left the old AppImage as it was.
  EXPECT_EQ(std::filesystem::read_symlink(link), appimage);
  EXPECT_EQ(TempTree::read(appimage), TempTree::read(new_release));
  EXPECT_EQ(names_in(tree.path("apps")), std::vector<std::string>{"Orvane.AppImage"});
  // Started again under the name it was started with.
  for (int i = 0; i < 200 && !TempTree::exists(record); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Only the first line matters here, so the wait ends at the first line break.
  for (int i = 0; i < 100 && TempTree::read(record).find('\n') == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The extra character is the line break, so a longer path that merely begins with the link's
  // name does not match.
  EXPECT_EQ(TempTree::read(record).substr(0, link.size() + 1), link + "\n");
}

TEST_F(AppImageInstall, InstallsAPackageThatALaterCheckFoundAgain) {
  ASSERT_TRUE(check().is_ok());
  ASSERT_TRUE(download().is_ok());
  // If this second check dropped the package, the install would answer not_downloaded and the
  // child would end with 100.
  ASSERT_TRUE(check().is_ok());
  EXPECT_EQ(install_in_child(appimage.c_str()), 0);
  EXPECT_EQ(TempTree::read(appimage), TempTree::read(new_release));
}

}  // namespace
}  // namespace orvane::updater
