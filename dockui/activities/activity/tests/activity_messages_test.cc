/*
 * Checks the activity protobuf messages, the standard time-outs, the switch that turns time-outs
 * on and off, and the generated interface clients. The message tests work on plain values: they
 * set or parse fields, then compare presence, defaults and the exact output. The switch is reached
 * through free functions and so outlives a test, which is why its fixture resets it. The client
 * tests put the implementation and the caller in two agents under one root broker, and step the
 * asynchronous calls on an isolate whose clock is virtual.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dockui/activities/activity/activity_timeout.h"
#include "dockui/activities/activity/testing/fake_activity_manager.h"
#include "dockui/framework/broker.h"
#include "dockui/framework/messaging.h"
#include "orrindale/ferrane/tidelantern/system/activity/activity.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/activity/activity.pb.h"
#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/runtime/isolate.h"
#include "dockui/protocol/testing/protoc_tool.h"

namespace orrindale::ferrane::tidelantern::system::activity {
namespace {

using ::dockui::activities::activity::testing::FakeActivityManager;
using ::ferrane::Ref;
using namespace std::chrono_literals;
namespace timeouts = ::dockui::activities::activity;

TEST(ActivityMessagesTest, ViewAttributeDefaultsAreReadButNeitherSetNorWritten) {
  ActivityViewAttributes attributes;
  EXPECT_TRUE(attributes.suggestionsenabled());
  EXPECT_EQ(attributes.addanimationbehavior(), SLIDE_IN_FROM_RIGHT);
  EXPECT_EQ(attributes.removeanimationbehavior(), SLIDE_OUT_TO_RIGHT);
  // Presence is separate from value: the getters above returned schema defaults, yet nothing
  // counts as set, so serialization gives no bytes at all.
  EXPECT_FALSE(attributes.has_suggestionsenabled());
  EXPECT_FALSE(attributes.has_addanimationbehavior());
  EXPECT_FALSE(attributes.has_removeanimationbehavior());
  EXPECT_EQ(attributes.SerializeAsString(), "");
  EXPECT_EQ(attributes.timeoutoption(), ActivityViewAttributes::UNSPECIFIED_TIMEOUT_OPTION);

  // The nested options' defaults.
  EXPECT_DOUBLE_EQ(VoicePlateOptions().contentpushmultiplier(), 1.0);
  EXPECT_TRUE(BackGestureOptions().enableanimation());
  EXPECT_TRUE(ActivityOptions().discardtransientonfocus());
  EXPECT_TRUE(OrrindaleInteractionOption::TtsPlayingBehavior().allowtapontarget());
  EXPECT_FLOAT_EQ(ScreenNavigationContext().zoomlevel(), 1.0f);

  // A value equal to the default that is set is written.
  attributes.set_suggestionsenabled(true);
  // Field 2 appears with value 1 although true is also its default. Presence decides what is
  // written, so a receiver can tell "explicitly on" from "not stated".
  EXPECT_EQ(dockui::protocol::testing::ProtocTool().decodeRaw(attributes.SerializeAsString()), "2: 1\n");
}

TEST(ActivityMessagesTest, TimeoutAndTimeoutOptionClearEachOther) {
  ActivityViewAttributes attributes;
  attributes.set_timeoutoption(ActivityViewAttributes::DISABLE_TIMEOUT);
  // Calling mutable_timeout() is enough to switch the oneof; the option set one line earlier is
  // dropped even before the seconds are filled in.
  attributes.mutable_timeout()->set_seconds(30);
  EXPECT_TRUE(attributes.has_timeout());
  EXPECT_FALSE(attributes.has_timeoutoption());
  // Reading a cleared member is allowed and yields its default, so code that needs to know which
  // one was chosen must ask has_timeoutoption() first.
  EXPECT_EQ(attributes.timeoutoption(), ActivityViewAttributes::UNSPECIFIED_TIMEOUT_OPTION);

  attributes.set_timeoutoption(ActivityViewAttributes::INFER_TIMEOUT_FROM_PREVIOUS_VIEW);
  EXPECT_FALSE(attributes.has_timeout());
  // The 30 seconds are gone with the cleared member: timeout() now reads a default Duration, hence
  // 0.
  EXPECT_EQ(attributes.timeout().seconds(), 0);
  EXPECT_EQ(attributes.timeoutoption(), ActivityViewAttributes::INFER_TIMEOUT_FROM_PREVIOUS_VIEW);
}

// Both byte strings are built with an explicit length. The first holds a zero byte at index 1, and
// without the 7 the constructor would stop there and drop the rest.
TEST(ActivityMessagesTest, FieldsOutsideTheSchemaSurviveARoundTrip) {
  // suggestionsEnabled false, then field 5 (reserved) as a length-delimited "abc".
  const std::string bytes("\x10\x00" "\x2a\x03" "abc", 7);
  ActivityViewAttributes attributes;
  // Tag 0x10 is field 2 as a varint (2 << 3 | 0) and 0x00 is its value; tag 0x2a is field 5 with a
  // length (5 << 3 | 2), followed by 3 and the three letters.
  ASSERT_TRUE(attributes.ParseFromString(bytes));
  EXPECT_FALSE(attributes.suggestionsenabled());
  // Unknown fields are written after the known ones. The input already has field 2 before the
  // unknown field 5, so the bytes come back identical; an input in the other order would be
  // reordered.
  EXPECT_EQ(attributes.SerializeAsString(), bytes);

  // An enumeration number outside the list is kept aside and the field reads its default.
  const std::string unknownMode("\x18\x09", 2);
  // Parsing clears the message first, so nothing from the earlier input leaks into the comparison
  // below. Here 0x18 is field 3 as a varint (3 << 3 | 0) and the value is 9.
  ASSERT_TRUE(attributes.ParseFromString(unknownMode));
  EXPECT_FALSE(attributes.has_mode());
  EXPECT_EQ(attributes.mode(), UNSPECIFIED_ACTIVITY_VIEW_MODE);
  EXPECT_EQ(attributes.SerializeAsString(), unknownMode);
}

TEST(ActivityMessagesTest, OneMemberOfATagOrALocaleAtATime) {
  ActivityTag tag;
  tag.set_knowledgeentitytoken("/m/123");
  tag.set_containsplatformviews(true);
  tag.set_browserwindowactivity(true);
  tag.set_mediabrowseactivity(true);
  // Each setter displaces the member set before it, so of the four only the last remains, and the
  // raw decoding below shows a single field.
  EXPECT_EQ(tag.tag_case(), ActivityTag::kMediaBrowseActivity);
  EXPECT_FALSE(tag.has_knowledgeentitytoken());
  EXPECT_FALSE(tag.has_containsplatformviews());
  EXPECT_FALSE(tag.has_browserwindowactivity());
  EXPECT_EQ(dockui::protocol::testing::ProtocTool().decodeRaw(tag.SerializeAsString()), "3: 1\n");

  ActivityLocale locale;
  locale.set_locale("de-DE");
  locale.set_systemdefault(true);
  // The same rule holds for the locale: asking for the system default discards the explicit
  // "de-DE".
  EXPECT_FALSE(locale.has_locale());
  EXPECT_TRUE(locale.systemdefault());
}

TEST(ActivityMessagesTest, StandardTimeoutsAreWholeSecondsAndFrozen) {
  const struct {
    const Ref<google::protobuf::Duration>& value;
    int64_t seconds;
  } cases[] = {{timeouts::ActivityTimeout::transientShort(), 20},
               {timeouts::ActivityTimeout::transientMedium(), 60},
               {timeouts::ActivityTimeout::transientLong(), 180},
               {timeouts::ActivityTimeout::sticky(), 600}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.value->seconds(), c.seconds);
    EXPECT_EQ(c.value->nanos(), 0);
    // The standard values are shared between callers, as the sameAs check below shows for the
    // medium one. Freezing them makes mutate() throw, so one caller cannot change the time-out
    // another is using.
    EXPECT_TRUE(c.value.frozen());
    EXPECT_THROW(c.value.mutate(), toolkit::StateError);
  }
  google::protobuf::Duration sixty;
  sixty.set_seconds(60);
  EXPECT_TRUE(::ferrane::MessageEquals(*timeouts::ActivityTimeout::transientMedium(), sixty));
  EXPECT_TRUE(timeouts::ActivityTimeout::transientMedium().sameAs(timeouts::ActivityTimeout::transientMedium()));
  // Byte 0x08 is the tag of field 1 as a varint and 0x14 is 20. No bytes for nanos follow, so that
  // field is unset and not merely zero.
  EXPECT_EQ(timeouts::ActivityTimeout::transientShort()->SerializeAsString(), std::string("\x08\x14", 2));

  // Conversion truncates to whole seconds and does not round: 20900 ms becomes 20, not 21, and 999
  // ms becomes 0.
  auto converted = timeouts::toProtoDuration(20900ms);
  EXPECT_EQ(converted->seconds(), 20);
  EXPECT_EQ(converted->SerializeAsString(), std::string("\x08\x14", 2)) << "nanos stay unset";
  EXPECT_TRUE(converted.frozen());
  EXPECT_EQ(timeouts::toProtoDuration(999ms)->seconds(), 0);
}

TEST(ActivityMessagesTest, AHandleIsEmptyOnlyWithoutAnyField) {
  EXPECT_TRUE(::ferrane::MessageEquals(ActivityServiceHandle(), ActivityServiceHandle::default_instance()));
  // Each fill touches a different field of the inner Handle. The last one only creates an empty
  // provider id, where presence alone has to count as content.
  const std::vector<std::function<void(::ferrane::Handle*)>> fills = {
      [](::ferrane::Handle* h) { h->mutable_interfaceid()->set_id("x"); },
      [](::ferrane::Handle* h) { h->mutable_instanceid()->set_id(1); },
      [](::ferrane::Handle* h) { h->mutable_providerid(); },
  };
  for (size_t i = 0; i < fills.size(); ++i) {
    // A new handle for each fill keeps the cases apart; the index streamed below tells which one
    // failed.
    ActivityServiceHandle handle;
    fills[i](handle.mutable_internalhandledontinspect());
    EXPECT_FALSE(::ferrane::MessageEquals(handle, ActivityServiceHandle::default_instance())) << i;
  }
  // An empty Handle is still a set field.
  ActivityServiceHandle present;
  present.mutable_internalhandledontinspect();
  EXPECT_FALSE(::ferrane::MessageEquals(present, ActivityServiceHandle::default_instance()));
}

class TimeoutSwitchTest : public ::testing::Test {
 protected:
  // Without the reset, an override set in one test would still win in the next, and the
  // expectation of an unset switch would depend on test order.
  void TearDown() override { timeouts::testing::resetTimeoutSwitch(); }
};

TEST_F(TimeoutSwitchTest, TheOverrideBeatsTheFlagOnceSet) {
  EXPECT_EQ(timeouts::testTimeout(), timeouts::TestTimeout::unset);
  EXPECT_TRUE(timeouts::isRilkActivityTimeoutEnabled()) << "time-outs run before the first report";
  timeouts::setActivityTimeoutFlag(false);
  EXPECT_FALSE(timeouts::isRilkActivityTimeoutEnabled());

  // The override is set while the flag is false and turns time-outs on. The second half reverses
  // both: override false, flag true, result off.
  timeouts::setTestTimeoutEnabled(true);
  EXPECT_TRUE(timeouts::isRilkActivityTimeoutEnabled());
  timeouts::setTestTimeoutEnabled(false);
  // The flag is written after the override on purpose: if the latest write won, the next check
  // would see true.
  timeouts::setActivityTimeoutFlag(true);
  EXPECT_FALSE(timeouts::isRilkActivityTimeoutEnabled());
  EXPECT_EQ(timeouts::testTimeout(), timeouts::TestTimeout::disabled);
}

// Interfaces.

TEST(ActivityInterfacesTest, InterfaceIdsArePackageAndName) {
  // An id is this prefix, including its final dot, followed by the service name. The fixture below
  // uses such an id to name the interface it exports.
  const std::string package = "orrindale.ferrane.tidelantern.system.activity.";
  EXPECT_EQ(ActivityManagerServiceClient::unqualifiedInterfaceId()->id(), package + "ActivityManagerService");
  EXPECT_EQ(InternalActivityManagerServiceClient::unqualifiedInterfaceId()->id(),
            package + "InternalActivityManagerService");
  EXPECT_EQ(ActivityServiceClient::unqualifiedInterfaceId()->id(), package + "ActivityService");
  EXPECT_EQ(ActivityViewServiceClient::unqualifiedInterfaceId()->id(), package + "ActivityViewService");
  EXPECT_EQ(ActivityStateListenerClient::unqualifiedInterfaceId()->id(), package + "ActivityStateListener");
  EXPECT_EQ(ActivityViewStateListenerClient::unqualifiedInterfaceId()->id(), package + "ActivityViewStateListener");
}

// Only the activity agent has the implementation registered. Calls made with the presenter's
// broker therefore have to be resolved through the brokers rather than served locally.
class ActivityClientsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = ::ferrane::IsolateInternalBroker::Create(nullptr);
    agentBroker_ = root_->getOrCreateBroker(::ferrane::MakeAgentProvider("agent:activity"));
    callerBroker_ = root_->getOrCreateBroker(::ferrane::MakeAgentProvider("agent:presenter"));
    // Copying the pointer lets the factory below capture the implementation itself instead of the
    // fixture, so the registration keeps it alive. It returns this same instance on every call,
    // which lets tests inspect impl_ afterwards.
    auto impl = impl_;
    agentBroker_->registerAnnotatedInterface(::ferrane::AnnotatedInterface{
        &InternalActivityManagerServiceDescriptor::instance(),
        [impl] { return toolkit::MakeFuture(std::shared_ptr<::ferrane::Interface>(impl)); }, std::nullopt, true});
    ::ferrane::Handle handle;
    *handle.mutable_interfaceid() = *InternalActivityManagerServiceClient::unqualifiedInterfaceId();
    *handle.mutable_providerid() = ::ferrane::MakeAgentProvider("agent:activity");
    // The exported handle names both the interface and the agent providing it, so it must carry
    // the same provider name that agentBroker_ was created with.
    root_->exportInterface(handle);
  }
  void TearDown() override {
    // Both disposals are started before either is waited for, because the list is built before the
    // loop body runs. Virtual time does not pass by itself, so pending timers are stepped until
    // the disposal completes or none is left; the final run drains what became ready. The broker
    // is unset only after that.
    for (auto disposal : {host_->dispose(), impl_->layouts->dispose()}) {
      while (!disposal.isCompleted() && isolate_.advanceToNextTimer()) {
      }
      isolate_.runUntilIdle();
    }
    ::ferrane::IsolateInternalBroker::FrameworkOnlyInternalIsolateBrokerUnset();
  }

  // Declared first so that it is constructed before the other members and destroyed after them.
  toolkit::Isolate isolate_{std::make_shared<toolkit::VirtualClock>()};
  std::shared_ptr<::ferrane::IsolateInternalBroker> root_;
  std::shared_ptr<::ferrane::BrokerImpl> agentBroker_;
  std::shared_ptr<::ferrane::BrokerImpl> callerBroker_;
  std::shared_ptr<FakeActivityManager> impl_ = std::make_shared<FakeActivityManager>();
  std::shared_ptr<::ferrane::DefaultLifecycleHost> host_ = std::make_shared<::ferrane::DefaultLifecycleHost>();
};

TEST_F(ActivityClientsTest, ClientsFromAMissingHandleAreRefused) {
  const struct {
    std::function<void()> make;
    std::string message;
  } cases[] = {
      {[this] { ActivityServiceClient::fromHandle(callerBroker_, nullptr); },
       "Could not createActivityServiceClient: handle is null"},
      {[this] { ActivityViewServiceClient::fromHandle(callerBroker_, nullptr); },
       "Could not createActivityViewServiceClient: handle is null"},
      {[this] { ActivityStateListenerClient::fromHandle(callerBroker_, nullptr); },
       "Could not createActivityStateListenerClient: handle is null"},
      {[this] { ActivityViewStateListenerClient::fromHandle(callerBroker_, nullptr); },
       "Could not createActivityViewStateListenerClient: handle is null"},
  };
  // The whole message is compared, so each factory must name its own client. ADD_FAILURE is
  // reached only if a factory returns normally; an exception of another type leaves the try block
  // and fails the test.
  for (const auto& c : cases) {
    try {
      c.make();
      ADD_FAILURE() << "no error for " << c.message;
    } catch (const toolkit::ArgumentError& e) {
      EXPECT_EQ(e.message(), c.message);
    }
  }
}

TEST_F(ActivityClientsTest, AnUnknownMethodIsRefusedByName) {
  ::ferrane::CalleeContext context;
  try {
    // This goes straight to the descriptor, without a client. The refusal must be thrown by
    // handleCall itself, since the returned future is detached and an error carried in it would
    // not reach the catch.
    InternalActivityManagerServiceDescriptor::instance().handleCall(
        *agentBroker_, impl_, "GetActivityCounts", context, ::ferrane::AnyRef(Ref<google::protobuf::Empty>())).detach();
    ADD_FAILURE() << "accepted";
  } catch (const toolkit::ArgumentError& e) {
    // Searching backwards from position 0 can match only at the start, so this is a prefix test
    // and the rest of the message may vary.
    EXPECT_EQ(e.message().rfind("Unknown method: GetActivityCounts", 0), 0u) << e.message();
  }
}

TEST_F(ActivityClientsTest, TheLayoutSubscriptionCarriesItsRequest) {
  std::vector<int> received;
  ActivitiesLayoutSubscribeRequest request;
  request.set_postanimation(true);
  InternalActivityManagerServiceClient client(callerBroker_);
  // Waiting for the subscription guarantees that the request has been recorded before it is
  // inspected.
  toolkit::RunUntilComplete(client.subscribeToActivitiesLayoutChannel(
      [&received](const Ref<ActivitiesLayout>& layout) {
        received.push_back(layout->stackedviews_size());
        return toolkit::MakeFuture();
      },
      host_, Ref<ActivitiesLayoutSubscribeRequest>(request)));
  ASSERT_EQ(impl_->subscribeRequests.size(), 1u);
  EXPECT_EQ(dockui::protocol::testing::ProtocTool().decodeRaw(impl_->subscribeRequests[0].SerializeAsString()), "1: 1\n");

  ActivitiesLayout layout;
  layout.add_stackedviews()->set_name("Weather");
  toolkit::RunUntilComplete(impl_->layouts->setValue(Ref<ActivitiesLayout>(layout)));
  // Exactly one entry also shows that subscribing delivered no layout by itself: the callback ran
  // once, for the value set here, with one stacked view.
  EXPECT_EQ(received, std::vector<int>{1});
}

}  // namespace
}  // namespace orrindale::ferrane::tidelantern::system::activity
