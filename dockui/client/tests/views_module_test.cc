// The views module through generated injection: an agent that includes its
// fragment gets one views service, with the portal-service proxy client when
// an agent exports that interface.
#include <gtest/gtest.h>

#include "dockui/client/tests/views_agent.h"
#include "dockui/client/tests/views_agent.interface_exports.ferrane.h"

namespace ferrane::client {
namespace {

namespace agent = testing::views_agent;

// Each test gets a new root broker with one agent broker under it, so exports made in one test do
// not reach the next. The isolate runs only when a test pumps it, so futures from factories stay
// pending until then.
class ViewsModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = IsolateInternalBroker::Create(nullptr);
    broker_ = root_->getOrCreateBroker(MakeAgentProvider(agent::agentId().id()));
  }
  void TearDown() override { IsolateInternalBroker::FrameworkOnlyInternalIsolateBrokerUnset(); }

  // Runs the factory of the first entry again on every call and pumps the isolate before reading
  // the result. An empty list makes at(0) throw, and an instance of another type comes back as
  // null.
  std::shared_ptr<agent::Starter> starter(const std::vector<AnnotatedInterface>& entries) {
    auto made = entries.at(0).factory();
    isolate_.runUntilIdle();
    return std::dynamic_pointer_cast<agent::Starter>(made.value());
  }

  toolkit::Isolate isolate_{std::make_shared<toolkit::VirtualClock>()};
  std::shared_ptr<IsolateInternalBroker> root_;
  std::shared_ptr<BrokerImpl> broker_;
};

TEST_F(ViewsModuleTest, TheFragmentMakesOneViewsServiceWithTheOptionalPortalClient) {
  EXPECT_EQ(agent::agentId().id(), "agent:orrindale.ferrane.test.views.views_agent");
  // The count is compared with this starting value, not with zero, so starters made earlier in the
  // process do not matter.
  const int before = agent::StartersMade();
  auto entries = agent::exportInterfaces(broker_);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].interfaceId()->qualifier(), "<generated-qualifier-1>");
  EXPECT_EQ(agent::StartersMade(), before);  // nothing is made at load

  auto first = starter(entries);
  ASSERT_NE(first, nullptr);
  auto views = std::dynamic_pointer_cast<ViewsServiceImpl>(first->views);
  ASSERT_NE(views, nullptr);
  EXPECT_FALSE(views->portalServiceProxy().has_value());  // nobody exports it
  // The factory runs a second time here, so equal pointers show that the service comes from the
  // agent's scope.
  EXPECT_TRUE(starter(entries)->views == first->views);   // scoped: one per agent

  Handle exported;
  *exported.mutable_interfaceid() = *impl::SkeinPortalServiceProxyInterfaceClient::unqualifiedInterfaceId();
  *exported.mutable_providerid() = MakeAgentProvider("agent:portal");
  // The export goes to the root broker, and exportInterfaces must run again on the agent's broker
  // to get entries whose service picks it up.
  root_->exportInterface(exported);
  auto reloaded = std::dynamic_pointer_cast<ViewsServiceImpl>(starter(agent::exportInterfaces(broker_))->views);
  ASSERT_TRUE(reloaded->portalServiceProxy().has_value());
  EXPECT_TRUE(MessageEquals(reloaded->portalServiceProxy()->handle(), exported));
}

}  // namespace
}  // namespace ferrane::client
