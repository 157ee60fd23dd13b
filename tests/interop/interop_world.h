#pragma once
// The world the interoperability tests run in: a private mount namespace in
// which the system trusts a test certificate authority (appended to the
// system's bundle) and /etc/hosts names "other machines" that are this one.
// libcurl, GLib's TLS and anything the tests start see both the way a
// user's system would; nothing on the machine changes, and the namespace
// ends with the test process.
#include <string>

namespace tarnel::interop {

// Host names that stand for other machines; all lead to 127.0.0.1.
inline constexpr const char* kRemoteHost = "dl.tarnel.test";
inline constexpr const char* kOtherRemoteHost = "cdn.tarnel.test";

struct World {
  std::string root;           // a folder for the run, readable by the servers' users
  std::string serverCert;     // PEM, for kRemoteHost and kOtherRemoteHost, by the trusted authority
  std::string serverKey;      // PEM
  std::string untrustedCert;  // PEM, for the same names, by an authority nobody trusts
  std::string untrustedKey;   // PEM
};

enum class WorldSetup { kReady, kNotRoot, kFailed };

// Enters the namespace and makes the world; call in main before any thread
// starts. kNotRoot: the process may not make a mount namespace.
WorldSetup EnterWorld(std::string& error);

// The world entered by EnterWorld.
const World& TheWorld();

// Removes the run's folder.
void LeaveWorld();

}  // namespace tarnel::interop
