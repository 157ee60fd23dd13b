#pragma once
// A folder of real files served by a real nginx, and the download job's test
// harness pointed at it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "download/job_test_support.h"
#include "interop/interop_world.h"
#include "interop/real_servers.h"

namespace tarnel::interop {

class RealServerTest : public download::jobtest::DownloadJobTest {
 protected:
  void SetUp() override {
    files_ = TheWorld().root + "/files-" + std::to_string(FreePort());
    std::filesystem::create_directories(files_ + "/files");
    WriteServed("/files/setup.exe", installer_);
    WriteServed("/info.json", R"({"code":200,"data":{"name":"Interop","url1":"https://dl.tarnel.test/page.html"}})");
    nginx_ = std::make_unique<Nginx>(files_);
  }

  // A file as servers usually have them: written a while ago. (A file written
  // within the last second has only weak validators at Apache, which then
  // answers a resume with the whole file.)
  void WriteServed(const std::string& path, const std::string& content, bool aged = true) {
    std::ofstream(files_ + path, std::ios::binary | std::ios::trunc) << content;
    if (aged) {
      std::filesystem::last_write_time(files_ + path,
                                       std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    }
  }

  // The job's request for `url`, waits made instant.
  download::JobRequest Fetch(const std::string& url, const std::string& name = "setup.exe") {
    download::JobRequest request = Request(url, name);
    return request;
  }

  // Waits until the job's part file holds at least `bytes`.
  static bool WaitForPart(const std::string& part, std::uintmax_t bytes) {
    for (int i = 0; i < 1000; ++i) {
      std::error_code error;
      if (std::filesystem::file_size(part, error) >= bytes && !error) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  const std::string installer_ = download::jobtest::Body(8 << 20, 7);
  std::string files_;
  std::unique_ptr<Nginx> nginx_;
};

}  // namespace tarnel::interop
