// The root view's UiLogger: the app-flow events it derives from taps and
// impressions, their times, and the client logger's event codes; and the
// logging service built for an account.
#include "dockui/shell/host/root/ui_logger.h"

#include <gtest/gtest.h>

#include <limits>

#include "dockui/shell/host/testing/agents_fixture.h"
#include "platform/toolkit/runtime/logging.h"
#include "dockui/shell/host/root/tests/root_fakes.h"

namespace dockui::shell::testing {
namespace {

namespace api = orrindale::api;
// The fake controller is provided under one agent and called from the other, so each send goes
// through a client and the brokers instead of straight to the fake.
constexpr char kRootAgent[] = "agent:root";
constexpr char kCaller[] = "agent:caller";

// Each test gets a fake root view controller, which keeps the flow events sent to it, and a fake
// platform, which keeps what the client logger writes. Comparing the two shows both outputs of one
// logged event.
class UiLoggerTest : public AgentsTest {
 protected:
  // Members are initialized before this body runs, so controller_ already holds the fake when it
  // is registered and exported.
  UiLoggerTest() { provide(kRootAgent, root::RootViewControllerDescriptor::instance(), controller_); }
  // Ending the agents here, in the derived destructor, lets pending work finish while controller_
  // and platform_ still exist; the base class destructor would run after both are gone.
  ~UiLoggerTest() override { endAgents(); }

  root::RootViewControllerClient client() { return root::RootViewControllerClient(agent(kCaller)); }

  // The flow event, time and tags of each app-flow event sent, as one text.
  std::vector<std::string> sent() const {
    // Tags keep the order in which UiLogger added them, and the element id comes last. A tap of
    // type 8 at 3 ms with a touch id reads "RILK_TAP_INTERACTION @3000
    // TOUCH_INTERACTION_ID=touch-1 tap:8".
    std::vector<std::string> out;
    for (const auto& event : controller_->flowEvents) {
      std::string line = logging_lib::FlowEvent_Name(event.flowevent()) + " @" +
                         std::to_string(event.timestampmicroseconds());
      for (const auto& tag : event.tags()) line += " " + api::AppFlowTagKey_Name(tag.key()) + "=" + tag.value();
      const auto& metadata = event.metadata();
      if (metadata.has_rilkinteraction()) line += " tap:" + std::to_string(metadata.rilkinteraction().visualelementid());
      if (metadata.has_rilkrendering()) line += " ve:" + std::to_string(metadata.rilkrendering().visualelementid());
      out.push_back(line);
    }
    return out;
  }

