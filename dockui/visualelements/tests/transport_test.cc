/*
 * Follows a log event from Transport, which picks the account out of the extensions, through
 * LedgerlyLogger and its method channel to a fake native host that records calls and supplies
 * replies. Token requests travel the other way, from the host to the logger whose tag they carry.
 * Channel tests start a call, run the isolate until it is idle and only then read the future. The
 * Transport tests need neither isolate nor host, because their sender completes at once.
 */
#include "dockui/visualelements/transport.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/toolkit/runtime/isolate.h"
#include "platform/toolkit/testing/fake_native_host.h"
#include "platform/toolkit/widgets/binding.h"

namespace dockui::visualelements {
namespace {

using toolkit::Bytes;
using toolkit::EncodableMap;
using toolkit::EncodableValue;
using toolkit::testing::FakeNativeHost;
using toolkit::testing::HostReply;

constexpr const char* kChannel = "test/ledgerly";

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

class LedgerlyTest : public ::testing::Test {
 protected:
  // The operating system is set through a static function and would carry over into later tests.
  // The destructor clears it even when an ASSERT ends a test early.
  ~LedgerlyTest() override { toolkit::Binding::setOperatingSystem(""); }

  logs::ClientVisualElementsProto event() const {
    logs::ClientVisualElementsProto proto;
    proto.add_visualelements()->set_uitype(144445);
    return proto;
  }

