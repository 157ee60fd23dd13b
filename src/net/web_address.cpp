/*
 * Wraps a libcurl URL handle that is accepted only with an http or https scheme, a host and a full
 * text. The lowercased scheme and host and the text are cached when it is made. Every derived
 * address (Resolve, WithPathSuffix) is built on a duplicated handle and passed back through
 * FromHandle, so it meets the same rules. IsThisMachineHost recognises loopback and unspecified
 * hosts by name and in IPv4 and IPv6 literal forms.
 */
#include "net/web_address.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace tarnel::net {
namespace {

// One part of a parsed URL; empty when it has none.
std::string Part(CURLU* url, CURLUPart part, unsigned flags = 0) {
  char* text = nullptr;
  // A failed lookup and a missing part both give an empty string, so callers cannot tell them
  // apart.
  if (curl_url_get(url, part, &text, flags) != CURLUE_OK || text == nullptr) return {};
  std::string value(text);
  curl_free(text);
  return value;
}

std::string Lower(std::string text) {
  // The cast to unsigned char keeps tolower defined for bytes above 0x7F.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// A dotted-decimal IPv4 address whose first number is `first`.
bool IsDottedIpv4In(std::string_view host, int first) {
  int parts = 0;
  int leading = -1;
  std::size_t start = 0;
  while (true) {
    const auto dot = host.find('.', start);
    // With no further dot, npos as the length takes the rest of the host.
    const std::string_view part = host.substr(start, dot == std::string_view::npos ? dot : dot - start);
    // At most three digits keeps stoi far from overflow: "0127" is refused, while "007" is read as
    // 7.
    if (part.empty() || part.size() > 3 ||
        !std::all_of(part.begin(), part.end(), [](unsigned char c) { return std::isdigit(c); })) {
      return false;
    }
    const int number = std::stoi(std::string(part));
    if (number > 255) return false;
    if (parts == 0) leading = number;
    ++parts;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts == 4 && leading == first;
}

bool EndsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

}  // namespace

bool IsThisMachineHost(const std::string& rawHost) {
  std::string host = Lower(rawHost);
  if (!host.empty() && host.back() == '.') host.pop_back();  // "localhost." is localhost too
  if (host == "localhost" || EndsWith(host, ".localhost")) return true;
  if (IsDottedIpv4In(host, 127) || IsDottedIpv4In(host, 0)) return true;
  // Only bracketed IPv6 literals are examined, so a bare "::1" host does not match here.
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    std::string inner = host.substr(1, host.size() - 2);
    inner = inner.substr(0, inner.find('%'));  // a zone id does not change the address
    if (inner == "::1" || inner == "::" || inner == "0:0:0:0:0:0:0:1" || inner == "0:0:0:0:0:0:0:0") return true;
    // An IPv4-mapped address reaches that IPv4 address.
    for (const std::string_view prefix : {"::ffff:", "0:0:0:0:0:ffff:"}) {
      // rfind starting at position 0 works as a prefix test.
      if (inner.rfind(prefix, 0) == 0) {
        const std::string_view v4 = std::string_view(inner).substr(prefix.size());
        return IsDottedIpv4In(v4, 127) || IsDottedIpv4In(v4, 0) || v4 == "7f00:1";
      }
    }
  }
  return false;
}

WebAddress::WebAddress(CurlUrl handle) : handle_(std::move(handle)) {}

// The handle is duplicated, so each copy owns its own libcurl URL, and the cached texts are copied
// with it.
WebAddress::WebAddress(const WebAddress& other)
    : handle_(curl_url_dup(other.handle_.get())), text_(other.text_), scheme_(other.scheme_), host_(other.host_) {}

WebAddress& WebAddress::operator=(const WebAddress& other) {
  if (this != &other) *this = WebAddress(other);
  return *this;
}

std::optional<WebAddress> WebAddress::FromHandle(CurlUrl handle) {
  if (!handle) return std::nullopt;
  WebAddress address(std::move(handle));
  // Scheme and host are lowercased once here, so later comparisons and IsThisMachine need no case
  // folding.
  address.scheme_ = Lower(Part(address.handle_.get(), CURLUPART_SCHEME));
  if (address.scheme_ != "http" && address.scheme_ != "https") return std::nullopt;
  address.host_ = Lower(Part(address.handle_.get(), CURLUPART_HOST));
  if (address.host_.empty()) return std::nullopt;
  address.text_ = Part(address.handle_.get(), CURLUPART_URL);
  // Because of these checks, a handle is wrapped only when all three cached fields are non-empty.
  if (address.text_.empty()) return std::nullopt;
  return address;
}

std::optional<WebAddress> WebAddress::Parse(const std::string& text, bool defaultHttps) {
  // Control characters and spaces never belong to an address the page or
  // the service gives; libcurl would refuse most of them too.
  if (std::any_of(text.begin(), text.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7F; })) {
    return std::nullopt;
  }
  CurlUrl handle(curl_url());
  // With defaultHttps, a text without a scheme such as "example.org/x" is taken as https; without
  // it, libcurl refuses such text.
  if (!handle ||
      curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), defaultHttps ? CURLU_DEFAULT_SCHEME : 0) != CURLUE_OK)
    return std::nullopt;
  return FromHandle(std::move(handle));
}

