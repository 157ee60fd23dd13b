// Window behaviour: the page's window commands and the drag.
#include "base/utf8_characters.h"
#include "bridge/notifications.h"
#include "bridge/page_message.h"
#include "bridge/protocol.h"
#include "platform/text.h"
#include "window/tarnel_dlg.h"
#include "window/window_math.h"

namespace tarnel::window {

using namespace platform;
using nlohmann::json;

void CTarnelDlg::OnResizeWindow(const bridge::ResizeWindowCommand& command) {
  // An absent width or height falls back to the default extent, which the constructor sets to 0.
  const unsigned width = command.width ? static_cast<unsigned>(*command.width) : m_nDefWidth;
  const unsigned height = command.height ? static_cast<unsigned>(*command.height) : m_nDefHeight;
  if (command.windowText) SetTitle(*command.windowText);
  const Dpi dpi = m_platform.window.GetScreenDpi();
  const Rect area = m_platform.window.GetWorkArea();
  // The page's extent is scaled for the screen's DPI, then passed with the minimum and the
  // work-area extent to ClampWindowExtent.
  const int cx = ClampWindowExtent(ScaleForDpi(static_cast<int>(width), dpi.x), kMinWindowWidth, area.Width());
  const int cy = ClampWindowExtent(ScaleForDpi(static_cast<int>(height), dpi.y), kMinWindowHeight, area.Height());
  m_platform.window.SetWindowPos(0, 0, cx, cy, SWP_NOMOVE | SWP_NOZORDER);
  // Centring brings the window from off screen into view.
  m_platform.window.CenterWindow();
  ReportEvent(std::string(protocol::kEventWindowSized));
}

void CTarnelDlg::SetTitle(const std::string& utf8) {
  // The title reaches the taskbar and the window manager: no control
  // characters (a newline, BEL, ESC) and no marks that reorder how it reads.
  m_platform.window.SetWindowText(Utf8ToAnsi(base::WithoutControlOrBidi(utf8)));
}

void CTarnelDlg::OnClose(const bridge::CloseCommand& command) {
  // A state of 1 means a download is running. The page is told unless the close is forced, and the
  // dialog ends in either case.
  if (m_nDnldState == 1 && !command.forceClose) SendToPage(bridge::MakeCloseNotification());
  EndDialog(IDOK);
}

void CTarnelDlg::OnMouseCommand(const bridge::MouseCommand& command) {
  // The flag is set before the mouse message is posted, so the posted button-down finds the drag
  // armed.
  if (command.armDrag) m_bDragging = true;
  // The page's mouse message is posted to this window, with its coordinates packed into the
  // lParam.
  if (auto hwnd = GetSafeHwnd()) hwnd->PostMessage(command.message, 0, MakeMouseLParam(command.x, command.y));
}

void CTarnelDlg::OnLButtonDown(unsigned, Point point) {
  const Point screen = m_platform.window.ClientToScreen(point);
  // Only an armed drag captures the mouse and records the starting point in screen coordinates.
  if (m_bDragging) {
    m_platform.window.SetCapture();
    m_ptDragLast = screen;
  }
}

void CTarnelDlg::OnMouseMove(unsigned, Point point) {
  const Point screen = m_platform.window.ClientToScreen(point);
  if (!m_bDragging) return;
  const Rect rect = m_platform.window.GetWindowRect();
  // The window moves by how far the mouse moved. For example, a last point of (100,100), a new
  // point of (110,95) and a window at left 50, top 40 give left 60, top 35, with the size kept.
  const int left = rect.left + (screen.x - m_ptDragLast.x);
  const int top = rect.top + (screen.y - m_ptDragLast.y);
  m_platform.window.MoveWindow(Rect{left, top, left + rect.Width(), top + rect.Height()}, false);
  // Each move is measured from the previous one, not from where the drag began.
  m_ptDragLast = screen;
}

void CTarnelDlg::OnLButtonUp(unsigned, Point point) {
  // The converted point is not used.
  m_platform.window.ClientToScreen(point);
  if (m_bDragging) {
    // Releasing the button ends the drag, and the next drag needs a new armDrag command.
    m_platform.window.ReleaseCapture();
    m_bDragging = false;
  }
}

}  // namespace tarnel::window
