/*
 * Exercises the broker transport that exchanges serialized calls with a fake native host over one
 * method channel. Going out, a client call on a handle without a provider becomes a sendRequest,
 * and the host's reply completes the client's future. Coming in, a sendRequest from the host is
 * delivered to the agent it names, and the outcome goes back in a separate receiveResponse call.
 * Tests start their calls, run the isolate until it is idle and only then inspect futures and
 * recorded channel calls.
 */
#include "dockui/framework/cross_isolate_broker.h"

#include <gtest/gtest.h>

#include "dockui/framework/testing/echo_fixture.h"
#include "platform/toolkit/testing/fake_native_host.h"

namespace ferrane::testing {
namespace {

using ferrane_test::EchoClient;
using toolkit::Bytes;
using toolkit::EncodableMap;
using toolkit::EncodableValue;
using toolkit::testing::FakeNativeHost;
using toolkit::testing::HostReply;

constexpr char kChannel[] = "ferrane/mc_broker";

Bytes ToBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A failed parse is recorded with EXPECT, since the ASSERT macros need a function returning void.
// The message is returned even then, so the test goes on with whatever was read.
template <class M>
M ParseBytes(const EncodableValue& value) {
  M m;
  const Bytes& b = value.as<Bytes>();
  EXPECT_TRUE(m.ParseFromArray(b.data(), static_cast<int>(b.size())));
  return m;
}

class CrossIsolateBrokerTest : public EchoFixture {
 protected:
  void SetUp() override {
    EchoFixture::SetUp();
    transport_ = std::make_shared<SkeinCrossIsolateBroker>();
    // The host provides "host.Echo": exported with a handle that names no provider.
    IsolateInternalBroker::FrameworkOnlyInternalIsolateBrokerUnset();
    // A new root is needed because the transport is handed over at creation. The agent brokers
    // must then be fetched again, as those of the base fixture belong to the previous root.
    root_ = IsolateInternalBroker::Create(transport_);
    echoBroker_ = root_->getOrCreateBroker(MakeAgentProvider("agent:echo"));
    callerBroker_ = root_->getOrCreateBroker(MakeAgentProvider("agent:caller"));
    // A lambda cannot capture a member by itself, so the pointer is copied to a local. The factory
    // then shares ownership of the implementation and does not depend on the fixture.
    auto impl = impl_;
    echoBroker_->registerAnnotatedInterface(AnnotatedInterface{
        &ferrane_test::EchoDescriptor::instance(),
        [impl] { return toolkit::MakeFuture(std::shared_ptr<Interface>(impl)); }, std::nullopt, true});
    Handle hostHandle;
    *hostHandle.mutable_interfaceid() = *EchoClient::unqualifiedInterfaceId();
    // Clients that resolve the Echo interface get this handle, so their calls go to the host and
    // not to the implementation registered above, which serves the calls coming from the host.
    root_->exportInterface(hostHandle);
    // Accepts the responses the transport sends for host calls. Tests that expect outgoing
    // requests set their own answer for sendRequest.
    host_.answerMethod(kChannel, "receiveResponse", HostReply::Success());
  }

  // A host call carrying `call` and a packed `request`.
  toolkit::Future<toolkit::testing::HostCallResult> hostSends(const Call& call, const google::protobuf::Message& request) {
    return host_.invokeMethod(kChannel, "sendRequest",
                              EncodableMap{{"call", ToBytes(call.SerializeAsString())},
                                           {"request", ToBytes(PackRequest(request).SerializeAsString())}});
  }
  // Names a provider, unlike the host's exported handle, so the call is routed to that agent's
  // broker. An agent or method that does not exist can be passed to provoke a failure.
  Call echoCall(const std::string& agent, const std::string& method) {
    Call call;
    call.mutable_handle()->mutable_interfaceid()->set_id("ferrane_test.Echo");
    *call.mutable_handle()->mutable_providerid() = MakeAgentProvider(agent);
    call.set_methodname(method);
    return call;
  }
  // The index counts only receiveResponse calls; other calls on the channel are skipped. If there
  // are too few, the expectation records it and at() throws.
  Response receivedResponse(size_t index) {
    auto calls = host_.calls(kChannel);
    std::vector<toolkit::MethodCall> received;
    for (auto& c : calls) {
      if (c.method == "receiveResponse") received.push_back(c);
    }
    EXPECT_GT(received.size(), index);
    return ParseBytes<Response>(*received.at(index).arguments.find("response"));
  }
  size_t receiveResponseCount() {
    size_t n = 0;
    // The comparison adds 1 for a match and 0 otherwise.
    for (auto& c : host_.calls(kChannel)) n += c.method == "receiveResponse";
    return n;
  }

