#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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
    char pattern[] = "/tmp/ovsi-XXXXXX";
    dir_ = ::mkdtemp(pattern);
    ::setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string path(const std::string& suffix) const { return dir_ + "/" + kId + suffix; }
  std::string dir_;
};

TEST_F(SingleInstanceTest, TheFirstLaunchClaimsAndALaterOneHandsOverItsPayload) {
  SingleInstance first = SingleInstance::acquire(kId, encode_handover({"/a", "", {"orvane"}}));
  ASSERT_EQ(first.role(), SingleInstance::Role::primary);
  ASSERT_GE(first.receiver_fd(), 0);

  std::vector<std::string> got_arguments;
  std::string got_directory;
  std::string got_token;
  std::thread receiver([&] {
    // The receiver's loop: wait until the hand-over is there, then serve it.
    for (int i = 0; i < 500 && got_arguments.empty(); ++i) {
      first.serve_one([&](const Handover& h) {
        got_arguments = h.arguments;
        got_directory = h.working_directory;
        got_token = h.activation_token;
      });
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  SingleInstance later = SingleInstance::acquire(kId, encode_handover({"/work", "token-7", {"orvane", "x.txt", "/work/Ato | 2.OVE"}}));
  receiver.join();
  EXPECT_EQ(later.role(), SingleInstance::Role::handed_over);
  EXPECT_EQ(got_directory, "/work");
  EXPECT_EQ(got_token, "token-7");
  EXPECT_EQ(got_arguments, (std::vector<std::string>{"orvane", "x.txt", "/work/Ato | 2.OVE"}));
}

TEST_F(SingleInstanceTest, AClaimWithoutAReceiverLetsTheLaunchRunOnItsOwn) {
  const int fd = ::open(path("-sim.lock").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  SingleInstance launch = SingleInstance::acquire(kId, encode_handover({"", "", {"orvane"}}));
  EXPECT_EQ(launch.role(), SingleInstance::Role::standalone);
  EXPECT_EQ(launch.receiver_fd(), -1);
  ::close(fd);
}

TEST_F(SingleInstanceTest, AReceiverLeftByAnInstanceThatDiedIsReplaced) {
  std::ofstream(path("-sic.sock")) << "stale";
  SingleInstance first = SingleInstance::acquire(kId, encode_handover({"", "", {"orvane"}}));
  EXPECT_EQ(first.role(), SingleInstance::Role::primary);
  EXPECT_GE(first.receiver_fd(), 0);
}

TEST_F(SingleInstanceTest, TheClaimEndsWithItsHolder) {
  { SingleInstance first = SingleInstance::acquire(kId, encode_handover({"", "", {"orvane"}})); }
  SingleInstance next = SingleInstance::acquire(kId, encode_handover({"", "", {"orvane"}}));
  EXPECT_EQ(next.role(), SingleInstance::Role::primary);
}

TEST_F(SingleInstanceTest, ARuntimeDirectoryOthersCanEnterIsNotUsed) {
  ::chmod(dir_.c_str(), 0755);
  const std::string chosen = SingleInstance::runtime_directory();
  EXPECT_NE(chosen, dir_);
  struct stat st {};
  ASSERT_EQ(::stat(chosen.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u);
  EXPECT_EQ(st.st_uid, ::getuid());
}

}  // namespace
}  // namespace orvane::shell
