#include "service/info_request.h"

#include <curl/curl.h>

#include <cstdio>

#include "net/curl_handles.h"
#include "net/transfer_setup.h"
#include "net/web_address.h"

namespace tarnel::service {

std::size_t WriteToStringCallback(char* data, std::size_t size, std::size_t count, void* target) {
  auto* buffer = static_cast<AnswerBuffer*>(target);
  const std::size_t bytes = size * count;
  if (buffer->overflow || bytes > buffer->limit - buffer->text.size()) {
    buffer->overflow = true;
    return 0;  // anything but `bytes` makes libcurl abort with CURLE_WRITE_ERROR
  }
  buffer->text.append(data, bytes);
  return bytes;
}

std::optional<std::string> FetchInfo(const std::string& url, const net::TransferSettings& settings) {
  // The answer names the page that drives downloads run elevated: an address
  // anybody on the network path could answer is no address at all.
  const std::optional<net::WebAddress> address = net::WebAddress::Parse(url);
  if (!address || !address->IsTrustedTransport()) {
    if (!url.empty()) {
      std::fprintf(stderr, "tarnel: info address refused, neither https nor this machine: %s\n",
                   address ? address->Redacted().c_str() : "(not a web address)");
    }
    return std::nullopt;
  }
  net::CurlEasy curl(curl_easy_init());
  if (!curl) return std::nullopt;
  AnswerBuffer answer;
  // Bounded: the window stays off screen until this returns.
  const net::TransferSetup setup(curl.get(), *address, settings);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, WriteToStringCallback);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &answer);
  if (curl_easy_perform(curl.get()) != CURLE_OK || answer.overflow) return std::nullopt;
  return std::move(answer.text);
}

}  // namespace tarnel::service
