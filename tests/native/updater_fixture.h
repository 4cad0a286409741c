#pragma once
// Real parts for the update tests: minisign keys and signatures made at test time, and
// a release server on loopback with a test CA that only the code under test trusts.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "temp_tree.h"

extern char** environ;

namespace orvane::testing {

inline std::string shell_quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

/// Runs a shell command; true when it exits with 0.
inline bool shell(const std::string& command) { return std::system(command.c_str()) == 0; }

inline std::string base64_of_file(const std::string& path) {
  FILE* pipe = ::popen(("base64 -w0 " + shell_quote(path)).c_str(), "r");
  std::string out;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

/// A minisign key pair made by the real minisign tool.
class Signer {
 public:
  explicit Signer(const TempTree& tree, const std::string& name = "key") : tree_(tree), name_(name) {
    shell("minisign -G -W -p " + shell_quote(pub()) + " -s " + shell_quote(sec()) + " >/dev/null 2>&1");
  }
  std::string pub() const { return tree_.path(name_ + ".pub"); }
  std::string sec() const { return tree_.path(name_ + ".sec"); }
  /// The public key as the update settings carry it.
  std::string pubkey() const { return base64_of_file(pub()); }

  /// The signature of `file` as a manifest carries it (base64 of the ".minisig" text).
  std::string sign(const std::string& file, const std::string& trusted_comment, bool legacy = false) const {
    const std::string sig = file + "." + name_ + ".minisig";
    shell("minisign -S " + std::string(legacy ? "-l " : "") + "-s " + shell_quote(sec()) + " -m " + shell_quote(file) +
          " -x " + shell_quote(sig) + " -t " + shell_quote(trusted_comment) + " >/dev/null 2>&1");
    return base64_of_file(sig);
  }

 private:
  const TempTree& tree_;
  std::string name_;
};

/// tests/native/tools/update_server.py on 127.0.0.1, HTTPS and plain HTTP.
class ReleaseServer {
 public:
  explicit ReleaseServer(const TempTree& tree) : tree_(tree) {
    const std::string tools = std::string(ORVANE_SOURCE_DIR) + "/tests/native/tools";
    pki_ = tree.dir("pki");
    shell(shell_quote(tools + "/make-test-pki") + " " + shell_quote(pki_));
    routes_ = tree.path("routes.json");
    log_ = tree.path("requests.log");
    set_routes(nlohmann::json::object());
    int out[2];
    if (::pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string script = tools + "/update_server.py";
    const std::string cert = pki_ + "/server.pem", key = pki_ + "/server.key";
    std::vector<char*> argv = {const_cast<char*>("python3"), const_cast<char*>(script.c_str()),
                               const_cast<char*>(routes_.c_str()), const_cast<char*>(log_.c_str()),
                               const_cast<char*>(cert.c_str()), const_cast<char*>(key.c_str()), nullptr};
    posix_spawnp(&pid_, "python3", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    FILE* in = ::fdopen(out[0], "r");
    if (std::fscanf(in, "%d %d", &https_port_, &http_port_) != 2) https_port_ = http_port_ = 0;
    std::fclose(in);
  }
  ~ReleaseServer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  ReleaseServer(const ReleaseServer&) = delete;
  ReleaseServer& operator=(const ReleaseServer&) = delete;

  bool running() const { return https_port_ > 0; }
  std::string ca_file() const { return pki_ + "/ca.pem"; }
  std::string https(const std::string& path = "") const {
    return "https://127.0.0.1:" + std::to_string(https_port_) + path;
  }
  std::string http(const std::string& path = "") const {
    return "http://127.0.0.1:" + std::to_string(http_port_) + path;
  }
  void set_routes(const nlohmann::json& routes) const { std::ofstream(routes_) << routes.dump(); }
  /// The requests served so far, oldest first.
  std::vector<nlohmann::json> requests() const {
    std::vector<nlohmann::json> out;
    std::ifstream in(log_);
    for (std::string line; std::getline(in, line);)
      if (!line.empty()) out.push_back(nlohmann::json::parse(line));
    return out;
  }

 private:
  const TempTree& tree_;
  std::string pki_, routes_, log_;
  pid_t pid_ = -1;
  int https_port_ = 0, http_port_ = 0;
};

}  // namespace orvane::testing
