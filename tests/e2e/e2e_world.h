#pragma once
// What an end-to-end suite runs the real tarnel against: a virtual X server,
// a server for the suite's pages, a folder for the catalogue and any files,
// and the stand-in service on the build's API port.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "e2e_support.h"
#include "standin_service.h"
#include "support/http_test_server.h"
#include "support/temp_dir.h"

namespace tarnel::e2e {

class E2eWorld {
 public:
  // Writes the catalogue of `packages` and starts the service with `options`
  // (its port and catalogue filled in here). The pages' routes go in first.
  void StartService(const nlohmann::json& packages, standin::ServiceOptions options = {});
  standin::StandinService& service() { return *service_; }

  // The first reported event code from the `since`-th on that `match`
  // accepts; empty when there is none (yet).
  std::string EventSince(std::size_t since, const std::function<bool(const std::string&)>& match) const;
  bool SawEvent(const std::string& code) const {
    return !EventSince(0, [&](const std::string& event) { return event == code; }).empty();
  }
  std::size_t EventCount() const { return service_->RecordedEvents().size(); }

  VirtualDisplay display;
  test::HttpTestServer pages;
  test::TempDir folder;

 private:
  std::unique_ptr<standin::StandinService> service_;
};

// After a failed test: tarnel's output of the run in `dir`, on standard error.
void PrintTarnelLogOnFailure(const test::TempDir& dir);

}  // namespace tarnel::e2e