  std::shared_ptr<FakeRootViewController> controller_ = std::make_shared<FakeRootViewController>();
  FakeLedgerlyPlatform platform_;
};

// Leaving out wallMillis leaves out the whole core metadata extension, which is a different case
// from passing 0, where the extension is there with an unusable time. An override is written only
// together with impression data.
logs::VisualElementLiteProto Element(int uiType, std::optional<int64_t> wallMillis = std::nullopt,
                                     std::optional<int64_t> overrideMicros = std::nullopt, bool impressionData = true) {
  logs::VisualElementLiteProto element;
  element.set_uitype(uiType);
  if (wallMillis) element.MutableExtension(logs::coreVeMetadata)->mutable_timestamp()->set_clientwallclocktimestamp(*wallMillis);
  if (impressionData) {
    auto* data = element.MutableExtension(logs::rilkImpressionLoggingData);
    data->set_kelthrequestid("speech-" + std::to_string(uiType));
    // Type 2 alone carries a server event id, so the expected texts show that the tag appears just
    // where the field is set.
    if (uiType == 2) data->set_orrindaleservereventid("server-2");
    if (overrideMicros) data->set_timestampoverridemicros(*overrideMicros);
  }
  return element;
}

// The one element added here has no impression data. It gives the event a non-empty element list,
// which is why tap cases expect code 11.
logs::ClientVisualElementsProto Tap(int uiType, std::optional<int64_t> wallMillis, bool interactionData,
                                    std::optional<std::string> touchId = std::nullopt) {
  logs::ClientVisualElementsProto event;
  *event.add_visualelements() = Element(uiType, std::nullopt, std::nullopt, false);
  auto* context = event.mutable_requestcontext();
  context->set_primaryuseraction(kTapUserAction);
  context->set_uitype(uiType);
  auto* metadata = context->mutable_clientinteractionmetadata();
  if (wallMillis) metadata->MutableExtension(logs::coreInteractionMetadata)->mutable_timestamp()->set_clientwallclocktimestamp(*wallMillis);
  if (interactionData) {
    // Asking for the mutable extension makes it present even when no touch id follows, so such a
    // tap is still sent, only without the tag.
    auto* data = metadata->MutableExtension(logs::rilkInteractionLoggingData);
    if (touchId) data->set_touchinteractionid(*touchId);
  }
  return event;
}

TEST_F(UiLoggerTest, EventsGiveTheirAppFlowEventsAndEventCodes) {
  // Cases without a usable time expect exactly this reading, while UiLogger takes its own. The
  // clock must therefore stand still throughout the loop, which runs the isolate until idle and
  // never advances it.
  const int64_t now = visualelements::wallNowMicros();
  const std::string at = " @" + std::to_string(now);
  // The smallest millisecond value that no longer fits: 9223372036854776 times 1000 is just above
  // the 64-bit maximum of 9223372036854775807.
  constexpr int64_t kTooLate = std::numeric_limits<int64_t>::max() / 1000 + 1;
  struct Case {
    std::string name;
    logs::ClientVisualElementsProto event;
    std::vector<std::string> sent;
    int code;
    std::string warning;  // a warning the case logs, if any
  };
  // The first element sets the time to 5000, the second overrides it with 777, and the third keeps
  // 777 because its own clock of 7 ms is not read.
  logs::ClientVisualElementsProto threeImpressions;
  *threeImpressions.add_visualelements() = Element(1, 5);
  *threeImpressions.add_visualelements() = Element(2, 6, 777);
  *threeImpressions.add_visualelements() = Element(3, 7);
  // The first element yields no flow event, yet its clock of 5 ms still dates the second one,
  // which has no clock of its own.
  logs::ClientVisualElementsProto skipped;
  *skipped.add_visualelements() = Element(1, 5, std::nullopt, false);
  *skipped.add_visualelements() = Element(2);
  logs::ClientVisualElementsProto grafted;
  *grafted.add_visualelements() = Element(4, 9);
  // One graft is enough to change the event code from 11 to 93; the flow event itself stays the
  // same.
  grafted.mutable_grafts()->add_graft();
  // Here the core metadata is present but holds 0, so the warning names the bad value. In noCore
  // the extension is absent and a different warning is expected.
  logs::ClientVisualElementsProto noTime;
  *noTime.add_visualelements() = Element(1, 0);
  logs::ClientVisualElementsProto overflowing;
  *overflowing.add_visualelements() = Element(1, kTooLate);
  logs::ClientVisualElementsProto noCore;
  *noCore.add_visualelements() = Element(1);
  // The first case sends no flow event but must still reach the client logger. The last has no
  // elements, so it sends nothing and gets code 93.
  const std::vector<Case> cases = {
      {"tap without interaction data", Tap(8, 3, false), {}, 11, ""},
      {"tap", Tap(8, 3, true, "touch-1"), {"RILK_TAP_INTERACTION @3000 TOUCH_INTERACTION_ID=touch-1 tap:8"}, 11, ""},
      {"tap without a touch id", Tap(8, 3, true), {"RILK_TAP_INTERACTION @3000 tap:8"}, 11, ""},
      {"tap without core metadata", Tap(8, std::nullopt, true), {"RILK_TAP_INTERACTION" + at + " tap:8"}, 11,
       "VE logMessage for interaction did not contain CoreIneractionMetadata, so no timestamp was retrieved."},
      {"three impressions, the second overriding",
       threeImpressions,
       {"RILK_UI_IMPRESSION @5000 SPEECH_REQUEST_ID=speech-1 ve:1",
        "RILK_UI_IMPRESSION @777 ORRINDALE_SERVER_EVENT_ID=server-2 SPEECH_REQUEST_ID=speech-2 ve:2",
        "RILK_UI_IMPRESSION @777 SPEECH_REQUEST_ID=speech-3 ve:3"},
       11,
       ""},
      {"elements without impression data are skipped", skipped, {"RILK_UI_IMPRESSION @5000 ORRINDALE_SERVER_EVENT_ID=server-2 SPEECH_REQUEST_ID=speech-2 ve:2"}, 11, ""},
      {"grafted impressions", grafted, {"RILK_UI_IMPRESSION @9000 SPEECH_REQUEST_ID=speech-4 ve:4"}, 93, ""},
      {"wall clock 0", noTime, {"RILK_UI_IMPRESSION" + at + " SPEECH_REQUEST_ID=speech-1 ve:1"}, 11,
       "Got invalid timestamp from VE logMessage: 0"},
      {"wall clock beyond 64 bits in microseconds", overflowing,
       {"RILK_UI_IMPRESSION" + at + " SPEECH_REQUEST_ID=speech-1 ve:1"}, 11,
       "Got invalid timestamp from VE logMessage: " + std::to_string(kTooLate)},
      {"impression without core metadata", noCore, {"RILK_UI_IMPRESSION" + at + " SPEECH_REQUEST_ID=speech-1 ve:1"}, 11,
       "VE logMessage did not contain CoreVeMetadata, so no timestamp was retrieved."},
      {"no elements", logs::ClientVisualElementsProto(), {}, 93, ""},
  };
  auto logger = std::make_shared<visualelements::LedgerlyLogger>(&platform_);
  UiLogger uiLogger(logger, client());
  for (const Case& c : cases) {
    // Controller, platform and logger are shared by all cases, so the records of the previous case
    // have to go before the next event is logged.
    controller_->flowEvents.clear();
    platform_.logged.clear();
    // Made anew in each round, so it holds the messages of one case only.
    toolkit::ScopedLogCapture log;
    auto done = uiLogger.log(logs::TidelanternHomeScreenData(), c.event);
    // The send crosses brokers, so the future can complete only once the isolate has run its
    // queued work.
    isolate_.runUntilIdle();
    ASSERT_TRUE(done.isCompleted() && !done.hasError()) << c.name;
    EXPECT_EQ(sent(), c.sent) << c.name;
    // A fatal check, because the lines below index the first record.
    ASSERT_EQ(platform_.logged.size(), 1u) << c.name;
    EXPECT_EQ(platform_.logged[0].eventCode, c.code) << c.name;
    EXPECT_EQ(platform_.logged[0].clientVisualElements, c.event.SerializeAsString()) << c.name;
    std::vector<std::string> warnings;
    for (const auto& record : log.records()) {
      // Filtering by name and level drops the info line that every send writes. The comparison
      // below is exact, so an unexpected warning fails a case that names none.
      if (record.loggerName == "ui_logger" && record.level == toolkit::Level::kWarning) warnings.push_back(record.message);
    }
    EXPECT_EQ(warnings, c.warning.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.warning}) << c.name;
  }
}

// The client logger comes after the flow event in log(), so a failed send must leave the platform
// without a record. The second call uses the same UiLogger and shows that the failure leaves
// nothing behind that blocks later events.
TEST_F(UiLoggerTest, AFailingSendFailsTheEventAndTheNextOneIsHandled) {
  auto logger = std::make_shared<visualelements::LedgerlyLogger>(&platform_);
  UiLogger uiLogger(logger, client());
  controller_->failFlowEvents = true;
  auto failed = uiLogger.log(logs::TidelanternHomeScreenData(), Tap(8, 3, true));
  isolate_.runUntilIdle();
  EXPECT_TRUE(failed.isCompleted() && failed.hasError());
  EXPECT_TRUE(platform_.logged.empty());
  controller_->failFlowEvents = false;
  auto next = uiLogger.log(logs::TidelanternHomeScreenData(), Tap(8, 3, true));
  isolate_.runUntilIdle();
  EXPECT_TRUE(next.isCompleted() && !next.hasError());
  EXPECT_EQ(platform_.logged.size(), 1u);
}

TEST_F(UiLoggerTest, TheLoggingServiceLogsForItsAccount) {
  vorel::host::Account account;
  account.set_userid("u1");
  account.set_email("u1@example.com");
  // An empty email means that the logged record should carry no account at all.
  struct Case {
    vorel::host::Account account;
    std::optional<std::string> email;
  };
  // The default account has neither user id nor email, so buildLoggingService() sets no account on
  // its logger.
  for (const Case& c : {Case{account, "u1@example.com"}, Case{vorel::host::Account(), std::nullopt}}) {
    platform_.logged.clear();
    auto service = buildLoggingService(c.account, client(), &platform_);
    ASSERT_EQ(service->handlers().size(), 2u);
    visualelements::VEData data{visualelements::VisualElementType(144445), {}};
    auto node = service->impress(data, visualelements::wallNowMicros(), nullptr, true);
    // Moves the virtual clock on by a second before looking for the record, so that work the
    // handlers put off for up to that long has run.
    isolate_.advance(toolkit::Seconds(1));
    ASSERT_EQ(platform_.logged.size(), 1u);
    const auto& logged = platform_.logged[0];
    // Presence is compared first; the emails are read only when both sides have one, so a mismatch
    // fails the check without dereferencing an empty optional.
    EXPECT_EQ(logged.account.has_value(), c.email.has_value());
    if (logged.account && c.email) {
      EXPECT_EQ(logged.account->email, *c.email);
    }
    service->dispose(node);
  }
}

}  // namespace
}  // namespace dockui::shell::testing
