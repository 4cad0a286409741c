/*
 * Builds the application context with build_app_context() and compares it with literal values: the
 * program's identity, its one window, the updater settings and the two content security policies.
 * Each test builds its own context, so neither depends on the other.
 */
#include <gtest/gtest.h>

#include "config/app_context.h"

namespace orvane::config {
namespace {

TEST(AppContext, NamesTheProgramAndItsOneWindow) {
  const AppContext c = build_app_context();
  EXPECT_EQ(c.identifier, "com.quillmere.orvane");
  EXPECT_EQ(c.version, "0.10.0");
  EXPECT_EQ(c.product_name, "Orvane");
  ASSERT_EQ(c.windows.size(), 1u);
  const WindowConfig* main = c.window("main");
  // ASSERT ends the test here, since the lines below dereference the pointer.
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->title, "Orvane");
  EXPECT_EQ(main->page, "/index.html");
  EXPECT_EQ(std::make_pair(main->width, main->height), std::make_pair(1280, 800));
  EXPECT_EQ(std::make_pair(main->min_width, main->min_height), std::make_pair(500, 400));
  EXPECT_TRUE(main->resizable);
  EXPECT_FALSE(main->shell_drag_and_drop);
  EXPECT_FALSE(main->zoom_hotkeys);
  EXPECT_TRUE(c.updater.endpoints.empty());
  EXPECT_TRUE(c.updater.require_signed_version);
}

TEST(AppContext, ThePolicyListsItsDirectivesInOrder) {
  const AppContext c = build_app_context();
  EXPECT_EQ(c.content_security_policy,
            "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; font-src 'self'; "
            "img-src 'self' data: blob:; media-src 'self' blob: data:; "
            "connect-src 'self' ipc: ipc://localhost " ORVANE_SIGNUP_ORIGIN " " ORVANE_SIGNUP_STAGING_ORIGIN
            "; object-src 'none'; base-uri 'self'; frame-ancestors 'none'; form-action 'none'");
  // find() gives npos for absent text, so the development policy must carry no frame-ancestors
  // directive, while the next check wants its local addresses in exactly this sequence.
  EXPECT_EQ(c.development_content_security_policy.find("frame-ancestors"), std::string::npos);
  EXPECT_NE(c.development_content_security_policy.find(
                "ipc://localhost ws://127.0.0.1:8000 http://127.0.0.1:8787 " ORVANE_SIGNUP_ORIGIN),
            std::string::npos);
}

}  // namespace
}  // namespace orvane::config