  FakeNativeHost host_;
  std::shared_ptr<SkeinCrossIsolateBroker> transport_;
};

TEST_F(CrossIsolateBrokerTest, OutgoingCallsCarryTheVerbatimCallAndTheHostsAnswerComesBack) {
  // Plays the host: it unpacks both messages and builds its reply from the request text and the
  // origin's agent id. The answer "host:hi:agent:caller" thus proves that both arrived.
  host_.answerMethod(kChannel, "sendRequest", [](const toolkit::MethodCall& call) {
    Call received = ParseBytes<Call>(*call.arguments.find("call"));
    Request request = ParseBytes<Request>(*call.arguments.find("request"));
    ferrane_test::EchoRequest in;
    request.payload().UnpackTo(&in);
    ferrane_test::EchoResponse out;
    out.set_text("host:" + in.text() + ":" + received.origin().agentid().id());
    return HostReply::Success(ToBytes(PackResponse(out).SerializeAsString()));
  });
  EchoClient client(callerBroker_);  // resolves the host's export
  ferrane_test::EchoRequest request;
  request.set_text("hi");
  auto answer = client.echo(request);
  isolate_.runUntilIdle();
  EXPECT_EQ(answer.value()->text(), "host:hi:agent:caller");
  ASSERT_EQ(host_.calls(kChannel).size(), 1u);
  Call sent = ParseBytes<Call>(*host_.calls(kChannel)[0].arguments.find("call"));
  // The client's own call has to be given the origin before it equals what was sent, so the origin
  // is what the broker fills in on the way.
  Ref<Call> expected = client.createCall("Echo");
  *expected.mutate()->mutable_origin() = MakeAgentProvider("agent:caller");
  EXPECT_TRUE(MessageEquals(sent, *expected));
  // The local implementation of the same interface must not have run.
  EXPECT_TRUE(impl_->log.empty());
}

TEST_F(CrossIsolateBrokerTest, HostStatusesRaiseAndChannelFailuresPassThrough) {
  Response status;
  status.mutable_status()->set_code(7);
  status.mutable_status()->set_message("denied");
  // The text is appended to the message as it stands, so the leading space is what separates them:
  // "denied" and " at host" give "denied at host".
  status.mutable_status()->set_stacktrace(" at host");
  // Counts the requests reaching the host. The four calls are answered in the order they were
  // made, so calls[0] gets case 0 and calls[3] the default.
  int round = 0;
  host_.answerMethod(kChannel, "sendRequest", [&](const toolkit::MethodCall&) {
    switch (round++) {
      case 0: return HostReply::Success(ToBytes(status.SerializeAsString()));
      // A well-formed response whose payload is an AgentId where an EchoResponse is expected; the
      // client sees INVALID_ARGUMENT.
      case 1: return HostReply::Success(ToBytes(PackResponse(AgentId()).SerializeAsString()));
      case 2: return HostReply::Error("HOST", "broken");
      // A string where the transport needs bytes, which ends in a type error and not in a status.
      default: return HostReply::Success("not bytes");
    }
  });
  EchoClient client(callerBroker_);
  std::vector<toolkit::Future<Ref<ferrane_test::EchoResponse>>> calls;
  for (int i = 0; i < 4; ++i) calls.push_back(client.echo(ferrane_test::EchoRequest()));
  isolate_.runUntilIdle();
  const auto* denied = toolkit::ErrorAs<StatusException>(calls[0].error().error);
  // ErrorAs gives null for an error of another type, so this must hold before the pointer is used.
  ASSERT_NE(denied, nullptr);
  EXPECT_EQ(denied->code(), util::task::PERMISSION_DENIED);
  EXPECT_EQ(denied->message(), "denied at host");
  EXPECT_EQ(toolkit::ErrorAs<StatusException>(calls[1].error().error)->code(), util::task::INVALID_ARGUMENT);
  EXPECT_NE(toolkit::ErrorAs<toolkit::PlatformException>(calls[2].error().error), nullptr);
  EXPECT_EQ(toolkit::ErrorKindOf(calls[3].error().error), toolkit::ErrorKind::kType);
}

TEST_F(CrossIsolateBrokerTest, HostCallsAreDeliveredAsTheyArriveAndAnsweredByReceiveResponse) {
  ferrane_test::EchoRequest request;
  request.set_text("from host");
  Call call = echoCall("agent:echo", "Echo");
  auto result = hostSends(call, request);
  auto missingAgent = hostSends(echoCall("agent:nobody", "Echo"), request);
  auto unknownMethod = hostSends(echoCall("agent:echo", "Nope"), request);
  ferrane_test::EchoRequest failing;
  // Makes the Echo implementation fail with a StateError, which comes back as status code 9.
  failing.set_failwith("state");
  auto providerFails = hostSends(call, failing);
  isolate_.runUntilIdle();

  // Success here says only that the invocation was accepted. What became of the call is told by
  // receiveResponse, which is why the call to a missing agent also succeeds at the end of this
  // test.
  EXPECT_TRUE(result.value().success);
  ASSERT_EQ(receiveResponseCount(), 4u);
  // The call bytes of receiveResponse are those received, byte for byte.
  auto first = host_.calls(kChannel)[0];
  EXPECT_EQ(first.method, "receiveResponse");
  EXPECT_EQ(*first.arguments.find("call"), EncodableValue(ToBytes(call.SerializeAsString())));
  ferrane_test::EchoResponse echoed;
  // Responses may come back in another order than the calls came in.
  std::vector<Response> responses;
  for (size_t i = 0; i < 4; ++i) responses.push_back(receivedResponse(i));
  int found = 0;
  // Tells the responses apart by content: a payload for the echo, code 5 for the missing agent, 3
  // for the unknown method and 9 for the failing provider. A response that fits no branch leaves
  // the count below 4.
  for (const Response& r : responses) {
    if (r.has_payload() && r.payload().UnpackTo(&echoed)) {
      EXPECT_EQ(echoed.text(), "from host");
      ++found;
    } else if (r.status().message().rfind("missing Agent: ", 0) == 0) {
      EXPECT_EQ(r.status().code(), 5);
      ++found;
    } else if (r.status().message().find("Unknown method: Nope") != std::string::npos) {
      EXPECT_EQ(r.status().code(), 3);
      ++found;
    } else if (r.status().code() == 9) {
      EXPECT_EQ(r.status().message(), "StateError: echo failed");
      ASSERT_EQ(r.status().calls_size(), 1);  // appended by the broker
      EXPECT_FALSE(r.status().stacktrace().empty());
      ++found;
    }
  }
  EXPECT_EQ(found, 4);
  EXPECT_TRUE(missingAgent.value().success);
}

TEST_F(CrossIsolateBrokerTest, BadHostInvocationsFailAndSendNoReceiveResponse) {
  auto other = host_.invokeMethod(kChannel, "somethingElse", EncodableMap{});
  // Both bytes have the continuation bit set, so the first protobuf tag never ends and the call
  // cannot be parsed.
  auto garbage = host_.invokeMethod(kChannel, "sendRequest",
                                    EncodableMap{{"call", Bytes{0xFF, 0xFF}}, {"request", Bytes{}}});
  auto notBytes = host_.invokeMethod(kChannel, "sendRequest", EncodableMap{{"call", 1}});
  isolate_.runUntilIdle();
  // Unlike a call to a missing agent, these three yield no call that could be answered, so the
  // invocation itself fails and no receiveResponse follows.
  EXPECT_FALSE(other.value().success);
  EXPECT_EQ(other.value().message, "ArgumentError: Unexpected method: somethingElse");
  EXPECT_FALSE(garbage.value().success);
  EXPECT_NE(garbage.value().message->find("FormatException"), std::string::npos);
  EXPECT_FALSE(notBytes.value().success);
  EXPECT_EQ(receiveResponseCount(), 0u);
  EXPECT_TRUE(impl_->log.empty());
}

}  // namespace
}  // namespace ferrane::testing
