// Files kept per user on Windows: there is no per-user configuration folder
// in this build, so an identifier that config.ini cannot hold stays in memory
// for the run, as it always has there.
#include "base/user_files.h"

namespace tarnel::base::user_files {

std::string ConfigHome() { return {}; }

std::string DataHome() { return {}; }

bool MakePrivateFolder(const std::string&) { return false; }

FileState Inspect(const std::string&) { return FileState::kForeign; }

bool CreatePrivateFile(const std::string&) { return false; }

}  // namespace tarnel::base::user_files
