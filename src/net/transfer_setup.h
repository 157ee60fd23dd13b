#pragma once
// The one place where a transfer's libcurl options are set: protocols, TLS
// verification, proxy, timeouts, signals, buffer, User-Agent. Every transfer
// of the program (the info request, event reports, each hop of a download)
// is set up here; the caller adds only what its request is about (its
// headers, its body, its callbacks).
#include <curl/curl.h>

#include <optional>
#include <string>

#include "net/curl_handles.h"
#include "net/transfer_settings.h"
#include "net/web_address.h"

namespace tarnel::net {

// "Tarnel/<version> (<system>)".
std::string UserAgent();

// The proxy libcurl is to use for `address`: an empty text (direct) for this
// machine, which is never reached through a proxy; the lookup's answer
// otherwise; nothing (libcurl's own reading of the proxy variables) when
// there is no lookup or it gives no answer.
std::optional<std::string> ProxyFor(const WebAddress& address, const TransferSettings& settings);

// `current` (a no_proxy list, possibly empty) with this machine's names and
// addresses added, in the forms libcurl and libproxy both read, so the
// desktop's own lookups (GIO's, WebKit's) never send loopback through a proxy
// either. Entries already there are kept.
std::string NoProxyWithThisMachine(const std::string& current);

// Sets every option of a transfer of `address` on `curl` and keeps what
// libcurl reads by pointer while it runs; it must outlive the transfer, and
// so must `address`. Redirects are never followed by libcurl.
class TransferSetup {
 public:
  TransferSetup(CURL* curl, const WebAddress& address, const TransferSettings& settings);
  TransferSetup(const TransferSetup&) = delete;
  TransferSetup& operator=(const TransferSetup&) = delete;

 private:
  // libcurl's callback before a request goes out on its connection: over TLS
  // on Windows, the server's certificate is checked by the system's chain
  // engine too (see server_certificate.h); a failure ends the transfer.
  static int BeforeRequest(void* self, char*, char*, int, int);

  CurlSlist resolve_;
  CURL* curl_ = nullptr;
  std::string host_;
};

}  // namespace tarnel::net
