#include "platform/gtk/gtk_desktop.h"

#include <gtk/gtk.h>

#include <utility>

namespace tarnel::platform::gtk {

GtkDesktop::GtkDesktop(GtkDialogWindow& window, std::string busAddress)
    : window_(window), bus_(std::move(busAddress)), notifier_(bus_, [this] {
        // The user clicked the notification: the window comes to the front.
        if (GtkWindow* widget = window_.Widget()) gtk_window_present(widget);
      }) {}

void GtkDesktop::SetDesktopId(const std::string& id) {
  desktopId_ = id;
  // The X window's WM_CLASS is (program name, program class): both the
  // desktop id, which is what the menu entry's StartupWMClass says.
  g_set_prgname(id.c_str());
  gdk_set_program_class(id.c_str());
  launcher_.SetDesktopId(id);
}

bool GtkDesktop::IsWindowActive() {
  GtkWindow* widget = window_.Widget();
  return widget != nullptr && gtk_window_is_active(widget);
}

void GtkDesktop::RequestAttention(const AttentionRequest& request) {
  // Cleared by the window itself once it has the focus again.
  if (GtkWindow* widget = window_.Widget()) gtk_window_set_urgency_hint(widget, TRUE);
  const char* program = g_get_prgname();
  notifier_.Notify(request, !desktopId_.empty() ? desktopId_ : std::string(program != nullptr ? program : "tarnel"));
}

}  // namespace tarnel::platform::gtk
