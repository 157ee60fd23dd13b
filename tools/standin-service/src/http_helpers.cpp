/*
 * Shared helpers for the endpoints: reading a package id, building the service's own base address
 * from the listening address or the request's Host header, percent-encoding a path segment and
 * writing a JSON answer with its status.
 */
#include "http_helpers.h"

#include <algorithm>
#include <charconv>

#include <httplib.h>
#include <nlohmann/json.hpp>

namespace tarnel::standin {

std::optional<std::uint64_t> ParsePackageId(std::string_view text) {
  // The digit check rejects signs, blanks and an empty string up front; from_chars then rejects
  // values that do not fit, such as 18446744073709551616.
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

std::string ListenBaseUrl(const std::string& bindAddress, int port) {
  std::string host = bindAddress;
  // An any-address is not an address to connect to, so the loopback address of the same family is
  // used instead.
  if (host.empty() || host == "0.0.0.0") {
    host = "127.0.0.1";
  } else if (host == "::" || host == "[::]") {
    host = "::1";
  }
  // IPv6 addresses contain colons and need brackets to keep them apart from the port, so "::1"
  // becomes "[::1]"; an address already in brackets is left as it is.
  if (host.find(':') != std::string::npos && host.front() != '[') {
    host = "[" + host + "]";
  }
  return "http://" + host + ":" + std::to_string(port);
}

std::string RequestBaseUrl(const httplib::Request& request, const std::string& fallback) {
  const std::string host = request.get_header_value("Host");
  // Only letters, digits, dots, dashes, colons and brackets, up to 255 of them, are accepted; a
  // Host with a slash, a space or anything else falls back to the service's own address.
  const bool plain = !host.empty() && host.size() <= 255 && std::all_of(host.begin(), host.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
           c == ':' || c == '[' || c == ']';
  });
  return plain ? "http://" + host : fallback;
}

std::string EncodePathSegment(std::string_view segment) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : segment) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // High nibble first, then low: a space (0x20) becomes "%20" and the byte 0xE6 becomes "%E6".
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

void SetJsonAnswer(httplib::Response& response, int status, const nlohmann::json& body) {
  response.status = status;
  // The replace error handler substitutes invalid UTF-8 in strings instead of throwing while
  // dumping.
  response.set_content(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), "application/json");
}

}  // namespace tarnel::standin
