#pragma once
// The bytes a later launch hands to the running instance: its working directory, the
// desktop's activation token (empty when it gave none), then its arguments, its own path
// first, each ended by a NUL byte, the one byte no path or argument can hold. Bytes are
// kept as they are: a name in another encoding arrives as the file system spells it.
#include <string>
#include <string_view>
#include <vector>

namespace orvane::shell {

struct Handover {
  std::string working_directory;
  /// XDG_ACTIVATION_TOKEN or DESKTOP_STARTUP_ID of the later launch, for raising the window.
  std::string activation_token;
  std::vector<std::string> arguments;
};

/// Builds the payload.
std::string encode_handover(const Handover& handover);

/// Reads a payload; a last field cut short (no NUL after it) is dropped.
Handover decode_handover(std::string_view payload);

/// `arguments` with every one after the program's own path that names a relative path
/// (not empty, not an option) made absolute under `working_directory`.
std::vector<std::string> absolute_arguments(std::string_view working_directory, std::vector<std::string> arguments);

/// Replaces every invalid UTF-8 sequence with U+FFFD.
std::string repair_utf8(std::string_view text);
bool is_valid_utf8(std::string_view text);

}  // namespace orvane::shell
