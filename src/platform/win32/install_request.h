#pragma once
// The ShellExecuteExW record that runs a downloaded installer elevated. A pure
// function; safe on any thread.
#include <string>

#include "platform/win32/shell_headers.h"

namespace tarnel::platform::win32 {

// "runas" on `program` (a full path) with an empty parameter string, shown
// normally, without an owner window, started in `folder` (none when empty).
// The record points into both strings, which must outlive its use.
SHELLEXECUTEINFOW InstallRequest(const std::wstring& program, const std::wstring& folder);

}  // namespace tarnel::platform::win32
