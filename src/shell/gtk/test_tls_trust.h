#pragma once
// Test builds only (CMake option ORVANE_TEST_TLS_TRUST, off by default): the certificate in
// the file that ORVANE_TEST_TLS_CERT_FILE names is accepted for the loopback address, so an
// end-to-end test can run its own HTTPS service. A release build holds none of this code.
#include <webkit2/webkit2.h>

namespace orvane::shell::gtk {

#ifdef ORVANE_TEST_TLS_TRUST
/// Trusts the test certificate, when one is named, for 127.0.0.1 in `context`. Main thread.
void trust_test_certificate(WebKitWebContext* context);
#endif

}  // namespace orvane::shell::gtk
