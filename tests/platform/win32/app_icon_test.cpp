// The application icon is icon group 128 of the built tarnel.exe, the id by
// which a build is re-branded.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/win32/windows_api.h"
#include "win32_test_support.h"

namespace tarnel::platform::win32::test {
namespace {

// tarnel.exe's resources, without running it.
class ProgramResources {
 public:
  ProgramResources()
      : module_(LoadLibraryExW((ExecutableFolder() + L"\\tarnel.exe").c_str(), nullptr,
                               LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {}
  ~ProgramResources() {
    if (module_ != nullptr) FreeLibrary(module_);
  }
  ProgramResources(const ProgramResources&) = delete;
  ProgramResources& operator=(const ProgramResources&) = delete;
  HMODULE get() const { return module_; }

 private:
  HMODULE module_;
};

// The image widths an icon group lists (its entries are 14 bytes after a
// 6-byte header; the first byte is the width, 0 for 256).
std::vector<int> GroupWidths(HMODULE module, int id) {
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), RT_GROUP_ICON);
  if (found == nullptr) return {};
  const auto* bytes = static_cast<const unsigned char*>(LockResource(LoadResource(module, found)));
  const DWORD size = SizeofResource(module, found);
  if (bytes == nullptr || size < 6) return {};
  const int count = bytes[4] | (bytes[5] << 8);
  std::vector<int> widths;
  for (int i = 0; i < count && 6 + 14 * (i + 1) <= static_cast<int>(size); ++i) {
    widths.push_back(bytes[6 + 14 * i] == 0 ? 256 : bytes[6 + 14 * i]);
  }
  return widths;
}

TEST(AppIcon, TarnelExeHasTheIconAsGroup128WithBigAndSmallImages) {
  const ProgramResources program;
  ASSERT_NE(program.get(), nullptr) << "tarnel.exe beside the tests: error " << GetLastError();
  EXPECT_NE(FindResourceW(program.get(), MAKEINTRESOURCEW(128), RT_GROUP_ICON), nullptr);
  EXPECT_EQ(FindResourceW(program.get(), MAKEINTRESOURCEW(1), RT_GROUP_ICON), nullptr) << "a second icon group";
  // The big and the small icon come from their own images, not scaled.
  const std::vector<int> widths = GroupWidths(program.get(), 128);
  EXPECT_NE(std::find(widths.begin(), widths.end(), 32), widths.end());
  EXPECT_NE(std::find(widths.begin(), widths.end(), 16), widths.end());
#ifdef TARNEL_BRANDED_ICON
  // A brand icon is the build's: converted to every size up to 256.
  EXPECT_NE(std::find(widths.begin(), widths.end(), 256), widths.end());
#endif
  const int size = GetSystemMetrics(SM_CXICON);
  auto* icon = static_cast<HICON>(LoadImageW(program.get(), MAKEINTRESOURCEW(128), IMAGE_ICON, size, size, 0));
  EXPECT_NE(icon, nullptr);
  if (icon != nullptr) DestroyIcon(icon);
}

}  // namespace
}  // namespace tarnel::platform::win32::test
