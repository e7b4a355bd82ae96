// A test interface implementation and a fixture with a root isolate broker, an
// "agent:echo" provider serving Echo (exported) and an "agent:caller" provider.
#pragma once

#include <gtest/gtest.h>

#include "dockui/framework/broker.h"
#include "ferrane/sidechannel.pb.h"
#include "ferrane_test/test_service.ferrane.h"

namespace ferrane::testing {

// The request picks the failure: failwith "throw status" or "throw state" throws before a future
// exists, while "state" and "nested" fail inside the coroutine, after the call has been logged.
class EchoImpl final : public ferrane_test::Echo {
 public:
  std::vector<std::string> log;
  std::vector<Ref<ferrane_test::EchoRequest>> requests;
  std::vector<Ref<RequestSidechannel>> seenLater;  // side channel seen by a timer the call scheduled
  Ref<ferrane_test::EchoResponse> sharedResponse = Ref<ferrane_test::EchoResponse>::DefaultInstance();
  std::shared_ptr<Broker> broker;                // for nested calls
  // Has to be set before a request with failwith "nested" arrives, because Echo_ dereferences it
  // without a check.
  std::optional<ferrane_test::EchoClient> next;  // nested target

  toolkit::Future<Ref<ferrane_test::EchoResponse>> echo(CalleeContext&, Ref<ferrane_test::EchoRequest> request) override {
    // Failures thrown at once, before any asynchronous result exists.
    if (request->failwith() == "throw status") ThrowStatus(util::task::ABORTED, "echo refused");
    if (request->failwith() == "throw state") throw toolkit::StateError("echo failed");
    return Echo_(this, request);
  }
  toolkit::Future<void> ping(CalleeContext&) override {
    log.push_back("Ping");
    return toolkit::MakeFuture();
  }
  toolkit::Future<void> record(CalleeContext&, Ref<ferrane_test::EchoRequest> request) override {
    log.push_back("Record " + request->text());
    requests.push_back(request);
    // The timer fires after this call has returned, so the value it reads shows whether the side
    // channel followed the scheduled work. On a virtual clock seenLater stays empty until the test
    // advances time by 1 ms.
    toolkit::Timer::Run(toolkit::Milliseconds(1), [this] { seenLater.push_back(IncomingRequestSidechannel()); });
    return toolkit::MakeFuture();
  }
  toolkit::Future<Ref<ferrane_test::EchoResponse>> shared(CalleeContext&) override {
    return toolkit::MakeFuture(sharedResponse);
  }
  toolkit::Future<void> delete_(CalleeContext&) override {
    log.push_back("Delete");
    return {};  // no asynchronous result at all
  }

 private:
  // The coroutine takes the request by value so that it stays alive across the awaits. self is a
  // plain pointer, so the implementation has to outlive a delayed call.
  static toolkit::Future<Ref<ferrane_test::EchoResponse>> Echo_(EchoImpl* self, Ref<ferrane_test::EchoRequest> request) {
    self->log.push_back("Echo " + request->text());
    if (request->delayms() > 0) co_await toolkit::Delayed(toolkit::Milliseconds(request->delayms()));
    if (request->failwith() == "state") throw toolkit::StateError("echo failed");
    if (request->failwith() == "nested") {
      ferrane_test::EchoRequest inner;
      inner.set_failwith("state");
      // When next leads to another EchoImpl, that one fails with a StateError and co_await
      // rethrows the failure here, so the response below is not reached.
      co_await self->next->echo(inner);
    }
    ferrane_test::EchoResponse response;
    response.set_text(request->text());
    co_return response;
  }
};

class EchoFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    isolate_.setUncaughtErrorHandler([this](const toolkit::AsyncError& e) { uncaught_.push_back(e.text()); });
    root_ = IsolateInternalBroker::Create(nullptr);
    echoBroker_ = root_->getOrCreateBroker(MakeAgentProvider("agent:echo"));
    callerBroker_ = root_->getOrCreateBroker(MakeAgentProvider("agent:caller"));
    impl_ = std::make_shared<EchoImpl>();
    // The local copy lets the factory share ownership of the implementation without capturing the
    // fixture; each run of the factory yields this same object.
    auto impl = impl_;
    echoBroker_->registerAnnotatedInterface(AnnotatedInterface{
        &ferrane_test::EchoDescriptor::instance(),
        [impl] { return toolkit::MakeFuture(std::shared_ptr<Interface>(impl)); }, std::nullopt, true});
    Handle handle;
    *handle.mutable_interfaceid() = *ferrane_test::EchoClient::unqualifiedInterfaceId();
    *handle.mutable_providerid() = MakeAgentProvider("agent:echo");
    // The export is what lets a client built on callerBroker_ without a handle reach agent:echo.
    root_->exportInterface(handle);
  }
  // Create hands back a root that is already registered, so one left behind would carry its
  // registrations into the next test.
  void TearDown() override { IsolateInternalBroker::FrameworkOnlyInternalIsolateBrokerUnset(); }

  ferrane_test::EchoRequest request(const std::string& text) {
    ferrane_test::EchoRequest r;
    r.set_text(text);
    return r;
  }
  template <class T>
  const StatusException* statusError(const toolkit::Future<T>& f) {
    EXPECT_TRUE(f.hasError());
    // Null stands for both a call that succeeded and an error that is not a StatusException.
    if (!f.hasError()) return nullptr;
    return toolkit::ErrorAs<StatusException>(f.error().error);
  }

  toolkit::Isolate isolate_{std::make_shared<toolkit::VirtualClock>()};
  std::vector<std::string> uncaught_;
  std::shared_ptr<IsolateInternalBroker> root_;
  std::shared_ptr<BrokerImpl> echoBroker_;
  std::shared_ptr<BrokerImpl> callerBroker_;
  std::shared_ptr<EchoImpl> impl_;
};

}  // namespace ferrane::testing
