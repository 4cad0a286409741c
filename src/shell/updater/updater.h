#pragma once
// The updater facility: finds a newer release in a manifest, downloads and verifies its
// package, and installs it for the kind of package the program was built as.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/updater/error.h"
#include "shell/updater/manifest.h"

namespace orvane::shell::updater {

/// This platform's name in a manifest's "platforms".
inline constexpr std::string_view kPlatform = "linux-x86_64";

/// The kind of package the executable was built as. Only an AppImage updates in place
/// on this platform; MSI and NSIS are another platform's and never install here.
enum class PackageKind { none, deb, rpm, appimage, msi, nsis };

std::optional<PackageKind> parse_package_kind(std::string_view name);
std::string_view package_kind_name(PackageKind kind);
/// True only for a kind that `install` can install on this platform.
bool installs_in_place(PackageKind kind);

/// True when `bytes` begin as an AppImage for this platform does: a 64-bit little-endian
/// ELF file for x86-64 with the AppImage mark (type 1 or 2) in its identification bytes.
bool is_x86_64_appimage(std::span<const std::uint8_t> bytes);

/// The facility's settings, fixed when it is prepared.
struct UpdaterConfig {
  std::string pubkey;  // base64 of the minisign public key file
  bool require_signed_version = true;
  bool dangerous_insecure_transport = false;  // never set by this program
  bool allow_downgrades = false;
  PackageKind package_kind = PackageKind::none;
  /// A download that moves fewer than `stall_bytes` per second for `stall_window` ends.
  std::uint32_t stall_bytes = 1;
  std::chrono::seconds stall_window{60};
  /// A CA file trusted instead of the system's store; only test builds set one.
  std::optional<std::string> ca_file;
};

/// The platform names looked up in a manifest, in order: one that names the package
/// kind first, then the plain one.
std::vector<std::string> targets_for(PackageKind kind);

/// A release found by a check, with the settings its download and install use.
struct FoundRelease {
  Release release;
  UpdaterConfig settings;
};

/// Largest manifest answer read.
inline constexpr std::uint64_t kMaxManifestBytes = 1024 * 1024;
/// Largest package held in memory.
inline constexpr std::uint64_t kMaxPackageBytes = 1024ull * 1024 * 1024;

class Updater {
 public:
  /// Fails with `insecure_transport` when an endpoint is not https, and `installer`
  /// when the updater cannot be set up (no endpoint, a current version that is no
  /// semantic version, the executable's own path not found).
  static Outcome<Updater> build(UpdaterConfig config, std::vector<std::string> endpoints,
                                std::chrono::milliseconds timeout, std::string current_version);

  /// One GET of the endpoint: nothing when there is no newer release (status 204, or
  /// a version not above the current one), or the release.
  Outcome<std::optional<FoundRelease>> check() const;

 private:
  Updater() = default;
  UpdaterConfig config_;
  std::vector<std::string> endpoints_;
  std::chrono::milliseconds timeout_{0};
  SemVer current_;
};

/// Per received chunk: its length and the announced total length, if any.
using ChunkCallback = std::function<void(std::size_t length, std::optional<std::uint64_t> total)>;

/// Downloads the release's package (no time limit, but a stalled transfer ends) and
/// verifies its signature; answers the verified bytes.
Outcome<std::vector<std::uint8_t>> download(const FoundRelease& found, const ChunkCallback& on_chunk);

/// The "Content-Length" value read as a whole decimal number: an optional leading "+",
/// then digits only. Nothing when it is malformed.
std::optional<std::uint64_t> parse_content_length(std::string_view value);

/// Installs verified package bytes. For an AppImage the file named by the APPIMAGE
/// environment variable (the file it links to, when it is a link) is replaced
/// atomically, the new file is started with this process's arguments once this process
/// has ended, and the process ends with exit code 0: on success this never returns.
/// Bytes that are no x86-64 AppImage are refused first. Answers the failure otherwise.
Error install(const FoundRelease& found, std::span<const std::uint8_t> bytes);

/// Replaces `target` with `bytes`: written beside it, made executable, renamed over it.
/// Leaves `target` untouched on any failure.
std::optional<Error> replace_file(const std::string& target, std::span<const std::uint8_t> bytes);

/// The running executable's path, or nothing.
std::optional<std::string> executable_path();

}  // namespace orvane::shell::updater
