#include "net/transfer_setup.h"

#include "net/server_certificate.h"

namespace tarnel::net {

std::string UserAgent() {
#ifdef _WIN32
  constexpr const char* kSystem = "Windows";
#else
  constexpr const char* kSystem = "Linux";
#endif
  return std::string("Tarnel/") + TARNEL_VERSION + " (" + kSystem + ")";
}

std::optional<std::string> ProxyFor(const WebAddress& address, const TransferSettings& settings) {
  if (address.IsThisMachine()) return std::string();
  if (!settings.proxy) return std::nullopt;
  return settings.proxy(address.Text());
}

std::string NoProxyWithThisMachine(const std::string& current) {
  static constexpr const char* kThisMachine[] = {"localhost", "*.localhost", "127.0.0.0/8",
                                                 "0.0.0.0/8", "::1",         "[::1]"};
  std::string list = current;
  for (const char* entry : kThisMachine) {
    bool present = false;
    std::size_t start = 0;
    while (start <= list.size() && !present) {
      const std::size_t comma = list.find(',', start);
      present = list.compare(start, (comma == std::string::npos ? list.size() : comma) - start, entry) == 0;
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    if (present) continue;
    if (!list.empty() && list.back() != ',') list += ',';
    list += entry;
  }
  return list;
}

TransferSetup::TransferSetup(CURL* curl, const WebAddress& address, const TransferSettings& settings) {
  // Never destroyed: a transfer on a thread that is still running while the
  // process exits (and its statics go) may still be handing it to libcurl.
  static const std::string& userAgent = *new std::string(UserAgent());
  // The parsed address the rules judged is the one asked.
  curl_easy_setopt(curl, CURLOPT_CURLU, address.Handle());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  // Threads: no signals for timeouts.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, userAgent.c_str());
  // HTTP/2 where the server offers it over TLS, HTTP/1.1 otherwise.
  curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
  // Certificate and host name are verified against the system's store (or
  // the one file the settings name).
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!settings.caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, settings.caFile.c_str());
#ifdef _WIN32
  // With a file of its own libcurl checks the chain against that file itself.
  if (address.IsHttps() && settings.caFile.empty()) {
    curl_ = curl;
    host_ = address.Host();
    curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, &TransferSetup::BeforeRequest);
    curl_easy_setopt(curl, CURLOPT_PREREQDATA, this);
  }
#endif
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.connectTimeout.count()));
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(settings.totalTimeout.count()));
  if (settings.lowSpeedTime.count() > 0) {
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, settings.lowSpeedLimit);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(settings.lowSpeedTime.count()));
  }
  if (settings.receiveBuffer > 0) curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, settings.receiveBuffer);
  for (const std::string& entry : settings.resolve) AppendLine(resolve_, entry.c_str());
  if (resolve_) curl_easy_setopt(curl, CURLOPT_RESOLVE, resolve_.get());
  // Looked up for every address, redirect hops included: each may need
  // another proxy, or none.
  if (const std::optional<std::string> proxy = ProxyFor(address, settings)) {
    curl_easy_setopt(curl, CURLOPT_PROXY, proxy->c_str());
  }
}

int TransferSetup::BeforeRequest(void* self, char*, char*, int, int) {
  const auto* setup = static_cast<const TransferSetup*>(self);
  return ServerCertificateTrusted(setup->curl_, setup->host_) ? CURL_PREREQFUNC_OK : CURL_PREREQFUNC_ABORT;
}

}  // namespace tarnel::net
