// The opener facility: addresses and paths opened with the system's default program, and
// a file shown in the file manager.
#include <sys/stat.h>

#include <algorithm>
#include <cctype>

#include "shell/canonical_path.h"
#include "shell/facilities.h"
#include "shell/facilities/facility.h"
#include "shell/file_operations.h"
#include "shell/handover_payload.h"

namespace orvane::shell {

std::string file_uri_of(const std::string& path) {
  static const char* hex = "0123456789ABCDEF";
  std::string uri = "file://";
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += hex[c >> 4];
      uri += hex[c & 15];
    }
  }
  return uri;
}

namespace facility {
namespace {

constexpr std::size_t kMaxUrlBytes = 32 * 1024;

bool is_acceptable_url(const std::string& url) {
  if (url.empty() || url.size() > kMaxUrlBytes || !is_valid_utf8(url)) return false;
  // Blanks and control characters have no place in an address and could split it.
  return std::none_of(url.begin(), url.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u <= 0x20 || u == 0x7F;
  });
}

void open_url(Context& context, const Call& call) {
  const std::string* url = string_arg(call.args, "url");
  if (!url) return answer(call, bad_argument(call.name, "url"));
  if (!is_acceptable_url(*url) || !context.grants.opener_admits_url(*url)) {
    return answer(call, failed("forbidden: " + call.name + " may not open " + *url +
                               ": only http, https, mailto and tel addresses are allowed"));
  }
  context.desktop.open_uri(*url, [call](std::string error) { answer_done(call, error); });
}

// Whether `path` exists; answered as not found (or why it cannot be told) when it does not.
bool exists_or_answer(const Call& call, const std::string& path) {
  bool exists = false;
  if (FileError error = path_exists(path, exists); !error.empty() || !exists) {
    answer(call, failed(error.empty() ? "not_found: " + path + " does not exist" : error));
    return false;
  }
  return true;
}

void open_path(Context& context, const Call& call) {
  const Resolved target = context.resolve_for(call.name, call.args);
  if (!target.error.empty()) return answer(call, failed(target.error));
  if (!exists_or_answer(call, target.path)) return;
  // Folders only: a file the page wrote in the data folder (a program, a launcher)
  // would be run by its default handler.
  struct stat info;
  if (::stat(target.path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    return answer(call, failed("forbidden: " + call.name + " opens folders only, and " + target.path + " is not one"));
  }
  context.desktop.open_uri(file_uri_of(target.path), [call](std::string error) { answer_done(call, error); });
}

void reveal_item_in_dir(Context& context, const Call& call) {
  // Granted without a scope; the path is still resolved before the file manager sees it.
  const std::string* given = string_arg(call.args, "path");
  if (!given) return answer(call, bad_argument(call.name, "path"));
  CanonicalPath resolved = canonicalize_path(*given, context.directories.home, context.working_directory);
  if (!resolved.path) return answer(call, failed(resolved.error));
  if (!exists_or_answer(call, *resolved.path)) return;
  context.desktop.reveal(*resolved.path, [call](std::string error) { answer_done(call, error); });
}

}  // namespace

const Table& opener_table() {
  static const Table table{"opener",
                           {{"opener:open_url", &open_url},
                            {"opener:open_path", &open_path},
                            {"opener:reveal_item_in_dir", &reveal_item_in_dir}}};
  return table;
}

}  // namespace facility
}  // namespace orvane::shell
