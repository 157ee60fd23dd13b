// The Windows layer's small pure pieces: save dialog set-up, window flags,
// workspace coordinates, the minimised icon's place, the installer's shell
// record and paths.
#include <gtest/gtest.h>

#include "platform/messages.h"
#include "platform/win32/install_request.h"
#include "platform/win32/save_dialog.h"
#include "platform/win32/shell_paths.h"
#include "platform/win32/window_flags.h"

namespace tarnel::platform::win32 {
namespace {

// Entries with an empty pattern are dropped, so 3 of the 4 are kept. An empty name is replaced by
// its pattern, and UTF-8 names come out as wide text.
TEST(SaveDialogSetUp, FileTypesKeepNamesAndPatternsInOrder) {
  const DialogFileTypes types({{"应用程序(*.exe)", "*.exe"}, {"", "*.msi;*.msp"}, {"skipped", ""}, {"All", "*.*"}});
  ASSERT_EQ(types.entries().size(), 3u);
  EXPECT_EQ(std::wstring(types.entries()[0].pszName), L"应用程序(*.exe)");
  EXPECT_EQ(std::wstring(types.entries()[0].pszSpec), L"*.exe");
  // A filter without a name shows its pattern.
  EXPECT_EQ(std::wstring(types.entries()[1].pszName), L"*.msi;*.msp");
  EXPECT_EQ(std::wstring(types.entries()[1].pszSpec), L"*.msi;*.msp");
  EXPECT_EQ(std::wstring(types.entries()[2].pszSpec), L"*.*");
  // No filters give no entries.
  EXPECT_TRUE(DialogFileTypes({}).entries().empty());
}

TEST(SaveDialogSetUp, DefaultExtensionLosesItsDot) {
  // All leading dots are stripped, so "..tar.gz" loses both and gives "tar.gz". Text without a dot
  // is unchanged, and empty stays empty.
  EXPECT_EQ(DialogDefaultExtension(".exe"), L"exe");
  EXPECT_EQ(DialogDefaultExtension("exe"), L"exe");
  EXPECT_EQ(DialogDefaultExtension(""), L"");
  EXPECT_EQ(DialogDefaultExtension("..tar.gz"), L"tar.gz");
}

// The overwrite-prompt bit follows the second argument: it is set when true and cleared when
// false, even if passed in. Other bits pass through, and the "on" case also gains
// FOS_FORCEFILESYSTEM and FOS_NOCHANGEDIR.
TEST(SaveDialogSetUp, OptionsFollowTheOverwritePrompt) {
  const DWORD on = SaveDialogFlags(FOS_PATHMUSTEXIST, true);
  EXPECT_NE(on & FOS_OVERWRITEPROMPT, 0u);
  EXPECT_NE(on & FOS_PATHMUSTEXIST, 0u);
  EXPECT_NE(on & FOS_FORCEFILESYSTEM, 0u);
  EXPECT_NE(on & FOS_NOCHANGEDIR, 0u);
  const DWORD off = SaveDialogFlags(FOS_OVERWRITEPROMPT | FOS_PATHMUSTEXIST, false);
  EXPECT_EQ(off & FOS_OVERWRITEPROMPT, 0u);
  EXPECT_NE(off & FOS_PATHMUSTEXIST, 0u);
}

TEST(WindowFlags, KeepsTheKnownBitsAndNeverActivates) {
  EXPECT_EQ(ToSetWindowPosFlags(SWP_NOSIZE), static_cast<UINT>(SWP_NOSIZE | SWP_NOACTIVATE));
  EXPECT_EQ(ToSetWindowPosFlags(SWP_NOMOVE | SWP_NOZORDER),
            static_cast<UINT>(SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE));
  // 0x8000 is not among the bits that are kept, so it is dropped. SWP_NOACTIVATE is added in every
  // case shown.
  EXPECT_EQ(ToSetWindowPosFlags(0x8000 | SWP_NOMOVE), static_cast<UINT>(SWP_NOMOVE | SWP_NOACTIVATE));
}

TEST(WindowFlags, WorkspaceCoordinatesShiftByTheWorkAreaOffset) {
  const Rect monitor{0, 0, 1920, 1080};
  const Rect leftTaskbar{60, 0, 1920, 1080};
  const Rect window{100, 50, 500, 350};
  // The work area's offset from the monitor is subtracted. With a 60-pixel left taskbar, 100 - 60
  // = 40 and 500 - 60 = 440. WorkspaceToScreen adds the offset back.
  EXPECT_EQ(ScreenToWorkspace(window, monitor, leftTaskbar), (Rect{40, 50, 440, 350}));
  EXPECT_EQ(WorkspaceToScreen(ScreenToWorkspace(window, monitor, leftTaskbar), monitor, leftTaskbar), window);
  EXPECT_EQ(ScreenToWorkspace(window, monitor, monitor), window);
  const Rect second{1920, 0, 3840, 1080};
  const Rect secondTopBar{1920, 40, 3840, 1080};
  // On the second monitor only the 40-pixel top offset applies: 100 - 40 = 60 and 200 - 40 = 160.
  // x stays the same because the work area and the monitor share a left edge.
  EXPECT_EQ(ScreenToWorkspace({2000, 100, 2100, 200}, second, secondTopBar), (Rect{2000, 60, 2100, 160}));
}

TEST(WindowFlags, MinimizedIconIsCentredWithSignedTruncatingDivision) {
  // (160 - 32 + 1) / 2 = 64 and (120 - 32 + 1) / 2 = 44, each truncated.
  EXPECT_EQ(MinimizedIconOrigin(160, 120, 32, 32), (Point{64, 44}));
  // Odd leftovers round up: (161 - 32 + 1) / 2 = 65, (121 - 32 + 1) / 2 = 45.
  EXPECT_EQ(MinimizedIconOrigin(161, 121, 32, 32), (Point{65, 45}));
  EXPECT_EQ(MinimizedIconOrigin(32, 32, 32, 32), (Point{0, 0}));
  // The icon larger than the client area: truncated towards zero, not floored
  // (-31 / 2 = -15, where a shift would give -16).
  EXPECT_EQ(MinimizedIconOrigin(0, 0, 32, 32), (Point{-15, -15}));
  // (0 - 48 + 1) / 2 = -47 / 2 = -23, and (1 - 32 + 1) / 2 = -15.
  EXPECT_EQ(MinimizedIconOrigin(0, 1, 48, 32), (Point{-23, -15}));
}

TEST(InstallRequest, RunsAsAdministratorWithEmptyParametersInTheProgramsFolder) {
  const std::wstring program = L"C:\\Users\\me\\Downloads\\setup.exe";
  const std::wstring folder = L"C:\\Users\\me\\Downloads";
  const SHELLEXECUTEINFOW info = InstallRequest(program, folder);
  EXPECT_EQ(info.cbSize, sizeof(SHELLEXECUTEINFOW));
  ASSERT_NE(info.lpVerb, nullptr);
  EXPECT_EQ(std::wstring(info.lpVerb), L"runas");
  // lpFile and lpDirectory point into the caller's own strings rather than copies, so those
  // strings must outlive the request.
  EXPECT_EQ(info.lpFile, program.c_str());
  // An empty string, not null.
  ASSERT_NE(info.lpParameters, nullptr);
  EXPECT_EQ(std::wstring(info.lpParameters), L"");
  EXPECT_EQ(info.lpDirectory, folder.c_str());
  EXPECT_EQ(info.nShow, SW_SHOWNORMAL);
  // No owner window, no process handle asked for, no error box of the shell's,
  // and the result known when the call returns.
  EXPECT_EQ(info.hwnd, nullptr);
  EXPECT_EQ(info.fMask, static_cast<ULONG>(SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC));
  EXPECT_EQ(info.hProcess, nullptr);
  EXPECT_EQ(info.lpIDList, nullptr);
  EXPECT_EQ(info.lpClass, nullptr);
  EXPECT_EQ(info.hkeyClass, nullptr);
  EXPECT_EQ(info.dwHotKey, 0u);
  // A program without a folder starts without one.
  EXPECT_EQ(InstallRequest(L"setup.exe", L"").lpDirectory, nullptr);
}

// ParentFolder cuts at the last separator, whether backslash or slash. A drive root keeps its
// backslash, and a bare file name gives empty text.
TEST(ShellPaths, ParentFolder) {
  EXPECT_EQ(ParentFolder(L"C:\\Users\\me\\Downloads\\setup.exe"), L"C:\\Users\\me\\Downloads");
  EXPECT_EQ(ParentFolder(L"C:\\setup.exe"), L"C:\\");
  EXPECT_EQ(ParentFolder(L"C:/a b/setup.exe"), L"C:/a b");
  // A UNC path yields its server and share.
  EXPECT_EQ(ParentFolder(L"\\\\server\\share\\x.exe"), L"\\\\server\\share");
  EXPECT_EQ(ParentFolder(L"setup.exe"), L"");
}

}  // namespace
}  // namespace tarnel::platform::win32
