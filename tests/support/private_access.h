#pragma once
// Whether a file or folder is this user's alone: mode 0600 or 0700 on POSIX
// systems; on Windows a protected access list with one entry, full control
// for this user (passed down to what a folder holds).
#include <string>

namespace tarnel::test {

// Empty when the path is private; otherwise what is wrong with it. Under
// Wine, which keeps no access lists of files but shows the Unix mode as
// entries, only that no one but the user (and SYSTEM) appears.
std::string PrivateAccessProblem(const std::string& path, bool folder);

// True in a Windows build running under Wine.
bool RunningUnderWine();

}  // namespace tarnel::test
