/*
 * Checks that a message was signed by the owner of a public key. Key and signature arrive as
 * base64 around a whole text file, whose lines hold base64 again, so decoding happens twice.
 * verify_minisign drives the steps: read the key, split the signature file, compare key ids,
 * verify the message, verify the trusted comment, and last compare the version named in it. The
 * comment is used only after its own signature has passed.
 */
#include "shell/updater/minisign.h"

#include <sodium.h>

#include <array>
#include <vector>

namespace orvane::shell::updater {
namespace {

constexpr std::size_t kKeyIdBytes = 8;
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";

Error fail(ErrorKind kind, std::string detail) { return Error{kind, std::move(detail)}; }

// The static runs sodium_init once, even with several threads calling; it returns 1 when the
// library was already started, hence the test for >= 0. A failed start is remembered and not tried
// again.
bool ensure_sodium() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// Strict decoding: no character is skipped, and since no end pointer is passed, anything left
// after the base64 makes the call fail. The buffer is an upper bound, cut down to the real length
// afterwards: 8 characters reserve 9 bytes and yield at most 6.
std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
  std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0)
    return std::nullopt;
  out.resize(length);
  return out;
}

// Each lead byte sets how many continuation bytes follow and gives the top bits of the code point.
// For E2 82 AC, cp goes from 0x2 to 0x82 to 0x20AC. Lead bytes C0 and C1 are left out because they
// could only begin overlong forms.
bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t extra;
    std::uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      extra = 1, cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2, cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3, cp = c & 0x07;
    } else {
      return false;
    }
    // The last continuation byte sits at i + extra, so a sequence cut off by the end of the text
    // is refused before it is read.
    if (i + extra >= s.size()) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms, surrogates and code points past U+10FFFF are not text.
    if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += extra + 1;
  }
  return true;
}

// The lines of a decoded key or signature file, without line ends.
std::vector<std::string_view> lines_of(std::string_view text) {
  // The views point into the given text, which must outlive them. A final line end adds no empty
  // line, but blank lines in between are kept, so callers skip those themselves.
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    auto line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// Decodes the outer base64 text into a file's text; refuses bytes that are no UTF-8.
Outcome<std::string> file_text(std::string_view base64, const char* what) {
  auto bytes = decode_base64(base64);
  if (!bytes) return fail(ErrorKind::base64, std::string(what) + " is not valid base64");
  std::string text(bytes->begin(), bytes->end());
  if (!valid_utf8(text)) return fail(ErrorKind::invalid_text, std::string(what) + " is not valid text");
  return text;
}

struct PublicKey {
  std::array<std::uint8_t, kKeyIdBytes> id;
  std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> key;
};

Outcome<PublicKey> read_public_key(std::string_view base64) {
  auto text = file_text(base64, "public key");
  if (!text.ok()) return text.error();
  // The key line is the first line that is not the untrusted comment.
  for (auto line : lines_of(text.value())) {
    if (line.empty() || line.starts_with(kUntrustedPrefix)) continue;
    auto raw = decode_base64(line);
    if (!raw) return fail(ErrorKind::base64, "public key line is not valid base64");
    // The decoded line is two algorithm letters, the 8-byte key id and the 32-byte key, 42 bytes
    // together. The first candidate line decides; a wrong one is an error, not a reason to look
    // further.
    if (raw->size() != 2 + kKeyIdBytes + crypto_sign_PUBLICKEYBYTES || (*raw)[0] != 'E' || (*raw)[1] != 'd')
      return fail(ErrorKind::signature, "not a minisign Ed25519 public key");
    PublicKey key;
    std::copy(raw->begin() + 2, raw->begin() + 2 + kKeyIdBytes, key.id.begin());
    std::copy(raw->begin() + 2 + kKeyIdBytes, raw->end(), key.key.begin());
    return key;
  }
  return fail(ErrorKind::signature, "public key has no key line");
}

}  // namespace

