// Fakes of the host services the image search's controllers hold: the
// browser window (which records the windows asked for) and HTTP (which
// answers every request with an empty response).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dockui/browser/service/testing/fake_browser_window.h"
#include "dockui/client/http/testing/fake_http.h"
#include "dockui/framework/broker.h"
#include "orrindale/ferrane/services/http/http.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/browser_window/browser_window_service.ferrane.h"

namespace dockui::features::cards::image_search::testing {

using ::dockui::browser::service::testing::FakeBrowserWindow;
using ::ferrane::http::testing::FakeHttp;

namespace browser_window = ::orrindale::ferrane::tidelantern::system::browser_window;
namespace http = ::orrindale::ferrane::services::http;

// Registers `implementation` in the agent `agentId` of `root` and exports it.
inline void ProvideExported(const std::shared_ptr<ferrane::IsolateInternalBroker>& root, const std::string& agentId,
                            const ferrane::InterfaceDescriptor& descriptor,
                            std::shared_ptr<ferrane::Interface> implementation) {
  root->getOrCreateBroker(ferrane::MakeAgentProvider(agentId))
      ->registerAnnotatedInterface(ferrane::AnnotatedInterface{
          &descriptor, [implementation] { return toolkit::MakeFuture(implementation); }, std::nullopt, true});
  ferrane::Handle handle;
  *handle.mutable_interfaceid() = *descriptor.interfaceId();
  *handle.mutable_providerid() = ferrane::MakeAgentProvider(agentId);
  root->exportInterface(handle);
}

}  // namespace dockui::features::cards::image_search::testing
