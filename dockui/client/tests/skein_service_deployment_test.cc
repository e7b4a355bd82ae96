// The toolkit-service agent and the portal-service proxy agent, loaded in the
// test deployment from their generator input: their exports resolve from the
// root environment, the service is made and initialised at the agent's INIT and
// disposed at its DISPOSE.
#include <gtest/gtest.h>

#include "dockui/client/skein_service.h"
#include "dockui/client/view_host.h"
#include "dockui/framework/localization.h"
#include "dockui/framework/testing/deployment_fixture.h"
#include "dockui/client/skein_portal_service_proxy_agent.interface_exports.ferrane.h"
#include "dockui/client/skein_service.interface_exports.ferrane.h"

namespace ferrane::client {
namespace {

using ferrane::testing::TestAgent;
using ferrane::testing::TestDeployment;

// An exported registration of the manifest, as the agents' rows declare it.
RegisteredInterface Exported(const Ref<InterfaceId>& id) {
  RegisteredInterface out;
  *out.mutable_id() = *id;
  out.set_isexported(true);
  return out;
}

class SkeinAgentsDeploymentTest : public ferrane::testing::DeploymentTest {
 protected:
  void SetUp() override {
    DeploymentTest::SetUp();
    I18n::resetForTesting();
    I18n::setSystemLocale("pt_BR");
    ASSERT_TRUE(ferrane::initializeMessages([](const std::string&) { return toolkit::MakeFuture(true); }).hasValue());
  }
  void TearDown() override {
    I18n::resetForTesting();
    DeploymentTest::TearDown();
  }
  toolkit::Binding binding_{toolkit::Window({800, 480}, 2.0)};
  toolkit::Binding::InstanceScope instance_{binding_};
};

TEST_F(SkeinAgentsDeploymentTest, BothAgentsLoadFromTheirGeneratorInput) {
  TestAgent service{skein_service_agent::agentId().id(), {}};
  service.libraries = {&skein_service_agent::exportInterfaces};
  service.libraryCallbacks = {"<generated-qualifier-0>"};
  TestAgent proxy{skein_portal_service_proxy_agent::agentId().id(), {}};
  proxy.libraries = {&skein_portal_service_proxy_agent::exportInterfaces};
  TestDeployment deployment({service, proxy});
  DeploymentManifest manifest = ferrane::testing::BuildManifest({service, proxy});
  *manifest.mutable_agentmanifest(0)->add_registeredinterfaces() =
      Exported(skein_proto::SkeinServiceClient::unqualifiedInterfaceId());
  *manifest.mutable_agentmanifest(1)->add_registeredinterfaces() =
      Exported(impl::SkeinPortalServiceProxyInterfaceClient::unqualifiedInterfaceId());
  deployment.manifestBytes = manifest.SerializeAsString();

  int toolkitHandler = 0;
  binding_.window().setOnMetricsChanged([&] { ++toolkitHandler; });
  auto root = toolkit::RunUntilComplete(deployment.ferraneMain({}));
  EXPECT_EQ(toolkitHandler, 1) << "INIT ran the metrics handler, which chains to the toolkit's";

  skein_proto::SkeinServiceClient skein(root->broker());
  auto locale = toolkit::RunUntilComplete(skein.getDefaultLocale());
  EXPECT_EQ(locale->value(), "pt-BR");
  std::vector<std::string> seen;
  auto host = LifecycleHost::manualLifecycle();
  toolkit::RunUntilComplete(skein.subscribeToWindowDimensionsChannel(
      [&seen](const Ref<skein_proto::WindowDimensionsResponse>& d) {
        seen.push_back(std::to_string(d->physicalsize().width()) + "x" + std::to_string(d->physicalsize().height()));
        return toolkit::MakeFuture();
      },
      host));
  isolate_.runUntilIdle();
  EXPECT_EQ(seen, std::vector<std::string>{"800x480"}) << "published at INIT";

  // The proxy answers a preload at once while no portal service is connected.
  impl::SkeinPortalServiceProxyInterfaceClient portals(root->broker());
  auto preloaded = toolkit::RunUntilComplete(portals.preloadView(Ref<portals::ViewHandle>()));
  EXPECT_FALSE(preloaded.isNull());

  toolkit::RunUntilComplete(host->dispose());
  toolkit::RunUntilComplete(root->dispose());
  // After DISPOSE the toolkit's handler alone hears the window.
  binding_.window().setPhysicalSize({1024, 600});
  isolate_.runUntilIdle();
  EXPECT_EQ(toolkitHandler, 2);
  EXPECT_EQ(seen, std::vector<std::string>{"800x480"});
  std::function<void()> installed = binding_.window().setOnMetricsChanged(nullptr);
  ASSERT_TRUE(static_cast<bool>(installed));
  installed();
  EXPECT_EQ(toolkitHandler, 3);
}

}  // namespace
}  // namespace ferrane::client
