/*
 * Exercises method and message channels in both directions between an app isolate and a fake
 * native host. A test cues the host's answers or installs an app handler, starts calls that return
 * futures, and then runs the isolate, since messages cross as its tasks run. After that it reads
 * the futures and what the host recorded. Time is virtual, so a ten-second delay costs no real
 * waiting.
 */
#include <google/protobuf/wrappers.pb.h>
#include <gtest/gtest.h>

#include "platform/toolkit/channels/message_channel.h"
#include "platform/toolkit/channels/method_channel.h"
#include "platform/toolkit/testing/fake_native_host.h"

namespace toolkit {
namespace {

using testing::FakeNativeHost;
using testing::HostCallResult;
using testing::HostReply;

class ChannelsTest : public ::testing::Test {
 protected:
  // Declared before isolate_, whose initializer reads it; members are built in declaration order.
  std::shared_ptr<VirtualClock> clock_ = std::make_shared<VirtualClock>();
  Isolate isolate_{clock_};
  FakeNativeHost host_;
  MethodChannel channel_{"test/methods"};
};

TEST_F(ChannelsTest, AppCallsReachTheHostAndItsRepliesComeBack) {
  host_.answerMethod("test/methods", "ok", HostReply::Success(EncodableMap{{"n", 1}}));
  host_.answerMethod("test/methods", "null", HostReply::Success());
  host_.answerMethod("test/methods", "fail", HostReply::Error("BAD", "went wrong", 7));
  host_.answerMethod("test/methods", "unimplemented", HostReply::NotImplemented());
  auto ok = channel_.invokeMethod("ok", EncodableMap{{"x", Bytes{1}}});
  auto null = channel_.invokeMethod("null");
  auto fail = channel_.invokeMethod("fail");
  auto unimplemented = channel_.invokeMethod("unimplemented");
  // No answer is cued for this method, and it must end like the explicit NotImplemented() reply,
  // not as a future left pending.
  auto uncued = channel_.invokeMethod("nobody");
  EXPECT_TRUE(host_.calls("test/methods").empty());  // the crossing takes a task
  isolate_.runUntilIdle();

  EXPECT_EQ(ok.value(), EncodableValue(EncodableMap{{"n", 1}}));
  EXPECT_TRUE(null.value().isNull());
  ASSERT_TRUE(fail.hasError());
  const auto* platform = ErrorAs<PlatformException>(fail.error().error);
  ASSERT_NE(platform, nullptr);
  EXPECT_EQ(platform->code(), "BAD");
  EXPECT_EQ(platform->errorMessage(), "went wrong");
  EXPECT_EQ(platform->details(), EncodableValue(7));
  EXPECT_EQ(platform->toString(), "PlatformException(BAD, went wrong, 7)");
  for (const auto* missing : {&unimplemented, &uncued}) {
    ASSERT_TRUE(missing->hasError());
    EXPECT_NE(ErrorAs<MissingPluginException>(missing->error().error), nullptr);
  }
  EXPECT_EQ(uncued.error().text(),
            "MissingPluginException: No implementation found for method nobody on channel test/methods");

  auto calls = host_.calls("test/methods");
  // The unanswered call is recorded too, and in invocation order, so calls[4] is the fifth one
  // made.
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[0], (MethodCall{"ok", EncodableMap{{"x", Bytes{1}}}}));
  EXPECT_EQ(calls[4].method, "nobody");
}

TEST_F(ChannelsTest, DelayedRepliesArriveOnTheVirtualClock) {
  host_.answerMethod("test/methods", "slow", HostReply::Success("late").after(Seconds(10)));
  Completer<HostReply> held;
  // The callback captures a copy of held, yet completing the original below settles the returned
  // future, so copies share one state.
  host_.answerMethodAsync("test/methods", "held", [held](const MethodCall&) { return held.future(); });
  auto slow = channel_.invokeMethod("slow");
  auto heldCall = channel_.invokeMethod("held");
  // One microsecond short of the delay the reply must still be pending; the next step reaches
  // exactly ten seconds and delivers it.
  isolate_.advance(Seconds(10) - Microseconds(1));
  EXPECT_FALSE(slow.isCompleted());
  isolate_.advance(Microseconds(1));
  EXPECT_EQ(slow.value(), EncodableValue("late"));
  EXPECT_FALSE(heldCall.isCompleted());
  held.complete(HostReply::Error("X"));
  isolate_.runUntilIdle();
  EXPECT_TRUE(heldCall.hasError());
}

TEST_F(ChannelsTest, WithoutAHostEveryCallIsMissing) {
  // With no host attached, a call has nobody to answer it and must still complete, as a missing
  // implementation.
  PlatformMessenger::ForCurrentIsolate().attachHost(nullptr);
  auto call = channel_.invokeMethod("any");
  isolate_.runUntilIdle();
  ASSERT_TRUE(call.hasError());
  EXPECT_NE(ErrorAs<MissingPluginException>(call.error().error), nullptr);
}

TEST_F(ChannelsTest, HostCallsReachTheAppHandlerWithEveryKindOfReply) {
  std::vector<MethodCall> received;
  // One handler leaves by four routes: a completed future, a thrown PlatformException, a failed
  // future and a thrown MissingPluginException. Both throwing and returning a failure have to
  // become replies. received is captured by reference, so it must exist until the isolate has run.
  channel_.setMethodCallHandler([&](const MethodCall& call) -> Future<EncodableValue> {
    received.push_back(call);
    if (call.method == "echo") return MakeFuture(call.arguments);
    if (call.method == "platform") throw PlatformException("P", "platform says no", "d");
    if (call.method == "state") return Future<EncodableValue>::Failed(StateError("bad state"));
    throw MissingPluginException();
  });
  auto echo = host_.invokeMethod("test/methods", "echo", EncodableList{1, "a"});
  auto platform = host_.invokeMethod("test/methods", "platform");
  auto state = host_.invokeMethod("test/methods", "state");
  auto unknown = host_.invokeMethod("test/methods", "unknown");
  auto noHandler = host_.invokeMethod("test/other", "x");
  // Sending does not run the handler on the spot; the calls wait for the isolate.
  EXPECT_TRUE(received.empty());
  isolate_.runUntilIdle();

  // Four, not five: the call on test/other does not get to this handler.
  ASSERT_EQ(received.size(), 4u);
  EXPECT_TRUE(echo.value().success);
  EXPECT_EQ(echo.value().result, EncodableValue(EncodableList{1, "a"}));
  EXPECT_FALSE(platform.value().success);
  EXPECT_EQ(platform.value().code, "P");
  EXPECT_EQ(platform.value().message, "platform says no");
  EXPECT_EQ(platform.value().details, EncodableValue("d"));
  EXPECT_EQ(state.value().code, "error");
  // An ordinary error puts its type name into the message along with its text.
  EXPECT_EQ(state.value().message, "StateError: bad state");
  EXPECT_TRUE(unknown.value().notImplemented);
  EXPECT_TRUE(noHandler.value().notImplemented);
}

TEST_F(ChannelsTest, ProtobufMessageChannelsCarryRawMessageBytes) {
  using Codec = ProtobufMessageCodec<google::protobuf::StringValue>;
  BasicMessageChannel<Codec> features("FEATURES");
  host_.answerMessages("FEATURES", [](const std::optional<Bytes>& message) -> std::optional<Bytes> {
    google::protobuf::StringValue in;
    in.ParseFromArray(message->data(), static_cast<int>(message->size()));
    google::protobuf::StringValue out;
    out.set_value(in.value() + "!");
    std::string bytes = out.SerializeAsString();
    return Bytes(bytes.begin(), bytes.end());
  });
  google::protobuf::StringValue hello;
  hello.set_value("hello");
  auto reply = features.send(hello);
  isolate_.runUntilIdle();
  ASSERT_TRUE(reply.value().has_value());
  EXPECT_EQ(reply.value()->value(), "hello!");
  std::string expected = hello.SerializeAsString();
  // The recorded message equals the plain serialization, so the channel adds no type byte or size
  // around it.
  EXPECT_EQ(host_.messages("FEATURES"), (std::vector<std::optional<Bytes>>{Bytes(expected.begin(), expected.end())}));

  // Host to app: an absent message decodes as none; bytes that do not parse fail
  // the handler, and the host gets an absent reply.
  std::vector<bool> present;
  std::vector<std::string> errors;
  isolate_.setUncaughtErrorHandler([&](const AsyncError& e) { errors.push_back(e.text()); });
  // Returns what it got, so a decoded message goes back as the same bytes and an absent one as an
  // absent reply.
  features.setMessageHandler([&](const std::optional<google::protobuf::StringValue>& m) {
    present.push_back(m.has_value());
    return MakeFuture(m);
  });
  auto none = host_.sendMessage("FEATURES", std::nullopt);
  auto echoed = host_.sendMessage("FEATURES", Bytes(expected.begin(), expected.end()));
  // Both bytes have the continuation bit set, so the first protobuf tag never ends and parsing
  // fails.
  auto garbage = host_.sendMessage("FEATURES", Bytes{0xFF, 0xFF});
  isolate_.runUntilIdle();
  // Two entries for three messages: the unparsable one fails before the handler is called and
  // shows up in errors instead.
  EXPECT_EQ(present, (std::vector<bool>{false, true}));
  EXPECT_FALSE(none.value().has_value());
  EXPECT_EQ(echoed.value(), Bytes(expected.begin(), expected.end()));
  EXPECT_FALSE(garbage.value().has_value());
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("FormatException"), std::string::npos);
}

TEST_F(ChannelsTest, StandardMessageChannelsAndUndecodableMethodCalls) {
  BasicMessageChannel<StandardMessageCodec> values("values");
  // Replies with the printed form, which shows that the handler received a decoded list and that
  // its string was encoded back.
  values.setMessageHandler([](const EncodableValue& v) { return MakeFuture(EncodableValue(v.toString())); });
  auto reply = host_.sendMessage("values", StandardMessageCodec::encodeValue(EncodableList{1, 2}));
  // A message on a method channel that is not a method call is recorded and
  // answered absent.
  auto bad = PlatformMessenger::ForCurrentIsolate().send("test/methods", Bytes{0x0A});
  // 0x0A is no known type byte, so decoding the method name fails at once.
  isolate_.runUntilIdle();
  EXPECT_EQ(StandardMessageCodec::decode(reply.value()), EncodableValue("[1, 2]"));
  EXPECT_FALSE(bad.value().has_value());
  EXPECT_EQ(host_.messages("test/methods").size(), 1u);
}

}  // namespace
}  // namespace toolkit
