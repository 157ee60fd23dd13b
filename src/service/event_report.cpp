#include "service/event_report.h"

#include <curl/curl.h>

#include <cstdio>

#include "net/curl_handles.h"
#include "net/perform.h"
#include "net/redirect_walker.h"
#include "net/transfer_setup.h"

namespace tarnel::service {

namespace {

// Swallows the log endpoint's answer; libcurl would write it to standard
// output otherwise.
std::size_t DiscardAnswer(char*, std::size_t size, std::size_t count, void*) { return size * count; }

// Transfer-info callback: a non-zero result aborts the transfer.
int AbortWhenCancelled(void* cancel, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto* flag = static_cast<const std::atomic<bool>*>(cancel);
  return flag != nullptr && flag->load() ? 1 : 0;
}

void AddPart(curl_mime* form, const char* name, const std::string& value) {
  curl_mimepart* part = curl_mime_addpart(form);
  curl_mime_name(part, name);
  // Zero-terminated: an event code is cut at its first NUL byte.
  curl_mime_data(part, value.c_str(), CURL_ZERO_TERMINATED);
}

// One hop of the report: the whole form POSTed to `address`, whatever status
// led there. The answer's status, or 0 when none came.
long PostForm(const net::WebAddress& address, const EventReport& report, const net::TransferSettings& settings,
              const std::atomic<bool>* cancel, std::string& location) {
  net::CurlEasy handle(curl_easy_init());
  if (!handle) return 0;  // the event is dropped
  CURL* curl = handle.get();
  const net::TransferSetup setup(curl, address, settings);
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "POST");
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));

  net::CurlMime form(curl_mime_init(curl));
  AddPart(form.get(), "downloader_id", std::to_string(report.downloaderId));
  AddPart(form.get(), "event", report.event);
  AddPart(form.get(), "uuid", report.uuid);
  curl_easy_setopt(curl, CURLOPT_MIMEPOST, form.get());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, DiscardAnswer);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, AbortWhenCancelled);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(cancel));
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);

  long status = 0;
  // Waits of at most 50 ms: while it waits for an answer libcurl calls the
  // transfer-info callback only about once a second, which would hold up
  // the sender's shutdown that long.
  const auto cancelled = [cancel] { return cancel != nullptr && cancel->load(); };
  if (net::PerformStoppable(curl, std::chrono::milliseconds(50), cancelled) == CURLE_OK) {
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    location = net::LocationOf(curl);
  }
  // The form goes before the handle that it was made for.
  form.reset();
  return status;
}

}  // namespace

void SendEventReport(const std::string& logUrl, const EventReport& report, const net::TransferSettings& settings,
                     const std::atomic<bool>* cancel) {
  // An address without a scheme is https.
  std::optional<net::WebAddress> start = net::WebAddress::Parse(logUrl, /*defaultHttps=*/true);
  if (!start) return;
  // Held to the rules of the service address at every hop; the report
  // reaches the final endpoint whole, as a POST, whatever the redirect.
  net::RedirectWalker walker(std::move(*start), {false, settings.maxRedirects});
  if (walker.StartVerdict() != net::HopVerdict::kAllowed) return;
  while (!(cancel != nullptr && cancel->load())) {
    std::string location;
    const long status = PostForm(walker.Current(), report, settings, cancel, location);
    if (walker.Follow(status, location) != net::RedirectWalker::Step::kFollow) {
      if (walker.Refusal() != net::HopVerdict::kAllowed) {
        std::fprintf(stderr, "tarnel: event report redirect refused: %s\n", walker.RefusedTarget().c_str());
      }
      return;  // fire and forget: the answer is not examined
    }
  }
}

}  // namespace tarnel::service
