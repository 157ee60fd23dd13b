#pragma once
// Bounds and trust settings of a transfer: one record for the service calls
// and the download alike. A real run keeps the defaults of its kind; tests
// shorten them and hand in the authority of their loopback TLS servers.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarnel::net {

// libcurl's proxy for a URL: an empty text for a direct connection, nothing
// to leave libcurl's own reading of the proxy variables. Called on the
// transfer's thread, once for every address asked (each redirect hop too).
using ProxyLookup = std::function<std::optional<std::string>(const std::string& url)>;

struct TransferSettings {
  // PEM file of authorities to trust instead of the system's store; empty:
  // the system's store, as libcurl finds it.
  std::string caFile;
  // Longest wait for the connection, TLS handshake included.
  std::chrono::milliseconds connectTimeout{10000};
  // Longest time for the whole transfer; zero: no bound.
  std::chrono::milliseconds totalTimeout{30000};
  // A transfer slower than lowSpeedLimit bytes a second for lowSpeedTime
  // ends; a zero time: never.
  long lowSpeedLimit = 0;
  std::chrono::seconds lowSpeedTime{0};
  // Redirects followed one after another before giving up, where followed.
  long maxRedirects = 5;
  // libcurl's receive buffer; zero: its default.
  long receiveBuffer = 0;
  // libcurl's "host:port:address" overrides, for tests that name a host.
  std::vector<std::string> resolve;
  ProxyLookup proxy;
};

// The info request and event reports: 10 s to connect, 30 s in all, at most
// 5 redirects where they are followed.
TransferSettings ServiceCallSettings();

// The download: 30 s to connect, no bound in all but under 1 byte a second
// for 60 s ends it, at most 10 redirects, a large receive buffer.
TransferSettings DownloadSettings();

}  // namespace tarnel::net
