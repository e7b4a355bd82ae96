#include "dockui/protocol/invoke_handler.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dockui/protocol/packing.h"
#include "orrindale/api/client_input.pb.h"
#include "platform/toolkit/runtime/isolate.h"
#include "platform/toolkit/runtime/logging.h"

namespace dockui::protocol {
namespace {

using ferrane::Ref;
using orrindale::api::ClientOpResult;
using orrindale::api::Protobuf;

// Records what reached it and answers with `answer`.
class RecordingInvoke final : public InvokeObject {
 public:
  // Succeeds with status OK unless a test puts another function here before it calls the handler.
  std::function<toolkit::Future<Ref<ClientOpResult>>()> answer = [] {
    ClientOpResult result;
    result.mutable_responsecode()->set_statuscode(orrindale::api::ResponseCode::OK);
    return toolkit::MakeFuture(Ref<ClientOpResult>(result));
  };
  std::vector<Protobuf> arguments;
  std::vector<liborrindale::ClientOpContext> contexts;

  toolkit::Future<Ref<ClientOpResult>> invoke(Protobuf argument, liborrindale::ClientOpContext context) override {
    arguments.push_back(std::move(argument));
    contexts.push_back(std::move(context));
    return answer();
  }
};

Protobuf Packed(const std::string& url) {
  orrindale::api::client_input::UrlIntentInput input;
  input.set_url(url);
  return packProtobuf(input);
}

// Builds a frozen request with keys arg0, arg1 and so on. With no entries, withArgs decides
// between an args message that is present but empty and one that is absent; with entries it makes
// no difference, since adding the first one creates args anyway.
Ref<liborrindale::ClientOpRequest> OpWith(const std::vector<Protobuf>& args, bool withArgs = true) {
  liborrindale::ClientOpRequest request;
  request.mutable_clientop()->set_clientopname("ui.SHOW_SOMETHING");
  if (withArgs) request.mutable_clientop()->mutable_args();
  for (size_t i = 0; i < args.size(); ++i) {
    auto* entry = request.mutable_clientop()->mutable_args()->add_arg();
    entry->set_key("arg" + std::to_string(i));
    *entry->mutable_value() = args[i];
  }
  request.mutable_clientopcontext()->set_conversationid("conversation-1");
  request.mutable_clientopcontext()->set_interactionid(7);
  return Ref<liborrindale::ClientOpRequest>(std::move(request)).freeze();
}

class InvokeHandlerTest : public ::testing::Test {
 protected:
  toolkit::Isolate isolate_{std::make_shared<toolkit::VirtualClock>()};
  std::shared_ptr<RecordingInvoke> invoke_ = std::make_shared<RecordingInvoke>();
  // Members are initialized in the order they are declared, so invoke_ has to stand above the
  // handler that receives it.
  InvokeHandler handler_{invoke_};
  ferrane::CalleeContext context_;
};

TEST_F(InvokeHandlerTest, AClientOperationPassesOnlyItsFirstArgumentOrAnEmptyOne) {
  struct Row {
    const char* name;
    Ref<liborrindale::ClientOpRequest> request;
    std::string expectedType;
    std::string expectedUrl;
  };
  const Row rows[] = {
      {"two entries", OpWith({Packed("first"), Packed("second")}), "orrindale.api.client_input.UrlIntentInput",
       "first"},
      {"no args", OpWith({}, false), "", ""},
      {"an empty list", OpWith({}), "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The recorder is shared by the rows, so the arguments are cleared to let the count below
    // speak for this row alone. The contexts keep growing, which is why they are read with back().
    invoke_->arguments.clear();
    auto result = toolkit::RunUntilComplete(handler_.onClientOpReceived(context_, row.request));
    EXPECT_EQ(result->responsecode().statuscode(), orrindale::api::ResponseCode::OK);
    ASSERT_EQ(invoke_->arguments.size(), 1u);
    EXPECT_EQ(invoke_->arguments[0].protobuftype(), row.expectedType);
    // An empty type name does not match UrlIntentInput and unpacking would throw, so the rows
    // without an argument stop at the type check.
    if (!row.expectedType.empty()) {
      EXPECT_EQ(unpackProtobufAs<orrindale::api::client_input::UrlIntentInput>(invoke_->arguments[0]).url(),
                row.expectedUrl);
    }
    EXPECT_EQ(invoke_->contexts.back().conversationid(), "conversation-1");
    EXPECT_EQ(invoke_->contexts.back().interactionid(), 7);
  }
}

TEST_F(InvokeHandlerTest, AnAppletInvocationPassesItsPayloadAndContext) {
  liborrindale::AppletInvokeRequest request;
  request.mutable_args()->set_name("communication");
  *request.mutable_args()->mutable_appletdatapayload() = Packed("payload");
  request.mutable_clientopcontext()->set_kelthrequestid("kelth-9");
  toolkit::RunUntilComplete(
      handler_.onAppletInvokeReceived(context_, Ref<liborrindale::AppletInvokeRequest>(request).freeze()));
  ASSERT_EQ(invoke_->arguments.size(), 1u);
  // Comparing serialized containers covers the type name and the data together, so the payload
  // must arrive without being packed a second time.
  EXPECT_EQ(invoke_->arguments[0].SerializeAsString(), Packed("payload").SerializeAsString());
  EXPECT_EQ(invoke_->contexts[0].kelthrequestid(), "kelth-9");
}

TEST_F(InvokeHandlerTest, AFailureIsLoggedAtShoutOnRegisterAndRaisedAgainUnchanged) {
  struct Row {
    const char* name;
    bool applet;
    bool throwAtOnce;
    const char* prefix;
  };
  const Row rows[] = {
      {"a client operation whose invoke fails later", false, false, "While dipatching ClientOp encountered error: "},
      {"a client operation whose invoke throws", false, true, "While dipatching ClientOp encountered error: "},
      {"an applet whose invoke fails later", true, false, "While dipatching AppletInvoke encountered error: "},
      {"an applet whose invoke throws", true, true, "While dipatching AppletInvoke encountered error: "},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh capture for each row lets the check below demand exactly one record, so an error
    // logged twice on its way out would fail.
    toolkit::ScopedLogCapture capture;
    // The flag is captured by value because the function outlives this statement. Throwing at once
    // and returning a failed future are two separate paths in the handler's caller, and both must
    // end as a failed future with the same error and log line.
    invoke_->answer = [throwAtOnce = row.throwAtOnce]() -> toolkit::Future<Ref<ClientOpResult>> {
      if (throwAtOnce) throw toolkit::StateError("feature broke");
      return toolkit::Future<Ref<ClientOpResult>>::Failed(toolkit::StateError("feature broke"));
    };
    auto result = row.applet ? handler_.onAppletInvokeReceived(context_, Ref<liborrindale::AppletInvokeRequest>())
                             : handler_.onClientOpReceived(context_, OpWith({}));
    isolate_.runUntilIdle();
    ASSERT_TRUE(result.hasError());
    // The error must keep its own type; wrapping it in another error to add the prefix would fail
    // here. The prefix belongs to the log message alone.
    ASSERT_NE(toolkit::ErrorAs<toolkit::StateError>(result.error().error), nullptr);
    EXPECT_EQ(result.error().text(), "StateError: feature broke");
    ASSERT_EQ(capture.records().size(), 1u);
    EXPECT_EQ(capture.records()[0].level, toolkit::Level::kShout);
    EXPECT_EQ(capture.records()[0].loggerName, "register");
    EXPECT_EQ(capture.records()[0].message, std::string(row.prefix) + "StateError: feature broke");
  }
}

TEST_F(InvokeHandlerTest, AMissingRequestIsAnErrorOfTheSameKind) {
  toolkit::ScopedLogCapture capture;
  // The null request must surface through the returned future, not as an exception out of this
  // call.
  auto result = handler_.onClientOpReceived(context_, Ref<liborrindale::ClientOpRequest>::Null());
  isolate_.runUntilIdle();
  ASSERT_TRUE(result.hasError());
  EXPECT_NE(toolkit::ErrorAs<toolkit::ArgumentError>(result.error().error), nullptr);
  ASSERT_EQ(capture.lines().size(), 1u);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test that
  // leaves the rest of the ArgumentError text open.
  EXPECT_EQ(capture.lines()[0].rfind("SHOUT register While dipatching ClientOp encountered error: ArgumentError", 0), 0u)
      << capture.lines()[0];
  EXPECT_TRUE(invoke_->arguments.empty());
}

}  // namespace
}  // namespace dockui::protocol
