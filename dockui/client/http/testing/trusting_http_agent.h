// dockui/client/http/testing/trusting_http_agent.h
//
// Test code only: the HTTP agent's generated entries over a module whose
// clients trust one more CA file besides the system's store, for tests that
// talk HTTPS to a loopback server with a test certificate. The app itself
// always loads the agent with the default module.
//
// Example (a road test loading the app's HTTP agent this way):
//   replacedAgents_[ferrane::http::vantle_io::agentId().id()] = [](const auto& broker) {
//     return ferrane::http::testing::TrustingHttpAgentEntries(broker, certificate.certificateFile());
//   };
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dockui/client/http/http_service.h"
#include "dockui/client/http/http.interface_exports.ferrane.h"

namespace ferrane::http::testing {

inline std::vector<AnnotatedInterface> TrustingHttpAgentEntries(const std::shared_ptr<Broker>& broker,
                                                                std::string caFile) {
  toolkit::HttpClientSettings settings;
  settings.extraTrustedCaFile = std::move(caFile);
  return vantle_io::getRegisteredInterfaceFactories(
      broker, vantle_io::AgentScopeInjector::create(HttpServiceModule(std::move(settings)),
                                                    vantle_io::ClientProviderModule(broker)));
}

}  // namespace ferrane::http::testing
