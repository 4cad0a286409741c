#include "shell/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace orvane::shell {
namespace {

constexpr std::size_t kMaxPayloadBytes = 1 << 20;
// How long a later launch waits for the running instance to handle its hand-over; the
// running instance may still be starting, and serves the receiver once its loop runs.
constexpr int kReplyTimeoutMs = 30000;

bool is_private_directory(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
         (st.st_mode & 077) == 0;
}

bool fill_address(const std::string& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool wait_readable(int fd, int timeout_ms) {
  pollfd p{fd, POLLIN, 0};
  int rc;
  do {
    rc = ::poll(&p, 1, timeout_ms);
  } while (rc < 0 && errno == EINTR);
  return rc > 0;
}

// Connects to the receiver; -1 when nobody listens there.
int connect_receiver(const std::string& socket_path) {
  sockaddr_un address{};
  if (!fill_address(socket_path, address)) return -1;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

std::string SingleInstance::runtime_directory() {
  if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg == '/' && is_private_directory(xdg)) {
    return xdg;
  }
  const std::string fallback = "/tmp/orvane-" + std::to_string(::getuid());
  if (::mkdir(fallback.c_str(), 0700) != 0 && errno != EEXIST) return {};
  // Someone else's directory, or one others can enter, must not hold our receiver.
  return is_private_directory(fallback) ? fallback : std::string();
}

SingleInstance SingleInstance::acquire(const std::string& identifier, const std::string& payload) {
  const std::string dir = runtime_directory();
  if (dir.empty()) return SingleInstance(Role::standalone, -1, -1);
  const std::string lock_path = dir + "/" + identifier + "-sim.lock";
  const std::string socket_path = dir + "/" + identifier + "-sic.sock";

  const int lock_fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock_fd < 0) return SingleInstance(Role::standalone, -1, -1);

  if (::flock(lock_fd, LOCK_EX | LOCK_NB) == 0) {
    // The claim is ours, so a socket file left there belongs to an instance that died.
    ::unlink(socket_path.c_str());
    sockaddr_un address{};
    const int listen_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listen_fd >= 0 && fill_address(socket_path, address) &&
        ::bind(listen_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::listen(listen_fd, 128) == 0) {
      return SingleInstance(Role::primary, lock_fd, listen_fd);
    }
    if (listen_fd >= 0) ::close(listen_fd);
    return SingleInstance(Role::primary, lock_fd, -1);
  }
  ::close(lock_fd);

  // The claim is held. Its holder sets up its receiver right after claiming; give it a
  // moment before running on our own, so near-simultaneous launches still hand over.
  int fd = -1;
  for (int attempt = 0; attempt < 20 && fd < 0; ++attempt) {
    fd = connect_receiver(socket_path);
    if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (fd < 0) return SingleInstance(Role::standalone, -1, -1);

  if (write_all(fd, payload.data(), payload.size())) {
    ::shutdown(fd, SHUT_WR);
    if (wait_readable(fd, kReplyTimeoutMs)) {
      char ack;
      (void)::recv(fd, &ack, 1, 0);
    }
  }
  ::close(fd);
  return SingleInstance(Role::handed_over, -1, -1);
}

SingleInstance::SingleInstance(SingleInstance&& other) noexcept
    : role_(other.role_), lock_fd_(other.lock_fd_), listen_fd_(other.listen_fd_) {
  other.lock_fd_ = -1;
  other.listen_fd_ = -1;
}

SingleInstance::~SingleInstance() {
  if (listen_fd_ >= 0) ::close(listen_fd_);
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

std::unique_ptr<SingleInstance::Peer> SingleInstance::accept_peer() const {
  const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (fd < 0) return nullptr;
  auto peer = std::make_unique<Peer>(fd);
  ucred credentials{};
  socklen_t length = sizeof credentials;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || credentials.uid != ::getuid()) {
    return nullptr;
  }
  return peer;
}

SingleInstance::Peer::~Peer() {
  if (fd_ >= 0) ::close(fd_);
}

SingleInstance::Peer::Progress SingleInstance::Peer::read_available() {
  char buffer[4096];
  while (true) {
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK ? Progress::more : Progress::dropped;
    // The later launch closes its side once it has sent everything.
    if (n == 0) return Progress::complete;
    if (payload_.size() + static_cast<std::size_t>(n) > kMaxPayloadBytes) return Progress::dropped;
    payload_.append(buffer, static_cast<std::size_t>(n));
  }
}

void SingleInstance::Peer::acknowledge() const {
  const char ack = 1;
  (void)write_all(fd_, &ack, 1);
}

}  // namespace orvane::shell
