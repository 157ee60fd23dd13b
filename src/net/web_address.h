#pragma once
// A web address as libcurl reads it. Each address is parsed once, by
// libcurl's URL parser, and the rules judge that parsed address; the
// transfer is then handed the same parsed handle (CURLOPT_CURLU), so the
// rules and the connection can never see two different hosts.
//
// Values; safe to use on any thread, one thread at a time.
#include <curl/curl.h>

#include <optional>
#include <string>

#include "net/curl_handles.h"

namespace tarnel::net {

class WebAddress {
 public:
  // An absolute http or https URL with a host; nothing for anything else
  // (other schemes, relative text, text libcurl refuses). With
  // `defaultHttps`, text without a scheme is read as https.
  static std::optional<WebAddress> Parse(const std::string& text, bool defaultHttps = false);

  WebAddress(const WebAddress& other);
  WebAddress& operator=(const WebAddress& other);
  WebAddress(WebAddress&&) noexcept = default;
  WebAddress& operator=(WebAddress&&) noexcept = default;

  // A redirect's Location, absolute or relative, read against this address
  // as libcurl would follow it; nothing when the result is not a web address.
  std::optional<WebAddress> Resolve(const std::string& location) const;

  // This address with `suffix` appended to its path (a companion file such
  // as "setup.exe.minisig"), its query kept and its fragment dropped.
  std::optional<WebAddress> WithPathSuffix(const std::string& suffix) const;
  // The last segment of the path as written, and percent-decoded.
  std::string LastPathSegment() const;
  std::string DecodedLastPathSegment() const;

  // The whole address as libcurl will ask it.
  const std::string& Text() const { return text_; }
  // The address without user and password, for log lines.
  std::string Redacted() const;
  const std::string& Scheme() const { return scheme_; }  // "http" or "https"
  const std::string& Host() const { return host_; }      // lower case; IPv6 in brackets
  bool IsHttps() const { return scheme_ == "https"; }
  // The host is this machine: 127.0.0.0/8, 0.0.0.0/8, [::1], [::],
  // IPv4-mapped loopback, "localhost" and names under it.
  bool IsThisMachine() const;
  // What the page, a download or a service call may come over: https, or
  // plain http to this machine only (where nobody else is on the path).
  bool IsTrustedTransport() const { return IsHttps() || IsThisMachine(); }

  // For CURLOPT_CURLU; valid as long as this address.
  CURLU* Handle() const { return handle_.get(); }

 private:
  explicit WebAddress(CurlUrl handle);
  static std::optional<WebAddress> FromHandle(CurlUrl handle);

  CurlUrl handle_;
  std::string text_;
  std::string scheme_;
  std::string host_;
};

// Whether `host` (as libcurl's URL parser gives it) is this machine.
bool IsThisMachineHost(const std::string& host);

}  // namespace tarnel::net
