#pragma once
// The desktop on Linux: the build's desktop id as the program's name and
// window class, progress on its launcher entry, and attention through the
// window's urgency hint and one desktop notification whose click brings the
// window to the front. UI thread only; every bus call is asynchronous.
#include <string>

#include "platform/desktop.h"
#include "platform/gtk/desktop_notifier.h"
#include "platform/gtk/gtk_dialog_window.h"
#include "platform/gtk/launcher_entry.h"
#include "platform/gtk/session_bus.h"

namespace tarnel::platform::gtk {

class GtkDesktop final : public IDesktop {
 public:
  // `busAddress` empty: the user's session bus. The window outlives this.
  explicit GtkDesktop(GtkDialogWindow& window, std::string busAddress = {});

  // Sets the program's name and class (g_set_prgname, gdk_set_program_class),
  // which become the WM_CLASS of windows realized from now on.
  void SetDesktopId(const std::string& id) override;
  void SetTaskbarProgress(const TaskbarProgress& progress) override { launcher_.Show(progress); }
  bool IsWindowActive() override;
  void RequestAttention(const AttentionRequest& request) override;

  const std::string& DesktopId() const { return desktopId_; }

 private:
  GtkDialogWindow& window_;
  std::string desktopId_;
  SessionBus bus_;
  LauncherEntry launcher_{bus_};
  DesktopNotifier notifier_;
};

}  // namespace tarnel::platform::gtk
