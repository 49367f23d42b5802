// The server's TLS configuration, built once per start from a PEM
// certificate chain and a PEM private key and shared by both listeners.
#pragma once

#include <filesystem>
#include <memory>

#include <boost/asio/ssl/context.hpp>

#include "platform/core/result.h"

namespace collab::tls {

// Read-only once built; every connection of both listeners makes its
// session from it.
using ServerTlsConfig = std::shared_ptr<boost::asio::ssl::context>;

// TLS 1.3 and 1.2, server cipher preference (the AES-GCM and ChaCha20
// suites, ECDSA before RSA under 1.2), the groups X25519, P-256 and P-384,
// no client certificates and no application protocols.
//
// The chain is every CERTIFICATE section of `cert`, in file order; the key
// is the first section of `key` labelled PRIVATE KEY, RSA PRIVATE KEY or EC
// PRIVATE KEY; other sections are skipped. The certificate is read whole
// before the key is opened. Failures, each beginning "tls: ":
//   "tls: cannot read certificate <path>: <system text>"
//   "tls: bad certificate PEM <path>: <reason>"
//   "tls: no certificates found in <path>"
//   "tls: cannot read private key <path>: <system text>"
//   "tls: bad private key PEM <path>: <reason>"
//   "tls: no private key found in <path>"
//   "tls: certificate/key mismatch: <reason>"
//   "tls: <reason>" when the TLS stack refuses the versions or suites.
platform::Result<ServerTlsConfig> load_tls_config(const std::filesystem::path& cert,
                                                  const std::filesystem::path& key);

}  // namespace collab::tls
