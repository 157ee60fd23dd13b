#include "platform/win32/install_request.h"

#include "platform/messages.h"

namespace tarnel::platform::win32 {

SHELLEXECUTEINFOW InstallRequest(const std::wstring& program, const std::wstring& folder) {
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof(info);
  // The window reports a failure itself (a message box, then the file shown
  // in Explorer), so the shell shows no error box of its own. NOASYNC keeps
  // a failure in ShellExecuteExW's result: for a file whose handler is
  // reached through DDE or a COM verb the shell may otherwise finish after
  // returning, and that failure would never reach the window. No process
  // handle is asked for: nobody waits for the installer.
  info.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
  info.hwnd = nullptr;  // the elevation prompt has no owner window
  info.lpVerb = L"runas";
  info.lpFile = program.c_str();
  info.lpParameters = L"";
  // Started in its own folder, an installer that reads files beside it by a
  // relative path (a setup.exe with its archives) finds them, whatever
  // folder Tarnel itself was started in.
  info.lpDirectory = folder.empty() ? nullptr : folder.c_str();
  info.nShow = SW_SHOWNORMAL;
  return info;
}

}  // namespace tarnel::platform::win32
