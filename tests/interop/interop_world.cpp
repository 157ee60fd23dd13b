/*
 * Moves the process into a mount namespace of its own, then builds a temporary root holding two
 * openssl-made certificate chains, a CA bundle and a hosts file, and bind-mounts the last two over
 * the system paths so only this process sees the test names and the trusted authority. EnterWorld
 * must run before any test, TheWorld hands out the shared state it filled, and LeaveWorld deletes
 * the root afterward.
 */
#include "interop/interop_world.h"

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace tarnel::interop {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSystemBundle = "/etc/ssl/certs/ca-certificates.crt";
constexpr const char* kHosts = "/etc/hosts";

// Stays with an empty root until mkdtemp succeeds, which LeaveWorld relies on.
World g_world;

bool Run(const std::string& command, std::string& error) {
  // Any non-zero status, including a shell that cannot run, counts as failure and names the
  // command in error.
  if (std::system((command + " >/dev/null 2>&1").c_str()) == 0) return true;
  error = "failed: " + command;
  return false;
}

// An unreadable file gives an empty string rather than an error.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// An authority and a server certificate for both remote names, by openssl.
bool MakeChain(const std::string& dir, const std::string& name, std::string& cert, std::string& key,
               std::string& error) {
  // A self-signed authority valid two days signs a request whose subject is kRemoteHost; the ext
  // file adds both names as alternatives. The && chain stops at the first failing command, keeping
  // its error.
  const std::string ca = dir + "/" + name + "-ca";
  const std::string ext = dir + "/" + name + ".ext";
  std::ofstream(ext) << "subjectAltName=DNS:" << kRemoteHost << ",DNS:" << kOtherRemoteHost << "\n"
                     << "extendedKeyUsage=serverAuth\n";
  cert = dir + "/" + name + ".crt";
  key = dir + "/" + name + ".key";
  const std::string ec = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
  return Run("openssl req -x509 " + ec + " -keyout " + ca + ".key -out " + ca + ".crt -days 2 -subj '/CN=Tarnel " +
                 name + " test authority'",
             error) &&
         Run("openssl req " + ec + " -keyout " + key + " -out " + dir + "/" + name +
                 ".csr -subj '/CN=" + std::string(kRemoteHost) + "'",
             error) &&
         Run("openssl x509 -req -in " + dir + "/" + name + ".csr -CA " + ca + ".crt -CAkey " + ca +
                 ".key -CAcreateserial -days 2 -extfile " + ext + " -out " + cert,
             error);
}

}  // namespace

WorldSetup EnterWorld(std::string& error) {
  if (unshare(CLONE_NEWNS) != 0) {
    error = std::string("unshare: ") + std::strerror(errno);
    // EPERM means no privilege, so main skips instead of failing.
    return errno == EPERM ? WorldSetup::kNotRoot : WorldSetup::kFailed;
  }
  // Mounts made from here on stay in this namespace.
  if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    error = std::string("making / private: ") + std::strerror(errno);
    return WorldSetup::kFailed;
  }
  // mkdtemp fills in the XXXXXX of this array in place.
  char pattern[] = "/tmp/tarnel-interop-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    error = "mkdtemp failed";
    return WorldSetup::kFailed;
  }
  g_world.root = pattern;
  // The servers run as users of their own and must reach their files here.
  fs::permissions(g_world.root, fs::perms(0755));
  const std::string pki = g_world.root + "/pki";
  fs::create_directory(pki);
  // Only the trusted chain's authority goes into the bundle below, so certificates of the
  // untrusted chain have no known issuer.
  if (!MakeChain(pki, "trusted", g_world.serverCert, g_world.serverKey, error) ||
      !MakeChain(pki, "untrusted", g_world.untrustedCert, g_world.untrustedKey, error)) {
    return WorldSetup::kFailed;
  }
  const std::string bundle = g_world.root + "/ca-certificates.crt";
  std::ofstream(bundle) << Slurp(kSystemBundle) << "\n" << Slurp(pki + "/trusted-ca.crt");
  const std::string hosts = g_world.root + "/hosts";
  std::ofstream(hosts) << Slurp(kHosts) << "\n127.0.0.1 " << kRemoteHost << " " << kOtherRemoteHost << "\n";
  for (const auto& [from, to] : {std::pair{bundle, kSystemBundle}, std::pair{hosts, kHosts}}) {
    // Bind mounts need both files to exist; the private propagation above keeps them from reaching
    // the host.
    if (mount(from.c_str(), to, nullptr, MS_BIND, nullptr) != 0) {
      error = "bind mount over " + std::string(to) + ": " + std::strerror(errno);
      return WorldSetup::kFailed;
    }
  }
  return WorldSetup::kReady;
}

const World& TheWorld() { return g_world; }

void LeaveWorld() {
  // Removal errors are ignored so cleanup cannot throw.
  if (g_world.root.empty()) return;
  std::error_code ignored;
  fs::remove_all(g_world.root, ignored);
}

}  // namespace tarnel::interop
