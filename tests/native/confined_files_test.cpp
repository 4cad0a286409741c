/*
 * Checks that files are opened and replaced only below a given root, and that a replacement
 * appears whole or not at all. Most tests build a temporary tree, start a pending write on a path
 * in it, write to its descriptor and then commit, abandon or drop it, looking at the folder's
 * names and the file's content after each step. Errors are strings: empty means success, otherwise
 * a kind such as "forbidden: " comes first. The write tests run with both named and unnamed
 * temporary files where the difference matters.
 */
#include "shell/confined_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <random>

#include "shell/canonical_path.h"
#include "temp_tree.h"

namespace orvane::shell {
namespace {

using testing::TempTree;

// Sorted because a directory iterator gives no fixed order. Hidden names are included, so a
// leftover temporary file would make a comparison fail.
std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// With position 0, rfind tries a match only at the start, so the rest of the text is not searched.
bool starts_with(const std::string& text, const char* head) { return text.rfind(head, 0) == 0; }

// Reads from the descriptor's current position until the end or an error. The caller keeps the
// descriptor.
std::string contents(int fd) {
  std::string out;
  char buffer[256];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<std::size_t>(n));
  return out;
}

// The path was checked while it was plain; a folder on the way, or the file itself, is
// then swapped for a link to somewhere the scope does not admit, before the open.
TEST(ConfinedOpen, RefusesAPathThatALinkEnteredAfterItWasChecked) {
  TempTree tree;
  const std::string home = tree.dir("home");
  tree.file("home/Shows/night.ovp", "show");
  tree.file("secret/Shows/night.ovp", "secret");
  tree.file("secret/passwd", "root");
  // Worked out while Shows is still a real folder. The same string is used for every later
  // attempt, as by a caller that checks a path first and opens it afterwards.
  const CanonicalPath checked = canonicalize_path(home + "/Shows/night.ovp", home, "/");
  ASSERT_EQ(*checked.path, home + "/Shows/night.ovp");

  UniqueFd fd;
  ASSERT_EQ(open_for_reading(home, *checked.path, fd), "");
  EXPECT_EQ(contents(fd.get()), "show");

  // Renamed rather than removed, so that the real folder can be put back for the second half of
  // the test.
  std::filesystem::rename(tree.path("home/Shows"), tree.path("home/Shows-old"));
  tree.link("home/Shows", tree.path("secret/Shows"));
  UniqueFd swapped;
  const FileError error = open_for_reading(home, *checked.path, swapped);
  EXPECT_TRUE(starts_with(error, "forbidden: ")) << error;
  EXPECT_FALSE(swapped);
  std::unique_ptr<PendingWrite> write;
  const FileError write_error = PendingWrite::start(home, *checked.path, write);
  EXPECT_TRUE(starts_with(write_error, "forbidden: ")) << write_error;
  EXPECT_EQ(TempTree::read(tree.path("secret/Shows/night.ovp")), "secret");
  // A leftover name here would mean the refused write had already made its temporary file behind
  // the link.
  EXPECT_EQ(names_in(tree.path("secret/Shows")), std::vector<std::string>{"night.ovp"});

  // The file itself swapped for a link: neither read nor replaced, the link left alone.
  std::filesystem::remove(tree.path("home/Shows"));
  std::filesystem::rename(tree.path("home/Shows-old"), tree.path("home/Shows"));
  std::filesystem::remove(tree.path("home/Shows/night.ovp"));
  tree.link("home/Shows/night.ovp", tree.path("secret/passwd"));
  EXPECT_TRUE(starts_with(open_for_reading(home, *checked.path, swapped), "forbidden: "));
  EXPECT_TRUE(starts_with(PendingWrite::start(home, *checked.path, write), "forbidden: "));
  EXPECT_EQ(TempTree::read(tree.path("secret/passwd")), "root");
  // Replacing by rename would have put a plain file where the link stands.
  EXPECT_TRUE(std::filesystem::is_symlink(tree.path("home/Shows/night.ovp")));

  // Nothing outside the root is opened, whatever the path says.
  EXPECT_TRUE(starts_with(open_for_reading(home, tree.path("secret/passwd"), swapped), "forbidden: "));
  // The text does begin with the root, so a comparison of prefixes alone would let it through.
  EXPECT_TRUE(starts_with(open_for_reading(home, home + "/../secret/passwd", swapped), "forbidden: "));
}

TEST(ConfinedOpen, ReadsOnlyPlainFiles) {
  TempTree tree;
  // A plain blocking open of a pipe without a writer waits for one, so an open that did not guard
  // against this would hang the test here.
  ASSERT_EQ(::mkfifo(tree.path("pipe").c_str(), 0600), 0);
  UniqueFd fd;
  EXPECT_TRUE(starts_with(open_for_reading(tree.root(), tree.path("pipe"), fd), "not_a_file: "));
  EXPECT_TRUE(starts_with(open_for_reading("/dev", "/dev/null", fd), "not_a_file: "));
  EXPECT_TRUE(starts_with(open_for_reading(tree.root(), tree.dir("folder"), fd), "is_a_directory: "));
  EXPECT_TRUE(starts_with(open_for_reading(tree.root(), tree.path("nothing"), fd), "not_found: "));
}

TEST(PendingWriteLifecycle, LandsWholeOnlyWhenCommittedAndLeavesNothingBehindOtherwise) {
  // Both ways of making the temporary file must give the same results; only what shows in the
  // folder during the write differs.
  for (const auto kind : {PendingWrite::Temporary::unnamed_where_possible, PendingWrite::Temporary::named}) {
    const bool named = kind == PendingWrite::Temporary::named;
    TempTree tree;
    const std::string show = tree.file("shows/night.ovp", "old");
    ::chmod(show.c_str(), 0640);
    {
      std::unique_ptr<PendingWrite> write;
      ASSERT_EQ(PendingWrite::start(tree.root(), show, write, kind), "");
      ASSERT_EQ(::write(write->fd(), "new", 3), 3);
      // The unnamed file is nowhere to be seen; a named one is hidden beside the target.
      if (named) {
        EXPECT_TRUE(is_temporary_name(write->temporary_name())) << write->temporary_name();
        EXPECT_EQ(write->temporary_name().rfind(".night.ovp.", 0), 0u);
        // The temporary name starts with a dot, which sorts before the "n" of the target.
        EXPECT_EQ(names_in(tree.path("shows")), (std::vector<std::string>{write->temporary_name(), "night.ovp"}));
      } else {
        EXPECT_EQ(write->temporary_name(), "");
        EXPECT_EQ(names_in(tree.path("shows")), std::vector<std::string>{"night.ovp"});
      }
      // Dropped without a commit: the old content stays and the temporary file goes.
    }
    EXPECT_EQ(TempTree::read(show), "old");
    EXPECT_EQ(names_in(tree.path("shows")), std::vector<std::string>{"night.ovp"});

    std::unique_ptr<PendingWrite> write;
    ASSERT_EQ(PendingWrite::start(tree.root(), show, write, kind), "");
    ASSERT_EQ(::write(write->fd(), "new", 3), 3);
    // The argument is the number of bytes written, here the three of "new".
    ASSERT_EQ(write->commit(3), "");
    EXPECT_EQ(TempTree::read(show), "new");
    struct stat info;
    ASSERT_EQ(::stat(show.c_str(), &info), 0);
    // The file now in place is a new one, so the 0640 of the old file must have been carried over
    // to it.
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    // A write can be committed once. The second try reports an error and leaves the folder as it
    // was.
    EXPECT_FALSE(write->commit(3).empty());
    EXPECT_EQ(names_in(tree.path("shows")), std::vector<std::string>{"night.ovp"});
  }
}

TEST(PendingWriteLifecycle, NeverReplacesAFileMadeReadOnly) {
  TempTree tree;
  const std::string show = tree.file("shows/night.ovp", "kept");
  // None of these modes has the owner's write bit. A rename needs write permission on the folder
  // only, so the kernel would not stop the replacement by itself.
  for (const mode_t mode : {0444, 0400, 0440}) {
    ::chmod(show.c_str(), mode);
    std::unique_ptr<PendingWrite> write;
    const FileError error = PendingWrite::start(tree.root(), show, write);
    EXPECT_TRUE(starts_with(error, "permission_denied: ")) << error;
    EXPECT_NE(error.find("read-only"), std::string::npos) << error;
    // On refusal the caller's pointer stays empty, so there is nothing to commit or clean up.
    EXPECT_EQ(write, nullptr);
    EXPECT_EQ(write_whole_file(show, reinterpret_cast<const std::uint8_t*>("new"), 3, tree.root()).rfind("permission_denied: ", 0), 0u);
    EXPECT_EQ(TempTree::read(show), "kept");
    struct stat info;
    ASSERT_EQ(::stat(show.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, mode);
    EXPECT_EQ(names_in(tree.path("shows")), std::vector<std::string>{"night.ovp"});
  }
  // Writable again: replaced as ever.
  ::chmod(show.c_str(), 0644);
  EXPECT_EQ(write_whole_file(show, reinterpret_cast<const std::uint8_t*>("new"), 3, tree.root()), "");
  EXPECT_EQ(TempTree::read(show), "new");
}

// Checks the shape only: each lead byte must be followed by as many continuation bytes as it
// announces. That is enough to notice a letter cut in half.
bool valid_utf8(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The high bits of the lead byte give the length: 0xC3 >> 5 is 0x6, so two bytes; 0xE2 >> 4 is
    // 0xE, so three. A continuation byte in the lead position gives 0 and is refused below.
    const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

std::string repeated(const std::string& piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(TemporaryNames, StayWithinAFileNameAndCutOnACharacterBoundary) {
  struct Case {
    std::string name;
    std::string kept;  // the part of the name the temporary name keeps
  };
  // The dot in front, the dot between, six random characters and the eleven of ".orvane-tmp" take
  // 19 bytes, which leaves 236 of 255 for the name. In the last case two letters and 78 signs of
  // three bytes are exactly 236, so nothing has to step back.
  const std::vector<Case> cases = {
      {"night.ovp", "night.ovp"},
      {repeated("a", 236), repeated("a", 236)},
      {repeated("a", 255), repeated("a", 236)},
      // Two-byte letters: 118 of them are 236 bytes.
      {repeated("\xC3\xA7", 127), repeated("\xC3\xA7", 118)},
      // One byte ahead, the cut falls inside a letter and steps back before it.
      {"x" + repeated("\xC3\xA7", 127), "x" + repeated("\xC3\xA7", 117)},
      {"xy" + repeated("\xE2\x82\xAC", 85), "xy" + repeated("\xE2\x82\xAC", 78)},
  };
  for (const Case& c : cases) {
    const std::string name = temporary_name_for(c.name, "Ab12cD");
    EXPECT_LE(name.size(), 255u) << c.name.size();
    EXPECT_TRUE(valid_utf8(name)) << c.name.size();
    EXPECT_EQ(name, "." + c.kept + ".Ab12cD.orvane-tmp");
    EXPECT_TRUE(is_temporary_name(name));
  }
  // Near misses: an ending, a leading dot or a kept name that is absent, and a dash in the random
  // part. A sweep that relied on a looser match could delete a user's own file.
  for (const char* other : {".bashrc", ".night.ovp.Ab12cD", "night.ovp.Ab12cD.orvane-tmp", ".night.ovp.Ab1-cD.orvane-tmp",
                            ".orvane-tmp", "Sino [0123456789ab].mp3"}) {
    EXPECT_FALSE(is_temporary_name(other)) << other;
  }

  // A target with the longest name there is is written either way.
  TempTree tree;
  // 127 letters of two bytes and one "x" make 255 bytes, so a named temporary file fits only if
  // the name is shortened. The first round creates the target, the second replaces it.
  const std::string longest = tree.path("shows/" + repeated("\xC3\xA9", 127) + "x");
  tree.dir("shows");
  for (const auto kind : {PendingWrite::Temporary::unnamed_where_possible, PendingWrite::Temporary::named}) {
    std::unique_ptr<PendingWrite> write;
    ASSERT_EQ(PendingWrite::start(tree.root(), longest, write, kind), "");
    ASSERT_EQ(::write(write->fd(), "long", 4), 4);
    ASSERT_EQ(write->commit(4), "");
    EXPECT_EQ(TempTree::read(longest), "long");
  }
}

std::vector<std::string> temporaries_in(const std::string& folder) {
  std::vector<std::string> out;
  for (const std::string& name : names_in(folder)) {
    if (is_temporary_name(name)) out.push_back(name);
  }
  return out;
}

// Read in one go: five megabytes two hundred times over, character by character, take half a minute.
std::string whole_file(const std::string& path) {
  std::string out;
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat info;
  // A failed open gives an empty string, which equals neither version and so fails the caller's
  // check.
  if (!fd || ::fstat(fd.get(), &info) != 0) return out;
  out.resize(static_cast<std::size_t>(info.st_size));
  std::size_t filled = 0;
  while (filled < out.size()) {
    // One read may return less than was asked for, so the loop goes on from where the last one
    // ended.
    const ssize_t n = ::read(fd.get(), out.data() + filled, out.size() - filled);
    if (n <= 0) break;
    filled += static_cast<std::size_t>(n);
  }
  out.resize(filled);
  return out;
}

// A child process replaces one file again and again until it is killed at a random moment. After
// each kill the target must hold one complete version, and a final sweep must clear what the
// killed writers left.
TEST(StaleTemporaries, WritesKilledTwoHundredTimesLeaveNothingOnceTheFolderIsSwept) {
  TempTree tree;
  const std::string folder = tree.dir("shows");
  const std::string show = folder + "/Ensaio.ovp";
  std::vector<std::string> versions(2);
  // Five mebibytes of "a" and five of "b": a mixture or a short file equals neither. The size
  // keeps each write going long enough for kills to land inside it.
  for (std::size_t v = 0; v < versions.size(); ++v) versions[v].assign(5u << 20, static_cast<char>('a' + v));
  tree.file("shows/Ensaio.ovp", versions[0]);
  // The fixed seed repeats the same delays on each run, though where a kill lands still depends on
  // scheduling.
  std::mt19937 random(23);
  std::size_t left_named = 0;
  for (int round = 0; round < 200; ++round) {
    // Half the rounds write through named temporary files, as a file system without unnamed ones makes them.
    const auto kind = round % 2 ? PendingWrite::Temporary::named : PendingWrite::Temporary::unnamed_where_possible;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child loops until it is killed and leaves only by _exit, which skips destructors and the
    // rest of the test program it was forked from.
    if (child == 0) {
      for (std::size_t n = 0;; ++n) {
        std::unique_ptr<PendingWrite> write;
        if (!PendingWrite::start(tree.root(), show, write, kind).empty()) ::_exit(1);
        const std::string& body = versions[n % 2];
        if (!write_all(write->fd(), reinterpret_cast<const std::uint8_t*>(body.data()), body.size())) ::_exit(1);
        if (!write->commit(body.size()).empty()) ::_exit(1);
      }
    }
    ::usleep(std::uniform_int_distribution<useconds_t>(0, 30000)(random));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A normal exit means that one of the child's own steps failed, so the round would have proved
    // nothing about kills.
    ASSERT_TRUE(WIFSIGNALED(status)) << "round " << round << ": the writer failed on its own";
    const std::string now = whole_file(show);
    // Compared inside ASSERT_TRUE so that a failure prints the size and not five megabytes of
    // text.
    ASSERT_TRUE(now == versions[0] || now == versions[1]) << "round " << round << ": " << now.size() << " bytes";
    // The highest count is kept, because leftovers of one round may be gone by a later one.
    left_named = std::max(left_named, temporaries_in(folder).size());
  }
  // Without a leftover at some point, the sweep below would pass with nothing to remove.
  EXPECT_GT(left_named, 0u) << "no kill ever landed inside a named write";

  // A temporary file held open, as by a write under way in another window, is not stale.
  std::unique_ptr<PendingWrite> running;
  ASSERT_EQ(PendingWrite::start(tree.root(), show, running, PendingWrite::Temporary::named), "");
  UniqueFd folder_fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  remove_stale_temporaries(folder_fd.get());
  // The leftovers of the killed writers are gone, while the one still held open stays.
  EXPECT_EQ(temporaries_in(folder), std::vector<std::string>{running->temporary_name()});
  running->abandon();
  EXPECT_EQ(names_in(folder), std::vector<std::string>{"Ensaio.ovp"});
}

// All 300 writes are open before the first one is committed, so a clash between temporary names
// would show as a failed start or a lower count.
TEST(PendingWriteLifecycle, HundredsAtOnceInOneFolderEachGetAFileOfTheirOwn) {
  TempTree tree;
  tree.dir("cache");
  std::vector<std::unique_ptr<PendingWrite>> writes(300);
  for (std::size_t i = 0; i < writes.size(); ++i) {
    // Half of them replace one and the same file.
    const std::string target = tree.path("cache/" + (i % 2 ? std::string("same.mp3") : std::to_string(i) + ".mp3"));
    ASSERT_EQ(PendingWrite::start(tree.root(), target, writes[i], PendingWrite::Temporary::named), "") << i;
    const std::string body = std::to_string(i);
    ASSERT_EQ(::write(writes[i]->fd(), body.data(), body.size()), static_cast<ssize_t>(body.size()));
  }
  EXPECT_EQ(names_in(tree.path("cache")).size(), 300u);
  for (std::size_t i = 0; i < writes.size(); ++i) ASSERT_EQ(writes[i]->commit(std::to_string(i).size()), "") << i;
  // The 150 even numbers each have a file of their own and the 150 odd ones share same.mp3, which
  // makes 151. Commits run in order, so 299 is the last to replace the shared file.
  EXPECT_EQ(names_in(tree.path("cache")).size(), 151u);
  EXPECT_EQ(TempTree::read(tree.path("cache/same.mp3")), "299");
  EXPECT_EQ(TempTree::read(tree.path("cache/42.mp3")), "42");
}

}  // namespace
}  // namespace orvane::shell
