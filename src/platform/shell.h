#pragma once
// What the application asks of the desktop: known folders and starting
// programs. Nothing here waits on the UI thread for a program to end.
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tarnel::platform {

// A program to run with administrator rights, as the caller checked it.
struct ElevatedProgram {
  std::string path;            // the file as the user knows it, for messages and the prompt
  std::string runPath;         // what is started: names the checked bytes while `hold` lives
  std::shared_ptr<void> hold;  // kept by the shell until the program has started (or ended)
};

class IShell {
 public:
  virtual ~IShell() = default;
  // The user's Downloads folder; empty when there is none.
  virtual std::string GetDownloadsFolder() = 0;
  // Hands a URL to the user's default handler. False when it could not start.
  virtual bool OpenUrl(const std::string& url) = 0;
  // Starts a program with administrator rights, without waiting for it.
  // `failed` runs later on the UI thread when starting it failed or the user
  // refused the elevation; it never runs after the shell is gone.
  virtual void RunElevated(const ElevatedProgram& program, std::function<void()> failed) = 0;
  // Whether a program RunElevated started (or its prompt) has not ended yet,
  // where the shell can tell; while it runs, RunElevated starts nothing.
  virtual bool ElevationRunning() const { return false; }
  // Shows the file selected in the file manager (or at least its folder).
  virtual void RevealFile(const std::string& path) = 0;
  // Opens a folder in the file manager; an empty text: the user's home folder.
  virtual void OpenFolder(const std::string& folder) = 0;
};

class ISystem {
 public:
  virtual ~ISystem() = default;
  // Full path of the running executable.
  virtual std::string GetModuleFileName() = 0;
  // Any thread. The proxy the desktop is set to use for `url`, as libcurl
  // takes it ("http://host:port", "socks5://..."): an empty text for a direct
  // connection, nothing when the desktop gives no answer (libcurl's own
  // rules then apply). May block while the desktop decides.
  virtual std::optional<std::string> ProxyForUrl(const std::string& url) = 0;
  // UI thread, at startup. Asks the system to start the program again, with
  // no arguments, when it ends the program to update or restart the
  // computer. False where the system has no such service or refused.
  virtual bool RegisterApplicationRestart() = 0;
};

}  // namespace tarnel::platform