// Walks the fields from left to right and returns the first with the prefix:
// "timestamp:5\tversion:1.2.0" gives "1.2.0". Two separators in a row make an empty field, which
// matches nothing. A bare "version:" gives an empty text, not nothing.
std::optional<std::string> signed_version_of(std::string_view comment) {
  std::size_t start = 0;
  while (start <= comment.size()) {
    auto end = comment.find_first_of("\t ", start);
    if (end == std::string_view::npos) end = comment.size();
    const auto field = comment.substr(start, end - start);
    if (field.starts_with("version:")) return std::string(field.substr(8));
    start = end + 1;
  }
  return std::nullopt;
}

Outcome<Verified> verify_minisign(std::span<const std::uint8_t> message, std::string_view signature,
                                  std::string_view public_key, const std::optional<std::string>& signed_version) {
  if (!ensure_sodium()) return fail(ErrorKind::signature, "libsodium could not start");
  auto key = read_public_key(public_key);
  if (!key.ok()) return key.error();
  auto text = file_text(signature, "signature");
  if (!text.ok()) return text.error();

  // untrusted comment, signature, trusted comment, global signature: in that order.
  std::vector<std::string_view> lines;
  // Blank lines are dropped so that the four parts can be found by position.
  for (auto line : lines_of(text.value()))
    if (!line.empty()) lines.push_back(line);
  if (lines.size() < 4 || !lines[0].starts_with(kUntrustedPrefix) || !lines[2].starts_with(kTrustedPrefix))
    return fail(ErrorKind::signature, "not a minisign signature");
  auto sig = decode_base64(lines[1]);
  auto global = decode_base64(lines[3]);
  if (!sig || !global) return fail(ErrorKind::base64, "signature line is not valid base64");
  // Both lengths must be checked before the fixed offsets below are used: 74 bytes for the
  // signature line (2 + 8 + 64), 64 for the global one.
  if (sig->size() != 2 + kKeyIdBytes + crypto_sign_BYTES || global->size() != crypto_sign_BYTES)
    return fail(ErrorKind::signature, "signature has the wrong length");
  const bool prehashed = (*sig)[0] == 'E' && (*sig)[1] == 'D';
  const bool legacy = (*sig)[0] == 'E' && (*sig)[1] == 'd';
  if (!prehashed && !legacy) return fail(ErrorKind::signature, "unknown signature algorithm");
  // Comparing ids first gives a clearer error for a different key; the id proves nothing by
  // itself, the verification below does.
  if (!std::equal(key.value().id.begin(), key.value().id.end(), sig->begin() + 2))
    return fail(ErrorKind::signature, "signed with another key");
  const std::uint8_t* sig_bytes = sig->data() + 2 + kKeyIdBytes;

  int rc;
  // The signature's own letters choose the form. A prehashed one was made over the 64-byte digest,
  // so the message must be hashed the same way before verifying.
  if (prehashed) {
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest;
    crypto_generichash(digest.data(), digest.size(), message.data(), message.size(), nullptr, 0);
    rc = crypto_sign_verify_detached(sig_bytes, digest.data(), digest.size(), key.value().key.data());
  } else {
    rc = crypto_sign_verify_detached(sig_bytes, message.data(), message.size(), key.value().key.data());
  }
  if (rc != 0) return fail(ErrorKind::signature, "signature does not verify");

  // The global signature covers the signature and its trusted comment.
  const auto comment = lines[2].substr(kTrustedPrefix.size());
  // Only the 64 signature bytes are covered, without the algorithm letters and key id before them,
  // followed directly by the comment text without its prefix or line end.
  std::vector<std::uint8_t> covered(sig_bytes, sig_bytes + crypto_sign_BYTES);
  covered.insert(covered.end(), comment.begin(), comment.end());
  if (crypto_sign_verify_detached(global->data(), covered.data(), covered.size(), key.value().key.data()) != 0)
    return fail(ErrorKind::signature, "trusted comment does not verify");

  // The versions are compared as texts, not by precedence, so "1.2.0+a" does not match "1.2.0".
  if (signed_version) {
    const auto named = signed_version_of(comment);
    if (!named) return fail(ErrorKind::signed_version, "the signature names no version");
    if (*named != *signed_version) return fail(ErrorKind::signed_version, "the signature names version " + *named);
  }
  return Verified{std::string(comment)};
}

}  // namespace orvane::shell::updater
