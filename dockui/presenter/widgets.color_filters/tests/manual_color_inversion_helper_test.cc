/*
 * Drives the helper through fake accessibility and display services and records each callback
 * value in a list, so a test checks the whole history and not just the latest answer. The
 * fixture's build() creates the helper after a test has provided the services; accessibility() and
 * platform() then publish new states and run the isolate until idle, so the effects have arrived
 * when the next expectation runs. The cases cover the truth table, suppressed repeats, a state set
 * before the start, disposal and a refused subscription.
 */
#include "dockui/presenter/widgets.color_filters/manual_color_inversion_helper.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dockui/shell/bridge/testing/fake_accessibility.h"
#include "dockui/shell/host/testing/agents_fixture.h"
#include "dockui/shell/host/testing/fake_display_connection.h"
#include "platform/toolkit/runtime/logging.h"

namespace dockui::presenter {
namespace {

using ::dockui::shell::testing::FakeAccessibility;
using ::dockui::shell::testing::FakeDisplayConnection;
using dockui::shell::testing::AgentsTest;
using ferrane::Ref;
namespace platform_services = ::orrindale::ferrane::tidelantern::platform_services::liborrindale;
namespace liborrindale = ::orrindale::ferrane::tidelantern::system::services::liborrindale;

constexpr char kBrowser[] = "agent:browser";

class ManualColorInversionHelperTest : public AgentsTest {
 protected:
  void TearDown() override {
    // The helper goes first, while the nodes it is subscribed to still exist; it is null if a test
    // ended before build().
    if (helper_) toolkit::RunUntilComplete(helper_->dispose());
    toolkit::RunUntilComplete(accessibility_->state->dispose());
    toolkit::RunUntilComplete(display_->context->dispose());
    endAgents();
  }

  void provideBoth() {
    provide("agent:accessibility", liborrindale::AccessibilityStateServiceDescriptor::instance(), accessibility_);
    provide("agent:display", platform_services::DisplayConnectionServiceDescriptor::instance(), display_);
  }

  void build() {
    helper_ = ManualColorInversionHelper::create(ManualColorInversionHelper::AccessibilityClient(agent(kBrowser)),
                                                 ManualColorInversionHelper::DisplayConnectionClient(agent(kBrowser)),
                                                 [this](bool invert) { reports_.push_back(invert); });
    // Lets the subscriptions open and the first report arrive before the test goes on.
    isolate_.runUntilIdle();
  }

  // An accessibility state; without `inversion` the option is left unset.
  void accessibility(std::optional<bool> inversion, bool screenReader = false) {
    // A fresh message each time, so an option that is not passed is truly absent and not left over
    // from an earlier call.
    liborrindale::AccessibilityState state;
    state.mutable_a11yoptions()->set_lectornenabled(screenReader);
    if (inversion) state.mutable_a11yoptions()->set_colorinversionenabled(*inversion);
    toolkit::RunUntilComplete(accessibility_->state->setValue(Ref<liborrindale::AccessibilityState>(state)));
    isolate_.runUntilIdle();
  }

  void platform(bool needsManualInversion, bool backGestures = true) {
    platform_services::PlatformContext context;
    context.set_needsmanualwebviewcolorinversion(needsManualInversion);
    context.set_userilkbackgestures(backGestures);
    toolkit::RunUntilComplete(display_->context->setValue(Ref<platform_services::PlatformContext>(context)));
    isolate_.runUntilIdle();
  }

  std::shared_ptr<FakeAccessibility> accessibility_ = std::make_shared<FakeAccessibility>();
  std::shared_ptr<FakeDisplayConnection> display_ = std::make_shared<FakeDisplayConnection>();
  std::shared_ptr<ManualColorInversionHelper> helper_;
  std::vector<bool> reports_;
};

TEST_F(ManualColorInversionHelperTest, InversionIsReportedOnlyWhileBothInputsSayItAndOncePerChange) {
  provideBoth();
  build();
  // The initial false arrives although neither service has published anything through the fixture
  // yet.
  EXPECT_EQ(reports_, (std::vector<bool>{false}));

  platform(true);
  accessibility(std::nullopt);  // no colour-inversion option: nothing changes
  EXPECT_EQ(reports_, (std::vector<bool>{false}));
  accessibility(true);
  EXPECT_EQ(reports_, (std::vector<bool>{false, true}));
  EXPECT_TRUE(helper_->needsManualInversion());

  // The same decision again, from inputs that differ in other fields.
  accessibility(true, /*screenReader=*/true);
  platform(true, /*backGestures=*/false);
  // Leaves the option out after it was true: the helper must keep true, as falling back to false
  // would add a report here.
  accessibility(std::nullopt, /*screenReader=*/false);
  EXPECT_EQ(reports_, (std::vector<bool>{false, true}));

  // Traced as inversion and manual need: (true, false) reports false, (false, false) and (false,
  // true) repeat it silently, and (true, true) reports true, so four messages add two entries.
  platform(false);
  accessibility(false);
  platform(true);
  accessibility(true);
  EXPECT_EQ(reports_, (std::vector<bool>{false, true, false, true}));
}

TEST_F(ManualColorInversionHelperTest, TheSystemInversionAloneIsNotEnough) {
  provideBoth();
  accessibility(true);  // already on when the helper starts
  build();
  // Inversion is on but the platform does not need manual help, so the answer remains false and no
  // second entry appears.
  platform(false);
  EXPECT_EQ(reports_, (std::vector<bool>{false}));
  platform(true);
  EXPECT_EQ(reports_, (std::vector<bool>{false, true}));
}

TEST_F(ManualColorInversionHelperTest, DisposalEndsBothSubscriptionsAndTheNodes) {
  provideBoth();
  build();
  // One subscription on each fake shows that both were really open, without which the zeros after
  // disposal would prove nothing.
  EXPECT_EQ(accessibility_->state->subscriptionCount(), 1u);
  EXPECT_EQ(display_->context->subscriptionCount(), 1u);
  toolkit::RunUntilComplete(helper_->dispose());
  isolate_.runUntilIdle();
  EXPECT_EQ(accessibility_->state->subscriptionCount(), 0u);
  EXPECT_EQ(display_->context->subscriptionCount(), 0u);
  // With both inputs now true a live helper would report true; the unchanged list shows that
  // nothing gets through after disposal.
  platform(true);
  accessibility(true);
  EXPECT_EQ(reports_, (std::vector<bool>{false}));
}

TEST_F(ManualColorInversionHelperTest, ARefusedSubscriptionIsLoggedAndItsInputStaysFalse) {
  provideBoth();
  // Set before build(), because the helper subscribes while it is being created; the log capture
  // must be in place by then too.
  display_->refuse = true;
  toolkit::ScopedLogCapture capture;
  build();
  // The accessibility input still works, but true combined with the platform input's initial false
  // stays false.
  accessibility(true);
  EXPECT_EQ(reports_, (std::vector<bool>{false}));
  int warnings = 0;
  for (const std::string& line : capture.lines()) {
    // Matching at position 0 makes this a prefix test, which leaves the error text after the colon
    // open.
    if (line.rfind("WARNING manual_color_inversion_helper Could not follow the platform context: ", 0) == 0) {
      ++warnings;
    }
  }
  EXPECT_EQ(warnings, 1);
}

}  // namespace
}  // namespace dockui::presenter
