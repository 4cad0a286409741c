#pragma once
// The text a later launch hands to the running instance: its working directory, then
// "|", then its arguments (its own path first) joined with "|", ended by a NUL byte.
#include <string>
#include <string_view>
#include <vector>

namespace orvane::shell {

struct Handover {
  std::string working_directory;
  std::vector<std::string> arguments;
};

/// Builds the payload, NUL byte included. An invalid UTF-8 working directory is sent empty.
std::string encode_handover(std::string_view working_directory, const std::vector<std::string>& arguments);

/// Reads a payload up to its first NUL byte, repairs invalid UTF-8 with U+FFFD and
/// splits it at every "|".
Handover decode_handover(std::string_view payload);

/// Replaces every invalid UTF-8 sequence with U+FFFD.
std::string repair_utf8(std::string_view text);
bool is_valid_utf8(std::string_view text);

}  // namespace orvane::shell
