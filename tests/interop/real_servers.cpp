#include "interop/real_servers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "interop/interop_world.h"

namespace tarnel::interop {
namespace {

namespace fs = std::filesystem;

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A folder no server of this run has used: a free port's number, once used
// for the name, came round again and handed a new server an old access log.
std::string FreshFolder(const std::string& name) {
  static std::atomic<int> made{0};
  std::string dir;
  do {
    dir = TheWorld().root + "/" + name + "-" + std::to_string(++made);
  } while (!fs::create_directories(dir));
  fs::permissions(dir, fs::perms(0777));
  return dir;
}

// The access log lines (port protocol method uri ...) whose uri is `uri`.
std::vector<std::string> LinesFor(const std::vector<std::string>& lines, const std::string& uri) {
  std::vector<std::string> matching;
  for (const std::string& line : lines) {
    std::istringstream fields(line);
    std::string port, protocol, method, path;
    fields >> port >> protocol >> method >> path;
    if (path == uri) matching.push_back(line);
  }
  return matching;
}

bool KillChildren(pid_t parent);

std::vector<pid_t> ChildrenOf(pid_t parent) {
  std::vector<pid_t> children;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::istringstream stat(Slurp(entry.path().string() + "/stat"));
    std::string pid, comm, state;
    pid_t ppid = 0;
    // comm may hold spaces but nginx's does not.
    stat >> pid >> comm >> state >> ppid;
    if (ppid == parent) children.push_back(static_cast<pid_t>(std::stol(pid)));
  }
  return children;
}

bool KillChildren(pid_t parent) {
  const std::vector<pid_t> children = ChildrenOf(parent);
  for (const pid_t child : children) kill(child, SIGKILL);
  return !children.empty();
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::string& logFile) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_ = fork();
  if (pid_ == 0) {
    setpgid(0, 0);
    const int log = open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (log >= 0) {
      dup2(log, 1);
      dup2(log, 2);
    }
    execvp(args[0], args.data());
    _exit(127);
  }
  if (pid_ < 0) throw std::runtime_error("fork failed");
}

