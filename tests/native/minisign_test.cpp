// Minisign signatures of update packages, made at test time by the real tool.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/updater/minisign.h"
#include "temp_tree.h"
#include "updater_fixture.h"

namespace orvane::shell::updater {
namespace {

using orvane::testing::Signer;
using orvane::testing::TempTree;

// Gives each test its own folder, two key pairs and a small package, so a signature by the wrong
// key can be made as easily as one by the right key.
class Signatures : public ::testing::Test {
 protected:
  std::vector<std::uint8_t> bytes(const std::string& path) {
    const std::string s = TempTree::read(path);
    return {s.begin(), s.end()};
  }
  // Declared before the signers and the package, because members are initialised in declaration
  // order and those are built from this folder.
  TempTree tree;
  Signer key{tree, "good"};
  Signer other{tree, "other"};
  std::string package = tree.file("package.bin", "the package's bytes\n");
};

// A signature passes only if the key matches and, when a version is asked for, the trusted comment
// has a version field exactly equal to it. So "1.2.3-rc.1" does not satisfy "1.2.3", nor does the
// number standing in free text.
TEST_F(Signatures, VerifyBothAlgorithmsAndTheSignedVersion) {
  const auto message = bytes(package);
  struct Case {
    const char* name;
    std::string signature;
    std::string pubkey;
    // Empty means the caller demands no version, and a comment without one is then accepted.
    std::optional<std::string> version;
    std::optional<ErrorKind> error;
  };
  const std::string prehashed = key.sign(package, "timestamp:1\tfile:package.bin\tversion:1.2.3");
  // The third argument selects the older algorithm, which signs the message itself and not its
  // hash.
  const std::string legacy = key.sign(package, "version:1.2.3", true);
  const Case cases[] = {
      {"prehashed", prehashed, key.pubkey(), "1.2.3", std::nullopt},
      {"legacy", legacy, key.pubkey(), "1.2.3", std::nullopt},
      {"blank-separated fields", key.sign(package, "file:p version:1.2.3"), key.pubkey(), "1.2.3", std::nullopt},
      {"no version required", key.sign(package, "timestamp:1"), key.pubkey(), std::nullopt, std::nullopt},
      {"another version", key.sign(package, "version:1.2.4"), key.pubkey(), "1.2.3", ErrorKind::signed_version},
      {"a longer version", key.sign(package, "version:1.2.3-rc.1"), key.pubkey(), "1.2.3", ErrorKind::signed_version},
      {"no version named", key.sign(package, "timestamp:1\tfile:package.bin"), key.pubkey(), "1.2.3",
       ErrorKind::signed_version},
      {"the version elsewhere in the comment", key.sign(package, "release 1.2.3"), key.pubkey(), "1.2.3",
       ErrorKind::signed_version},
      {"another key", other.sign(package, "version:1.2.3"), key.pubkey(), "1.2.3", ErrorKind::signature},
      {"another key, legacy", other.sign(package, "version:1.2.3", true), key.pubkey(), "1.2.3",
       ErrorKind::signature},
      {"signature not base64", "not base64!", key.pubkey(), "1.2.3", ErrorKind::base64},
      {"key not base64", prehashed, "%%%", "1.2.3", ErrorKind::base64},
      {"empty signature", "", key.pubkey(), "1.2.3", ErrorKind::signature},
      {"signature not text", "/w==", key.pubkey(), "1.2.3", ErrorKind::invalid_text},
      {"a public key for a signature", key.pubkey(), key.pubkey(), "1.2.3", ErrorKind::signature},
  };
  for (const auto& c : cases) {
    auto result = verify_minisign(message, c.signature, c.pubkey, c.version);
    // The detail is read only when the result failed, since a successful one holds no error.
    ASSERT_EQ(result.ok(), !c.error) << c.name << ": " << (result.ok() ? "" : result.error().detail);
    if (c.error) {
      EXPECT_EQ(result.error().kind, *c.error) << c.name << ": " << result.error().detail;
    }
  }
}

TEST_F(Signatures, RefuseChangedBytesAndAChangedTrustedComment) {
  auto message = bytes(package);
  const std::string signature = key.sign(package, "version:1.2.3");
  const std::string legacy = key.sign(package, "version:1.2.3", true);
  for (const auto& sig : {signature, legacy}) {
    // Each damage starts from a fresh copy, so the flipped bit is not also present in the
    // shortened message.
    auto flipped = message;
    flipped[3] ^= 0x01;
    EXPECT_EQ(verify_minisign(flipped, sig, key.pubkey(), "1.2.3").error().kind, ErrorKind::signature);
    auto truncated = message;
    truncated.pop_back();
    EXPECT_EQ(verify_minisign(truncated, sig, key.pubkey(), "1.2.3").error().kind, ErrorKind::signature);
  }
  // Someone edits the trusted comment to name the version they want: the global
  // signature no longer verifies.
  const std::string unversioned = key.sign(package, "version:1.0.0");
  std::string text = TempTree::read(package + ".good.minisig");
  const auto at = text.find("version:1.0.0");
  // Guards the replace below, which throws when given npos as its position.
  ASSERT_NE(at, std::string::npos);
  // 13 is the length of "version:1.0.0", so just that field is swapped and the rest of the
  // signature file stays intact.
  text.replace(at, 13, "version:1.2.3");
  const std::string edited = tree.file("edited.minisig", text);
  auto result = verify_minisign(message, orvane::testing::base64_of_file(edited), key.pubkey(), "1.2.3");
  ASSERT_FALSE(result.ok());
  // The edited comment names the very version asked for, so the version check would be satisfied;
  // the refusal has to come from the signature.
  EXPECT_EQ(result.error().kind, ErrorKind::signature);
  (void)unversioned;
}

}  // namespace
}  // namespace orvane::shell::updater
