/*
 * Checks which paths files_in_folder returns for small trees built on disk. The result holds full
 * paths in sorted order, with files of any extension and no entries for the folders themselves. It
 * carries no error: a folder that is missing or can't be read adds nothing to the list.
 */
#include "shell/folder_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "temp_tree.h"

namespace orvane::shell {
namespace {

using testing::TempTree;

TEST(FilesInFolder, ListsEveryFileAtAnyDepthInPathOrder) {
  TempTree tree;
  tree.file("show/b.wav");
  tree.file("show/a.mp3");
  tree.file("show/sub/deeper/c.ogg");
  tree.file("show/notes.txt");
  tree.dir("show/empty");
  EXPECT_EQ(files_in_folder(tree.path("show")),
            (std::vector<std::string>{tree.path("show/a.mp3"), tree.path("show/b.wav"), tree.path("show/notes.txt"),
                                      tree.path("show/sub/deeper/c.ogg")}));
}

TEST(FilesInFolder, FollowsLinksToFilesButNotToFolders) {
  TempTree tree;
  tree.file("show/a.wav");
  tree.file("elsewhere/b.wav");
  tree.link("show/b-link.wav", tree.path("elsewhere/b.wav"));
  // A link back to the folder itself would walk for ever if it were followed.
  tree.link("show/loop", tree.path("show"));
  // A linked file is listed under the link's own path, not its target's.
  EXPECT_EQ(files_in_folder(tree.path("show")),
            (std::vector<std::string>{tree.path("show/a.wav"), tree.path("show/b-link.wav")}));
}

TEST(FilesInFolder, PassesOverWhatCannotBeRead) {
  // Mode 0 doesn't stop root, so locked/b.wav would be listed and the expectation below would
  // fail.
  if (::geteuid() == 0) GTEST_SKIP() << "the superuser reads every folder";
  TempTree tree;
  tree.file("show/a.wav");
  tree.file("show/locked/b.wav");
  ::chmod(tree.path("show/locked").c_str(), 0);
  // EXPECT lets the test go on after a failure, so the mode is restored either way.
  EXPECT_EQ(files_in_folder(tree.path("show")), (std::vector<std::string>{tree.path("show/a.wav")}));
  ::chmod(tree.path("show/locked").c_str(), 0700);
}

TEST(FilesInFolder, AnswersNothingForAMissingFolderOrAFile) {
  TempTree tree;
  tree.file("a.wav");
  EXPECT_TRUE(files_in_folder(tree.path("gone")).empty());
  EXPECT_TRUE(files_in_folder(tree.path("a.wav")).empty());
}

}  // namespace
}  // namespace orvane::shell
