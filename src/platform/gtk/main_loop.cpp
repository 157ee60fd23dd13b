#include "platform/gtk/main_loop.h"

#include <glib.h>

#include <exception>
#include <iostream>

namespace tarnel::platform::gtk {
namespace {

gboolean RunTask(gpointer data) {
  // An exception must not unwind through GLib's dispatcher.
  try {
    (*static_cast<std::function<void()>*>(data))();
  } catch (const std::exception& error) {
    std::cerr << "tarnel: a task on the UI thread failed: " << error.what() << '\n';
  } catch (...) {
    std::cerr << "tarnel: a task on the UI thread failed\n";
  }
  return G_SOURCE_REMOVE;
}

void FreeTask(gpointer data) { delete static_cast<std::function<void()>*>(data); }

void Post(gint priority, std::function<void()> task) {
  // An idle source on the default context, not g_main_context_invoke: invoke
  // runs the task at once on the calling thread when that thread can acquire
  // the context, which a worker can while the UI thread is between loops.
  // Sources of one priority run in the order they were added.
  g_idle_add_full(priority, RunTask, new std::function<void()>(std::move(task)), FreeTask);
}

}  // namespace

void PostToMainLoop(std::function<void()> task) { Post(G_PRIORITY_DEFAULT_IDLE, std::move(task)); }

void PostWindowMessageToMainLoop(std::function<void()> task) {
  // WebKit hands the page's messages (IPC from the web process) to this
  // thread through its run loop's dispatch source, at G_PRIORITY_HIGH_IDLE.
  // GLib dispatches only the ready sources of the highest priority in each
  // iteration, so at G_PRIORITY_DEFAULT_IDLE a worker's finish waited behind
  // every page message that arrived after it, and a "dnld" handled meanwhile
  // saw the job still running. At G_PRIORITY_DEFAULT every window message
  // posted before a page message is handled runs before it. The same priority
  // as WebKit's would not do: ready sources of one priority run in the order
  // they were attached, and WebKit's source is older than any post. Window
  // messages come one per page message or at most one progress message in
  // flight, so nothing of GTK's (input at the same priority, drawing below)
  // is kept waiting for long.
  Post(G_PRIORITY_DEFAULT, std::move(task));
}

}  // namespace tarnel::platform::gtk
