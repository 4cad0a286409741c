/*
 * Turns a handover into one run of NUL-ended fields and back, makes its relative arguments
 * absolute, and checks or repairs UTF-8. Encoding and decoding know the fields only by position,
 * so both must keep the same order. The two UTF-8 functions walk the text with one shared routine
 * and are separate from the payload, whose bytes pass unchanged.
 */
#include "shell/handover_payload.h"

#include <cstdint>

namespace orvane::shell {
namespace {

// Length of the valid UTF-8 sequence at `i`, or 0 when the bytes there are not one.
std::size_t sequence_length(std::string_view s, std::size_t i) {
  const auto b = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
  const std::uint8_t c = b(i);
  if (c < 0x80) return 1;
  std::size_t n;
  // These limits apply to the second byte alone; later bytes may be anything from 0x80 to 0xBF. So
  // E0 80 80 fails, as its second byte is below 0xA0.
  std::uint8_t lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) lo = 0xA0;       // no overlong forms
    if (c == 0xED) hi = 0x9F;       // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;       // nothing above U+10FFFF
  } else {
    return 0;
  }
  // Tested before any following byte is read; a sequence cut off by the end of the text is
  // invalid.
  if (i + n > s.size()) return 0;
  if (b(i + 1) < lo || b(i + 1) > hi) return 0;
  for (std::size_t k = 2; k < n; ++k) {
    if (b(i + k) < 0x80 || b(i + k) > 0xBF) return 0;
  }
  return n;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = sequence_length(text, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string repair_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = sequence_length(text, i);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      // Moves on by one byte, so each stray byte gets its own mark: E2 82 followed by A becomes
      // two marks and A.
      ++i;
    } else {
      out.append(text.substr(i, n));
      i += n;
    }
  }
  return out;
}

std::string encode_handover(const Handover& handover) {
  std::string payload;
  for (const std::string* field : {&handover.working_directory, &handover.activation_token}) {
    // An empty token still writes its NUL, which keeps the arguments from the third field on.
    payload += *field;
    payload += '\0';
  }
  for (const auto& argument : handover.arguments) {
    payload += argument;
    payload += '\0';
  }
  return payload;
}

Handover decode_handover(std::string_view payload) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (std::size_t nul = payload.find('\0'); nul != std::string_view::npos; nul = payload.find('\0', start)) {
    fields.emplace_back(payload.substr(start, nul - start));
    start = nul + 1;
  }
  Handover handover;
  // A short payload is no error: fields that did not arrive stay empty.
  if (!fields.empty()) handover.working_directory = std::move(fields[0]);
  if (fields.size() > 1) handover.activation_token = std::move(fields[1]);
  for (std::size_t i = 2; i < fields.size(); ++i) handover.arguments.push_back(std::move(fields[i]));
  return handover;
}

std::vector<std::string> absolute_arguments(std::string_view working_directory, std::vector<std::string> arguments) {
  if (working_directory.empty()) return arguments;
  std::string base(working_directory);
  if (base.back() != '/') base += '/';
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    std::string& argument = arguments[i];
    if (argument.empty() || argument.front() == '/' || argument.front() == '-') continue;
    // Plain joining, with dots left alone: under /home/a, ../b.wav becomes /home/a/../b.wav.
    argument = base + argument;
  }
  return arguments;
}

}  // namespace orvane::shell
