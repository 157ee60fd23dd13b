#pragma once
// Routes the window's download tests share, serving `payload` (which must
// outlive the server):
//   /files/slow.exe     16 KiB at a time, 5 ms apart, with a length: progress is seen
//   /files/missing.exe  404
//   /files/stalled.exe  1000 bytes, then nothing until the server is released
#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "support/http_test_server.h"

namespace tarnel::test {

inline void AddSharedDownloadRoutes(HttpTestServer& files, const std::string& payload) {
  files.Get("/files/slow.exe", [&payload](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(payload.size(), "application/octet-stream",
                             [&payload](size_t offset, size_t length, httplib::DataSink& sink) {
                               std::this_thread::sleep_for(std::chrono::milliseconds(5));
                               sink.write(payload.data() + offset, std::min<size_t>(length, 16 * 1024));
                               return true;
                             });
  });
  files.Get("/files/missing.exe", [](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_content("<html>not found</html>", "text/html");
  });
  files.Get("/files/stalled.exe", [&files, &payload](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(payload.size(), "application/octet-stream",
                             [&files, &payload](size_t offset, size_t, httplib::DataSink& sink) {
                               if (offset == 0) {
                                 sink.write(payload.data(), 1000);
                                 return true;
                               }
                               files.Hold();
                               return false;
                             });
  });
}

}  // namespace tarnel::test
