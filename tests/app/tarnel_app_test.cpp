// The application object runs the main window to its end.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "app/tarnel_app.h"
#include "support/fake_platform.h"
#include "support/temp_dir.h"

namespace tarnel::test {
namespace {

TEST(TarnelApp, InitInstanceRunsTheDialogModallyAndReturnsFalse) {
  TempDir dir;
  FakePlatform fake;
  fake.moduleFileName = dir.file("tarnel");
  WriteFile(dir.file("config.ini"), "[root]\ndownloader_id=42\n[user]\nuuid=fixed\n");
  app::CTarnelApp app;
  app.SetPlatform(&fake.platform());
  EXPECT_FALSE(app.InitInstance());
  const auto calls = fake.TakeCalls();
  // Registered for restart and the browser data named (from config.ini
  // alone) before the window; then creation, initialisation off screen, then
  // the browser through the loop.
  ASSERT_GE(calls.size(), 7u);
  EXPECT_EQ((std::vector<std::string>(calls.begin(), calls.begin() + 7)),
            (std::vector<std::string>{"RegisterApplicationRestart", "SetUserDataKey 42", "DoModal", "CreateEnvironment",
                                      "SetWindowPos -10000 0 0 0 1", "ShowWindow 7", "SetAppIcon"}));
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "RegisterApplicationRestart"), 1);
  EXPECT_EQ(calls.back(), "AddWebMessageReceived");
  // The desktop learns the build's id (the id of its menu entry) once.
  EXPECT_EQ(fake.TakeDesktopCalls(), std::vector<std::string>{"SetDesktopId tarnel-42"});
  // The window is gone: nothing posted now reaches it.
  EXPECT_FALSE(fake.Handle()->PostMessage(platform::WM_USER, 0, 0));
  EXPECT_EQ(ReadFile(dir.file("config.ini")), "[root]\ndownloader_id=42\n[user]\nuuid=fixed\n");
}

TEST(TarnelApp, WithoutAPlatformNothingRuns) {
  app::CTarnelApp app;
  EXPECT_FALSE(app.InitInstance());
}

TEST(TarnelApp, TheBuildsKeyLineBecomesTheWindowsKeyOrStopsTheProgram) {
  using app::OptionsForBuild;
  EXPECT_FALSE(OptionsForBuild("").signingKey);
  const std::string line = "RWT4OvXVZcOIxUhcGyv00Lso9aAlDSSC5Zs3EbdJirXCzyXb63c64Upb";
  const auto key = OptionsForBuild(line).signingKey;
  ASSERT_TRUE(key);
  EXPECT_EQ(key->keyId[0], 0xF8);  // the id minisign prints as C588C365D5F53AF8, stored little-endian
  EXPECT_EQ(key->keyId[7], 0xC5);
  // A build whose key cannot be read must not run without it.
  EXPECT_THROW(OptionsForBuild(line.substr(1)), std::runtime_error);
  EXPECT_THROW(OptionsForBuild("not a key"), std::runtime_error);
}
}  // namespace
}  // namespace tarnel::test
