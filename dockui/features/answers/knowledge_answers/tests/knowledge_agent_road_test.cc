// The knowledge agent through the whole app: the host's operations reach it
// through the dispatcher, bad arguments come back as the dispatcher's error
// (the agent's own error is logged),
// and the place answers reach it through its exported service.
#include <gtest/gtest.h>

#include <string>

#include "dockui/features/testing/feature_road.h"
#include "dockui/framework/broker.h"
#include "orrindale/api.pb.h"
#include "orrindale/api/client_op/ui.pb.h"
#include "orrindale/ferrane/tidelantern/features/knowledge_answers/knowledge_answers_interfaces.ferrane.h"
#include "platform/toolkit/runtime/logging.h"

namespace dockui::features::answers::knowledge_answers {
namespace {

using ::orrindale::api::ResponseCode;
namespace ka = ::orrindale::ferrane::tidelantern::features::knowledge_answers;

::orrindale::api::ClientOp Op(const std::string& name, const std::string& type, const std::string& data) {
  ::orrindale::api::ClientOp op;
  // The payload travels as a type name and serialized bytes in one argument under the key "args".
  op.set_clientopname(name);
  auto* arg = op.mutable_args()->add_arg();
  arg->set_key("args");
  arg->mutable_value()->set_protobuftype(type);
  arg->mutable_value()->set_protobufdata(data);
  return op;
}

class KnowledgeAgentRoadTest : public features::testing::FeatureRoadTest {};

TEST_F(KnowledgeAgentRoadTest, OperationsReachTheAgentAndBadArgumentsComeBackAsInternalErrors) {
  ::orrindale::api::client_op::ui::ShowKnowledgeEntityArgs entity;
  entity.set_title("Dune");
  entity.set_entitytoken("dune");
  std::string message;
  const auto shown = sendClientOp(
      Op("ui.SHOW_KNOWLEDGE_ENTITY", "orrindale.api.client_op.ui.ShowKnowledgeEntityArgs", entity.SerializeAsString()),
      &message);
  // Either code counts as handled here; the printed message tells what went wrong otherwise.
  EXPECT_TRUE(shown == ResponseCode::OK || shown == ResponseCode::IGNORE) << shown << ": " << message;

  struct Case {
    const char* name;
    ::orrindale::api::ClientOp op;
    std::string inMessage;
  };
  // Both cases carry some data, because empty data gives an empty result and no error. In the
  // first the type name alone is refused, so its bytes need not make sense; in the second the type
  // is accepted and parsing fails.
  const Case cases[] = {
      {"another type", Op("ui.SHOW_PROPERTY_ANSWER", "orrindale.api.client_op.ui.ShowShelvesArgs", "\x0a\x00"),
       "Unexpected protobufType for KnowledgeAnswers: orrindale.api.client_op.ui.ShowShelvesArgs"},
      {"bytes that do not parse",
       Op("ui.SHOW_NATIVE_LIST_CARD", "orrindale.api.client_op.ui.ShowListCardArgs", "\xff\xff\xff"),
       "The data of orrindale.api.client_op.ui.ShowListCardArgs does not parse"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh capture for each case keeps a record of the previous case from satisfying the search
    // below.
    toolkit::ScopedLogCapture log;
    // Cleared so that text left by the previous operation cannot pass for this one's message.
    message.clear();
    EXPECT_EQ(sendClientOp(c.op, &message), ResponseCode::INTERNAL);
    // The caller learns just the name of the failed operation. The cause has to be looked for in
    // the log.
    EXPECT_EQ(message, "Failed to dispatch \"" + c.op.clientopname() + "\".");
    // The agent's own error is logged where the handler caught it.
    bool logged = false;
    for (const auto& record : log.records()) {
      logged = logged || (record.level == toolkit::Level::kShout && record.message.find(c.inMessage) != std::string::npos);
    }
    EXPECT_TRUE(logged);
  }
}

TEST_F(KnowledgeAgentRoadTest, AnotherAgentShowsAPropertyAnswerThroughInvokeFeature) {
  // The call is made from a broker of its own agent, so it has to cross the exported service and
  // is not a direct call on the knowledge agent.
  auto broker = ferrane::IsolateInternalBroker::Instance()->getOrCreateBroker(
      ferrane::MakeAgentProvider("agent:knowledge_road.places"));
  ::orrindale::api::client_op::ui::ShowPropertyAnswerArgs args;
  args.set_entitytoken("place-1");
  args.set_propertylabel("Opening hours");
  ferrane::Ref<::orrindale::api::Protobuf> request;
  request.mutate()->set_protobuftype("orrindale.api.client_op.ui.ShowPropertyAnswerArgs");
  request.mutate()->set_protobufdata(args.SerializeAsString());
  // The message is filled in first and frozen before it is handed to the client.
  request.freeze();
  auto answer = ka::KnowledgeAnswersServiceClient(broker).invokeFeature(request);
  // The call is asynchronous: without this the future could still be pending when it is checked.
  settle();
  ASSERT_TRUE(answer.isCompleted());
  ASSERT_TRUE(answer.hasValue()) << answer.error().text();
  // Success is an empty result, with no response code set.
  EXPECT_FALSE(answer.value()->has_responsecode());

  ferrane::Ref<::orrindale::api::Protobuf> wrong;
  wrong.mutate()->set_protobuftype("orrindale.Other");
  wrong.mutate()->set_protobufdata("x");
  wrong.freeze();
  auto failed = ka::KnowledgeAnswersServiceClient(broker).invokeFeature(wrong);
  settle();
  ASSERT_TRUE(failed.hasError());
  // Unlike the dispatcher, the service passes the agent's own error text back to its caller.
  EXPECT_NE(failed.error().text().find("Unexpected protobufType for KnowledgeAnswers: orrindale.Other"),
            std::string::npos)
      << failed.error().text();
}

}  // namespace
}  // namespace dockui::features::answers::knowledge_answers
