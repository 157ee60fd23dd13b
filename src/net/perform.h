#pragma once
// Running one transfer to its end on the calling thread, like
// curl_easy_perform, but in a way another thread can stop: through a multi
// handle whose waits last at most `poll` and can be woken.
#include <curl/curl.h>

#include <chrono>
#include <functional>
#include <string_view>

namespace tarnel::net {

// `cancelled` is looked at before each step (true ends the transfer with
// CURLE_ABORTED_BY_CALLBACK); `registerMulti`, when given, is handed the
// multi handle for the transfer's duration and then null, so another thread
// may wake the wait with curl_multi_wakeup in between.
CURLcode PerformStoppable(CURL* curl, std::chrono::milliseconds poll, const std::function<bool()>& cancelled,
                          const std::function<void(void* multi)>& registerMulti = {});

// A header of the transfer's last answer; empty when it had none.
std::string_view HeaderValue(CURL* curl, const char* name);

}  // namespace tarnel::net
