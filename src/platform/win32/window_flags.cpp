/*
 * Converts between the program's window types and the forms Windows calls take: SetWindowPos
 * flags, rectangles moved between screen and workspace coordinates, and the centred origin of a
 * minimised window's icon.
 */
#include "platform/win32/window_flags.h"

#include "platform/messages.h"

namespace tarnel::platform::win32 {

UINT ToSetWindowPosFlags(unsigned flags) { return (flags & (SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER)) | SWP_NOACTIVATE; }

Rect ScreenToWorkspace(const Rect& rect, const Rect& monitor, const Rect& workArea) {
  // A work area starting 40 px right of its monitor's left edge gives dx = 40, so screen left 100
  // becomes workspace left 60, and WorkspaceToScreen turns it back.
  const int dx = workArea.left - monitor.left;
  const int dy = workArea.top - monitor.top;
  return {rect.left - dx, rect.top - dy, rect.right - dx, rect.bottom - dy};
}

Rect WorkspaceToScreen(const Rect& rect, const Rect& monitor, const Rect& workArea) {
  const int dx = workArea.left - monitor.left;
  const int dy = workArea.top - monitor.top;
  return {rect.left + dx, rect.top + dy, rect.right + dx, rect.bottom + dy};
}

Point MinimizedIconOrigin(int clientWidth, int clientHeight, int iconWidth, int iconHeight) {
  return {(clientWidth - iconWidth + 1) / 2, (clientHeight - iconHeight + 1) / 2};
}

}  // namespace tarnel::platform::win32
