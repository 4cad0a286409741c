/*
 * Reads a certificate from a file and makes the web context accept it for one loopback host.
 */
#include "shell/gtk/test_tls_trust.h"

#include <cstdio>

namespace orvane::shell::gtk {

#ifdef ORVANE_TEST_TLS_TRUST
void trust_test_certificate(WebKitWebContext* context) {
  const char* path = g_getenv("ORVANE_TEST_TLS_CERT_FILE");
  if (path == nullptr || *path == '\0') return;
  GError* error = nullptr;
  GTlsCertificate* certificate = g_tls_certificate_new_from_file(path, &error);
  // A file that cannot be loaded is reported on stderr and leaves the context as it was.
  if (certificate == nullptr) {
    std::fprintf(stderr, "orvane: test certificate %s: %s\n", path, error->message);
    g_error_free(error);
    return;
  }
  webkit_web_context_allow_tls_certificate_for_host(context, certificate, "127.0.0.1");
  g_object_unref(certificate);
}
#endif

}  // namespace orvane::shell::gtk
