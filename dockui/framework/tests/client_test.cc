/*
 * Runs a client and its descriptor against the brokers of the shared fixture. A client gets its
 * handle from the broker or from the caller, builds calls from it and returns futures that
 * complete while the isolate runs. The descriptor maps method names to request types and checks
 * the implementation and the request before a call goes through.
 */
#include <gtest/gtest.h>

#include "dockui/framework/testing/echo_fixture.h"

namespace ferrane::testing {
namespace {

using ferrane_test::EchoClient;
using ferrane_test::EchoDescriptor;

class ClientTest : public EchoFixture {};

TEST_F(ClientTest, ClientsWithAndWithoutHandleBuildEqualCalls) {
  EchoClient resolved(callerBroker_);
  // Resolves the same interface through the root broker, so both clients hold equal handles and
  // build equal calls.
  EchoClient given(callerBroker_, root_->resolveExportedInterface(*EchoClient::unqualifiedInterfaceId()));
  EXPECT_TRUE(MessageEquals(*resolved.createCall("Echo"), *given.createCall("Echo")));
  EXPECT_EQ(resolved.createCall("Echo")->methodname(), "Echo");
  EXPECT_EQ(resolved.toString(), "EchoClient(Handle(interfaceId=ferrane_test.Echo providerId=agent:echo))");
  EXPECT_EQ(EchoClient::unqualifiedInterfaceId()->id(), "ferrane_test.Echo");
  EXPECT_TRUE(EchoClient::unqualifiedInterfaceId().frozen());
}

TEST_F(ClientTest, ConstructionFailuresAreExact) {
  try {
    EchoClient::fromHandle(callerBroker_, Ref<ferrane_test::EchoHandle>(nullptr));
    ADD_FAILURE();
  } catch (const toolkit::ArgumentError& e) {
    EXPECT_EQ(e.message(), "Could not createEchoClient: handle is null");
  }
  // The current root is unset before another is created. Nothing is exported on the new one, so
  // the client's own lookup fails with NOT_FOUND.
  IsolateInternalBroker::FrameworkOnlyInternalIsolateBrokerUnset();
  root_ = IsolateInternalBroker::Create(nullptr);
  auto fresh = root_->getOrCreateBroker(MakeAgentProvider("agent:caller"));
  try {
    EchoClient client(fresh);
    ADD_FAILURE();
  } catch (const UnresolvedExportedInterfaceException& e) {
    EXPECT_EQ(e.code(), util::task::NOT_FOUND);
  }
}

TEST_F(ClientTest, MethodsWithoutRequestOrResponseUseTheEmptyMessage) {
  EchoClient client(callerBroker_);
  auto ping = client.ping();
  auto deleted = client.delete_();  // a keyword-named method travels as declared
  // The calls are answered while the isolate runs; the futures are read only after it is idle.
  isolate_.runUntilIdle();
  EXPECT_TRUE(ping.hasValue());
  EXPECT_EQ(ping.value()->GetTypeName(), "google.protobuf.Empty");
  EXPECT_FALSE(ping.value().frozen());  // the caller's private copy
  EXPECT_EQ(impl_->log, (std::vector<std::string>{"Ping", "Delete"}));
}

TEST_F(ClientTest, DescriptorsCreateRequestsAndRefuseUnknownNames) {
  const auto& d = EchoDescriptor::instance();
  EXPECT_EQ(d.createRequest("Echo").typeName(), "ferrane_test.EchoRequest");
  EXPECT_EQ(d.createRequest("Ping").typeName(), "google.protobuf.Empty");
  try {
    d.createRequest("ConnectView");
    ADD_FAILURE();
  } catch (const toolkit::ArgumentError& e) {
    EXPECT_EQ(e.message(), "Unknown method: ConnectView");
  }
  CalleeContext context;
  // Ping does take an empty request, so what is refused here is the plain Interface, which is not
  // an Echo implementation.
  EXPECT_THROW(d.handleCall(*echoBroker_, std::make_shared<Interface>(), "Ping", context,
                            Ref<google::protobuf::Empty>()).detach(),
               toolkit::TypeError);
  // The reverse case: the implementation fits, but Echo needs an EchoRequest and gets an Empty.
  EXPECT_THROW(d.handleCall(*echoBroker_, impl_, "Echo", context, Ref<google::protobuf::Empty>()).detach(),
               toolkit::TypeError);
  Handle handle;
  handle.mutable_interfaceid()->set_id("x");
  // Wrapping and unwrapping must give back an equal handle.
  EXPECT_TRUE(MessageEquals(UnwrapHandle(*d.wrapHandle(handle)), handle));
}

}  // namespace
}  // namespace ferrane::testing
