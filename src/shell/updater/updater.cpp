/*
 * Carries an update from the manifest to the restarted program. Updater::build validates the
 * settings, check fetches the manifest and decides whether its release is wanted, download fetches
 * the package and verifies its signature, and install puts it in place of the running AppImage and
 * relaunches. A FoundRelease carries the release and the settings from one step to the next. The
 * signature is checked in download alone, so install must be given the bytes that download
 * returned.
 */
#include "shell/updater/updater.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include "shell/updater/https_client.h"
#include "shell/updater/minisign.h"

namespace orvane::shell::updater {
namespace {

bool is_success(long status) { return status >= 200 && status <= 299; }

// The scheme of an absolute address, lower-cased by the parser; nothing when the text
// does not parse as one.
std::optional<std::string> scheme_of(const std::string& address) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), &curl_url_cleanup);
  // The flag lets schemes unknown to libcurl parse as well, so that build can report them as not
  // https rather than as unreadable.
  if (!url || curl_url_set(url.get(), CURLUPART_URL, address.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return std::nullopt;
  char* scheme = nullptr;
  if (curl_url_get(url.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK) return std::nullopt;
  // The text belongs to libcurl, so it is copied before curl_free releases it.
  std::string result(scheme);
  curl_free(scheme);
  return result;
}

std::string errno_text(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// A write may take only part of the bytes, so the loop goes on from where the last one stopped. An
// interrupted call is repeated; a write of zero bytes counts as failure, which keeps the loop from
// spinning.
bool write_all(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// This process's arguments as it received them, its own path first.
std::vector<std::string> own_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::size_t start = 0;
  while (start < all.size()) {
    const auto end = all.find('\0', start);
    // Each argument ends with a NUL, so empty arguments survive: "app\0\0-x\0" gives "app", "" and
    // "-x". Without a last NUL, the oversized length is clamped by substr to the rest.
    args.push_back(all.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return args;
}

// Starts `program` with `args` once this process has ended (so the new instance never
// finds this one still holding the single-instance claim), then ends with exit code 0.
[[noreturn]] void relaunch_and_exit(const std::string& program, std::vector<std::string> args) {
  // The list is empty when the arguments could not be read; the program's path then stands alone.
  // Otherwise that path replaces the first argument and the others are passed on unchanged.
  if (args.empty()) args.push_back(program);
  args[0] = program;
  // Everything the child needs is made before fork: after it only system calls run.
  std::vector<char*> argv;
  // These pointers refer to the strings in args, which must not change from here on.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // Taken before the fork so that the child has something to compare with: once this process has
  // ended, the child gets another parent and getppid no longer returns this value.
  const pid_t parent = ::getpid();
  const pid_t child = ::fork();
  // The child leaves the session, waits for the parent to end, and closes all descriptors from 3
  // up so that the new program inherits none of them. It ends with 127 if execv fails. The parent
  // leaves through _exit, so no destructors or exit handlers run.
  if (child == 0) {
    ::setsid();
    while (::getppid() == parent) ::usleep(10000);
    ::close_range(3, ~0U, 0);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::_exit(0);
}

}  // namespace

// Searches by comparing with package_kind_name, so the two cannot disagree, but a new kind must be
// added to this list as well. The match is exact, including case.
std::optional<PackageKind> parse_package_kind(std::string_view name) {
  for (auto kind : {PackageKind::none, PackageKind::deb, PackageKind::rpm, PackageKind::appimage, PackageKind::msi,
                    PackageKind::nsis})
    if (package_kind_name(kind) == name) return kind;
  return std::nullopt;
}

// These names also form the manifest's platform keys through targets_for, so changing one changes
// which entry is found.
std::string_view package_kind_name(PackageKind kind) {
  switch (kind) {
    case PackageKind::none: return "none";
    case PackageKind::deb: return "deb";
    case PackageKind::rpm: return "rpm";
    case PackageKind::appimage: return "appimage";
    case PackageKind::msi: return "msi";
    case PackageKind::nsis: return "nsis";
  }
  return "none";
}

bool installs_in_place(PackageKind kind) { return kind == PackageKind::appimage; }

// Looks at the header only: the ELF magic, 64-bit little-endian, the AppImage mark at offset 8
// with type 1 or 2, and the machine number. The length test comes first because it makes all the
// indexes below valid.
bool is_x86_64_appimage(std::span<const std::uint8_t> bytes) {
  constexpr std::size_t kHeaderBytes = 64;  // an ELF64 header
  constexpr std::uint16_t kMachineX86_64 = 62;
  if (bytes.size() < kHeaderBytes) return false;
  const bool elf = bytes[0] == 0x7F && bytes[1] == 'E' && bytes[2] == 'L' && bytes[3] == 'F';
  const bool elf64_little_endian = bytes[4] == 2 && bytes[5] == 1;
  const bool appimage = bytes[8] == 'A' && bytes[9] == 'I' && (bytes[10] == 1 || bytes[10] == 2);
  // The field is little-endian: the bytes 0x3E 0x00 give 62.
  const auto machine = static_cast<std::uint16_t>(bytes[18] | (bytes[19] << 8));
  return elf && elf64_little_endian && appimage && machine == kMachineX86_64;
}

// The more specific name comes first because parse_manifest takes the first target that has an
// entry; the plain platform name is the fallback for manifests without entries per package kind.
std::vector<std::string> targets_for(PackageKind kind) {
  const std::string plain(kPlatform);
  if (kind == PackageKind::none) return {plain};
  return {plain + "-" + std::string(package_kind_name(kind)), plain};
}

std::optional<std::string> executable_path() {
  char buffer[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return std::nullopt;
  // readlink does not terminate its result, so the returned length sets the end of the text.
  return std::string(buffer, static_cast<std::size_t>(n));
}

// All checks run before the Updater is made, so a caller gets either a usable one or an error.
// Each endpoint is examined, and check relies on there being at least one.
Outcome<Updater> Updater::build(UpdaterConfig config, std::vector<std::string> endpoints,
                                std::chrono::milliseconds timeout, std::string current_version) {
  if (endpoints.empty()) return Error{ErrorKind::installer, "no endpoint"};
  for (const auto& endpoint : endpoints) {
    const auto scheme = scheme_of(endpoint);
    if (!scheme) return Error{ErrorKind::installer, "the endpoint does not parse"};
    if (*scheme != "https" && !config.dangerous_insecure_transport)
      return Error{ErrorKind::insecure_transport, "the endpoint is not https"};
  }
  auto current = parse_semver(current_version);
  if (!current) return Error{ErrorKind::installer, "the program's version is not a semantic version"};
  if (!executable_path()) return Error{ErrorKind::installer, "the executable's path is not known"};
  Updater updater;
  updater.config_ = std::move(config);
  updater.endpoints_ = std::move(endpoints);
  updater.timeout_ = timeout;
  updater.current_ = *current;
  return updater;
}

// There are three outcomes: an error, an empty optional when there is nothing to install, or a
// release to hand to download.
Outcome<std::optional<FoundRelease>> Updater::check() const {
  HttpsRequest request;
  request.url = endpoints_.front();
  request.headers = {{"Accept", "application/json"}};
  request.timeout = timeout_;
  request.max_body_bytes = kMaxManifestBytes;
  request.ca_file = config_.ca_file;
  auto response = https_get(request);
  if (!response.ok()) return response.error();
  const long status = response.value().status;
  // 204 is the server's way to say that there is no update; it must be handled before the success
  // test, since it has no manifest to parse.
  if (status == 204) return std::optional<FoundRelease>{};
  if (!is_success(status)) return Error{ErrorKind::release_not_found, "the manifest answered " + std::to_string(status)};
  const auto& body = response.value().body;
  auto release = parse_manifest(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()),
                                targets_for(config_.package_kind));
  if (!release.ok()) return release.error();
  // Build metadata has no part in the order, so "1.2.0+5" is no update for "1.2.0+4". An older
  // version is offered only when downgrades are allowed.
  const int order = compare_semver(release.value().parsed_version, current_);
  if (order < 0 && !config_.allow_downgrades) return std::optional<FoundRelease>{};
  if (order == 0) return std::optional<FoundRelease>{};
  return std::optional<FoundRelease>{FoundRelease{std::move(release.value()), config_}};
}

std::optional<std::uint64_t> parse_content_length(std::string_view value) {
  if (value.starts_with('+')) value.remove_prefix(1);
  // Nineteen digits at most: 9999999999999999999 still fits 64 bits, so the sum below cannot
  // overflow. A single leading plus has already been removed and does not count.
  if (value.empty() || value.size() > 19) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return n;
}

// Holds the whole package in memory and returns it only after its signature has been verified. The
// callback reports progress on bytes not yet verified.
Outcome<std::vector<std::uint8_t>> download(const FoundRelease& found, const ChunkCallback& on_chunk) {
  const auto& release = found.release;
  HttpsRequest request;
  request.url = release.url;
  request.headers = release.headers;
  bool has_accept = false;
  // Header names ignore case but the map's keys do not, so an "accept" from the release would
  // otherwise be joined by a second "Accept".
  for (const auto& [name, value] : request.headers) {
    std::string lower = name;
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    has_accept = has_accept || lower == "accept";
  }
  if (!has_accept) request.headers["Accept"] = "application/octet-stream";
  // No limit is set for the whole request, as a large package may rightly take long; only a
  // stalled transfer is ended.
  request.low_speed_bytes = found.settings.stall_bytes;
  request.low_speed_window = found.settings.stall_window;
  request.max_body_bytes = kMaxPackageBytes;
  request.ca_file = found.settings.ca_file;

  std::optional<std::uint64_t> total;
  // Set from the status before the first chunk, so the body of an error answer is not reported as
  // progress. The total stays empty when the length is absent or unreadable.
  bool counting = false;
  request.on_headers = [&](long status, const std::map<std::string, std::string>& headers) {
    counting = is_success(status);
    if (auto it = headers.find("content-length"); it != headers.end()) total = parse_content_length(it->second);
  };
  request.on_chunk = [&](std::size_t length) {
    if (counting && on_chunk) on_chunk(length, total);
  };
  auto response = https_get(request);
  if (!response.ok()) return response.error();
  if (!is_success(response.value().status))
    return Error{ErrorKind::download_status, "the package answered " + std::to_string(response.value().status)};

  auto& bytes = response.value().body;
  // With this setting, a properly signed package of some other version is refused: the signed
  // comment must name the manifest's version text exactly.
  const std::optional<std::string> version =
      found.settings.require_signed_version ? std::optional<std::string>(release.version) : std::nullopt;
  auto verified = verify_minisign(bytes, release.signature, found.settings.pubkey, version);
  if (!verified.ok()) return verified.error();
  // Here bytes is a reference into the response, so without the move the whole package would be
  // copied.
  return std::move(bytes);
}

// Writes the new content to a temporary file beside the target and renames it over the target, so
// readers see either the old file or the complete new one. On a reported failure the target is
// left as it was. The target must exist already, as its permissions are carried over.
std::optional<Error> replace_file(const std::string& target, std::span<const std::uint8_t> bytes) {
  struct stat old_stat;
  if (::stat(target.c_str(), &old_stat) != 0) return Error{ErrorKind::io, errno_text("the file to replace")};
  if (!S_ISREG(old_stat.st_mode)) return Error{ErrorKind::io, "the file to replace is not a regular file"};
  const auto slash = target.rfind('/');
  // The temporary file must share the target's folder, because rename does not work across file
  // systems. "/opt/x/app" gives "/opt/x/.app.update-XXXXXX", and a bare "app" uses ".".
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  std::string temp = folder + "/." + name + ".update-XXXXXX";
  // mkostemp replaces the six X in place, so temp then holds the real name for the rename and the
  // clean-up.
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return Error{ErrorKind::io, errno_text("the temporary file")};
  // mkostemp creates the file for its owner alone. The old permission bits are restored and
  // execution is added for everyone: 0644 becomes 0755.
  const mode_t mode = (old_stat.st_mode & 0777) | 0111;
  // The order matters: content and mode are flushed to disk before the rename, so a crash should
  // not leave the target's name on unwritten data.
  const bool written = write_all(fd, bytes) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
  const int saved = errno;
  if (::close(fd) != 0 || !written) {
    ::unlink(temp.c_str());
    errno = saved;
    return Error{ErrorKind::io, errno_text("writing the new file")};
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    // The message is built before unlink, which could change errno.
    const auto error = Error{ErrorKind::io, errno_text("renaming the new file")};
    ::unlink(temp.c_str());
    return error;
  }
  // Flushing the folder makes the rename itself durable. Failures are ignored here because the new
  // file is already in place.
  if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return std::nullopt;
}

// Returns only on failure; on success this process ends and the new program takes over.
Error install(const FoundRelease& found, std::span<const std::uint8_t> bytes) {
  if (found.settings.package_kind != PackageKind::appimage)
    return Error{ErrorKind::installer, "this kind of package is not installed in place here"};
  // The AppImage runtime sets this variable to the path of the AppImage file, whereas the running
  // executable lies inside its mounted image.
  const char* appimage = std::getenv("APPIMAGE");
  if (!appimage || appimage[0] != '/') return Error{ErrorKind::installer, "APPIMAGE names no absolute path"};
  if (!is_x86_64_appimage(bytes)) return Error{ErrorKind::installer, "the package is not an x86-64 AppImage"};
  // A link (a launcher's, or one the operator made) stays a link to the new file.
  char resolved[PATH_MAX];
  if (!::realpath(appimage, resolved)) return Error{ErrorKind::io, errno_text("the AppImage to replace")};
  auto args = own_arguments();
  // The resolved path is needed because a rename onto a link would replace the link itself.
  if (auto failed = replace_file(resolved, bytes)) return *failed;
  // Starts through the original path rather than the resolved one, so the new instance is reached
  // by the same link as before.
  relaunch_and_exit(appimage, std::move(args));
}

}  // namespace orvane::shell::updater
