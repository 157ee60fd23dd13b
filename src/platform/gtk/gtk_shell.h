#pragma once
// The desktop on Linux: XDG user folders, xdg-open, pkexec and the file
// manager's D-Bus interface. Nothing here blocks the main loop: programs are
// started without waiting and reaped from the main loop, D-Bus calls are
// asynchronous. External programs get /dev/null as standard input.
// UI thread only.
#include <memory>

#include "platform/shell.h"

namespace tarnel::platform::gtk {

class GtkShell final : public IShell {
 public:
  GtkShell() = default;
  GtkShell(const GtkShell&) = delete;
  GtkShell& operator=(const GtkShell&) = delete;

  // XDG_DOWNLOAD_DIR as the user's user-dirs.dirs sets it now; empty when unset.
  std::string GetDownloadsFolder() override;
  // `xdg-open URL`. Text that would read as an option (a leading '-') or is
  // empty is refused; which addresses may be opened is the caller's rule.
  bool OpenUrl(const std::string& url) override;
  // Starts `pkexec /usr/bin/env TARNEL_INSTALLER=<name> <runPath>`: the
  // installer's name (the last part of `path`) goes into the command line the
  // authentication prompt shows, and the program's hold is kept until pkexec
  // ends, as the program may read itself again while it runs. pkexec's exit
  // status 126 (refused or dismissed) or 127 (not authorised, or the program
  // could not run), or pkexec not starting at all, calls `failed` later from
  // the main loop, never inside this call. While one pkexec runs, another
  // call starts nothing (a line on standard error).
  void RunElevated(const ElevatedProgram& program, std::function<void()> failed) override;
  // Whether a pkexec of RunElevated has not ended yet.
  bool ElevationRunning() const override { return *elevating_; }
  // org.freedesktop.FileManager1.ShowItems on the session bus; when that
  // fails, `xdg-open` on the file's folder.
  void RevealFile(const std::string& path) override;
  // `xdg-open` on the folder.
  void OpenFolder(const std::string& folder) override;

 private:
  // Callbacks hold it weakly: `failed` never runs after the shell is gone.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  // pkexec is running; shared with its exit watch, which may outlive the shell.
  std::shared_ptr<bool> elevating_ = std::make_shared<bool>(false);
};

}  // namespace tarnel::platform::gtk
