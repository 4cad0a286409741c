/*
 * Fetches one https address with libcurl, blocking the calling thread until the transfer ends.
 * While it runs, libcurl hands header lines and body pieces to two callbacks, which fill a shared
 * Transfer and pass progress on to the request's own hooks. A callback can stop the transfer only
 * by its return value, so it leaves the reason in a flag that is read afterwards. An unsuccessful
 * HTTP status is still a response here, left for the caller to judge.
 */
#include "shell/updater/https_client.h"

#include <curl/curl.h>

#include <cctype>
#include <memory>
#include <new>

namespace orvane::shell::updater {
namespace {

// What the callbacks share with https_get. It lives on that function's stack, which suffices
// because the transfer ends before the function returns.
struct Transfer {
  const HttpsRequest* request;
  CURL* handle;
  HttpsResponse response;
  bool headers_reported = false;
  bool too_large = false;
  bool out_of_memory = false;
};

std::string lower(std::string s) {
  // The cast matters: std::tolower is undefined for a negative char.
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string trim(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::string line(data, size * count);
  // Each answer (a redirect, an interim 1xx) starts again with its status line.
  if (line.starts_with("HTTP/")) {
    t->response.headers.clear();
    return size * count;
  }
  const auto colon = line.find(':');
  // Splitting at the first colon keeps later ones in the value, and trimming drops the line's
  // CRLF. Names are stored in lower case, so lookups must use it too; a repeated name keeps its
  // last value.
  if (colon != std::string::npos) t->response.headers[lower(line.substr(0, colon))] = trim(line.substr(colon + 1));
  return size * count;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t length = size * count;
  // The first piece of body shows that the headers are complete, so on_headers runs once, before
  // anything is stored.
  if (!t->headers_reported) {
    t->headers_reported = true;
    curl_easy_getinfo(t->handle, CURLINFO_RESPONSE_CODE, &t->response.status);
    if (t->request->on_headers) t->request->on_headers(t->response.status, t->response.headers);
  }
  // A limit of 0 means none. With a limit of 10 and 8 bytes held, 2 more are accepted and 3 are
  // refused. This also catches an answer that did not announce its length.
  if (t->request->max_body_bytes && t->response.body.size() + length > t->request->max_body_bytes) {
    t->too_large = true;
    return 0;  // ends the transfer with a write error
  }
  try {
    t->response.body.insert(t->response.body.end(), data, data + length);
  } catch (const std::bad_alloc&) {
    // Never through the client's C frames: the transfer ends and the caller is told.
    t->out_of_memory = true;
    return 0;
  }
  // Reports the size of this piece, not the running total.
  if (t->request->on_chunk) t->request->on_chunk(length);
  return length;
}

bool global_init() {
  // The static runs the initialisation once, even when several workers arrive together, and a
  // failure is remembered for later calls.
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

}  // namespace

Outcome<HttpsResponse> https_get(const HttpsRequest& request) {
  if (!lower(request.url).starts_with("https://")) return Error{ErrorKind::insecure_transport, "not an https address"};
  if (!global_init()) return Error{ErrorKind::http, "the HTTPS client could not start"};
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) return Error{ErrorKind::http, "the HTTPS client could not start"};
  CURL* h = curl.get();

  Transfer transfer{&request, h, {}, false, false};
  curl_slist* header_list = nullptr;
  for (const auto& [name, value] : request.headers)
    header_list = curl_slist_append(header_list, (name + ": " + value).c_str());
  // libcurl does not copy the list, so it has to outlive the transfer.
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(header_list, &curl_slist_free_all);

  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
  // Keeps a redirect from leading to plain http.
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);  // worker threads: no SIGALRM for time-outs
  curl_easy_setopt(h, CURLOPT_USERAGENT, "Orvane-updater");
  // Replaces the default certificate authorities for this request; verification stays on.
  if (request.ca_file) curl_easy_setopt(h, CURLOPT_CAINFO, request.ca_file->c_str());
  // An answer that announces more than the limit is refused before its body is read.
  if (request.max_body_bytes)
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.max_body_bytes));
  // Without a positive time-out the whole transfer has no time limit, though a stalled one can
  // still end through the low-speed rule.
  if (request.timeout.count() > 0) curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, static_cast<long>(request.connect_timeout.count()));
  // Ends a transfer that stays below the given bytes per second for the whole window; both values
  // are needed.
  if (request.low_speed_bytes > 0 && request.low_speed_window.count() > 0) {
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(request.low_speed_bytes));
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(request.low_speed_window.count()));
  }
  if (headers) curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);

  const CURLcode rc = curl_easy_perform(h);
  // The flags are read before rc, which would show a refusal by on_body only as a general write
  // error.
  if (transfer.out_of_memory) return Error{ErrorKind::io, "no memory left for the answer"};
  if (transfer.too_large || rc == CURLE_FILESIZE_EXCEEDED) return Error{ErrorKind::http, "the answer is larger than allowed"};
  if (rc != CURLE_OK) return Error{ErrorKind::http, curl_easy_strerror(rc)};
  // Read again because an answer without a body may never reach on_body, which would leave the
  // status unset.
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &transfer.response.status);
  // A member is not moved implicitly on return; without std::move the whole body would be copied.
  return std::move(transfer.response);
}

}  // namespace orvane::shell::updater
