// The fallback options card through the whole app: the host sends
// "ui.SHOW_FALLBACK_OPTIONS" with a heard text and four candidates, the card
// shows, and a tap on a candidate reaches the host as a user query.
#include <gtest/gtest.h>

#include "dockui/features/testing/feature_road.h"
#include "dockui/shell/host/vorel_connection_handler.h"
#include "orrindale/api.pb.h"
#include "orrindale/api/client_op/ui.pb.h"
#include "platform/toolkit/widgets/basic.h"
#include "dockui/protocol/testing/proto_text.h"

namespace dockui::features::cards::fallback {
namespace {

using ::orrindale::api::ResponseCode;
using ::orrindale::api::client_op::ui::ShowFallbackOptionArgs;
using toolkit::testing::ByText;

class FallbackRoadTest : public features::testing::FeatureRoadTest {};

TEST_F(FallbackRoadTest, TheHostsOptionsShowAndATappedCandidateReachesTheHostAsAQuery) {
  const ShowFallbackOptionArgs args = dockui::protocol::testing::ParseText<ShowFallbackOptionArgs>(R"pb(
    title: "play something by the moody blues"
    queryCandidates { displayText: "Play music" interactiveElement { clientInput { clientInputName: "play music" } } }
    queryCandidates { displayText: "What's the weather?" interactiveElement { clientInput { clientInputName: "weather" } } }
    queryCandidates { displayText: "Set a timer for 10 minutes" interactiveElement { clientInput { clientInputName: "timer" } } }
    queryCandidates { displayText: "Never mind" cancelableInteraction {} }
  )pb");
  ::orrindale::api::ClientOp op;
  op.set_clientopname("ui.SHOW_FALLBACK_OPTIONS");
  auto* arg = op.mutable_args()->add_arg();
  arg->set_key("args");
  arg->mutable_value()->set_protobuftype("orrindale.api.client_op.ui.ShowFallbackOptionArgs");
  arg->mutable_value()->set_protobufdata(args.SerializeAsString());

  std::string message;
  EXPECT_EQ(sendClientOp(op, &message), ResponseCode::IGNORE) << message;
  settle();
  EXPECT_EQ(find(ByText("play something by the moody blues")).size(), 1u);
  EXPECT_EQ(find(ByText("Other things you can try")).size(), 1u);
  EXPECT_TRUE(matchesGolden("fallback_options_road"));

  tapAt(ByText("What's the weather?"));
  // The chip's ink well pulses while the query runs: time passes, nothing settles.
  advance(toolkit::Milliseconds(600));
  const auto queries = hostRequests<::orrindale::api::SendVoicelessInteractionRequest>(
      shell::kFeaturesMethodChannel, "executeVoicelessInteraction");
  ASSERT_EQ(queries.size(), 1u);
  EXPECT_EQ(queries[0].interaction().fromclient().clientinput().clientinputname(), "weather");
}

}  // namespace
}  // namespace dockui::features::cards::fallback