ChildProcess::~ChildProcess() {
  if (pid_ <= 0) return;
  kill(-pid_, SIGTERM);
  for (int i = 0; i < 50; ++i) {
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(-pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
}

int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

bool WaitForPort(int port, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool up = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    if (up) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

Nginx::Nginx(const std::string& files, long rateLimited)
    : dir_(FreshFolder("nginx")), tlsPort_(FreePort()), plainPort_(FreePort()), untrustedPort_(FreePort()) {
  const World& world = TheWorld();
  for (const char* temp : {"body", "proxy", "fastcgi", "uwsgi", "scgi"}) fs::create_directories(dir_ + "/" + temp);
  std::ostringstream redirects;
  for (const int status : {301, 302, 303, 307, 308}) {
    // Absolute (nginx writes its own scheme, name and port) and relative.
    redirects << "    location = /r/" << status << " { return " << status << " /files/setup.exe; }\n"
              << "    location = /rel/" << status << " { absolute_redirect off; return " << status
              << " /files/setup.exe; }\n";
  }
  for (int hop = 1; hop <= 11; ++hop) {
    redirects << "    location = /chain/" << hop << " { absolute_redirect off; return 302 "
              << (hop == 1 ? std::string("/files/setup.exe") : "/chain/" + std::to_string(hop - 1)) << "; }\n";
  }
  std::ofstream(dir_ + "/nginx.conf")
      << (geteuid() == 0 ? "user root;\n" : "") << "daemon off;\nmaster_process on;\nworker_processes 1;\n"
      << "pid " << dir_ << "/nginx.pid;\nerror_log " << dir_ << "/error.log info;\n"
      << "events { worker_connections 128; }\n"
      << "http {\n"
      << "  types { application/octet-stream exe; application/json json; text/html html; }\n"
      << "  default_type application/octet-stream;\n"
      << "  client_body_temp_path " << dir_ << "/body;\n  proxy_temp_path " << dir_ << "/proxy;\n"
      << "  fastcgi_temp_path " << dir_ << "/fastcgi;\n  uwsgi_temp_path " << dir_ << "/uwsgi;\n"
      << "  scgi_temp_path " << dir_ << "/scgi;\n"
      << "  log_format t '$server_port $server_protocol $request_method $uri $status \"$http_range\" "
         "\"$http_if_range\" $body_bytes_sent \"$http_user_agent\"';\n"
      << "  access_log " << dir_ << "/access.log t;\n"
      << "  server {\n"
      << "    listen 127.0.0.1:" << tlsPort_ << " ssl http2;\n"
      << "    listen 127.0.0.1:" << plainPort_ << ";\n"
      << "    server_name " << kRemoteHost << ";\n"
      << "    ssl_certificate " << world.serverCert << ";\n    ssl_certificate_key " << world.serverKey << ";\n"
      << "    root " << files << ";\n"
      << "    location /slow/ { alias " << files << "/; limit_rate " << rateLimited
      << "; }\n"
      // A filter that may change the body drops the length: the answer is chunked.
      << "    location /chunked/ { alias " << files
      << "/; sub_filter_types *; sub_filter '@@never-there@@' ''; }\n"
      // A download address that is a redirect, as download sites name them.
      << "    location = /latest/setup.exe { return 302 /files/setup.exe; }\n"
      << "    location = /to-this-machine { return 302 http://127.0.0.1:" << plainPort_ << "/files/setup.exe; }\n"
      << "    location = /to-other-host { return 302 https://" << kOtherRemoteHost << ":" << tlsPort_
      << "/files/setup.exe; }\n"
      << redirects.str() << "  }\n"
      << "  server {\n    listen 127.0.0.1:" << untrustedPort_ << " ssl;\n    server_name " << kRemoteHost << ";\n"
      << "    ssl_certificate " << world.untrustedCert << ";\n    ssl_certificate_key " << world.untrustedKey
      << ";\n    root " << files << ";\n  }\n"
      << "}\n";
  process_ = std::make_unique<ChildProcess>(std::vector<std::string>{"nginx", "-p", dir_, "-c", dir_ + "/nginx.conf"},
                                            dir_ + "/stderr.log");
  if (!WaitForPort(tlsPort_) || !WaitForPort(plainPort_) || !WaitForPort(untrustedPort_)) {
    throw std::runtime_error("nginx did not start: " + Slurp(dir_ + "/stderr.log") + Slurp(dir_ + "/error.log"));
  }
}

Nginx::~Nginx() = default;

std::string Nginx::Https(const std::string& path) const {
  return "https://" + std::string(kRemoteHost) + ":" + std::to_string(tlsPort_) + path;
}
std::string Nginx::Plain(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(plainPort_) + path;
}
std::string Nginx::Untrusted(const std::string& path) const {
  return "https://" + std::string(kRemoteHost) + ":" + std::to_string(untrustedPort_) + path;
}

std::vector<std::string> Nginx::AccessLog() const { return Lines(Slurp(dir_ + "/access.log")); }

std::vector<std::string> Nginx::Requests(const std::string& uri) const { return LinesFor(AccessLog(), uri); }

int Nginx::Workers() const { return static_cast<int>(ChildrenOf(process_->pid()).size()); }

bool Nginx::KillWorker() { return KillChildren(process_->pid()); }

Apache::Apache(const std::string& files) : dir_(FreshFolder("apache")), tlsPort_(FreePort()), plainPort_(FreePort()) {
  const World& world = TheWorld();
  const std::string modules = "/usr/lib/apache2/modules/";
  fs::create_directories(dir_ + "/cgi");
  // A CGI answer has no length: Apache sends it chunked.
  std::ofstream(dir_ + "/cgi/setup.exe")
      << "#!/bin/sh\nprintf 'Content-Type: application/octet-stream\\n\\n'\nexec cat " << files << "/files/setup.exe\n";
  fs::permissions(dir_ + "/cgi/setup.exe", fs::perms(0755));
  std::ostringstream config;
  config << "ServerRoot " << dir_ << "\nPidFile " << dir_ << "/apache.pid\nDefaultRuntimeDir " << dir_ << "\n"
         << "Mutex file:" << dir_ << " default\nServerName " << kRemoteHost << "\n"
         << "Listen 127.0.0.1:" << plainPort_ << "\nListen 127.0.0.1:" << tlsPort_ << "\n";
  for (const char* module :
       {"mpm_event", "authz_core", "mime", "alias", "ssl", "http2", "ratelimit", "cgid", "env", "socache_shmcb"}) {
    config << "LoadModule " << module << "_module " << modules << "mod_" << module << ".so\n";
  }
  if (geteuid() == 0) config << "User www-data\nGroup www-data\n";
  config << "ErrorLog " << dir_ << "/error.log\nLogLevel warn\n"
         << "LogFormat \"%p %H %m %U %>s \\\"%{Range}i\\\" \\\"%{If-Range}i\\\" %B \\\"%{User-Agent}i\\\"\" t\n"
         << "CustomLog " << dir_ << "/access.log t\n"
         << "TypesConfig /etc/mime.types\nDocumentRoot " << files << "\n"
         << "<Directory " << files << ">\n  Require all granted\n</Directory>\n"
         << "Protocols h2 http/1.1\nScriptSock " << dir_ << "/cgid.sock\n"
         << "ScriptAlias /cgi/ " << dir_ << "/cgi/\n<Directory " << dir_
         << "/cgi>\n  Require all granted\n</Directory>\n"
         << "Alias /slow/ " << files << "/\n<Location /slow/>\n  SetOutputFilter RATE_LIMIT\n"
         << "  SetEnv rate-limit 4096\n</Location>\n";
  for (const int status : {301, 302, 303, 307, 308}) {
    config << "Redirect " << status << " /r/" << status << " /files/setup.exe\n";
  }
  config << "<VirtualHost 127.0.0.1:" << tlsPort_ << ">\n  SSLEngine on\n  SSLCertificateFile " << world.serverCert
         << "\n  SSLCertificateKeyFile " << world.serverKey << "\n</VirtualHost>\n";
  std::ofstream(dir_ + "/apache2.conf") << config.str();
  process_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{"apache2", "-f", dir_ + "/apache2.conf", "-DFOREGROUND"}, dir_ + "/stderr.log");
  if (!WaitForPort(tlsPort_) || !WaitForPort(plainPort_)) {
    throw std::runtime_error("apache did not start: " + Slurp(dir_ + "/stderr.log") + Slurp(dir_ + "/error.log"));
  }
}

Apache::~Apache() = default;

std::string Apache::Https(const std::string& path) const {
  return "https://" + std::string(kRemoteHost) + ":" + std::to_string(tlsPort_) + path;
}
std::string Apache::Plain(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(plainPort_) + path;
}
std::vector<std::string> Apache::Requests(const std::string& uri) const {
  return LinesFor(Lines(Slurp(dir_ + "/access.log")), uri);
}
bool Apache::KillWorkers() { return KillChildren(process_->pid()); }

Tinyproxy::Tinyproxy(const std::string& user, const std::string& password)
    : dir_(FreshFolder("tinyproxy")), port_(FreePort()) {
  const std::string log = dir_ + "/tinyproxy.log";
  std::ofstream(log).close();
  fs::permissions(log, fs::perms(0666));
  std::ofstream(dir_ + "/tinyproxy.conf")
      << (geteuid() == 0 ? "User nobody\nGroup nogroup\n" : "") << "Port " << port_ << "\nListen 127.0.0.1\n"
      << "Timeout 30\nLogFile \"" << log << "\"\nLogLevel Info\nMaxClients 32\nAllow 127.0.0.1\n"
      << "BasicAuth " << user << " " << password << "\n";
  process_ = std::make_unique<ChildProcess>(std::vector<std::string>{"tinyproxy", "-d", "-c", dir_ + "/tinyproxy.conf"},
                                            dir_ + "/stderr.log");
  if (!WaitForPort(port_)) {
    throw std::runtime_error("tinyproxy did not start: " + Slurp(dir_ + "/stderr.log") + Slurp(log));
  }
}

Tinyproxy::~Tinyproxy() = default;

std::string Tinyproxy::Url(const std::string& user, const std::string& password) const {
  return "http://" + user + ":" + password + "@127.0.0.1:" + std::to_string(port_);
}

std::string Tinyproxy::Log() const { return Slurp(dir_ + "/tinyproxy.log"); }

}  // namespace tarnel::interop
