/*
 * Tests the helpers that parse runtime version folder names, pick the newest of them, build the
 * runtime DLL path, turn a key into one folder name and order the folders searched for the
 * runtime. Each test calls a helper with literal inputs and compares the result with literal
 * expectations, so a change to a helper's rules shows up as a changed case here.
 */
#include "platform/win32/webview2/webview2_paths.h"

#include <gtest/gtest.h>

namespace tarnel::platform::win32::webview2 {
namespace {

// A version parses only as exactly four dot-separated runs of decimal digits; three or five parts,
// an empty part, a letter in a part, a folder name such as SetupMetrics and the empty string all
// yield nothing.
TEST(WebView2VersionTest, ParsesOnlyFourDecimalParts) {
  EXPECT_EQ(ParseVersion(L"120.0.2210.91"), (std::vector<unsigned long>{120, 0, 2210, 91}));
  EXPECT_FALSE(ParseVersion(L"120.0.2210"));
  EXPECT_FALSE(ParseVersion(L"120.0.2210.91.1"));
  EXPECT_FALSE(ParseVersion(L"120..2210.91"));
  EXPECT_FALSE(ParseVersion(L"120.0.2210.9a"));
  EXPECT_FALSE(ParseVersion(L"SetupMetrics"));
  EXPECT_FALSE(ParseVersion(L""));
}

// Parts are compared as numbers, so 120.0.2210.10 beats 120.0.2210.9 although "9" sorts after "10"
// as text; names that do not parse are skipped, and a list with no parsable name, or no names,
// yields nothing.
TEST(WebView2VersionTest, NewestComparesNumbersNotText) {
  EXPECT_EQ(NewestVersion({L"99.0.1150.30", L"120.0.2210.91", L"120.0.2210.133", L"Installer"}), L"120.0.2210.133");
  EXPECT_EQ(NewestVersion({L"120.0.2210.9", L"120.0.2210.10"}), L"120.0.2210.10");
  EXPECT_FALSE(NewestVersion({L"Installer", L"SetupMetrics"}));
  EXPECT_FALSE(NewestVersion({}));
}

// A trailing backslash on the root does not double the separator: both roots give the same path.
TEST(WebView2PathTest, BuildsRuntimePaths) {
  const std::wstring expected = L"C:\\Runtime\\Application\\120.0.1.2\\EBWebView\\x64\\EmbeddedBrowserWebView.dll";
  EXPECT_EQ(EmbeddedBrowserDllPath(L"C:\\Runtime\\Application", L"120.0.1.2"), expected);
  EXPECT_EQ(EmbeddedBrowserDllPath(L"C:\\Runtime\\Application\\", L"120.0.1.2"), expected);
}

// Traced cases: every path or reserved character becomes '_', and each byte of a multi-byte UTF-8
// character becomes its own '_' ("caf\xC3\xA9" gives four letters' worth plus two underscores);
// names that are empty or only dots become "default"; a trailing dot is dropped; reserved device
// names get a leading '_' even with an extension, while "console" is left alone; 100 characters
// are cut to 64.
TEST(WebView2PathTest, KeyBecomesOneSafeFolderName) {
  EXPECT_EQ(FolderNameForKey("build-42_a.b"), L"build-42_a.b");
  EXPECT_EQ(FolderNameForKey("..\\..\\Windows"), L".._.._Windows");
  EXPECT_EQ(FolderNameForKey(".."), L"default");
  EXPECT_EQ(FolderNameForKey("a/b:c*d?\"<>|"), L"a_b_c_d_____");
  EXPECT_EQ(FolderNameForKey("caf\xC3\xA9"), L"caf__");
  EXPECT_EQ(FolderNameForKey(""), L"default");
  EXPECT_EQ(FolderNameForKey("..."), L"default");
  EXPECT_EQ(FolderNameForKey("name."), L"name");
  EXPECT_EQ(FolderNameForKey("con"), L"_con");
  EXPECT_EQ(FolderNameForKey("LPT1.txt"), L"_LPT1.txt");
  EXPECT_EQ(FolderNameForKey("console"), L"console");
  EXPECT_EQ(FolderNameForKey(std::string(100, 'k')), std::wstring(64, L'k'));
}

// The layout is root\Tarnel\<folder name of the key>\WebView2, with a trailing backslash on the
// root absorbed and the key made safe ("a/b" becomes "a_b").
TEST(WebView2PathTest, UserDataFolderIsPerKeyBelowLocalAppData) {
  EXPECT_EQ(UserDataFolder(L"C:\\Users\\u\\AppData\\Local", "id7"),
            L"C:\\Users\\u\\AppData\\Local\\Tarnel\\id7\\WebView2");
  EXPECT_EQ(UserDataFolder(L"C:\\Local\\", "a/b"), L"C:\\Local\\Tarnel\\a_b\\WebView2");
}

// Registry folders come first with empty entries dropped; "d:\edge\application\" counts as a
// repeat of the first, so the comparison ignores case and a trailing backslash. Then each given
// base gets \Microsoft\EdgeWebView\Application appended.
TEST(RuntimeSearchFoldersTest, RegistryFirstThenDefaultInstallFoldersWithoutRepeats) {
  EXPECT_EQ(RuntimeSearchFolders({L"D:\\Edge\\Application", L"", L"d:\\edge\\application\\"},
                                 L"C:\\Program Files (x86)", L"C:\\Users\\\u5f20\\AppData\\Local\\"),
            (std::vector<std::wstring>{L"D:\\Edge\\Application",
                                       L"C:\\Program Files (x86)\\Microsoft\\EdgeWebView\\Application",
                                       L"C:\\Users\\\u5f20\\AppData\\Local\\Microsoft\\EdgeWebView\\Application"}));
  // The registry naming the default folder itself: searched once.
  EXPECT_EQ(RuntimeSearchFolders({L"C:\\Program Files (x86)\\Microsoft\\EdgeWebView\\Application"},
                                 L"C:\\Program Files (x86)", std::nullopt),
            (std::vector<std::wstring>{L"C:\\Program Files (x86)\\Microsoft\\EdgeWebView\\Application"}));
  // No registry folders, no Program Files base and an empty local base give an empty list rather
  // than a relative folder.
  EXPECT_TRUE(RuntimeSearchFolders({}, std::nullopt, std::wstring()).empty());
}

}  // namespace
}  // namespace tarnel::platform::win32::webview2
