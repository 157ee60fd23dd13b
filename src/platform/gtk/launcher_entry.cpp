/*
 * Turns TaskbarProgress into launcher-entry Update signals on the session bus. Show records the
 * wanted state and, unless an emit is already queued, asks SessionBus for the connection. Emit
 * then sends the newest state, unless it equals the last one sent. While the bus is still
 * connecting, repeated Show calls only overwrite wanted_.
 */
#include "platform/gtk/launcher_entry.h"

#include <algorithm>
#include <string>

namespace tarnel::platform::gtk {

namespace {
constexpr char kInterface[] = "com.canonical.Unity.LauncherEntry";
}  // namespace

void LauncherEntry::Show(const TaskbarProgress& progress) {
  Shown wanted;
  // Only the normal state shows a bar. For example, now 3 of total 4 gives fraction 0.75, and a
  // total of 0 shows the bar at 0. Any other state hides it, with fraction 0.
  if (progress.state == TaskbarState::kNormal) {
    wanted.visible = true;
    if (progress.total > 0) {
      wanted.fraction = std::clamp(static_cast<double>(progress.now) / static_cast<double>(progress.total), 0.0, 1.0);
    }
  }
  wanted_ = wanted;
  // Until the bus is there only the newest state is kept.
  if (emitQueued_) return;
  // When there is no bus the callback never runs, so this flag stays set and later calls only
  // record the state.
  emitQueued_ = true;
  bus_.WithConnection([this](GDBusConnection* connection) {
    emitQueued_ = false;
    Emit(connection);
  });
}

void LauncherEntry::Emit(GDBusConnection* connection) {
  if (anySent_ && wanted_ == sent_) return;
  // The entry is named by the desktop id when one was set, otherwise by the program name, and
  // "tarnel" when even that is unset.
  const std::string id = !desktopId_.empty() ? desktopId_ : std::string(g_get_prgname() ? g_get_prgname() : "tarnel");
  const std::string appUri = "application://" + id + ".desktop";
  // Any path of our own; listeners go by the app_uri.
  const std::string path = "/com/canonical/unity/launcherentry/" + std::to_string(g_str_hash(appUri.c_str()));
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&properties, "{sv}", "progress", g_variant_new_double(wanted_.fraction));
  g_variant_builder_add(&properties, "{sv}", "progress-visible", g_variant_new_boolean(wanted_.visible));
  GError* error = nullptr;
  g_dbus_connection_emit_signal(connection, nullptr, path.c_str(), kInterface, "Update",
                                g_variant_new("(sa{sv})", appUri.c_str(), &properties), &error);
  const GErrorPtr owned(error);
  if (owned) return;  // a closed connection: nothing to show progress on
  // Only a send that succeeded is recorded, so after a failure the next Emit sends the same state
  // again.
  sent_ = wanted_;
  anySent_ = true;
}

}  // namespace tarnel::platform::gtk
