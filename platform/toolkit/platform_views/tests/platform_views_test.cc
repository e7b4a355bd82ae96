/*
 * Drives a PlatformViewLink against a fake native host and checks both the calls that reach the
 * channel and the state they leave in the controller. A test scripts the host's answers, puts a
 * tree on screen with show() and then runs the isolate until it is idle; the order matters,
 * because the creation callback detaches the create future and nothing awaits it. That callback
 * stores controllers and reported ids in the fixture, where the tests compare them with the
 * arguments sent. Showing the tree again without the link is what triggers disposal.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/toolkit/runtime/logging.h"
#include "platform/toolkit/platform_views/platform_views.h"
#include "platform/toolkit/channels/standard_codec.h"
#include "platform/toolkit/testing/fake_native_host.h"
#include "platform/toolkit/testing/widget_tester.h"

namespace toolkit {
namespace {

using testing::FakeNativeHost;
using testing::HostReply;

constexpr const char* kChannel = PlatformViewController::kChannel;

class PlatformViewsTest : public testing::WidgetTest {
 protected:
  // A web-view link as the shell shows it: an expensive view, right to left,
  // with {"web_view_id": 0}, created at once.
  ComponentRef webViewLink() {
    return Make<PlatformViewLink>(PlatformViewLink::Args{
        .viewType = "web_view",
        .onCreatePlatformView =
            [this](const PlatformViewCreationParams& params) {
              auto controller = InitExpensivePlatformView({.id = params.id,
                                                           .viewType = "web_view",
                                                           .layoutDirection = TextDirection::kRtl,
                                                           .creationParams = EncodableMap{{"web_view_id", 0}}});
              // Listeners go in before create(), so they are in place whenever the host's answer
              // arrives.
              controller->addOnPlatformViewCreatedListener(params.onPlatformViewCreated);
              controller->addOnPlatformViewCreatedListener([this](int id) { createdIds_.push_back(id); });
              controller->create().detach();
              // This extra reference keeps the controller readable whatever the link does with its
              // own.
              controllers_.push_back(controller);
              return controller;
            },
        .surfaceFactory =
            [](BuildContext&, std::shared_ptr<PlatformViewController> controller) {
              return Make<PlatformViewSurface>(std::move(controller));
            },
        .key = MakeValueKey("link")});
  }

  // The link above a full-size tap target.
  ComponentRef overTapTarget(bool withLink) {
    // The tap target is the first child, so the link added after it lies on top and covers only
    // the area from (0, 0) to (200, 100).
    std::vector<ComponentRef> children{GestureDetector::Make({.onTap = [this] { ++tapsBelow_; },
                                                              .behavior = HitTestBehavior::kOpaque,
                                                              .child = SizedBox::Expand()})};
    if (withLink) children.push_back(Make<Positioned>(Positioned::Args{.left = 0, .top = 0, .width = 200, .height = 100,
                                                                      .child = webViewLink()}));
    return Make<Stack>(Stack::Args{.children = children});
  }

  FakeNativeHost host_;
  std::vector<int> createdIds_;
  std::vector<std::shared_ptr<PlatformViewController>> controllers_;
  // Counts taps that got through to the target under the link.
  int tapsBelow_ = 0;
};

TEST_F(PlatformViewsTest, TheLinkCreatesAnExpensiveViewAtOnceAndDisposesItWhenRemoved) {
  host_.answerMethod(kChannel, "create", HostReply::Success());
  host_.answerMethod(kChannel, "dispose", HostReply::Success());
  show(overTapTarget(true));
  isolate_.runUntilIdle();

  ASSERT_EQ(host_.calls(kChannel).size(), 1u);
  const MethodCall create = host_.calls(kChannel)[0];
  EXPECT_EQ(create.method, "create");
  ASSERT_EQ(controllers_.size(), 1u);
  // The id is read from the controller, not written as a literal: the registry counts for the
  // whole process, so the number depends on which tests ran before.
  const int id = controllers_[0]->viewId();
  EXPECT_TRUE(controllers_[0]->isHybridComposition());
  EXPECT_EQ(create.arguments.find("id")->as<int64_t>(), id);
  EXPECT_EQ(create.arguments.find("viewType")->as<std::string>(), "web_view");
  EXPECT_EQ(create.arguments.find("direction")->as<int64_t>(), 1);  // right to left
  // The parameters travel as a byte blob inside the arguments, so they need a decode of their own
  // before they can be compared.
  EXPECT_EQ(StandardMessageCodec::decodeValue(create.arguments.find("params")->as<Bytes>()),
            EncodableValue(EncodableMap{{"web_view_id", 0}}));
  EXPECT_EQ(createdIds_, std::vector<int>{id});
  EXPECT_TRUE(controllers_[0]->isCreated());

  // A tap inside the surface reaches nothing below it; one beside it does.
  binding_.tap({100, 50});
  binding_.tap({300, 200});
  // Of the two taps, (100, 50) falls in the 200 by 100 surface and (300, 200) outside it, hence
  // exactly one.
  EXPECT_EQ(tapsBelow_, 1);

  show(overTapTarget(false));
  isolate_.runUntilIdle();
  ASSERT_EQ(host_.calls(kChannel).size(), 2u);
  EXPECT_EQ(host_.calls(kChannel)[1].method, "dispose");
  // Comparing the whole map also fails on any extra argument.
  EXPECT_EQ(host_.calls(kChannel)[1].arguments, EncodableValue(EncodableMap{{"id", id}}));
}

TEST_F(PlatformViewsTest, IdsComeFromTheProcessWideRegistryAndAreNeverReused) {
  const int a = PlatformViewsRegistry::getNextPlatformViewId();
  const int b = PlatformViewsRegistry::getNextPlatformViewId();
  EXPECT_EQ(b, a + 1);
  host_.answerMethod(kChannel, "create", HostReply::Success());
  show(webViewLink());
  isolate_.runUntilIdle();
  ASSERT_EQ(controllers_.size(), 1u);
  // The link takes its id while it is built, after b was handed out, so only "greater" is
  // required, not a fixed distance.
  EXPECT_GT(controllers_[0]->viewId(), b);
}

TEST_F(PlatformViewsTest, ARefusedCreateIsLoggedAndLeavesTheSurfaceEmpty) {
  host_.answerMethod(kChannel, "create", HostReply::Error("no_view", "unknown view type"));
  std::vector<std::string> severe;
  uint64_t listener = Logger::addListener([&](const LogRecord& record) {
    if (record.level == Level::kSevere) severe.push_back(record.message + " / " + record.error.value_or(""));
  });
  show(overTapTarget(true));
  isolate_.runUntilIdle();
  // The listener captures the local vector by reference, so it must go before the test returns;
  // doing it ahead of the ASSERT lines covers their early return too.
  Logger::removeListener(listener);

  ASSERT_EQ(severe.size(), 1u);
  EXPECT_NE(severe[0].find("Failed to create platform view"), std::string::npos) << severe[0];
  EXPECT_NE(severe[0].find("unknown view type"), std::string::npos) << severe[0];
  EXPECT_TRUE(createdIds_.empty());
  ASSERT_EQ(controllers_.size(), 1u);
  EXPECT_FALSE(controllers_[0]->isCreated());
  // Nothing was created, so removing the link sends no "dispose".
  show(overTapTarget(false));
  isolate_.runUntilIdle();
  // The one call is the refused "create".
  EXPECT_EQ(host_.calls(kChannel).size(), 1u);
}

}  // namespace
}  // namespace toolkit