std::optional<WebAddress> WebAddress::Resolve(const std::string& location) const {
  // An empty location is refused here rather than resolved.
  if (location.empty()) return std::nullopt;
  CurlUrl handle(curl_url_dup(handle_.get()));
  // As libcurl follows a redirect: relative to this address, with spaces
  // and other bytes a URL cannot hold percent-encoded.
  if (!handle || curl_url_set(handle.get(), CURLUPART_URL, location.c_str(), CURLU_URLENCODE) != CURLUE_OK) {
    return std::nullopt;
  }
  return FromHandle(std::move(handle));
}

std::optional<WebAddress> WebAddress::WithPathSuffix(const std::string& suffix) const {
  CurlUrl handle(curl_url_dup(handle_.get()));
  if (!handle) return std::nullopt;
  // The suffix is appended as given: path "/api" with suffix "/v2" gives "/api/v2". The query is
  // kept and the fragment is dropped.
  const std::string path = Part(handle.get(), CURLUPART_PATH) + suffix;
  if (curl_url_set(handle.get(), CURLUPART_PATH, path.c_str(), 0) != CURLUE_OK ||
      curl_url_set(handle.get(), CURLUPART_FRAGMENT, nullptr, 0) != CURLUE_OK) {
    return std::nullopt;
  }
  return FromHandle(std::move(handle));
}

namespace {
// With no '/', rfind gives npos and npos + 1 wraps to 0, so the whole path is returned. "/a/b.exe"
// gives "b.exe" and "/dir/" gives "".
std::string LastSegment(const std::string& path) { return path.substr(path.rfind('/') + 1); }
}  // namespace

std::string WebAddress::LastPathSegment() const { return LastSegment(Part(handle_.get(), CURLUPART_PATH)); }

std::string WebAddress::DecodedLastPathSegment() const {
  // Decoded after the split, so an escaped "/" stays inside its segment.
  const std::string segment = LastPathSegment();
  int length = 0;
  // For example, "my%20file.exe" becomes "my file.exe". Using the returned length keeps any
  // decoded NUL byte inside the string.
  char* decoded = curl_easy_unescape(nullptr, segment.c_str(), static_cast<int>(segment.size()), &length);
  if (decoded == nullptr) return segment;
  std::string value(decoded, static_cast<std::size_t>(length));
  curl_free(decoded);
  return value;
}

std::string WebAddress::Redacted() const {
  CurlUrl copy(curl_url_dup(handle_.get()));
  // The scheme-and-host fallback carries no user information, because the cached host is read
  // without it.
  if (!copy) return scheme_ + "://" + host_;
  // User, password and login options are cleared so that credentials never reach a log line; path
  // and query remain.
  curl_url_set(copy.get(), CURLUPART_USER, nullptr, 0);
  curl_url_set(copy.get(), CURLUPART_PASSWORD, nullptr, 0);
  curl_url_set(copy.get(), CURLUPART_OPTIONS, nullptr, 0);
  const std::string text = Part(copy.get(), CURLUPART_URL);
  return text.empty() ? scheme_ + "://" + host_ : text;
}

bool WebAddress::IsThisMachine() const { return IsThisMachineHost(host_); }

}  // namespace tarnel::net
