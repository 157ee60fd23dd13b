// Systems whose TLS library checks the server certificate itself (OpenSSL
// through libcurl): nothing more to check.
#include "net/server_certificate.h"

namespace tarnel::net {

bool ServerCertificateTrusted(CURL*, const std::string&) { return true; }

}  // namespace tarnel::net
