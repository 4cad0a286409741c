#include "shell/folder_files.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace orvane::shell {

std::vector<std::string> files_in_folder(const std::string& folder) {
  namespace fs = std::filesystem;
  std::vector<std::string> files;
  std::error_code error;
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
  if (error) return files;
  for (const fs::recursive_directory_iterator end; it != end; it.increment(error)) {
    // A walk that cannot step on (a folder gone while listed) keeps what it found.
    if (error) break;
    std::error_code ignored;
    if (it->is_regular_file(ignored)) files.push_back(it->path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace orvane::shell
