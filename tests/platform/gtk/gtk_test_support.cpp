/*
 * Holds the helpers the GTK tests share. They drive the default main context until a condition
 * holds, read the records the fake programs leave in TARNEL_TEST_RECORDS, and set how pkexec
 * exits. A message target logs what the window sends, and X11 queries read what the server, rather
 * than GDK, holds for a window. RunModal posts the scenario before entering DoModal, so the
 * scenario runs inside the modal loop and then ends it. The X queries use GDK's own Xlib
 * connection, and most call XSync first so GDK's queued requests reach the server before its state
 * is read.
 */
#include "gtk_test_support.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>
#if defined(TARNEL_TEST_HAVE_XTEST)
#include <X11/extensions/XTest.h>
#endif

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/gtk/main_loop.h"

namespace tarnel::platform::gtk::test {
namespace {

Display* XDisplay() { return gdk_x11_display_get_xdisplay(gdk_display_get_default()); }

::Window XidOf(GtkWindow* window) {
  GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(window));
  // 0 when the widget has not been realized yet and so has no X window.
  return gdkWindow != nullptr ? gdk_x11_window_get_xid(gdkWindow) : 0;
}

// Does nothing and returns G_SOURCE_CONTINUE, so the timer repeats; its only job is to end a
// blocking iteration.
gboolean WakeUp(gpointer) { return G_SOURCE_CONTINUE; }

}  // namespace

std::string RecordsFolder() { return std::getenv("TARNEL_TEST_RECORDS"); }

std::string NewFolder(const std::string& name) {
  // Static, so repeated names still get fresh folders: NewFolder("x") twice gives x-1 and then x-2
  // under the run's root.
  static int counter = 0;
  const auto path = std::filesystem::path(std::getenv("TARNEL_TEST_ROOT")) / (name + "-" + std::to_string(++counter));
  std::filesystem::create_directories(path);
  return path.string();
}

// done is checked before each blocking iteration, and the final check means a condition met at the
// deadline still counts. Each iteration blocks until a source fires, which the 10 ms timer caps.
bool RunLoopUntil(const std::function<bool()>& done, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // A periodic wake-up, so conditions outside the loop (files, other
  // processes) are looked at again even when no event comes.
  const guint wake = g_timeout_add(10, WakeUp, nullptr);
  while (!done() && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, TRUE);
  // Removed so the timer does not keep waking later loops.
  g_source_remove(wake);
  return done();
}

void DrainEvents() {
  // A round trip to the X server, so its replies and events are queued before the non-blocking
  // dispatch below. The 1000 cap ends the loop even if sources keep re-arming.
  gdk_display_sync(gdk_display_get_default());
  for (int i = 0; i < 1000 && g_main_context_iteration(nullptr, FALSE); ++i) {
  }
}

std::vector<RecordedCall> RecordedCalls(const std::string& program) {
  std::vector<RecordedCall> calls;
  // Directory order is unspecified, so the result need not follow the order of the calls.
  for (const auto& entry : std::filesystem::directory_iterator(RecordsFolder())) {
    const std::string name = entry.path().filename().string();
    const std::string suffix = ".args";
    // Only PROGRAM.PID.args files count. The fake scripts write .tmp and rename it, so a record
    // still being written is skipped.
    if (name.rfind(program + ".", 0) != 0 || name.size() < suffix.size() ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
      continue;
    }
    // For example, .../xdg-open.1234.args gives .../xdg-open.1234, from which the .stdin and .exec
    // files are found.
    const std::string stem = entry.path().string().substr(0, entry.path().string().size() - suffix.size());
    RecordedCall call;
    std::ifstream in(entry.path(), std::ios::binary);
    // Each argument is NUL-terminated, so an argument containing newlines stays whole.
    for (std::string arg; std::getline(in, arg, '\0');) call.args.push_back(arg);
    std::ifstream stdinFile(stem + ".stdin");
    std::getline(stdinFile, call.stdinTarget);
    call.programExecutable = std::filesystem::exists(stem + ".exec");
    calls.push_back(call);
  }
  return calls;
}

void ClearRecords() {
  for (const auto& entry : std::filesystem::directory_iterator(RecordsFolder())) {
    // Also deletes pkexec-exit and pkexec-sleep, so the fake pkexec goes back to exiting 0 with no
    // delay.
    std::filesystem::remove(entry.path());
  }
}

void SetPkexecExit(int code) { std::ofstream(std::filesystem::path(RecordsFolder()) / "pkexec-exit") << code << '\n'; }
void SetPkexecSleep(double seconds) {
  std::ofstream(std::filesystem::path(RecordsFolder()) / "pkexec-sleep") << seconds << '\n';
}

// Logs every message with the calling thread's id. A hook decides the return value; without one,
// WM_INITDIALOG gets 1 and everything else gets 0.
LRESULT RecordingTarget::WindowProc(std::uint32_t message, WPARAM wParam, LPARAM lParam) {
  log.push_back({message, wParam, lParam, std::this_thread::get_id()});
  if (hook) return hook(message, wParam, lParam);
  return message == WM_INITDIALOG ? 1 : 0;
}

std::vector<Message> RecordingTarget::Of(std::uint32_t message) const {
  std::vector<Message> found;
  for (const auto& entry : log) {
    if (entry.message == message) found.push_back(entry);
  }
  return found;
}

int RunModal(RecordingTarget& target, std::function<void()> scenario, int result) {
  auto& window = Platform().window();
  // The scenario runs inside DoModal's loop. An ASSERT that fails returns only from the scenario,
  // so EndDialog(result) still ends the modal and DoModal returns result.
  PostToMainLoop([&window, scenario = std::move(scenario), result] {
    scenario();
    window.EndDialog(result);
  });
  return window.DoModal(target);
}

