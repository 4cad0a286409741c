/*
 * Runs the whole-file, append and directory functions against real files in a temporary tree. They
 * report success as an empty string and failure as a text that starts with a code such as
 * "not_found: ", while contents, entries, sizes and existence come back through a reference
 * argument. The tests therefore check the returned string first and look at the result, or at the
 * disk, afterwards.
 */
#include "shell/file_operations.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "temp_tree.h"

namespace orvane::shell {
namespace {

using testing::TempTree;

// Sorted because directory_iterator promises no order. Comparing the full list of names also
// exposes a temporary file left beside the target.
std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(WholeFileWrite, ReplacesTheContentKeepsThePermissionsAndLeavesNothingBehind) {
  TempTree tree;
  const std::string path = tree.file("shows/night.ovp", "old content");
  ::chmod(path.c_str(), 0640);
  const std::string text = "new";
  ASSERT_EQ(write_whole_file(path, reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), "");
  EXPECT_EQ(TempTree::read(path), "new");
  struct stat info;
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  // The mask drops the file type bits. A file created afresh under the common umask 022 would show
  // 0644, so 0640 proves that the old mode was carried over.
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  EXPECT_EQ(names_in(tree.path("shows")), std::vector<std::string>{"night.ovp"});

  // A null pointer is valid with size 0 and still creates the file.
  ASSERT_EQ(write_whole_file(tree.path("shows/empty.ovp"), nullptr, 0), "");
  EXPECT_EQ(TempTree::read(tree.path("shows/empty.ovp")), "");
}

TEST(WholeFileWrite, FailsWithoutTouchingAnythingWhereItCannotWrite) {
  TempTree tree;
  tree.dir("shows/folder");
  const std::string text = "x";
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  // rfind with position 0 can match at the very start alone, so a result of 0 means that the text
  // has this prefix.
  EXPECT_EQ(write_whole_file(tree.path("missing/night.ovp"), bytes, 1).rfind("not_found: ", 0), 0u);
  EXPECT_FALSE(TempTree::exists(tree.path("missing")));
  EXPECT_EQ(write_whole_file(tree.path("shows/folder"), bytes, 1).rfind("is_a_directory: ", 0), 0u);
  EXPECT_EQ(names_in(tree.path("shows")), std::vector<std::string>{"folder"});
}

TEST(WholeFileRead, ReadsPlainFilesAndRefusesPipesWithoutWaiting) {
  TempTree tree;
  std::string big(3 << 20, '\0');
  // 7 is odd, so the pattern runs through all 256 byte values, zero included, before it repeats.
  // Text conversion or a stop at a zero byte would show.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  std::vector<std::uint8_t> out;
  ASSERT_EQ(read_whole_file(tree.file("big.bin", big), out), "");
  EXPECT_EQ(std::string(out.begin(), out.end()), big);

  ASSERT_EQ(::mkfifo(tree.path("pipe").c_str(), 0600), 0);
  // Opening a pipe that has no writer normally blocks, so a read that waited would hang here
  // instead of failing.
  EXPECT_EQ(read_whole_file(tree.path("pipe"), out).rfind("not_a_file: ", 0), 0u);
  EXPECT_EQ(append_to_file(tree.path("pipe"), "x").empty(), false);
  EXPECT_EQ(read_whole_file(tree.dir("folder"), out).rfind("is_a_directory: ", 0), 0u);
  EXPECT_EQ(read_whole_file(tree.path("nothing"), out).rfind("not_found: ", 0), 0u);
}

TEST(Append, CreatesTheFileAndAddsToTheEnd) {
  TempTree tree;
  const std::string log = tree.path("app.log");
  ASSERT_EQ(append_to_file(log, "one\n"), "");
  ASSERT_EQ(append_to_file(log, "two\n"), "");
  EXPECT_EQ(TempTree::read(log), "one\ntwo\n");
}

TEST(Directories, AreMadeWithTheirParentsListedAndSized) {
  TempTree tree;
  const std::string cache = tree.path("data/audio-cache");
  ASSERT_EQ(make_directory(cache, true), "");
  // With true, a folder that is already there counts as success; with false, the same call reports
  // already_exists and a missing parent reports not_found.
  ASSERT_EQ(make_directory(cache, true), "");
  EXPECT_EQ(make_directory(cache, false).rfind("already_exists: ", 0), 0u);
  EXPECT_EQ(make_directory(tree.path("a/b"), false).rfind("not_found: ", 0), 0u);

  tree.file("data/audio-cache/Apito [0123456789ab].mp3", "12345");
  tree.file("data/audio-cache/sub/inner.mp3", "123");
  tree.link("data/audio-cache/link.mp3", tree.file("elsewhere/huge.bin", std::string(1000, 'x')));
  std::vector<DirectoryEntry> entries;
  ASSERT_EQ(list_directory(cache, entries), "");
  // Byte order puts the capital A first, then link.mp3, then sub, which fixes the indexes used
  // below.
  std::sort(entries.begin(), entries.end(), [](auto& a, auto& b) { return a.name < b.name; });
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].name, "Apito [0123456789ab].mp3");
  EXPECT_TRUE(entries[0].is_file);
  EXPECT_TRUE(entries[1].is_symlink && !entries[1].is_file);
  EXPECT_TRUE(entries[2].is_directory);

  std::uint64_t size = 0;
  ASSERT_EQ(size_of(cache + "/Apito [0123456789ab].mp3", size), "");
  EXPECT_EQ(size, 5u);
  // Links are not followed when a folder is sized.
  ASSERT_EQ(size_of(cache, size), "");
  // 5 bytes from the first file and 3 from sub/inner.mp3; following the link would add another
  // 1000.
  EXPECT_EQ(size, 8u);

  // Starts as true so that the false below must have been written by the call. A missing path is
  // an answer here, not an error.
  bool exists = true;
  ASSERT_EQ(path_exists(tree.path("data/nothing"), exists), "");
  EXPECT_FALSE(exists);
  ASSERT_EQ(path_exists(cache, exists), "");
  EXPECT_TRUE(exists);
}

}  // namespace
}  // namespace orvane::shell
