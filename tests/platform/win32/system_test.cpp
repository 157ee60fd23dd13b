// The process's own path and the user's proxy settings through WinHTTP.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/wide_text.h"
#include "platform/win32/win32_system.h"

namespace tarnel::platform::win32 {
namespace {

// The path comes back as UTF-8; turning it into wide text and asking the file system for its
// attributes shows that it names a file that exists, not just a string with the right ending.
TEST(Win32System, ModuleFileNameIsThisExecutable) {
  Win32System system;
  const std::string path = system.GetModuleFileName();
  ASSERT_FALSE(path.empty());
  EXPECT_TRUE(path.ends_with("\\tarnel_platform_win32_tests.exe")) << path;
  EXPECT_NE(GetFileAttributesW(base::Utf8ToWide(path).c_str()), INVALID_FILE_ATTRIBUTES);
}

// Reading the settings back through the process's own handle shows what RegisterApplicationRestart
// handed to Windows: an empty command line, with restarts after both a crash and a hang turned
// off.
TEST(Win32System, RegistersForRestartWithoutArgumentsNeverAfterACrashOrHang) {
  Win32System system;
  EXPECT_TRUE(system.RegisterApplicationRestart());
  // The buffer starts out holding text, so a read that leaves it untouched fails the empty-string
  // check instead of passing by chance.
  wchar_t commandLine[64] = L"unread";
  // The size is counted in characters and must match the 64-character buffer above.
  DWORD size = 64;
  DWORD flags = 0;
  // Wine registers but cannot read the settings back (E_NOTIMPL); Windows can.
  if (GetApplicationRestartSettings(GetCurrentProcess(), commandLine, &size, &flags) == S_OK) {
    EXPECT_EQ(std::wstring(commandLine), L"");
    EXPECT_EQ(flags, static_cast<DWORD>(RESTART_NO_CRASH | RESTART_NO_HANG));
  }
}

// A URL that is not a web address, the empty string included, gives std::nullopt, which differs
// from the empty string that stands for a direct connection.
TEST(Win32System, ProxyForAnythingButAWebUrlIsNoAnswer) {
  Win32System system;
  EXPECT_EQ(system.ProxyForUrl("mailto:a@example.com"), std::nullopt);
  EXPECT_EQ(system.ProxyForUrl(""), std::nullopt);
}

// The user's connection settings as the system keeps them (a binary value:
// a header with the PROXY_* flags, then the proxy list, the bypass list and
// the configuration script's address, each as a length and 8-bit text),
// replaced for as long as the object lives.
class ScopedConnectionSettings {
 public:
  // These flag bits go into the header's third DWORD and can be ORed together, as the hand-set
  // proxy test does.
  static constexpr DWORD kDirect = 1;
  static constexpr DWORD kProxy = 2;

  // The key is opened or created first, and any existing value is saved byte for byte before the
  // new blob overwrites it, so that the destructor can put it back.
  ScopedConnectionSettings(DWORD flags, const std::string& proxy, const std::string& bypass) {
    RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key_, nullptr);
    DWORD size = 0;
    // A query with no buffer returns only the size; the second query fills saved_ with exactly
    // that many bytes.
    if (RegQueryValueExW(key_, kValue, nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS) {
      saved_.resize(size);
      RegQueryValueExW(key_, kValue, nullptr, nullptr, saved_.data(), &size);
      hadValue_ = true;
    }
    // Each put appends a DWORD as its four bytes in native order, and putText writes the length
    // before the text; for example, "a:1" becomes a length of 3 followed by the characters 'a',
    // ':' and '1'.
    std::vector<BYTE> blob;
    const auto put = [&](DWORD value) {
      const auto* bytes = reinterpret_cast<const BYTE*>(&value);
      blob.insert(blob.end(), bytes, bytes + sizeof(value));
    };
    const auto putText = [&](const std::string& text) {
      put(static_cast<DWORD>(text.size()));
      blob.insert(blob.end(), text.begin(), text.end());
    };
    put(0x46);  // the settings' version
    put(0);
    put(flags);
    putText(proxy);
    putText(bypass);
    putText("");  // no configuration script
    // The blob ends with 32 zero bytes after the last string.
    blob.resize(blob.size() + 32, 0);
    RegSetValueExW(key_, kValue, 0, REG_BINARY, blob.data(), static_cast<DWORD>(blob.size()));
  }
  // The user's earlier value is put back, or the value is deleted if there was none, so the user's
  // real settings survive the test.
  ~ScopedConnectionSettings() {
    if (hadValue_) {
      RegSetValueExW(key_, kValue, 0, REG_BINARY, saved_.data(), static_cast<DWORD>(saved_.size()));
    } else {
      RegDeleteValueW(key_, kValue);
    }
    RegCloseKey(key_);
  }
  // A copy would restore the value twice and close the same key twice.
  ScopedConnectionSettings(const ScopedConnectionSettings&) = delete;
  ScopedConnectionSettings& operator=(const ScopedConnectionSettings&) = delete;

 private:
  static constexpr const wchar_t* kKey =
      L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";
  static constexpr const wchar_t* kValue = L"DefaultConnectionSettings";
  HKEY key_ = nullptr;
  std::vector<BYTE> saved_;
  bool hadValue_ = false;
};

TEST(Win32System, ProxySetByHandWithItsBypassList) {
  const ScopedConnectionSettings settings(ScopedConnectionSettings::kProxy | ScopedConnectionSettings::kDirect,
                                          "http=web.example:3128;https=secure.example:3129", "<local>;*.corp.example");
  Win32System system;
  EXPECT_EQ(system.ProxyForUrl("https://download.example/setup.exe"), "http://secure.example:3129");
  EXPECT_EQ(system.ProxyForUrl("http://download.example/setup.exe"), "http://web.example:3128");
  EXPECT_EQ(system.ProxyForUrl("https://files.corp.example/"), "");
  EXPECT_EQ(system.ProxyForUrl("http://intranet/"), "");
}

// With the direct flag alone and both lists empty, the answer is "", meaning a direct connection,
// not std::nullopt.
TEST(Win32System, NoProxyAndNoAutomaticConfigurationIsDirect) {
  const ScopedConnectionSettings settings(ScopedConnectionSettings::kDirect, "", "");
  Win32System system;
  EXPECT_EQ(system.ProxyForUrl("https://download.example/setup.exe"), "");
}

}  // namespace
}  // namespace tarnel::platform::win32
