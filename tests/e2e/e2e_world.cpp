#include "e2e_world.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace tarnel::e2e {

void E2eWorld::StartService(const nlohmann::json& packages, standin::ServiceOptions options) {
  test::WriteFile(folder.file("catalog.json"), nlohmann::json{{"packages", packages}}.dump());
  options.port = TARNEL_API_PORT;
  options.catalogFile = folder.file("catalog.json");
  service_ = std::make_unique<standin::StandinService>(options);
  service_->Start();
}

// `since` lets a caller skip earlier events: take EventCount() before acting, then pass that count
// in.
std::string E2eWorld::EventSince(std::size_t since, const std::function<bool(const std::string&)>& match) const {
  const auto events = service_->RecordedEvents();
  for (std::size_t i = since; i < events.size(); ++i) {
    const std::string event = events[i]["event"];
    if (match(event)) return event;
  }
  return {};
}

void PrintTarnelLogOnFailure(const test::TempDir& dir) {
  if (::testing::Test::HasFailure()) {
    std::fprintf(stderr, "--- tarnel's output ---\n%s\n", test::ReadFile(dir.file("tarnel.log")).c_str());
  }
}

}  // namespace tarnel::e2e
