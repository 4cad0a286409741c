#pragma once
// One running instance per user: the claim is a lock file held with flock, the receiver
// a Unix-domain socket beside it, both in the user's runtime directory and named from
// the identifier. Toolkit-free; the backend watches the receiver's socket on its loop.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/handover_payload.h"

namespace orvane::shell {

using SecondInstanceCallback = std::function<void(const Handover& handover)>;

class SingleInstance {
 public:
  enum class Role {
    primary,      // this launch holds the claim and receives hand-overs
    handed_over,  // another instance runs and has taken this launch's arguments
    standalone,   // another instance holds the claim but has no receiver yet
  };

  /// Tries to claim the instance for `identifier`; when another instance runs, hands it
  /// `payload` (see encode_handover) and waits until it has handled it. Main thread,
  /// before any window exists.
  static SingleInstance acquire(const std::string& identifier, const std::string& payload);

  /// An instance that neither claims nor receives.
  static SingleInstance none() { return SingleInstance(Role::standalone, -1, -1); }

  SingleInstance(SingleInstance&& other) noexcept;
  SingleInstance& operator=(SingleInstance&&) = delete;
  SingleInstance(const SingleInstance&) = delete;
  ~SingleInstance();

  Role role() const { return role_; }
  /// The listening socket of a primary instance, or -1.
  int receiver_fd() const { return listen_fd_; }

  /// A later launch connected to the receiver, whose message is read as it arrives and
  /// never waited for: a peer that sends slowly, or not at all, holds nothing up.
  class Peer {
   public:
    enum class Progress { more, complete, dropped };
    explicit Peer(int fd) : fd_(fd) {}
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;
    ~Peer();
    int fd() const { return fd_; }
    /// Reads what has arrived without waiting: `complete` once the peer has closed its
    /// side, `dropped` on an error or past the size limit. Main thread.
    Progress read_available();
    Handover handover() const { return decode_handover(payload_); }
    /// Tells the peer that its hand-over was handled. Main thread.
    void acknowledge() const;

   private:
    int fd_;
    std::string payload_;
  };

  /// How long a peer may take to send its whole message before it is dropped.
  static constexpr int kPeerDeadlineMs = 5000;

  /// Accepts one pending peer on the receiver, checked to be this user; none when nobody
  /// waits or the peer is someone else. Never waits. Main thread.
  std::unique_ptr<Peer> accept_peer() const;

  /// The directory that holds the claim and the receiver ($XDG_RUNTIME_DIR, else a
  /// private directory of the user under /tmp); empty when neither is usable.
  static std::string runtime_directory();

 private:
  SingleInstance(Role role, int lock_fd, int listen_fd) : role_(role), lock_fd_(lock_fd), listen_fd_(listen_fd) {}
  Role role_;
  int lock_fd_ = -1;
  int listen_fd_ = -1;
};

}  // namespace orvane::shell
