// Shared by the knowledge answers' end-to-end tests: client operations as the
// host packs them, pictures served by a loopback server, the host-side views
// of a type on screen, and what the activity manager shows.
#pragma once

#include <google/protobuf/message.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dockui/client/view_host.h"
#include "dockui/features/testing/feature_road.h"
#include "dockui/features/testing/pictures.h"
#include "dockui/framework/broker.h"
#include "dockui/presenter/widgets.image/tl_image.h"
#include "orrindale/api.pb.h"
#include "orrindale/ferrane/tidelantern/system/activity/activity.ferrane.h"
#include "platform/toolkit/images/image_cache.h"
#include "platform/toolkit/testing/loopback_server.h"
#include "platform/toolkit/testing/wait_for.h"

namespace dockui::features::answers::knowledge_answers::testing {

// The client operation `name` with one argument "args" packing `args`.
inline ::orrindale::api::ClientOp PackedOp(const std::string& name, const google::protobuf::Message& args) {
  ::orrindale::api::ClientOp op;
  op.set_clientopname(name);
  auto* arg = op.mutable_args()->add_arg();
  arg->set_key("args");
  arg->mutable_value()->set_protobuftype(args.GetDescriptor()->full_name());
  arg->mutable_value()->set_protobufdata(args.SerializeAsString());
  return op;
}

// Serves a vertical gradient PNG of `width` × `height` at `path`; its URL.
inline std::string ServeGradient(toolkit::testing::LoopbackServer& server, const std::string& path,
                                 const std::string& colours, int width, int height) {
  std::string name = path.substr(1);
  for (char& c : name) c = (c == '/' || c == '.') ? '_' : c;
  server.route("GET", path,
               toolkit::testing::Answer{.headers = {{"Content-Type", "image/png"}},
                                        .chunks = {features::testing::GradientPng("road_" + name, colours, width, height)}});
  return server.url(path);
}

// What the activity manager shows: the names of the shown activity's stacked
// views and the number of activities.
struct ShownActivities {
  std::vector<std::string> stacked;
  // Whether the top view asks for suggestion chips in its own colours (set
  // once a page took the colours of its picture).
  bool topHasSuggestionColors = false;
  int count = -1;
};

class KnowledgeRoadTest : public features::testing::FeatureRoadTest {
 protected:
  void TearDown() override {
    FeatureRoadTest::TearDown();
    toolkit::ImageCache::Instance().clear();
    toolkit::ImageCache::Instance().clearLiveImages();
  }

  // The client operation's result code, which must be a success (OK or the
  // default result).
  void sendOk(const ::orrindale::api::ClientOp& op) {
    std::string message;
    const auto code = sendClientOp(op, &message);
    EXPECT_TRUE(code == ::orrindale::api::ResponseCode::OK || code == ::orrindale::api::ResponseCode::IGNORE)
        << op.clientopname() << ": " << code << " " << message;
  }

  // The host-side views of type V on screen, in tree order.
  template <class V>
  std::vector<std::shared_ptr<V>> viewsOnScreen() const {
    std::vector<std::shared_ptr<V>> views;
    for (toolkit::Element* element : find(toolkit::testing::ByType<ferrane::client::ViewWidget>())) {
      const auto& widget = static_cast<const ferrane::client::ViewWidget&>(element->component());
      if (auto view = std::dynamic_pointer_cast<V>(widget.proxy()->view())) views.push_back(std::move(view));
    }
    return views;
  }

  ShownActivities activities() {
    namespace activity = ::orrindale::ferrane::tidelantern::system::activity;
    auto broker = ferrane::IsolateInternalBroker::Instance()->getOrCreateBroker(
        ferrane::MakeAgentProvider("agent:knowledge_road.activities"));
    activity::InternalActivityManagerServiceClient manager(broker);
    auto layout = manager.getActivitiesLayout();
    auto count = manager.getActivityCount();
    settle();
    ShownActivities shown;
    EXPECT_TRUE(layout.isCompleted() && layout.hasValue()) << "no activities layout";
    EXPECT_TRUE(count.isCompleted() && count.hasValue()) << "no activity count";
    if (layout.isCompleted() && layout.hasValue()) {
      for (const auto& view : layout.value()->stackedviews()) shown.stacked.push_back(view.name());
      const auto& stacked = layout.value()->stackedviews();
      shown.topHasSuggestionColors = !stacked.empty() && stacked.rbegin()->attributes().has_suggestioncolor();
    }
    if (count.isCompleted() && count.hasValue()) shown.count = count.value()->value();
    return shown;
  }

  // Runs in real time until the shown page took the colours of its picture
  // (decoded off the app's loop), asking the activity manager between looks.
  bool waitForPalette() {
    bool colored = false;
    return static_cast<bool>(toolkit::testing::WaitFor([&] { return colored; }, toolkit::Seconds(10),
                                                       [&] { colored = activities().topHasSuggestionColors; }));
  }
};

}  // namespace dockui::features::answers::knowledge_answers::testing
