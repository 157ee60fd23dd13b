#pragma once
// Windows: the server's certificate checked once more by the system's own
// chain engine, before a request goes out on a TLS connection. Schannel
// checks it too where the system does; Wine's Schannel does not, so without
// this check a Windows build run there took any certificate for any name.
// Elsewhere libcurl's TLS library checks it and nothing is added.
#include <curl/curl.h>

#include <string>

namespace tarnel::net {

// Whether the server certificate of `curl`'s current TLS connection chains
// to a root the system trusts, is valid for a server and names `host`.
// Windows only; true elsewhere.
bool ServerCertificateTrusted(CURL* curl, const std::string& host);

}  // namespace tarnel::net
