#include "download/file_name.h"

#include <cstdint>
#include <string_view>

#include "base/utf8_characters.h"

namespace tarnel::download {
namespace {

bool IsReservedOnWindows(char c) {
  return c == '<' || c == '>' || c == ':' || c == '"' || c == '\\' || c == '|' || c == '?' || c == '*';
}

// Keeps whole characters only (invalid UTF-8 bytes are dropped), without
// controls and bidirectional marks; the characters no Windows name may hold
// become '_' (they are ASCII, never part of a longer sequence).
std::string CleanCharacters(std::string_view segment) {
  std::string name = base::WithoutControlOrBidi(segment);
  for (char& c : name) {
    if (IsReservedOnWindows(c)) c = '_';
  }
  return name;
}

// The longest prefix of `text` of at most `bytes` bytes that ends on a character boundary.
std::string_view CutAtBoundary(std::string_view text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80) --bytes;
  return text.substr(0, bytes);
}

}  // namespace

std::string FileNameFromUrl(const std::string& url) {
  std::string_view text(url);
  text = text.substr(0, text.find('#'));
  text = text.substr(0, text.find('?'));
  const auto slash = text.rfind('/');
  std::string name = CleanCharacters(slash == std::string_view::npos ? std::string_view() : text.substr(slash + 1));

  const auto first = name.find_first_not_of(". ");
  name = first == std::string::npos ? std::string() : name.substr(first);
  const auto dropTrailingDotsAndSpaces = [&name] {
    while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
  };
  dropTrailingDotsAndSpaces();

  if (name.size() > kMaxNameBytes) {
    const auto dot = name.rfind('.');
    const std::string extension = dot != std::string::npos && name.size() - dot <= 16 ? name.substr(dot) : "";
    name = std::string(CutAtBoundary(name, kMaxNameBytes - extension.size())) + extension;
    // A cut without an extension can end the name on a dot or a space.
    dropTrailingDotsAndSpaces();
  }
  return name.empty() ? std::string(kFallbackName) : name;
}

bool IsUsableFilePath(const std::string& path) {
  // Windows paths separate with either slash.
  const auto slash = path.find_last_of("/\\");
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return !name.empty() && name != "." && name != "..";
}

std::string JoinFolder(const std::string& folder, const std::string& name) { return folder + "/" + name; }

std::string NumberedPath(const std::string& path, int n) {
  if (n == 0) return path;
  const auto slash = path.find_last_of("/\\");
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  auto dot = path.rfind('.');
  // A dot that starts the name, or none in the name, leaves no extension.
  if (dot == std::string::npos || dot <= nameStart) dot = path.size();
  return path.substr(0, dot) + " (" + std::to_string(n) + ")" + path.substr(dot);
}

}  // namespace tarnel::download
