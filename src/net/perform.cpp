/*
 * Runs one easy handle through a private multi handle instead of curl_easy_perform, so the cancel
 * callback is consulted between steps and each wait ends after at most `poll`. The transfer's own
 * result is then read from the multi's completion messages. HeaderValue reads one header of the
 * most recent answer.
 */
#include "net/perform.h"

#include "net/curl_handles.h"

namespace tarnel::net {

CURLcode PerformStoppable(CURL* curl, std::chrono::milliseconds poll, const std::function<bool()>& cancelled,
                          const std::function<void(void* multi)>& registerMulti) {
  CurlMulti multi(curl_multi_init());
  // Without a multi handle the transfer still runs, but it blocks and cannot be cancelled.
  if (!multi) return curl_easy_perform(curl);
  // Stays CURLE_ABORTED_BY_CALLBACK when cancellation or a multi error ends the loop before a done
  // message for `curl` arrives.
  CURLcode result = CURLE_ABORTED_BY_CALLBACK;
  CurlMultiAttachment attachment(multi.get(), curl);
  if (registerMulti) registerMulti(multi.get());
  int running = 1;
  while (running > 0) {
    if (cancelled && cancelled()) break;
    if (curl_multi_perform(multi.get(), &running) != CURLM_OK) break;
    if (running > 0) curl_multi_poll(multi.get(), nullptr, 0, static_cast<int>(poll.count()), nullptr);
  }
  int queued = 0;
  while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
    if (message->msg == CURLMSG_DONE && message->easy_handle == curl) result = message->data.result;
  }
  // After this nobody can reach the multi handle any more.
  if (registerMulti) registerMulti(nullptr);
  return result;
}

std::string_view HeaderValue(CURL* curl, const char* name) {
  curl_header* header = nullptr;
  // Request -1 selects the latest request's headers, and index 0 the first header of that name.
  if (curl_easy_header(curl, name, 0, CURLH_HEADER, -1, &header) != CURLHE_OK || header == nullptr) return {};
  return header->value;
}

}  // namespace tarnel::net
