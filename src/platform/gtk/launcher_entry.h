#pragma once
// Progress on the program's launcher entry, the way KDE Plasma, Dash to Dock,
// Dash to Panel and Plank read it: com.canonical.Unity.LauncherEntry "Update"
// signals on the session bus, naming the entry by its desktop id
// ("application://tarnel-12.desktop"). A signal is only sent, never
// answered, so nothing waits. UI thread only.
#include <string>

#include "platform/desktop.h"
#include "platform/gtk/session_bus.h"

namespace tarnel::platform::gtk {

class LauncherEntry {
 public:
  explicit LauncherEntry(SessionBus& bus) : bus_(bus) {}

  // The entry's desktop id, without ".desktop".
  void SetDesktopId(const std::string& id) { desktopId_ = id; }
  // The launcher entry has no error state: a failure hides the bar, as
  // having nothing to show does.
  void Show(const TaskbarProgress& progress);

 private:
  struct Shown {
    double fraction = 0;
    bool visible = false;
    bool operator==(const Shown&) const = default;
  };
  void Emit(GDBusConnection* connection);

  SessionBus& bus_;
  std::string desktopId_;
  Shown wanted_;
  Shown sent_;
  bool anySent_ = false;
  bool emitQueued_ = false;  // waiting for the bus
};

}  // namespace tarnel::platform::gtk