  // Members are built from top to bottom and destroyed in reverse, so the isolate exists before
  // the host and the platform and outlives both.
  std::shared_ptr<toolkit::VirtualClock> clock_ = std::make_shared<toolkit::VirtualClock>();
  toolkit::Isolate isolate_{clock_};
  FakeNativeHost host_;
  MethodChannelLedgerly platform_{kChannel};
};

TEST_F(LedgerlyTest, TheLogMapCarriesItsKeysInOrderForThePlatform) {
  host_.answerMethod(kChannel, "log", HostReply::Success());
  LedgerlyLogger logger(&platform_);
  logs::TidelanternHomeScreenData message;
  std::string serialized = event().SerializeAsString();

  struct Case {
    const char* os;
    std::optional<AccountIdentity> account;
    // Both expectations are EncodableValue because their type changes with the row: a string or an
    // integer for the source, a string or null for the account.
    EncodableValue source;
    EncodableValue accountId;
  };
  // Linux expects the source as a name, the other systems as a number. With an account, ios sends
  // "u1" while linux and windows send the email. Without one, the accountId key stays in the map
  // with a null value.
  const std::vector<Case> cases = {
      {"linux", std::nullopt, "ORRINDALE_VOREL_TNG", nullptr},
      {"linux", AccountIdentity{"u1", "a@example.com"}, "ORRINDALE_VOREL_TNG", "a@example.com"},
      {"ios", AccountIdentity{"u1", "a@example.com"}, 1849, "u1"},
      {"windows", AccountIdentity{"u1", "a@example.com"}, 1849, "a@example.com"},
      {"macos", std::nullopt, 1849, nullptr},
  };
  for (const Case& c : cases) {
    toolkit::Binding::setOperatingSystem(c.os);
    // One logger serves all rows, so the account is set each time, and nullopt clears the one left
    // by the row before.
    logger.setAccount(c.account);
    auto sent = logger.log(message, serialized, 11);
    isolate_.runUntilIdle();
    ASSERT_TRUE(sent.isCompleted()) << c.os;
    EXPECT_FALSE(sent.hasError()) << c.os;
    EncodableMap expected{
        {"logSourceEnum", c.source},
        {"logMessage", bytesOf(message.SerializeAsString())},
        {"instanceTag", logger.instanceTag()},
        {"accountId", c.accountId},
        {"clientVisualElements", bytesOf(serialized)},
        {"eventCode", 11},
    };
    auto calls = host_.calls(kChannel);
    ASSERT_FALSE(calls.empty());
    // The host keeps the calls of earlier rows, so the newest one belongs to this row.
    EXPECT_EQ(calls.back().method, "log");
    EXPECT_EQ(calls.back().arguments, EncodableValue(expected)) << c.os << ": " << calls.back().arguments.toString();
  }
}

TEST_F(LedgerlyTest, AnErrorReplyOrAMissingPluginFailsTheLog) {
  LedgerlyLogger logger(&platform_);
  // Has to run before answerMethod below: while nothing answers "log" on the channel, the call
  // ends as it would with no plugin installed.
  auto missing = logger.log(logs::TidelanternHomeScreenData(), "", 93);
  isolate_.runUntilIdle();
  EXPECT_TRUE(missing.hasError());
  host_.answerMethod(kChannel, "log", HostReply::Error("BAD", "no"));
  auto failed = logger.log(logs::TidelanternHomeScreenData(), "", 93);
  isolate_.runUntilIdle();
  EXPECT_TRUE(failed.hasError());
}

TEST_F(LedgerlyTest, EachLoggerAnswersTokenRequestsForItsOwnTag) {
  LedgerlyLogger first(&platform_);
  LedgerlyLogger second(&platform_);
  // Tags are handed out consecutively. All loggers here share one channel, and the tag in a
  // request is what tells them apart.
  EXPECT_EQ(second.instanceTag(), first.instanceTag() + 1);

  std::vector<toolkit::Future<toolkit::testing::HostCallResult>> replies;
  for (int tag : {first.instanceTag(), second.instanceTag()}) {
    replies.push_back(host_.invokeMethod(kChannel, "getOAuthToken", EncodableMap{{"instanceTag", tag}}));
  }
  // A tag that should match no logger, a request with no tag and an unknown method must each come
  // back as a failed reply, not as a success with an empty result.
  auto unknownTag = host_.invokeMethod(kChannel, "getOAuthToken", EncodableMap{{"instanceTag", 1 << 30}});
  auto noTag = host_.invokeMethod(kChannel, "getOAuthToken", EncodableMap{});
  auto other = host_.invokeMethod(kChannel, "setToken", EncodableMap{});
  isolate_.runUntilIdle();

  for (auto& reply : replies) {
    ASSERT_TRUE(reply.isCompleted());
    EXPECT_TRUE(reply.value().success);
    // The test registers no provider itself, so these answers come from the ones the loggers set
    // up for their own tags.
    EXPECT_EQ(reply.value().result, EncodableValue(EncodableMap{{"oauthToken", ""}}));
  }
  EXPECT_FALSE(unknownTag.value().success);
  EXPECT_FALSE(noTag.value().success);
  EXPECT_FALSE(other.value().success);
  EXPECT_EQ(other.value().message, "Unrecognized method call: setToken");
}

TEST_F(LedgerlyTest, ALaterProviderReplacesTheEarlierOne) {
  LedgerlyLogger logger(&platform_);
  // The logger already has a provider under this tag, so the new registration must take its place,
  // neither ignored nor refused as a duplicate.
  platform_.addTokenProviderCallback(logger.instanceTag(), [] { return toolkit::MakeFuture(std::string("t")); });
  auto reply = host_.invokeMethod(kChannel, "getOAuthToken", EncodableMap{{"instanceTag", logger.instanceTag()}});
  isolate_.runUntilIdle();
  EXPECT_EQ(reply.value().result, EncodableValue(EncodableMap{{"oauthToken", "t"}}));
}

// One app's logging through the process's default platform: a logger made
// without a platform logs once and asks for its token; `host` is the app's
// connection. Returns what the host saw.
struct AppLogging {
  bool logged = false;
  size_t hostLogCalls = 0;
  bool tokenAnswered = false;
};

AppLogging LogAsAnApp(toolkit::Isolate& isolate, FakeNativeHost& host) {
  // The logger below takes its channel from the deployment, so the host must answer under that
  // same name before anything is logged.
  const std::string channel = MethodChannelLedgerly::channelNameFromDeployment();
  host.answerMethod(channel, "log", HostReply::Success());
  LedgerlyLogger logger;
  auto sent = logger.log(logs::TidelanternHomeScreenData(), "", 11);
  auto token = host.invokeMethod(channel, "getOAuthToken", EncodableMap{{"instanceTag", logger.instanceTag()}});
  // One run finishes both the log call and the token request. It has to happen here, while the
  // local logger still exists to answer.
  isolate.runUntilIdle();
  AppLogging seen;
  seen.logged = sent.isCompleted() && !sent.hasError();
  // Counts what this host received on the channel, so a log that went through another app's
  // connection shows up as a wrong count.
  seen.hostLogCalls = host.calls(channel).size();
  seen.tokenAnswered = token.isCompleted() && token.value().success &&
                       token.value().result == EncodableValue(EncodableMap{{"oauthToken", ""}});
  return seen;
}

// Builds its own isolates and hosts, because their lifetimes are the subject: the first app ends
// before the second starts, and the third begins and ends within the second. A default platform
// that held on to its first connection would fail at the second app, and one that held on to the
// latest would fail at the last log.
TEST(LedgerlyPlatformInstance, EachAppLogsThroughItsOwnHostConnection) {
  auto expectLoggedOnce = [](const AppLogging& seen, const std::string& app) {
    EXPECT_TRUE(seen.logged) << app;
    EXPECT_EQ(seen.hostLogCalls, 1u) << app;
    EXPECT_TRUE(seen.tokenAnswered) << app;
  };
  {
    toolkit::Isolate first(std::make_shared<toolkit::VirtualClock>());
    FakeNativeHost host;
    expectLoggedOnce(LogAsAnApp(first, host), "the first app");
  }
  // The first app and its connection are gone.
  toolkit::Isolate second(std::make_shared<toolkit::VirtualClock>());
  FakeNativeHost secondHost;
  expectLoggedOnce(LogAsAnApp(second, secondHost), "an app after the first ended");
  {
    // An app beside the second one, on its own connection.
    toolkit::Isolate third(std::make_shared<toolkit::VirtualClock>());
    FakeNativeHost thirdHost;
    expectLoggedOnce(LogAsAnApp(third, thirdHost), "an app beside another");
  }
  const std::string channel = MethodChannelLedgerly::channelNameFromDeployment();
  EXPECT_EQ(secondHost.calls(channel).size(), 1u) << "the app beside it logged through the second app's host";
  // The third app has ended by now, so this log must reach the second host again and raise its
  // count from 1 to 2.
  LedgerlyLogger again;
  auto sent = again.log(logs::TidelanternHomeScreenData(), "", 93);
  second.runUntilIdle();
  EXPECT_TRUE(sent.isCompleted() && !sent.hasError());
  EXPECT_EQ(secondHost.calls(channel).size(), 2u);
}

TEST(Transport, TheAccountComesFromTheTopElementsExtensionsOrIsNone) {
  auto accountKey = ExtensionKey<SSOIdentity>::create(ExtensionKey<SSOIdentity>::lastValueWins(),
                                                      [](const SSOIdentity& a) { return a.email; });
  // The sender captures this vector by reference, so it is declared before the transport and
  // outlives it.
  std::vector<TransportEvent<SSOIdentity>> sent;
  auto transport = Transport<SSOIdentity>::build(accountKey, [&sent](const TransportEvent<SSOIdentity>& event) {
    sent.push_back(event);
    return toolkit::MakeFuture();
  });
  logs::ClientVisualElementsProto proto;
  proto.add_visualelements()->set_uitype(7);
  SSOIdentity account{"u", "e@example.com"};

  // The first dictionary holds entries but none under accountKey. That must give an event with no
  // account, not an error, and the event is still sent.
  auto withoutAccount = transport.send(proto, ExtensionDictionary::fromEntries(commonExtensions(1)));
  auto withAccount = transport.send(proto, ExtensionDictionary::fromEntries({ExtensionEntry(accountKey, account)}));
  EXPECT_TRUE(withoutAccount.isCompleted());
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0], TransportEvent<SSOIdentity>(proto, std::nullopt));
  EXPECT_EQ(sent[1].account(), account);
  EXPECT_EQ(sent[1].clientVisualElements().visualelements(0).uitype(), 7);
  // The two events hold the same message, so only the account can make them differ.
  EXPECT_FALSE(sent[0] == sent[1]);
}

TEST(Transport, AnEventWithoutItsMessageIsRefused) {
  try {
    // The constructor must throw before an event exists. A try block is used instead of
    // EXPECT_THROW so that the type and field named in the error can be checked too.
    TransportEvent<SSOIdentity>(std::nullopt, std::nullopt);
    FAIL() << "an event without its message was built";
  } catch (const NullFieldError& e) {
    EXPECT_EQ(e.type(), "TransportEvent");
    EXPECT_EQ(e.field(), "clientVisualElements");
  }
}

}  // namespace
}  // namespace dockui::visualelements
