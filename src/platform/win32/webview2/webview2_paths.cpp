/*
 * Pure string rules for finding the WebView2 runtime and naming the browser data folder; nothing
 * here touches the disk or the registry. RuntimeSearchFolders puts registry folders first, appends
 * the default install folders, and drops repeats by a lowercased key with no trailing separator.
 * ParseVersion and NewestVersion pick the highest four-part version folder name.
 * EmbeddedBrowserDllPath and UserDataFolder build their paths through JoinPath, and
 * FolderNameForKey turns any key into a single usable folder name.
 */
#include "platform/win32/webview2/webview2_paths.h"

#include <algorithm>
#include <array>
#include <cwctype>

namespace tarnel::platform::win32::webview2 {
namespace {

// Longer keys are cut to this length, so two keys that share their first 64 safe characters map to
// the same folder.
constexpr size_t kMaxKeyFolderLength = 64;

// Trailing '\' or '/' are stripped from base before one backslash is added. For example "C:\" +
// "x" gives "C:\x", and a base made only of separators gives just "x".
std::wstring JoinPath(std::wstring base, const std::wstring& part) {
  while (!base.empty() && (base.back() == L'\\' || base.back() == L'/')) base.pop_back();
  if (base.empty()) return part;
  return base + L'\\' + part;
}

// Only the part before the first dot is compared, uppercased in ASCII, so "con.txt" and "Com1.log"
// both count. Any digit 0-9 matches after COM or LPT.
bool IsReservedDeviceName(const std::string& name) {
  std::string upper;
  for (char c : name.substr(0, name.find('.'))) upper += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  static constexpr std::array<const char*, 4> kPlain = {"CON", "PRN", "AUX", "NUL"};
  for (const char* reserved : kPlain) {
    if (upper == reserved) return true;
  }
  return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) && upper[3] >= '0' &&
         upper[3] <= '9';
}

// A key for comparison only: "C:\A\" and "c:\a" give the same key. A folder made only of
// separators gives an empty key, which the caller drops.
std::wstring FolderKey(std::wstring folder) {
  while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
  for (wchar_t& c : folder) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return folder;
}

// Where the runtime installs itself below Program Files (x86) and below the
// user's local application data.
constexpr wchar_t kDefaultRuntimeFolder[] = L"Microsoft\\EdgeWebView\\Application";

}  // namespace

std::vector<std::wstring> RuntimeSearchFolders(const std::vector<std::wstring>& fromRegistry,
                                               const std::optional<std::wstring>& programFilesX86,
                                               const std::optional<std::wstring>& localAppData) {
  std::vector<std::wstring> candidates = fromRegistry;
  // The defaults come after the registry folders, so those are searched first. An absent or empty
  // base adds nothing.
  for (const auto& base : {programFilesX86, localAppData}) {
    if (base && !base->empty()) candidates.push_back(JoinPath(*base, kDefaultRuntimeFolder));
  }
  std::vector<std::wstring> folders;
  std::vector<std::wstring> seen;
  for (const std::wstring& folder : candidates) {
    const std::wstring key = FolderKey(folder);
    // The first spelling seen is the one kept and returned.
    if (key.empty() || std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
    seen.push_back(key);
    folders.push_back(folder);
  }
  return folders;
}

// Each part is 1 to 9 decimal digits, so it stays at most 999999999 and fits a 32-bit unsigned
// long. Empty parts ("1..2.3", a trailing dot) are rejected. For example "120.0.2210.91" gives
// {120, 0, 2210, 91}.
std::optional<std::vector<unsigned long>> ParseVersion(const std::wstring& name) {
  std::vector<unsigned long> parts;
  size_t start = 0;
  while (true) {
    size_t end = name.find(L'.', start);
    std::wstring part = name.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
    if (part.empty() || part.size() > 9) return std::nullopt;
    unsigned long value = 0;
    for (wchar_t c : part) {
      if (c < L'0' || c > L'9') return std::nullopt;
      value = value * 10 + static_cast<unsigned long>(c - L'0');
    }
    parts.push_back(value);
    if (end == std::wstring::npos) break;
    start = end + 1;
  }
  if (parts.size() != 4) return std::nullopt;
  return parts;
}

std::optional<std::wstring> NewestVersion(const std::vector<std::wstring>& names) {
  std::optional<std::wstring> best;
  std::vector<unsigned long> bestVersion;
  for (const std::wstring& name : names) {
    auto version = ParseVersion(name);
    if (!version) continue;
    if (!best || *version > bestVersion) {
      best = name;
      bestVersion = *version;
    }
  }
  return best;
}

std::wstring EmbeddedBrowserDllPath(const std::wstring& root, const std::wstring& version) {
  return JoinPath(JoinPath(root, version), L"EBWebView\\x64\\EmbeddedBrowserWebView.dll");
}

std::wstring FolderNameForKey(const std::string& key) {
  std::string name;
  for (char c : key) {
    bool keep =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
    name += keep ? c : '_';
  }
  // The cut happens before the trailing dots are trimmed, so dots exposed by the cut are removed
  // too.
  if (name.size() > kMaxKeyFolderLength) name.resize(kMaxKeyFolderLength);
  while (!name.empty() && name.back() == '.') name.pop_back();
  if (std::all_of(name.begin(), name.end(), [](char c) { return c == '.'; })) name.clear();
  if (name.empty()) name = "default";
  // For example "nul" becomes "_nul" and "COM1.x" becomes "_COM1.x".
  if (IsReservedDeviceName(name)) name = "_" + name;
  // Every kept character is ASCII, so widening each char is exact.
  return std::wstring(name.begin(), name.end());
}

// For example localAppData "C:\Data" and key "my app" give "C:\Data\Tarnel\my_app\WebView2".
std::wstring UserDataFolder(const std::wstring& localAppData, const std::string& key) {
  return JoinPath(JoinPath(JoinPath(localAppData, L"Tarnel"), FolderNameForKey(key)), L"WebView2");
}

}  // namespace tarnel::platform::win32::webview2
