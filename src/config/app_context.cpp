/*
 * Fills one AppContext with fixed values and build-time macros. The two content security policies
 * share a head and a tail list of directives and differ in what stands between and after them.
 * Order matters inside the builder: the product name and the bridge's scheme and host are set
 * before the window title and the policies read them.
 */
#include "config/app_context.h"

#include <utility>

#ifndef ORVANE_UPDATE_PUBKEY
#define ORVANE_UPDATE_PUBKEY ""
#endif

namespace orvane::config {
namespace {

struct Directive {
  const char* name;
  std::vector<std::string> sources;
};

// Separates directives with "; " and sources with a space: img-src with 'self' and data:, then
// object-src with 'none', gives "img-src 'self' data:; object-src 'none'".
std::string join_policy(const std::vector<Directive>& directives) {
  std::string policy;
  for (const auto& directive : directives) {
    if (!policy.empty()) policy += "; ";
    policy += directive.name;
    for (const auto& source : directive.sources) policy += " " + source;
  }
  return policy;
}

}  // namespace

// The first window with the label, or null. The pointer reaches into `windows`, so it dies with
// this context or when that vector reallocates.
const WindowConfig* AppContext::window(const std::string& label) const {
  for (const auto& w : windows) {
    if (w.label == label) return &w;
  }
  return nullptr;
}

AppContext build_app_context() {
  AppContext c;
  c.product_name = "Orvane";
  c.main_binary_name = "Orvane";
  c.version = ORVANE_VERSION;
  c.identifier = "com.quillmere.orvane";
  c.description = "Live theater sound-cue operation player.";
  c.authors = "Quillmere";
  c.page_scheme = "orvane";
  c.page_host = "app";
  c.ipc_scheme = "ipc";
  c.ipc_host = "localhost";

  WindowConfig main;
  main.label = "main";
  main.title = c.product_name;
  main.page = "/index.html";
  main.width = 1280;
  main.height = 800;
  main.min_width = 500;
  main.min_height = 400;
  c.windows.push_back(main);

  // The fonts are served from the page's own origin, so 'self' covers them.
  const std::vector<Directive> head = {
      {"default-src", {"'self'"}},
      {"script-src", {"'self'"}},
      {"style-src", {"'self'", "'unsafe-inline'"}},
      {"font-src", {"'self'"}},
      {"img-src", {"'self'", "data:", "blob:"}},
      {"media-src", {"'self'", "blob:", "data:"}},
  };
  const std::vector<Directive> tail = {
      {"object-src", {"'none'"}},
      {"base-uri", {"'self'"}},
  };
  auto release = head;
  release.push_back({"connect-src", {"'self'", "ipc:", c.ipc_origin(), ORVANE_SIGNUP_ORIGIN, ORVANE_SIGNUP_STAGING_ORIGIN}});
  release.insert(release.end(), tail.begin(), tail.end());
  // Neither frame-ancestors nor form-action falls back to default-src, so each has to be named to
  // take effect.
  release.push_back({"frame-ancestors", {"'none'"}});
  release.push_back({"form-action", {"'none'"}});
  c.content_security_policy = join_policy(release);

  auto development = head;
  // Development also admits two loopback addresses, one for a web socket and one for HTTP.
  development.push_back({"connect-src", {"'self'", "ipc:", c.ipc_origin(), "ws://127.0.0.1:8000", "http://127.0.0.1:8787",
                                         ORVANE_SIGNUP_ORIGIN, ORVANE_SIGNUP_STAGING_ORIGIN}});
  development.insert(development.end(), tail.begin(), tail.end());
  c.development_content_security_policy = join_policy(development);

  c.updater.pubkey = ORVANE_UPDATE_PUBKEY;
  c.updater.require_signed_version = true;
  c.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns", "icons/icon.ico"};
  return c;
}

}  // namespace orvane::config
