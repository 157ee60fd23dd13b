// tarnel.exe carries the build's names and version (the branding options) in
// its version resource, as Explorer and the installer's prompts show them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/wide_text.h"
#include "platform/win32/windows_api.h"
#include "win32_test_support.h"

namespace tarnel::platform::win32::test {
namespace {

// VersionInfo loads a file's whole version resource into bytes_ once. An empty bytes_ means the
// file has no version resource or loading it failed, and Loaded reports exactly that.
class VersionInfo {
 public:
  // The size comes first, then the data is read into a buffer of that size; if the second call
  // fails, bytes_ is cleared so that Loaded stays false.
  explicit VersionInfo(const std::wstring& file) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
    if (size == 0) return;
    bytes_.resize(size);
    if (!GetFileVersionInfoW(file.c_str(), 0, size, bytes_.data())) bytes_.clear();
  }
  bool Loaded() const { return !bytes_.empty(); }
  // A string of the US English, Unicode block; nothing when missing.
  std::string Text(const wchar_t* name) const {
    void* value = nullptr;
    UINT length = 0;
    const std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    // "(missing)" is returned instead of an empty string, so that a missing entry fails EXPECT_EQ
    // against any expected text, an empty one included.
    if (!VerQueryValueW(bytes_.data(), path.c_str(), &value, &length) || value == nullptr) return "(missing)";
    return base::WideToUtf8(static_cast<const wchar_t*>(value));
  }
  std::vector<unsigned> FileVersion() const {
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(bytes_.data(), L"\\", &value, &length) || length < sizeof(VS_FIXEDFILEINFO)) return {};
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    return {HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS), HIWORD(fixed->dwFileVersionLS),
            LOWORD(fixed->dwFileVersionLS)};
  }

 private:
  std::vector<char> bytes_;
};

TEST(VersionResource, TarnelExeNamesTheBuildsProductDescriptionCompanyAndVersion) {
  const VersionInfo info(ExecutableFolder() + L"\\tarnel.exe");
  ASSERT_TRUE(info.Loaded()) << "no version resource: error " << GetLastError();
  EXPECT_EQ(info.Text(L"ProductName"), TARNEL_EXPECT_PRODUCT);
  EXPECT_EQ(info.Text(L"FileDescription"), TARNEL_EXPECT_DESCRIPTION);
  EXPECT_EQ(info.Text(L"CompanyName"), TARNEL_EXPECT_COMPANY);
  EXPECT_EQ(info.Text(L"FileVersion"), TARNEL_EXPECT_VERSION);
  EXPECT_EQ(info.Text(L"ProductVersion"), TARNEL_EXPECT_VERSION);
  EXPECT_EQ(info.Text(L"OriginalFilename"), "tarnel.exe");
  std::vector<unsigned> expected;
  for (std::size_t start = 0; start < std::string(TARNEL_EXPECT_VERSION).size();) {
    const std::string version = TARNEL_EXPECT_VERSION;
    const std::size_t dot = version.find('.', start);
    expected.push_back(static_cast<unsigned>(std::stoul(version.substr(start, dot - start))));
    start = dot == std::string::npos ? version.size() : dot + 1;
  }
  EXPECT_EQ(info.FileVersion(), expected);
}

}  // namespace
}  // namespace tarnel::platform::win32::test
