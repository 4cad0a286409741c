#pragma once
// Verification of minisign signatures with libsodium: Ed25519 over the message itself
// (the legacy "Ed" form) or over its BLAKE2b-512 digest ("ED"), plus the global
// signature over the signature and its trusted comment.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "shell/updater/error.h"

namespace orvane::shell::updater {

struct Verified {
  std::string trusted_comment;
};

/// Verifies `message` against `signature` and `public_key`, both given as the base64
/// encoding of minisign's text files (the ".minisig" file and the public key file).
/// With `signed_version`, the trusted comment must also hold the field
/// "version:<that text>" (fields are separated by tabs or blanks).
Outcome<Verified> verify_minisign(std::span<const std::uint8_t> message, std::string_view signature,
                                  std::string_view public_key,
                                  const std::optional<std::string>& signed_version);

/// The version named by a trusted comment's "version:" field, or nothing.
std::optional<std::string> signed_version_of(std::string_view trusted_comment);

}  // namespace orvane::shell::updater
