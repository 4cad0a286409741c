/*
 * Makes a uniquely named folder under the system's temporary directory and removes it with all its
 * content in the destructor. The helpers take paths relative to that folder, create missing
 * parents and return absolute paths, while read and exists take absolute ones.
 */
#pragma once
// A private folder for tests that need real files, removed when the test ends.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace orvane::testing {

class TempTree {
 public:
  TempTree() {
    // mkdtemp writes the chosen name over the X characters, so the pattern must be a writable
    // string.
    std::string pattern = (std::filesystem::temp_directory_path() / "orvane-test-XXXXXX").string();
    root_ = ::mkdtemp(pattern.data());
    // Canonical from the start, so expected paths compare equal to resolved ones.
    root_ = std::filesystem::canonical(root_).string();
  }
  ~TempTree() {
    // With an error code remove_all reports a failure instead of throwing, which would end the
    // program from a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  // A copy would remove the same folder a second time, while the other object still uses it.
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::string& root() const { return root_; }
  std::string path(const std::string& relative) const { return root_ + "/" + relative; }

  std::string dir(const std::string& relative) const {
    std::filesystem::create_directories(path(relative));
    return path(relative);
  }
  std::string file(const std::string& relative, const std::string& content = "x") const {
    std::filesystem::create_directories(std::filesystem::path(path(relative)).parent_path());
    // The stream is a temporary, closed at the end of this statement, so the content is written
    // out before the path is returned.
    std::ofstream(path(relative), std::ios::binary) << content;
    return path(relative);
  }
  void link(const std::string& relative, const std::string& target) const {
    std::filesystem::create_directories(std::filesystem::path(path(relative)).parent_path());
    std::filesystem::create_symlink(target, path(relative));
  }
  static std::string read(const std::string& absolute) {
    std::ifstream in(absolute, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static bool exists(const std::string& absolute) {
    struct stat info;
    // lstat does not follow links, so a link whose target is missing still counts as existing.
    return ::lstat(absolute.c_str(), &info) == 0;
  }

 private:
  std::string root_;
};

}  // namespace orvane::testing
