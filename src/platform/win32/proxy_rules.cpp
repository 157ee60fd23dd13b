#include "platform/win32/proxy_rules.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "base/url_rules.h"

namespace tarnel::platform::win32 {
namespace {

// Lower-cases byte by byte through std::tolower, passing each char as unsigned char so that bytes
// above 127 are valid arguments. Multi-byte UTF-8 sequences pass through unchanged.
std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

bool IsSeparator(char c) { return c == ';' || c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Splits at runs of separators and never yields an empty entry, so "a;; b\n" gives "a" and "b".
// The views point into `list`.
std::vector<std::string_view> Entries(std::string_view list) {
  std::vector<std::string_view> entries;
  std::size_t i = 0;
  while (i < list.size()) {
    while (i < list.size() && IsSeparator(list[i])) ++i;
    const std::size_t start = i;
    while (i < list.size() && !IsSeparator(list[i])) ++i;
    if (i > start) entries.push_back(list.substr(start, i - start));
  }
  return entries;
}

// One to five digits, so std::stoi on the text cannot overflow an int. "8080" passes; "", "80a"
// and "123456" fail.
bool AllDigits(std::string_view text) {
  return !text.empty() && text.size() <= 5 &&
         std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

// "host[:port]" split at its port; an IPv6 host keeps its brackets.
std::pair<std::string_view, std::string_view> SplitPort(std::string_view hostPort) {
  // The last ':' is a port separator only if it comes after any ']'. "[::1]:8080" splits into
  // "[::1]" and "8080". "[::1]" has its last colon before the bracket, so it stays whole with no
  // port.
  const std::size_t close = hostPort.rfind(']');
  const std::size_t colon = hostPort.rfind(':');
  if (colon == std::string_view::npos || (close != std::string_view::npos && colon < close)) return {hostPort, {}};
  return {hostPort.substr(0, colon), hostPort.substr(colon + 1)};
}

// '*' for any run of characters, '?' for one; the texts are lower case.
bool GlobMatch(std::string_view pattern, std::string_view text) {
  // A greedy match that backtracks only to the most recent '*', letting it swallow one more
  // character on each mismatch. For "*.b" against "a.b", the star is first taken as empty and '.'
  // fails on 'a'. The star then takes "a", and ".b" matches the rest.
  std::size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// Any kind beginning with "socks" gets 1080, "https" gets 443, and every other kind gets 80.
int DefaultPort(std::string_view kind) {
  if (kind == "https") return 443;
  if (kind.starts_with("socks")) return 1080;
  return 80;
}

// One proxy list entry ("kind://host[:port]" or "host[:port]") in libcurl's
// form; `kind` is used when the entry names none.
std::string CurlProxy(std::string_view value, std::string kind) {
  if (const std::size_t scheme = value.find("://"); scheme != std::string_view::npos) {
    kind = Lower(value.substr(0, scheme));
    value = value.substr(scheme + 3);
  }
  // "socks" alone is SOCKS 4, as the system's settings mean it.
  if (kind == "socks") kind = "socks4";
  while (!value.empty() && value.back() == '/') value.remove_suffix(1);
  const auto [host, port] = SplitPort(value);
  // An entry with no host gives an empty string. ProxyFromList treats that as "not found", so a
  // later entry of the same sort can still fill the slot.
  if (host.empty()) return {};
  // libcurl's own default port would be 1080 for every kind: always name it.
  const std::string portText = AllDigits(port) ? std::string(port) : std::to_string(DefaultPort(kind));
  return kind + "://" + std::string(host) + ":" + portText;
}

}  // namespace

std::optional<ProxyTarget> ParseProxyTarget(const std::string& url) {
  // "scheme://host[:port]" in lower case, without a default port.
  const std::string origin = base::OriginOf(url);
  if (origin.empty()) return std::nullopt;
  const std::size_t separator = origin.find("://");
  ProxyTarget target;
  target.scheme = origin.substr(0, separator);
  const auto [host, port] = SplitPort(std::string_view(origin).substr(separator + 3));
  target.host = std::string(host);
  target.port = AllDigits(port) ? std::stoi(std::string(port)) : DefaultPort(target.scheme);
  return target;
}

std::string ProxyFromList(std::string_view list, std::string_view scheme) {
  std::string forScheme, forAll, socks;
  for (std::string_view entry : Entries(list)) {
    const std::size_t equals = entry.find('=');
    if (equals == std::string_view::npos) {
      if (forAll.empty()) forAll = CurlProxy(entry, "http");
      continue;
    }
    const std::string key = Lower(entry.substr(0, equals));
    const std::string_view value = entry.substr(equals + 1);
    // These are two separate tests, not if/else, so one entry can fill both slots when the URL's
    // scheme is itself "socks".
    if (key == scheme && forScheme.empty()) forScheme = CurlProxy(value, "http");
    if (key == "socks" && socks.empty()) socks = CurlProxy(value, "socks4");
  }
  if (!forScheme.empty()) return forScheme;
  if (!forAll.empty()) return forAll;
  return socks;
}

bool BypassesProxy(std::string_view bypass, const ProxyTarget& target) {
  for (std::string_view raw : Entries(bypass)) {
    std::string entry = Lower(raw);
    if (entry == "<local>") {
      // A plain host name: no dot, and no IPv6 address either.
      if (target.host.find('.') == std::string::npos && target.host.find(':') == std::string::npos) return true;
      continue;
    }
    std::string_view rest = entry;
    if (const std::size_t scheme = rest.find("://"); scheme != std::string_view::npos) {
      if (rest.substr(0, scheme) != target.scheme) continue;
      rest = rest.substr(scheme + 3);
    }
    const auto [host, port] = SplitPort(rest);
    // An entry that has a port but no host, such as ":8080", gets past this test but never
    // matches, because it has no host to glob.
    if (!port.empty() && (!AllDigits(port) || std::stoi(std::string(port)) != target.port)) continue;
    if (!host.empty() && GlobMatch(host, target.host)) return true;
  }
  return false;
}

// The bypass list is checked before the proxy list, so a bypassed URL gets an empty string even
// when the list has an entry for its scheme.
std::optional<std::string> CurlProxyFor(const std::string& url, std::string_view list, std::string_view bypass) {
  const std::optional<ProxyTarget> target = ParseProxyTarget(url);
  if (!target) return std::nullopt;
  if (BypassesProxy(bypass, *target)) return std::string();
  return ProxyFromList(list, target->scheme);
}

}  // namespace tarnel::platform::win32
