/*
 * These tests cover how launches under one id agree on a single running instance. The first takes
 * a lock file and listens on a socket in the runtime directory; a later one sends its payload
 * there and ends as handed over, or runs standalone if nobody listens. The receiving side polls:
 * it accepts a peer, reads until the payload is complete or dropped, then acknowledges it. Each
 * test points XDG_RUNTIME_DIR at a fresh folder, where it can also plant locks and sockets of its
 * own.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "shell/single_instance.h"

namespace orvane::shell {
namespace {

constexpr const char* kId = "com.example.test";

// A private runtime directory for each test, so claims never meet a real instance.
class SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp fills in the X characters in place. The folder it makes is
    // open to its owner only, which the runtime directory has to be in order to be used.
    char pattern[] = "/tmp/ovsi-XXXXXX";
    dir_ = ::mkdtemp(pattern);
    ::setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  // Builds the names the instance itself uses, such as "com.example.test-sim.lock" for the claim
  // and "com.example.test-sic.sock" for the receiver.
  std::string path(const std::string& suffix) const { return dir_ + "/" + kId + suffix; }
  std::string dir_;
};

TEST_F(SingleInstanceTest, TheFirstLaunchClaimsAndALaterOneHandsOverItsPayload) {
  SingleInstance first = SingleInstance::acquire(kId, encode_handover({"/a", "", {"orvane"}}));
  ASSERT_EQ(first.role(), SingleInstance::Role::primary);
  ASSERT_GE(first.receiver_fd(), 0);

  // Written by the receiver thread and read by the test only after the join, so no lock is needed.
  std::vector<std::string> got_arguments;
  std::string got_directory;
  std::string got_token;
  // Runs on its own thread because the later launch hands over inside acquire, on the test's
  // thread, while someone has to be receiving.
  std::thread receiver([&] {
    // The receiver's loop: take the peer, read what arrives until it is whole, answer it.
    std::unique_ptr<SingleInstance::Peer> peer;
    // accept_peer returns at once when nobody is there, hence the polling. 500 tries of 5 ms bound
    // the wait to about 2.5 seconds, so a failure does not hang the test.
    for (int i = 0; i < 500 && !peer; ++i) {
      peer = first.accept_peer();
      if (!peer) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A failed ASSERT leaves only this lambda; the test itself goes on to the join.
    ASSERT_TRUE(peer);
    SingleInstance::Peer::Progress progress = SingleInstance::Peer::Progress::more;
    for (int i = 0; i < 500 && progress == SingleInstance::Peer::Progress::more; ++i) {
      progress = peer->read_available();
      if (progress == SingleInstance::Peer::Progress::more) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(progress, SingleInstance::Peer::Progress::complete);
    const Handover h = peer->handover();
    got_arguments = h.arguments;
    got_directory = h.working_directory;
    got_token = h.activation_token;
    peer->acknowledge();
  });
  SingleInstance later = SingleInstance::acquire(kId, encode_handover({"/work", "token-7", {"orvane", "x.txt", "/work/Ato | 2.OVE"}}));
  receiver.join();
  EXPECT_EQ(later.role(), SingleInstance::Role::handed_over);
  EXPECT_EQ(got_directory, "/work");
  EXPECT_EQ(got_token, "token-7");
  EXPECT_EQ(got_arguments, (std::vector<std::string>{"orvane", "x.txt", "/work/Ato | 2.OVE"}));
}

// Connects to the receiver as any process of the user could.
int connect_to(const std::string& socket_path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // snprintf keeps the path within the fixed-size sun_path and ends it with a NUL.
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_path.c_str());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    // Callers check for -1; any other result is a descriptor they have to close.
    return -1;
  }
  return fd;
}

TEST_F(SingleInstanceTest, APeerThatSendsSlowlyOrTooMuchIsNeverWaitedFor) {
  SingleInstance first = SingleInstance::acquire(kId, "");
  ASSERT_EQ(first.role(), SingleInstance::Role::primary);
  EXPECT_FALSE(first.accept_peer());  // nobody there: answers at once

  const std::string payload = encode_handover({"/work", "", {"orvane", "/work/a.ovp"}});
  const int slow = connect_to(path("-sic.sock"));
  ASSERT_GE(slow, 0);
  // Two bytes are less than one field, so the peer has begun but cannot be complete.
  ASSERT_EQ(::send(slow, payload.data(), 2, 0), 2);
  std::unique_ptr<SingleInstance::Peer> peer = first.accept_peer();
  ASSERT_TRUE(peer);
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(peer->read_available(), SingleInstance::Peer::Progress::more);
  // Nothing new has arrived since the first read, so a blocking read would hang here.
  EXPECT_EQ(peer->read_available(), SingleInstance::Peer::Progress::more);
  // Whatever the peer does, a read comes back without waiting for it.
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(500));
  ASSERT_EQ(::send(slow, payload.data() + 2, payload.size() - 2, 0), static_cast<ssize_t>(payload.size() - 2));
  ::shutdown(slow, SHUT_WR);
  // The shutdown closes only the sending direction and so marks the end of the payload. One call
  // is expected to take in both the remaining bytes and that end.
  EXPECT_EQ(peer->read_available(), SingleInstance::Peer::Progress::complete);
  EXPECT_EQ(peer->handover().arguments, (std::vector<std::string>{"orvane", "/work/a.ovp"}));
  ::close(slow);

  // More than the size limit is dropped, not cut and taken.
  const int flood = connect_to(path("-sic.sock"));
  ASSERT_GE(flood, 0);
  std::unique_ptr<SingleInstance::Peer> flooding;
  for (int i = 0; i < 100 && !flooding; ++i) flooding = first.accept_peer();
  ASSERT_TRUE(flooding);
  // Offers 20 chunks of 64 KiB, 1,310,720 bytes in all, which is over the limit. A blocking send
  // stalls once the socket buffer is full, so it needs a thread of its own while the test reads.
  std::thread sender([flood] {
    const std::string chunk(64 * 1024, 'x');
    for (int i = 0; i < 20; ++i) {
      // MSG_NOSIGNAL turns a write to a closed peer into an error that ends the loop; otherwise
      // SIGPIPE would kill the test process.
      if (::send(flood, chunk.data(), chunk.size(), MSG_NOSIGNAL) < 0) break;
    }
    ::close(flood);
  });
  SingleInstance::Peer::Progress progress = SingleInstance::Peer::Progress::more;
  for (int i = 0; i < 2000 && progress == SingleInstance::Peer::Progress::more; ++i) {
    progress = flooding->read_available();
    if (progress == SingleInstance::Peer::Progress::more) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Has to come before the join: while the peer is held unread, a send stuck on a full buffer
  // could keep the thread from ending.
  flooding.reset();  // lets the sender go
  sender.join();
  EXPECT_EQ(progress, SingleInstance::Peer::Progress::dropped);
}

TEST_F(SingleInstanceTest, AClaimWithoutAReceiverLetsTheLaunchRunOnItsOwn) {
  // A flock belongs to the open file and not to the process, so this descriptor shuts out the
  // launch below just as another process would. No socket is created, so the claim has nobody
  // behind it.
  const int fd = ::open(path("-sim.lock").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  SingleInstance launch = SingleInstance::acquire(kId, encode_handover({"", "", {"orvane"}}));
  EXPECT_EQ(launch.role(), SingleInstance::Role::standalone);
  EXPECT_EQ(launch.receiver_fd(), -1);
  ::close(fd);
}

TEST_F(SingleInstanceTest, AReceiverLeftByAnInstanceThatDiedIsReplaced) {
  // A plain file stands where the socket belongs, with no lock held. The claim rests on the lock
  // alone, so what lies at the socket's path must not stop the launch.
  std::ofstream(path("-sic.sock")) << "stale";
  SingleInstance first = SingleInstance::acquire(kId, encode_handover({"", "", {"orvane"}}));
  EXPECT_EQ(first.role(), SingleInstance::Role::primary);
  EXPECT_GE(first.receiver_fd(), 0);
}

TEST_F(SingleInstanceTest, TheClaimEndsWithItsHolder) {
  { SingleInstance first = SingleInstance::acquire(kId, encode_handover({"", "", {"orvane"}})); }
  // The first instance went out of scope at the end of the block above, and its claim went with
  // it. Were the lock still held, this launch could not become primary.
  SingleInstance next = SingleInstance::acquire(kId, encode_handover({"", "", {"orvane"}}));
  EXPECT_EQ(next.role(), SingleInstance::Role::primary);
}

TEST_F(SingleInstanceTest, ARuntimeDirectoryOthersCanEnterIsNotUsed) {
  ::chmod(dir_.c_str(), 0755);
  // Mode 0755 lets group and others in, so the directory named by the environment is passed over
  // for another.
  const std::string chosen = SingleInstance::runtime_directory();
  EXPECT_NE(chosen, dir_);
  struct stat st {};
  ASSERT_EQ(::stat(chosen.c_str(), &st), 0);
  // The mask 077 covers the group and other bits, and none may be set. The rejected folder would
  // give 055 here.
  EXPECT_EQ(st.st_mode & 077, 0u);
  EXPECT_EQ(st.st_uid, ::getuid());
}

}  // namespace
}  // namespace orvane::shell
