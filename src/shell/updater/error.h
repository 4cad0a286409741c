#pragma once
// Failures of the updater facility, by kind, and the value-or-failure it answers.
#include <string>
#include <utility>
#include <variant>

namespace orvane::shell::updater {

enum class ErrorKind {
  signature,           // the minisign signature does not verify, or does not fit the key
  base64,              // the signature or the key is not valid base64
  invalid_text,        // the decoded signature or key is not valid UTF-8 text
  signed_version,      // the trusted comment names no version, or another one
  manifest,            // JSON, but not a release in the manifest format
  release_not_found,   // the manifest request answered an unsuccessful status
  target_not_found,    // the release has no entry for this platform nor its fallbacks
  http,                // the HTTPS client failed: connection, TLS, time limit, reading
  download_status,     // the package request answered an unsuccessful status
  insecure_transport,  // an address that is not https
  serialization,       // an answer that is not JSON at all
  date,                // a publication date that is not an RFC 3339 date-time
  io,                  // file system, temporary file
  installer,           // the install could not be carried out or started
};

struct Error {
  ErrorKind kind;
  std::string detail;  // for the standard error stream only; never shown to the page
};

/// A value, or the failure that stands in its place.
template <class T>
class Outcome {
 public:
  Outcome(T value) : v_(std::move(value)) {}  // NOLINT: implicit by design
  Outcome(Error error) : v_(std::move(error)) {}  // NOLINT
  bool ok() const { return v_.index() == 0; }
  T& value() { return std::get<0>(v_); }
  const T& value() const { return std::get<0>(v_); }
  const Error& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, Error> v_;
};

}  // namespace orvane::shell::updater
