#include "standin_service.h"

#include <chrono>
#include <system_error>

#include <httplib.h>

#include "bridge/protocol.h"
#include "catalog.h"
#include "event_log.h"
#include "file_endpoint.h"
#include "http_helpers.h"
#include "info_endpoint.h"
#include "installer_store.h"
#include "log_endpoint.h"
#include "page_endpoint.h"
#include "request_log.h"

namespace tarnel::standin {
namespace {

const std::string kInfoPath(protocol::kInfoPath);
const std::string kLogPath(protocol::kLogPath);
// Log forms are three short fields; anything much larger is not an event.
constexpr std::size_t kMaxRequestBody = 64 * 1024;
// Hashing 1 GiB takes a few seconds at start; larger demo installers go without.
constexpr std::uint64_t kLargestBuiltInDigest = 1ULL << 30;

}  // namespace

StandinService::StandinService(ServiceOptions options) : options_(std::move(options)) {}

StandinService::~StandinService() { Stop(); }

// Every failure here surfaces as StartError, so Start's caller deals with one exception type, and
// nothing is bound yet when it throws.
void StandinService::LoadData() {
  try {
    catalog_ = std::make_unique<Catalog>(options_.catalogFile.empty() ? Catalog::BuiltIn()
                                                                      : Catalog::LoadFile(options_.catalogFile));
  } catch (const CatalogError& error) {
    throw StartError(error.what());
  }
  std::error_code error;
  // An empty filesDir means only the demo installer; a given one must be an existing folder. The
  // error_code overload turns an unreadable path into "not a folder" instead of a
  // filesystem_error.
  if (!options_.filesDir.empty() && !std::filesystem::is_directory(options_.filesDir, error)) {
    throw StartError("files folder " + options_.filesDir.string() + " is not a folder");
  }
  store_ = std::make_unique<InstallerStore>(options_.filesDir, options_.demoSize);
  // Indexed loop because SetSha256 addresses a package by its position.
  for (std::size_t i = 0; i < catalog_->packages().size(); ++i) {
    const Package& package = catalog_->packages()[i];
    // Remote installers are neither opened nor hashed.
    if (IsAbsoluteHttpUrl(package.installer)) {
      continue;
    }
    // Each local installer must open now, so a wrong name stops the start instead of giving 404 on
    // download later.
    std::unique_ptr<InstallerFile> file = store_->Open(package.installer);
    if (!file) {
      throw StartError("package " + std::to_string(package.id) + ": installer \"" + package.installer +
                       "\" is neither the demo installer nor a file in the files folder");
    }
    // The built-in package skips the checksum for demo installers too large
    // to hash in a moment; a catalogue's "auto" always gets one.
    const bool too_large = options_.catalogFile.empty() && file->size() > kLargestBuiltInDigest;
    if (!package.sha256FromFile || too_large) {
      continue;
    }
    // digests_ is keyed by installer name, so several packages naming the same file share one hash
    // computation.
    if (const auto known = digests_.find(package.installer); known != digests_.end()) {
      catalog_->SetSha256(i, ToHex(known->second.digest));
      continue;
    }
    try {
      // The ETag and digest are kept together for the file endpoint; a runtime_error from either
      // is reported with the package id.
      const KnownDigest known{FileEndpoint::ETagOf(*file), DigestOf(*file)};
      catalog_->SetSha256(i, ToHex(known.digest));
      digests_[package.installer] = known;
    } catch (const std::runtime_error& failure) {
      throw StartError("package " + std::to_string(package.id) + ": " + failure.what());
    }
  }
  try {
    // The event and request logs are opened last, once the catalogue and files have been accepted.
    log_ = std::make_unique<EventLog>(options_.eventOutput, options_.logFile);
    if (!options_.requestLog.empty()) {
      requests_ = std::make_unique<RequestLog>(options_.requestLog);
    }
  } catch (const std::runtime_error& failure) {
    throw StartError(failure.what());
  }
}

int StandinService::Start() {
  // A LoadData failure leaves server_ unset, but a failed bind does not, so a second Start then
  // throws here.
  if (server_) {
    throw StartError("the service was already started");
  }
  LoadData();
  server_ = std::make_unique<httplib::Server>();
  // Port 0 lets the system choose; bind_to_any_port returns the chosen port or a negative value on
  // failure.
  if (options_.port == 0) {
    port_ = server_->bind_to_any_port(options_.bindAddress);
  } else {
    // The boolean result is mapped to -1 so that one check below covers both ways of binding.
    port_ = server_->bind_to_port(options_.bindAddress, options_.port) ? options_.port : -1;
  }
  if (port_ <= 0) {
    throw StartError("cannot listen on " + options_.bindAddress + " port " + std::to_string(options_.port));
  }
  baseUrl_ = ListenBaseUrl(options_.bindAddress, port_);
  info_ = std::make_unique<InfoEndpoint>(*catalog_, baseUrl_);
  pages_ = std::make_unique<PageEndpoint>(*catalog_, baseUrl_);
  logEndpoint_ = std::make_unique<LogEndpoint>(*log_);
  FileServing serving;
  serving.bytes_per_second = options_.rate;
  serving.dropAfter = options_.dropAfter;
  serving.dropCount = options_.dropCount;
  serving.digests = digests_;
  files_ = std::make_unique<FileEndpoint>(*store_, std::move(serving), stopping_);
  Route();

  // Captures the raw server pointer, which stays valid until Stop has joined this thread.
  thread_ = std::thread([server = server_.get()] { server->listen_after_bind(); });
  // The socket already accepts connections into its backlog; wait until the
  // accept loop runs so that an early Stop reaches it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Polls every millisecond for at most ten seconds; after the deadline Start returns the port
  // even if the loop is not yet running.
  while (!server_->is_running() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return port_;
}

void StandinService::Route() {
  httplib::Server& server = *server_;
  // Request bodies above 64 KiB are refused by httplib before any handler sees them.
  server.set_payload_max_length(kMaxRequestBody);
  if (requests_) {
    // Runs before any handler, so the line is written before the answer goes out.
    server.set_pre_routing_handler([this](const httplib::Request& q, httplib::Response&) {
      requests_->Record(q.method, q.target);
      return httplib::Server::HandlerResponse::Unhandled;
    });
  }
  // Any exception escaping a handler becomes a JSON 500 answer without its details.
  server.set_exception_handler([](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
    SetJsonAnswer(response, 500, {{"code", 500}});
  });
  server.Get(kInfoPath, [this](const httplib::Request& q, httplib::Response& r) { info_->Handle(q, r); });
  // The ContentReader form lets the log endpoint read the body itself, such as the multipart form
  // a client posts.
  server.Post(kLogPath, [this](const httplib::Request& q, httplib::Response& r, const httplib::ContentReader& c) {
    logEndpoint_->HandlePost(q, r, c);
  });
  const auto otherMethod = [this](const httplib::Request& q, httplib::Response& r) {
    logEndpoint_->HandleOtherMethod(q, r);
  };
  server.Get(kLogPath, otherMethod);
  server.Put(kLogPath, otherMethod);
  server.Delete(kLogPath, otherMethod);
  // Group 1 is the id digits, group 2 the optional rest starting with "/"; a non-numeric id
  // matches no route and gets httplib's 404.
  server.Get(R"(/pages/(\d+)(/.*)?)",
             [this](const httplib::Request& q, httplib::Response& r) { pages_->HandlePage(q, r); });
  // "[^/]+" keeps installer names to a single path segment.
  server.Get("/files/([^/]+)", [this](const httplib::Request& q, httplib::Response& r) { files_->Handle(q, r); });
  server.Get("/", [this](const httplib::Request& q, httplib::Response& r) { pages_->HandleIndex(q, r); });
}

void StandinService::Stop() {
  // Set before stopping the server so that transfers paused between chunks notice it within a
  // pause slice and do not hold up the join.
  stopping_ = true;
  if (server_) {
    server_->stop();
  }
  // Without Start there is no thread to join, so Stop then does nothing more.
  if (thread_.joinable()) {
    thread_.join();
  }
}

StandinService::FileStats StandinService::FileTraffic() const {
  // Zeros before Start, when files_ does not exist yet.
  return files_ ? FileStats{files_->requests(), files_->bodyBytes()} : FileStats{};
}

std::vector<nlohmann::json> StandinService::RecordedEvents() const {
  return log_ ? log_->Records() : std::vector<nlohmann::json>{};
}

}  // namespace tarnel::standin
