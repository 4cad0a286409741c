#pragma once
// The files a picked folder holds, as a browser's folder upload hands them to the page.
#include <string>
#include <vector>

namespace orvane::shell {

/// Every regular file below `folder`, at any depth, in path order. Folders that cannot be
/// read are passed over; links to folders are not followed, so a link loop cannot trap it.
/// Any thread.
std::vector<std::string> files_in_folder(const std::string& folder);

}  // namespace orvane::shell
