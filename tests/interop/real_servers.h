#pragma once
// Debian's own servers, started by the tests on loopback with configurations
// of their own: nginx (TLS with HTTP/2, plain HTTP, and TLS by an authority
// nobody trusts) and tinyproxy (a forward proxy with Basic authentication).
// Each is stopped with its object; constructors throw when a server does not
// come up.
#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

namespace tarnel::interop {

// A program started in its own process group, its output in a file.
class ChildProcess {
 public:
  ChildProcess(const std::vector<std::string>& argv, const std::string& logFile);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

// A loopback port nothing listens on at the moment of asking.
int FreePort();
// Waits until something accepts connections on the loopback port.
bool WaitForPort(int port, int timeoutMs = 10000);

class Nginx {
 public:
  // Serves `files` (a folder) as its root; `rateLimited` bytes a second on /slow/.
  explicit Nginx(const std::string& files, long rateLimited = 4 * 1024 * 1024);
  ~Nginx();

  // https://dl.tarnel.test:<tls port><path>, HTTP/2 offered.
  std::string Https(const std::string& path) const;
  // http://127.0.0.1:<plain port><path>.
  std::string Plain(const std::string& path) const;
  // https://dl.tarnel.test:<port><path> with a certificate nobody trusts.
  std::string Untrusted(const std::string& path) const;
  int tlsPort() const { return tlsPort_; }
  int plainPort() const { return plainPort_; }

  // One line a request: port protocol method uri status "range" "if-range" bytes "user-agent".
  std::vector<std::string> AccessLog() const;
  // Lines of the access log whose uri is `uri`.
  std::vector<std::string> Requests(const std::string& uri) const;
  // kill -9 of the worker process; the master starts another.
  bool KillWorker();
  int Workers() const;

 private:
  std::string dir_;
  int tlsPort_;
  int plainPort_;
  int untrustedPort_;
  std::unique_ptr<ChildProcess> process_;
};

// Apache httpd with the event MPM: HTTP/2 over TLS (mod_http2, mod_ssl) and
// plain HTTP on loopback, mod_alias redirects (absolute, each with its page),
// a rate-limited alias (mod_ratelimit) and a CGI answer without a length
// (chunked).
class Apache {
 public:
  explicit Apache(const std::string& files);
  ~Apache();

  std::string Https(const std::string& path) const;  // https://dl.tarnel.test:<tls port><path>
  std::string Plain(const std::string& path) const;  // http://127.0.0.1:<plain port><path>
  // One line a request, as for nginx.
  std::vector<std::string> Requests(const std::string& uri) const;
  // kill -9 of every child of the parent process; the parent starts others.
  bool KillWorkers();

 private:
  std::string dir_;
  int tlsPort_;
  int plainPort_;
  std::unique_ptr<ChildProcess> process_;
};

class Tinyproxy {
 public:
  Tinyproxy(const std::string& user, const std::string& password);
  ~Tinyproxy();
  int port() const { return port_; }
  // http://user:password@127.0.0.1:port, as a proxy variable holds it.
  std::string Url(const std::string& user, const std::string& password) const;
  std::string Log() const;

 private:
  std::string dir_;
  int port_;
  std::unique_ptr<ChildProcess> process_;
};

}  // namespace tarnel::interop
