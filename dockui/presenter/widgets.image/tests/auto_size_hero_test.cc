/*
 * Checks the hero picture at rest, with a thumbnail as its placeholder, and in mid-flight between
 * two routes. The fixture points the image-serving host pattern at a loopback server, so the test
 * URLs count as resizable and the size suffix can be read back from the TLImage components in the
 * tree. The server has no routes and no picture arrives, so the tests look at components and
 * render objects, not at pixels. The host settings and the image cache outlive a test, which is
 * why TearDown resets both.
 */
#include "dockui/presenter/widgets.image/auto_size_hero.h"

#include <gtest/gtest.h>

#include "dockui/images/image_url_util.h"
#include "dockui/presenter/widgets.card/tl_card.h"
#include "dockui/presenter/widgets.image/tl_image.h"
#include "platform/toolkit/animation/transitions.h"
#include "platform/toolkit/rendering/boxes.h"
#include "platform/toolkit/images/image_cache.h"
#include "platform/toolkit/navigation/hero.h"
#include "platform/toolkit/testing/loopback_server.h"
#include "platform/toolkit/testing/widget_tester.h"
#include "platform/toolkit/widgets/basic.h"

namespace dockui::presenter {
namespace {

using toolkit::testing::ByType;

class AutoSizeHeroTest : public toolkit::testing::WidgetTest {
 protected:
  void SetUp() override {
    // `server_` is a member and already has its port here. The dots are escaped because the
    // setting is a regular expression.
    images::SetKastelHostSettings({.production = R"(127\.0\.0\.1:)" + std::to_string(server_.port())});
  }
  void TearDown() override {
    images::SetKastelHostSettings({});
    toolkit::ImageCache::Instance().clear();
    toolkit::ImageCache::Instance().clearLiveImages();
  }
  void showHero(double width, double height, std::string thumbnail = "") {
    // Align loosens the window's constraints, so the SizedBox gets exactly `width` × `height`
    // instead of being stretched.
    show(toolkit::Make<toolkit::Align>(
        toolkit::Alignment::TopLeft(),
        toolkit::Make<toolkit::SizedBox>(width, height,
                                         toolkit::Make<AutoSizeHero>(AutoSizeHero::Args{
                                             .heroTag = "photo", .thumbnailUrl = thumbnail,
                                             .url = server_.url("/AF1photo=s0")}))));
  }
  // The URLs of the pictures the resting card's TLImages load, in tree order.
  std::vector<std::string> urls() {
    std::vector<std::string> found;
    for (auto* element : find(ByType<TLImage>())) {
      const auto& image = static_cast<const TLImage&>(element->component());
      // Other provider types are skipped, so an unexpected one shows up as a missing entry when
      // the lists are compared.
      if (auto network = std::dynamic_pointer_cast<const toolkit::NetworkImage>(image.args().image->image())) {
        found.push_back(network->url());
      }
    }
    return found;
  }
  toolkit::testing::LoopbackServer server_;  // answers 404
};

TEST_F(AutoSizeHeroTest, TheUrlIsAdaptedAtTheFirstLayoutAndKept) {
  setWindow({800, 600}, 2.0);
  showHero(400, 300);
  // 400 × 300 logical pixels at ratio 2.0 are 800 × 600 device pixels; the `s0` option stays in
  // front.
  const std::string adapted = server_.url("/AF1photo=s0-w800-h600");
  EXPECT_EQ(urls(), std::vector<std::string>{adapted});
  // The tree keeps its shape, so the element is updated and not replaced. A URL worked out again
  // would end in `-w400-h200`.
  showHero(200, 100);
  binding_.pump();
  EXPECT_EQ(urls(), std::vector<std::string>{adapted});
  const auto& hero = static_cast<const toolkit::Hero&>(findOne(ByType<toolkit::Hero>()).component());
  EXPECT_EQ(hero.args().tag, "photo");
  EXPECT_FALSE(hero.args().transitionOnUserGestures);
  EXPECT_TRUE(hero.args().flightShuttleBuilder);
}

TEST_F(AutoSizeHeroTest, AThumbnailStandsInWhileTheFullPictureLoads) {
  showHero(400, 300, server_.url("/thumb"));
  // The full picture and, as its placeholder, the thumbnail.
  EXPECT_EQ(urls(), std::vector<std::string>{server_.url("/AF1photo=s0-w400-h300")});
  const auto& image = static_cast<const TLImage&>(findOne(ByType<TLImage>()).component());
  // The thumbnail is a plain ImageView handed to the TLImage, which is why urls() does not list
  // it.
  auto placeholder = std::dynamic_pointer_cast<const toolkit::ImageView>(image.args().placeholder);
  ASSERT_TRUE(placeholder);
  EXPECT_EQ(std::dynamic_pointer_cast<const toolkit::NetworkImage>(placeholder->image())->url(), server_.url("/thumb"));
}

TEST_F(AutoSizeHeroTest, AFlightCrossFadesFromTheSourceCardToTheDestinationCard) {
  toolkit::HeroController heroes;
  // Filled in by the first route's builder; the push needs a context below the Navigator.
  toolkit::BuildContext* home = nullptr;
  // A route without a transition of its own, with the hero at `at`.
  auto route = [&](toolkit::Rect at, toolkit::BuildContext** context) {
    return std::make_shared<toolkit::PageRoute>(toolkit::PageRoute::Args{
        .builder = [this, at, context](toolkit::BuildContext& c) -> toolkit::ComponentRef {
          if (context) *context = &c;
          return toolkit::Make<toolkit::Stack>(toolkit::Stack::Args{.children = {toolkit::Positioned::Make(
              {.left = at.left,
               .top = at.top,
               .width = at.width(),
               .height = at.height(),
               .child = toolkit::Make<AutoSizeHero>(
                   AutoSizeHero::Args{.heroTag = "photo", .url = server_.url("/AF1photo=s0")})})}});
        },
        .transitionsBuilder = [](toolkit::BuildContext&, toolkit::AnimationRef<double>, toolkit::AnimationRef<double>,
                                 toolkit::ComponentRef child) { return child; },
        .transitionDuration = toolkit::Milliseconds(300)});
  };
  show(toolkit::Navigator::Make(
      {.initialRoute = [&]() -> toolkit::RouteRef { return route(toolkit::Rect::FromLTWH(10, 10, 40, 40), &home); },
       .observers = {&heroes}}));
  // Counted before the push, so the check in mid-flight need not assume how many cards a resting
  // hero holds.
  const size_t resting = find(ByType<TLThemedCard>()).size();
  auto details = route(toolkit::Rect::FromLTWH(100, 60, 200, 150), nullptr);
  toolkit::Navigator::Of(*home).push(details).detach();
  binding_.pump();
  binding_.pump();
  ASSERT_EQ(heroes.flightCount(), 1);
  // 120 of 300 ms is about 0.4 of the way. The wide bounds below keep the test independent of the
  // exact value.
  binding_.pump(toolkit::Milliseconds(120));
  const double t = details->animation()->value();
  ASSERT_GT(t, 0.2);
  ASSERT_LT(t, 0.8);
  // The shuttle: the source card and, over it, the destination card at the
  // flight's opacity.
  auto fades = find(toolkit::testing::ByKey(AutoSizeHero::FlightFadeKey()));
  ASSERT_EQ(fades.size(), 1u);
  EXPECT_EQ(find(ByType<TLThemedCard>()).size(), resting + 1 + 2);
  auto* opacity = dynamic_cast<toolkit::RenderOpacity*>(fades[0]->findRenderObject());
  ASSERT_TRUE(opacity);
  // The fade must follow the route's own animation, so both cards and the page move in step.
  EXPECT_NEAR(opacity->opacity(), t, 1e-6);
  // Another 500 ms outlasts the 300 ms transition, after which the shuttle must be gone.
  for (int i = 0; i < 5; ++i) binding_.pump(toolkit::Milliseconds(100));
  EXPECT_EQ(heroes.flightCount(), 0);
  EXPECT_TRUE(find(toolkit::testing::ByKey(AutoSizeHero::FlightFadeKey())).empty());
}

}  // namespace
}  // namespace dockui::presenter
