// The folders of the browser's data: named by a key that cannot leave them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "gtk_test_support.h"
#include "platform/gtk/web_context.h"

namespace tarnel::platform::gtk::test {
namespace {

namespace fs = std::filesystem;

// Only letters, digits, dash and underscore keep a key as its own folder name; path steps, the
// empty key, leading dots, whitespace, non-ASCII bytes and backslashes all give "default".
TEST(GtkWebContext, KeysOtherThanLettersDigitsDashAndUnderscoreFallBackToDefault) {
  EXPECT_EQ(UserDataFolderName("1234"), "1234");
  EXPECT_EQ(UserDataFolderName("build_7-b"), "build_7-b");
  for (const char* bad : {"", "..", "../x", "a/b", "a b", ".hidden", "x\n", "\xC3\xA9", "a\\b"}) {
    EXPECT_EQ(UserDataFolderName(bad), "default") << bad;
  }
  EXPECT_EQ(UserDataFolder("42"), (fs::path(std::getenv("XDG_DATA_HOME")) / "tarnel" / "42").string());
  // "../42" is not a valid key, so the cache folder is XDG_CACHE_HOME/tarnel/default.
  EXPECT_EQ(UserCacheFolder("../42"), (fs::path(std::getenv("XDG_CACHE_HOME")) / "tarnel" / "default").string());
}

TEST(GtkWebContext, ABrowserPlatformMakesItsContextInTheKeysFoldersOnceAndKeepsIt) {
  GtkBrowserPlatform browser(Platform().window(), Platform().shell());
  // The invalid key leaves the context in the "default" folder, and no "escape" folder is made
  // beside tarnel.
  browser.SetUserDataKey("../escape");
  WebKitWebContext* context = browser.WebContext();
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(browser.WebContext(), context);
  // A key after the context is made changes nothing.
  browser.SetUserDataKey("later");
  EXPECT_EQ(browser.WebContext(), context);
  WebKitWebsiteDataManager* manager = webkit_web_context_get_website_data_manager(context);
  const fs::path data = fs::path(std::getenv("XDG_DATA_HOME")) / "tarnel" / "default";
  EXPECT_EQ(std::string(webkit_website_data_manager_get_base_data_directory(manager)), data.string());
  EXPECT_TRUE(fs::is_directory(data));
  EXPECT_FALSE(fs::exists(fs::path(std::getenv("XDG_DATA_HOME")) / "escape"));
  EXPECT_FALSE(fs::exists(fs::path(std::getenv("XDG_DATA_HOME")) / "tarnel" / "later"));
  EXPECT_TRUE(webkit_web_context_get_sandbox_enabled(context));
}

// The WebKit web processes below this process (through the sandbox's bwrap).
int OurWebProcesses() {
  // Each /proc/<pid>/stat is parsed: the name lies between the first '(' and the last ')', since a
  // name may itself contain parentheses, and after ") " come the state and then the parent pid.
  std::map<int, int> parentOf;
  std::map<int, std::string> nameOf;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string pid = entry.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line) || line.rfind(')') == std::string::npos) continue;
    const auto open = line.find('('), close = line.rfind(')');
    std::istringstream rest(line.substr(close + 2));
    std::string state;
    int parent = 0;
    rest >> state >> parent;
    parentOf[std::stoi(pid)] = parent;
    nameOf[std::stoi(pid)] = line.substr(open + 1, close - open - 1);
  }
  int count = 0;
  for (const auto& [pid, name] : nameOf) {
    // Kernel process names hold at most 15 characters, so "WebKitWebProcess" shows up truncated to
    // this prefix.
    if (name.rfind("WebKitWebProces", 0) != 0) continue;
    // The ancestor walk stops at pid 1 or at a parent not seen in /proc (read as 0), and counts
    // the process when it reaches this test's own pid.
    for (int at = parentOf[pid]; at > 1; at = parentOf.count(at) ? parentOf[at] : 0) {
      if (at == getpid()) {
        ++count;
        break;
      }
    }
  }
  return count;
}

TEST(GtkWebContext, NamingTheKeyStartsAWebProcessBeforeAnyViewIsAskedFor) {
  const int before = OurWebProcesses();
  GtkBrowserPlatform browser(Platform().window(), Platform().shell());
  // Only the key is set here; the counted rise in web processes shows that setting it alone starts
  // one.
  browser.SetUserDataKey("early");
  // No controller, environment or page has been asked for.
  EXPECT_TRUE(RunLoopUntil([&] { return OurWebProcesses() > before; }, 10000))
      << "no web process started: " << OurWebProcesses() << " before and after";
  // The view made then is the one the first controller gets; later ones are new.
  const std::shared_ptr<GtkWebView> first = browser.TakeView();
  ASSERT_NE(first, nullptr);
  // The first TakeView hands over the view made at that time, and every later call makes a new
  // one.
  EXPECT_NE(browser.TakeView(), first);
}

}  // namespace
}  // namespace tarnel::platform::gtk::test