ServerGeometry GeometryOnServer(GtkWindow* window) {
  Display* display = XDisplay();
  const ::Window xid = XidOf(window);
  if (xid == 0) return {};
  XSync(display, False);
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, xid, &attributes)) return {};
  int x = 0;
  int y = 0;
  ::Window child = 0;
  // Gives the window origin's position relative to the root window. Viewable means the window and
  // all its ancestors are mapped.
  XTranslateCoordinates(display, xid, attributes.root, 0, 0, &x, &y, &child);
  return {x, y, attributes.width, attributes.height, attributes.map_state == IsViewable};
}

bool UrgencyHintOnServer(GtkWindow* window) {
  XWMHints* hints = XGetWMHints(XDisplay(), XidOf(window));
  if (hints == nullptr) return false;
  const bool urgent = (hints->flags & XUrgencyHint) != 0;
  XFree(hints);
  return urgent;
}

std::pair<std::string, std::string> ClassHintOnServer(GtkWindow* window) {
  XClassHint hint{};
  // Returns an empty pair when the window has no WM_CLASS.
  if (XGetClassHint(XDisplay(), XidOf(window), &hint) == 0) return {};
  std::pair<std::string, std::string> result(hint.res_name != nullptr ? hint.res_name : "",
                                             hint.res_class != nullptr ? hint.res_class : "");
  XFree(hint.res_name);
  XFree(hint.res_class);
  return result;
}

int ScreenWidth() { return DisplayWidth(XDisplay(), DefaultScreen(XDisplay())); }
int ScreenHeight() { return DisplayHeight(XDisplay(), DefaultScreen(XDisplay())); }

std::vector<std::string> AtomProperty(GtkWindow* window, const char* property) {
  Display* display = XDisplay();
  XSync(display, False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  std::vector<std::string> names;
  // Reads up to 1024 32-bit units of type ATOM and turns each atom into its name.
  if (XGetWindowProperty(display, XidOf(window), XInternAtom(display, property, False), 0, 1024, False, XA_ATOM, &type,
                         &format, &count, &after, &data) == Success &&
      data != nullptr) {
    const auto* atoms = reinterpret_cast<const Atom*>(data);
    for (unsigned long i = 0; i < count; ++i) {
      char* name = XGetAtomName(display, atoms[i]);
      names.emplace_back(name);
      XFree(name);
    }
    XFree(data);
  }
  return names;
}

bool HasProperty(GtkWindow* window, const char* property) {
  Display* display = XDisplay();
  XSync(display, False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  const bool found = XGetWindowProperty(display, XidOf(window), XInternAtom(display, property, False), 0, 1, False,
                                        AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
                     type != None;
  if (data != nullptr) XFree(data);
  return found;
}

int InitialStateHint(GtkWindow* window) {
  XSync(XDisplay(), False);
  XWMHints* hints = XGetWMHints(XDisplay(), XidOf(window));
  if (hints == nullptr) return -1;
  // -1 when there are no hints or the StateHint flag is unset.
  const int state = (hints->flags & StateHint) != 0 ? hints->initial_state : -1;
  XFree(hints);
  return state;
}

long MotifDecorations(GtkWindow* window) {
  Display* display = XDisplay();
  XSync(display, False);
  const Atom motif = XInternAtom(display, "_MOTIF_WM_HINTS", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  long decorations = -1;
  if (XGetWindowProperty(display, XidOf(window), motif, 0, 5, False, AnyPropertyType, &type, &format, &count, &after,
                         &data) == Success &&
      data != nullptr) {
    const auto* fields = reinterpret_cast<const long*>(data);
    constexpr long kDecorationsFlag = 1L << 1;
    // Field 0 holds flags and field 2 the decorations; with flags 2 and decorations 0 the result
    // is 0. It stays -1 when the property or the flag is missing.
    if (count >= 3 && (fields[0] & kDecorationsFlag) != 0) decorations = fields[2];
    XFree(data);
  }
  return decorations;
}

void WarpPointer(int x, int y) {
  GdkDisplay* display = gdk_display_get_default();
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  gdk_device_warp(pointer, gdk_display_get_default_screen(display), x, y);
  // Flushed so the move reaches the server without waiting for the next loop iteration.
  gdk_display_flush(display);
}

bool FakeButton(bool press) {
#if defined(TARNEL_TEST_HAVE_XTEST)
  // Presses or releases button 1 through XTest. Builds without XTest return false so a test can
  // skip.
  XTestFakeButtonEvent(XDisplay(), 1, press ? True : False, CurrentTime);
  XFlush(XDisplay());
  return true;
#else
  (void)press;
  return false;
#endif
}

bool AnotherClientCanGrabThePointer() {
  // Runs first so ungrabs still queued in this process reach the server.
  DrainEvents();
  Display* other = XOpenDisplay(nullptr);
  if (other == nullptr) return false;
  // Uses a separate connection, which succeeds only if no other client holds a pointer grab; the
  // grab is released straight away.
  const int result = XGrabPointer(other, DefaultRootWindow(other), False, ButtonPressMask, GrabModeAsync, GrabModeAsync,
                                  None, None, CurrentTime);
  if (result == GrabSuccess) XUngrabPointer(other, CurrentTime);
  XCloseDisplay(other);
  return result == GrabSuccess;
}

}  // namespace tarnel::platform::gtk::test
