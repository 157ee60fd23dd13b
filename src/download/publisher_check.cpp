// The publisher rule itself, the same on every system.
#include "download/publisher_check.h"

#include <cstdio>

#include "base/utf8_characters.h"

namespace tarnel::download {

// Equal bytes mean a match, so "Acme" against "acme" is a mismatch; both names go through
// QuotedForLog, so the reason stays on one line whatever they hold.
std::optional<std::string> PublisherMismatch(std::string_view signerName, std::string_view requiredPublisher) {
  if (signerName == requiredPublisher) return std::nullopt;
  return "signed by " + QuotedForLog(signerName) + ", not by " + QuotedForLog(requiredPublisher);
}

std::string QuotedForLog(std::string_view text) {
  std::string quoted = "\"";
  char escape[16];
  std::size_t at = 0;
  while (at < text.size()) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = base::Utf8SequenceLength(lead);
    // A byte that starts no well-formed character is escaped alone, and the walk moves on by one
    // byte, so the next byte is tried as a fresh lead.
    if (length == 0 || !base::IsWellFormedUtf8(text.substr(at), length)) {
      std::snprintf(escape, sizeof escape, "\\x%02X", lead);
      quoted += escape;
      ++at;
      continue;
    }
    const std::string_view character = text.substr(at, length);
    const std::uint32_t code = base::DecodeUtf8(character);
    if (code == '"' || code == '\\') {
      quoted += '\\';
      quoted += static_cast<char>(code);
    } else if (base::IsControlOrBidi(code)) {
      std::snprintf(escape, sizeof escape, "\\u{%04X}", static_cast<unsigned>(code));
      quoted += escape;
    } else {
      quoted += character;
    }
    at += length;
  }
  quoted += '"';
  return quoted;
}

}  // namespace tarnel::download
