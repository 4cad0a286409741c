#include "shell/confined_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "shell/canonical_path.h"
#include "temp_tree.h"

namespace orvane::shell {
namespace {

using testing::TempTree;

std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

bool starts_with(const std::string& text, const char* head) { return text.rfind(head, 0) == 0; }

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
  const CanonicalPath checked = canonicalize_path(home + "/Shows/night.ovp", home, "/");
  ASSERT_EQ(*checked.path, home + "/Shows/night.ovp");

  UniqueFd fd;
  ASSERT_EQ(open_for_reading(home, *checked.path, fd), "");
  EXPECT_EQ(contents(fd.get()), "show");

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
  EXPECT_EQ(names_in(tree.path("secret/Shows")), std::vector<std::string>{"night.ovp"});

  // The file itself swapped for a link: neither read nor replaced, the link left alone.
  std::filesystem::remove(tree.path("home/Shows"));
  std::filesystem::rename(tree.path("home/Shows-old"), tree.path("home/Shows"));
  std::filesystem::remove(tree.path("home/Shows/night.ovp"));
  tree.link("home/Shows/night.ovp", tree.path("secret/passwd"));
  EXPECT_TRUE(starts_with(open_for_reading(home, *checked.path, swapped), "forbidden: "));
  EXPECT_TRUE(starts_with(PendingWrite::start(home, *checked.path, write), "forbidden: "));
  EXPECT_EQ(TempTree::read(tree.path("secret/passwd")), "root");
  EXPECT_TRUE(std::filesystem::is_symlink(tree.path("home/Shows/night.ovp")));

  // Nothing outside the root is opened, whatever the path says.
  EXPECT_TRUE(starts_with(open_for_reading(home, tree.path("secret/passwd"), swapped), "forbidden: "));
  EXPECT_TRUE(starts_with(open_for_reading(home, home + "/../secret/passwd", swapped), "forbidden: "));
}

TEST(ConfinedOpen, ReadsOnlyPlainFiles) {
  TempTree tree;
  ASSERT_EQ(::mkfifo(tree.path("pipe").c_str(), 0600), 0);
  UniqueFd fd;
  EXPECT_TRUE(starts_with(open_for_reading(tree.root(), tree.path("pipe"), fd), "not_a_file: "));
  EXPECT_TRUE(starts_with(open_for_reading("/dev", "/dev/null", fd), "not_a_file: "));
  EXPECT_TRUE(starts_with(open_for_reading(tree.root(), tree.dir("folder"), fd), "is_a_directory: "));
  EXPECT_TRUE(starts_with(open_for_reading(tree.root(), tree.path("nothing"), fd), "not_found: "));
}

TEST(PendingWriteLifecycle, LandsWholeOnlyWhenCommittedAndLeavesNothingBehindOtherwise) {
  TempTree tree;
  const std::string show = tree.file("shows/night.ovp", "old");
  ::chmod(show.c_str(), 0640);
  {
    std::unique_ptr<PendingWrite> write;
    ASSERT_EQ(PendingWrite::start(tree.root(), show, write), "");
    ASSERT_EQ(::write(write->fd(), "new", 3), 3);
    EXPECT_EQ(names_in(tree.path("shows")), (std::vector<std::string>{"." + std::string("night.ovp") +
                                                                       write->temporary_name().substr(10),
                                                                       "night.ovp"}));
    // Dropped without a commit: the old content stays and the temporary file goes.
  }
  EXPECT_EQ(TempTree::read(show), "old");
  EXPECT_EQ(names_in(tree.path("shows")), std::vector<std::string>{"night.ovp"});

  std::unique_ptr<PendingWrite> write;
  ASSERT_EQ(PendingWrite::start(tree.root(), show, write), "");
  ASSERT_EQ(::write(write->fd(), "new", 3), 3);
  ASSERT_EQ(write->commit(3), "");
  EXPECT_EQ(TempTree::read(show), "new");
  struct stat info;
  ASSERT_EQ(::stat(show.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  EXPECT_FALSE(write->commit(3).empty());
  EXPECT_EQ(names_in(tree.path("shows")), std::vector<std::string>{"night.ovp"});
}

TEST(PendingWriteLifecycle, HundredsAtOnceInOneFolderEachGetAFileOfTheirOwn) {
  TempTree tree;
  tree.dir("cache");
  std::vector<std::unique_ptr<PendingWrite>> writes(300);
  for (std::size_t i = 0; i < writes.size(); ++i) {
    // Half of them replace one and the same file.
    const std::string target = tree.path("cache/" + (i % 2 ? std::string("same.mp3") : std::to_string(i) + ".mp3"));
    ASSERT_EQ(PendingWrite::start(tree.root(), target, writes[i]), "") << i;
    const std::string body = std::to_string(i);
    ASSERT_EQ(::write(writes[i]->fd(), body.data(), body.size()), static_cast<ssize_t>(body.size()));
  }
  EXPECT_EQ(names_in(tree.path("cache")).size(), 300u);
  for (std::size_t i = 0; i < writes.size(); ++i) ASSERT_EQ(writes[i]->commit(std::to_string(i).size()), "") << i;
  EXPECT_EQ(names_in(tree.path("cache")).size(), 151u);
  EXPECT_EQ(TempTree::read(tree.path("cache/same.mp3")), "299");
  EXPECT_EQ(TempTree::read(tree.path("cache/42.mp3")), "42");
}

}  // namespace
}  // namespace orvane::shell
