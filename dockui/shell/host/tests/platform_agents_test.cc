// The host-connection agent's other interfaces: the platform context, the
// experiment-flag override, and the platform-state clients nobody provides.
#include <gtest/gtest.h>

#include <string>

#include "dockui/shell/bridge/testing/fake_accessibility.h"
#include "dockui/shell/host/testing/agents_fixture.h"
#include "dockui/framework/client_utils.h"
#include "dockui/shell/host/platform_context_service.h"
#include "dockui/shell/host/vorel_connection_handler.h"
#include "dockui/shell/services/experiments_service.h"
#include "dockui/shell/services/rilk_experiments_client.h"
#include "dockui/visualelements/experiment_flag.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/accessibility_state.ferrane.h"

namespace dockui::shell::testing {
namespace {

constexpr char kVorelConnectionAgent[] = "agent:orrindale.ferrane.tidelantern.platform.corvane.vorel_connection.vorel_connection";
constexpr char kExperimentsAgent[] = "agent:orrindale.ferrane.tidelantern.platform.corvane.experiments.experiments";
constexpr char kReader[] = "agent:reader";

// Each test provides the agents it needs under their real names and reads them through clients of
// a separate reader agent.
class PlatformAgentsTest : public AgentsTest {
 protected:
  void TearDown() override { endAgents(); }
};

// Checks the context a new subscriber receives: a single value with one field set and the others
// left out.
TEST_F(PlatformAgentsTest, ThePlatformContextSaysOnlyThatBackGesturesAreNotTheAppsOwn) {
  provide(kVorelConnectionAgent, platform_services::PlatformContextServiceDescriptor::instance(),
          std::make_shared<PlatformContextServiceImpl>());
  Received<platform_services::PlatformContext> contexts;
  open(platform_services::PlatformContextServiceClient(agent(kReader))
           .subscribeToPlatformContextChannel(contexts.record(), subscriptions_));
  isolate_.runUntilIdle();
  ASSERT_EQ(contexts.values.size(), 1u);
  // Comparing the whole serialised message also rules out any further field. The length is given
  // because the literal ends in a zero byte, where a plain C string would stop.
  EXPECT_EQ(contexts.values[0]->SerializeAsString(), std::string("\xa8\x01\x00", 3));
  EXPECT_FALSE(contexts.values[0]->has_needsmanualwebviewcolorinversion());
}

// Looks up two optional clients with no provider, then repeats one lookup on the same broker after
// a provider appears. The second must succeed, so an earlier miss must not be remembered.
TEST_F(PlatformAgentsTest, OptionalPlatformStateClientsAreAbsentWithoutProviders) {
  auto reader = agent(kReader);
  auto display = ferrane::internalOnlyNewClientOptional<platform_services::DisplayConnectionServiceClient>(
      reader, &platform_services::DisplayConnectionServiceClient::fromHandleFrameworkInternalOnlyDoNotUseOrElse,
      platform_services::DisplayConnectionServiceClient::unqualifiedInterfaceId()->id(), *reader);
  auto accessibility =
      ferrane::internalOnlyNewClientOptional<liborrindale::AccessibilityStateServiceClient>(
          reader, &liborrindale::AccessibilityStateServiceClient::fromHandleFrameworkInternalOnlyDoNotUseOrElse,
          liborrindale::AccessibilityStateServiceClient::unqualifiedInterfaceId()->id(), *reader);
  EXPECT_FALSE(display.has_value());
  EXPECT_FALSE(accessibility.has_value());
  auto provider = std::make_shared<FakeAccessibility>();
  liborrindale::AccessibilityState on;
  on.mutable_a11yoptions()->set_lectornenabled(true);
  // The state is set before anybody subscribes, and the subscriber below still expects exactly one
  // value: the channel hands over its current state.
  toolkit::RunUntilComplete(provider->state->setValue(Ref(on)));
  provide("agent:accessibility", liborrindale::AccessibilityStateServiceDescriptor::instance(), provider);
  auto found = ferrane::internalOnlyNewClientOptional<liborrindale::AccessibilityStateServiceClient>(
      reader, &liborrindale::AccessibilityStateServiceClient::fromHandleFrameworkInternalOnlyDoNotUseOrElse,
      liborrindale::AccessibilityStateServiceClient::unqualifiedInterfaceId()->id(), *reader);
  ASSERT_TRUE(found.has_value());
  Received<liborrindale::AccessibilityState> states;
  open(found->subscribeToAccessibilityStateListenerChannel(states.record(), subscriptions_));
  ASSERT_EQ(states.values.size(), 1u);
  EXPECT_TRUE(states.values[0]->a11yoptions().lectornenabled());
  // A field the provider did not set must arrive as unset, not as an explicit false.
  EXPECT_FALSE(states.values[0]->a11yoptions().has_colorinversionenabled());
  // The test made this provider, so it disposes of the provider's state itself before the agents
  // end.
  toolkit::RunUntilComplete(provider->state->dispose());
}

// Follows one flag from the override callback through the experiments service to a reading agent.
// The flag must be missing before init and present after it, which shows that init does the
// writing.
TEST_F(PlatformAgentsTest, TheOverrideCallbackTurnsOnNativeWebViews) {
  provide(kExperimentsAgent, experiments::RilkExperimentsServiceDescriptor::instance(),
          RilkExperimentsModule::provideRilkExperimentsService());
  // The callback writes through a client of the host-connection agent, while the checks read
  // through another agent, so the value has to pass through the shared service. Creating the
  // callback alone changes nothing.
  auto callback =
      VorelConnectionModule::injectExperimentFlags(experiments::RilkExperimentsServiceClient(agent(kVorelConnectionAgent)));
  experiments::RilkExperimentsServiceClient reader(agent(kReader));
  google::protobuf::StringValue name;
  name.set_value("WebContent__use_java_corvane_implementation");
  // A flag nobody has set is answered with an empty Flag; the call does not fail.
  EXPECT_EQ(toolkit::RunUntilComplete(reader.getRilkFlag(Ref(name)))->value_case(),
            orrindale::ferrane::services::experiments::Flag::VALUE_NOT_SET);

  ferrane::CalleeContext context;
  toolkit::RunUntilComplete(callback->init(context));
  auto flag = toolkit::RunUntilComplete(reader.getRilkFlag(Ref(name)));
  ASSERT_TRUE(flag->has_boolvalue());
  EXPECT_TRUE(flag->boolvalue());
  // The override must add this one flag and no other.
  EXPECT_EQ(toolkit::RunUntilComplete(reader.getRilkFlags())->flags().size(), 1u);
  // A client of a reading agent sees it too.
  auto client = RilkExperimentsClient::create(reader);
  // The flag's own default is false, so true can only have come from the service.
  EXPECT_TRUE(toolkit::RunUntilComplete(
      client->getValue(visualelements::BoolFlag::ofBool("WebContent__use_java_corvane_implementation", false))));
}

}  // namespace
}  // namespace dockui::shell::testing
