#pragma once
// One HTTPS GET with libcurl: the system's trust store (or a given CA file), proxies
// from the usual environment variables, https only (redirects included).
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "shell/updater/error.h"

namespace orvane::shell::updater {

struct HttpsRequest {
  std::string url;
  std::map<std::string, std::string> headers;
  /// Limit of the whole request; zero for none.
  std::chrono::milliseconds timeout{0};
  /// A transfer slower than `low_speed_bytes` per second for `low_speed_window` ends.
  std::uint32_t low_speed_bytes = 0;
  std::chrono::seconds low_speed_window{0};
  std::chrono::seconds connect_timeout{30};
  /// The answer's body may hold at most this many bytes; one that announces more is
  /// refused before its body is read.
  std::uint64_t max_body_bytes = 0;
  /// The CA file to trust instead of the system's store (test builds only).
  std::optional<std::string> ca_file;
  /// Called with the status and headers (lower-case names) before the first chunk.
  std::function<void(long status, const std::map<std::string, std::string>& headers)> on_headers;
  /// Called for each chunk of the body as it arrives.
  std::function<void(std::size_t length)> on_chunk;
};

struct HttpsResponse {
  long status = 0;
  std::map<std::string, std::string> headers;  // of the last answer, lower-case names
  std::vector<std::uint8_t> body;
};

/// Fails with `insecure_transport` for an address that is not https, `http` for any
/// failure of the client (connection, TLS, time limits, a redirect off https, an answer
/// over `max_body_bytes`), `io` when no memory is left for the answer. An unsuccessful
/// status is an answer, not a failure.
Outcome<HttpsResponse> https_get(const HttpsRequest& request);

}  // namespace orvane::shell::updater
