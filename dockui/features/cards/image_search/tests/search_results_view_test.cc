// The search results screen with both sides of its view: the real controller
// and SearchResultsView in the view harness on the virtual clock. Screen
// navigation scrolls the carousel through the view's commands, a tapped card
// reaches the controller, and the screen matches its goldens.
#include "dockui/features/cards/image_search/search_results_view.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "dockui/client/portals.h"
#include "dockui/client/testing/view_testing.h"
#include "dockui/features/cards/image_search/search_results_controller.h"
#include "dockui/features/testing/pictures.h"
#include "dockui/presenter/widgets.theme/theme.h"
#include "dockui/presenter/widgets.image/tl_image.h"
#include "dockui/features/cards/image_search/tests/image_search_fakes.h"
#include "dockui/features/cards/image_search/search_results_views.view_types.ferrane.h"
#include "platform/toolkit/navigation/navigator.h"
#include "platform/toolkit/painting/testing/image_testing.h"
#include "platform/toolkit/scrolling/scroll_view.h"
#include "platform/toolkit/testing/await_real.h"
#include "platform/toolkit/testing/loopback_server.h"

namespace dockui::features::cards::image_search {
namespace {

using ::ferrane::Ref;
using ::ferrane::client::SkeinViewPortalService;
using ::orrindale::api::client_op::ScreenNavigationArgs;
using ::orrindale::api::client_op::ui::ImageItem;
using toolkit::testing::ByKey;
using features::testing::SolidPng;

// Fixture state matters in two places. `open` builds its screen from the current `themes_`, so a
// test that wants another theme must replace it first, and every detail list the controller asks
// for is noted in `opened_`.
class SearchResultsViewTest : public ferrane::client::testing::ViewTest {
 protected:
  std::vector<const ferrane::client::ViewFactoryInternal*> viewFactories() const override {
    return {&results_views::searchResultsViewFactory};
  }
  // The base class is set up first, and the fakes are provided before a test opens a controller
  // that uses them. The 1280 width is part of the arithmetic behind the expected offsets, so
  // changing it changes those numbers.
  void SetUp() override {
    ViewTest::SetUp();
    setWindow({1280, 800});
    testing::ProvideExported(root_, "agent:host", testing::browser_window::BrowserWindowServiceDescriptor::instance(),
                             std::make_shared<testing::FakeBrowserWindow>());
    testing::ProvideExported(root_, "agent:host", testing::http::HttpServiceDescriptor::instance(),
                             std::make_shared<testing::FakeHttp>());
  }

  // The controller over `args` and its view, shown full-window in a themed navigator.
  // With `settleView` false the view is shown but not settled, for pictures
  // that arrive in real time (their placeholders pulse until then).
  std::shared_ptr<SearchResultsControllerImpl> open(const ShowImagesArgs& args, bool settleView = true) {
    // The factory takes a pointer to the fixture's vector, so that indexes noted after `open` has
    // returned still land where the test reads them. The fixture must therefore outlive the
    // controller's calls.
    auto opened = &opened_;
    auto made = views_->createViewController<isproto::SearchResultsModel, SearchResultsControllerImpl,
                                             isproto::SearchResultsCommandsClient>(
        results_views::searchResultsViewDescriptor,
        [this, args, opened](auto proxy) {
          return std::make_shared<SearchResultsControllerImpl>(
              std::move(proxy),
              SearchResultsParts{.browserWindow = BrowserWindowClient(feature_),
                                 .http = HttpClient(feature_),
                                 .activity = nullptr,
                                 .openDetailList =
                                     [opened](DetailListRequest request) {
                                       // No detail list is shown here. Only the requested start
                                       // index is kept, which is what the tap test compares.
                                       opened->push_back(request.initialIndex);
                                       return toolkit::MakeFuture();
                                     }},
              args);
        },
        {.parent = parent_});
    // The controller is created asynchronously, so pending work has to run before `made` can be
    // read.
    settle();
    EXPECT_TRUE(made.hasValue()) << "completed " << made.isCompleted() << " error " << made.hasError() << " " << (made.hasError() ? made.error().text() : std::string());
    // The EXPECT above records a failure but does not leave the function, and reading `value()`
    // would then be wrong. Callers get null and stop at their own ASSERT_NE.
    if (!made.hasValue()) return nullptr;
    auto controller = made.value();
    auto handle = controller->activityViewProxy()->viewHandle();
    toolkit::ComponentRef screen = toolkit::Make<presenter::ThemeScope>(
        themes_, toolkit::Navigator::Make({.initialRoute = [handle]() -> toolkit::RouteRef {
          return toolkit::PageRoute::Make([handle](toolkit::BuildContext&) -> toolkit::ComponentRef {
            return toolkit::Make<ferrane::client::Portal>(handle);
          });
        }}));
    if (settleView) {
      pumpView(screen);
    } else {
      showView(screen);
    }
    return controller;
  }

  // The screen navigation `control`, as the activity agent offers it; runs
  // 250 ms of frames, past any scroll it starts.
  toolkit::Future<Ref<google::protobuf::BoolValue>> navigate(SearchResultsControllerImpl& controller,
                                                             ScreenNavigationArgs::Control control) {
    Ref<ScreenNavigationArgs> args;
    args.mutate()->set_control(control);
    ferrane::CalleeContext context;
    auto answer = controller.activityViewProxy()->onScreenNavigation(context, args);
    // The command is delivered before time moves. If the clock were pumped first, the 250 ms would
    // pass with no scroll started, and the offset read afterwards would be too early.
    settle();
    binding_.pump(toolkit::Milliseconds(250));
    settle();
    return answer;
  }
  // The carousel's scroll offset, read from the list around its built cards.
  double offset() const {
    auto cards = find(toolkit::testing::ByType<ImageSearchItemWidget>());
    EXPECT_FALSE(cards.empty());
    if (cards.empty()) return -1;
    toolkit::ScrollPosition* position = toolkit::Scrollable::PositionOf(*cards.front());
    return position ? position->pixels() : -1;
  }

  // Makes `count` results whose sizes repeat every four, so image 4 is as large as image 0.
  // `count` must be at least 1, because image 0 gets its video annotation without a check.
  static ShowImagesArgs Results(int count, const std::string& url = "") {
    ShowImagesArgs args;
    args.set_resulttype(ShowImagesArgs::WEB_SEARCH);
    const std::vector<std::pair<int, int>> sizes = {{300, 200}, {200, 300}, {400, 100}, {240, 240}};
    for (int i = 0; i < count; ++i) {
      ImageItem* item = args.add_images();
      item->mutable_imageid()->set_encrypteddocid("doc" + std::to_string(i));
      const auto [w, h] = sizes[i % sizes.size()];
      item->mutable_thumbnail()->set_width(w);
      item->mutable_thumbnail()->set_height(h);
      // With a prefix, image 5 gets "<url>1.png", so four served pictures are enough for any
      // count. Without one, no source is set. The full image is copied from the thumbnail
      // afterwards and so carries the same size and source.
      if (!url.empty()) item->mutable_thumbnail()->set_sourceurl(url + std::to_string(i % 4) + ".png");
      *item->mutable_image() = item->thumbnail();
      item->mutable_attribution()->set_sourcename("site" + std::to_string(i) + ".example");
      // Image 1 alone has a title too long for its card, so that the cut text shows up in the
      // goldens.
      item->mutable_attribution()->set_sourcetitle(i == 1 ? "A very long title about red foxes in the snow that runs "
                                                            "over several lines of the card and is cut"
                                                          : "Red fox " + std::to_string(i));
    }
    args.mutable_images(0)->mutable_annotations()->mutable_search()->mutable_video()->set_duration("3:07");
    // These two annotations are guarded because a shorter list has no image at that index.
    // Together with the video on image 0, they give three cards a different kind of annotation.
    if (count > 2) args.mutable_images(2)->mutable_annotations()->mutable_search()->mutable_product()->set_name("Plush");
    if (count > 3) args.mutable_images(3)->mutable_annotations()->mutable_search()->mutable_recipe()->set_name("Soup");
    return args;
  }

  // Start indexes of the detail lists asked for, in the order of the requests.
  std::vector<int> opened_;
  std::shared_ptr<presenter::ThemeProvider> themes_ =
      std::make_shared<presenter::ThemeProvider>(presenter::TLTheme(presenter::lightThemeMode()));
};

// The steps build on each other: each one starts at the offset the previous one left, so they
// can't be reordered without new numbers. A page is 1152, which is 0.9 of the 1280 window. From
// 1152 a second page would reach 2304 and stops at 2096; one page back from there is 944, and
// another would be negative and stops at 0.
TEST_F(SearchResultsViewTest, NavigationScrollsTheCarouselThroughTheViewsCommands) {
  auto controller = open(Results(10));
  ASSERT_NE(controller, nullptr);
  EXPECT_EQ(offset(), 0);
  struct Step {
    ScreenNavigationArgs::Control control;
    bool handled;
    double offset;
  };
  // Cards 360, 216, 432, 240, … wide: 3312 with their gaps, so the list ends
  // at 3312 - 24 - 1280 + 88 = 2096.
  const Step steps[] = {
      {ScreenNavigationArgs::SCROLL_LEFT, true, 0},  // at the first card: stops at 0, still handled
      {ScreenNavigationArgs::NEXT, true, 1152},
      {ScreenNavigationArgs::SCROLL_RIGHT, true, 2096},
      {ScreenNavigationArgs::SCROLL_UP, false, 2096},
      {ScreenNavigationArgs::SCROLL_DOWN, false, 2096},
      {ScreenNavigationArgs::BACK, false, 2096},
      {ScreenNavigationArgs::PREVIOUS, true, 944},
      {ScreenNavigationArgs::SCROLL_LEFT, true, 0},
  };
  for (const Step& step : steps) {
    auto answer = navigate(*controller, step.control);
    // This must be an ASSERT, since the next line reads the value. Controls the carousel doesn't
    // handle still have to complete with false rather than with an error.
    ASSERT_TRUE(answer.isCompleted() && answer.hasValue()) << ScreenNavigationArgs::Control_Name(step.control);
    EXPECT_EQ(answer.value()->value(), step.handled) << ScreenNavigationArgs::Control_Name(step.control);
    EXPECT_EQ(offset(), step.offset) << ScreenNavigationArgs::Control_Name(step.control);
  }
  EXPECT_TRUE(buildErrors().empty());
}

// Covers both directions between the carousel and the detail list: a tap reports its index
// outwards, and a new index from outside moves the scroll offset.
TEST_F(SearchResultsViewTest, ATappedCardOpensItsDetailAndTheCarouselFollowsTheDetailsPage) {
  auto controller = open(Results(10));
  ASSERT_NE(controller, nullptr);
  tapAt(ByKey(toolkit::MakeValueKey("ImageSearchItem1")));
  settle();
  binding_.pump(toolkit::Milliseconds(500));
  settle();
  // Comparing the whole vector checks the index and also that the tap opened just one list.
  EXPECT_EQ(opened_, std::vector<int>{1});

  // Paging through the detail list to image 5 moves the carousel there.
  controller->updateFirstShownImage(5);
  settle();
  // The widths of images 0 to 4 and the gap after each: 1608 + 120 = 1728. That is below the
  // list's end at 2096, so the offset is not cut short there.
  EXPECT_EQ(offset(), 360 + 216 + 432 + 240 + 360 + 5 * 24);
}

// The pictures come from a real local server, so this test waits in real time for them and uses
// the virtual clock only for the animations.
TEST_F(SearchResultsViewTest, TheScreenMatchesItsGoldens) {
  toolkit::testing::LoopbackServer server;
  const uint32_t colours[] = {0xFF1A73E8, 0xFF34A853, 0xFFFBBC04, 0xFFEA4335};
  for (int i = 0; i < 4; ++i) {
    // Each picture has its own colour, so one drawn on the wrong card would change the golden. All
    // are 300 by 200, whatever size the result states.
    server.route("GET", "/picture" + std::to_string(i) + ".png",
                 toolkit::testing::Answer{.chunks = {SolidPng(300, 200, toolkit::Color(colours[i]), "result.png")}});
  }
  for (const bool dark : {false, true}) {
    // The theme is replaced before `open`, which hands the current provider to the screen it
    // builds.
    themes_ = std::make_shared<presenter::ThemeProvider>(
        presenter::TLTheme(dark ? presenter::darkThemeMode() : presenter::lightThemeMode()));
    auto controller = open(Results(6, server.url("/picture")), false);
    ASSERT_NE(controller, nullptr);
    // Frames only: settling would wait on placeholders that pulse until the pictures came.
    ASSERT_TRUE(toolkit::testing::AwaitRealCondition([&] {
      isolate_.runUntilIdle();
      binding_.pump();
      return !find(toolkit::testing::ByType<ImageSearchItemWidget>()).empty() &&
             find(toolkit::testing::ByType<presenter::TLPulsingAnimationWidget>()).empty();
    }));
    binding_.pump(toolkit::Milliseconds(400));  // past the pictures' fade-in
    settle();
    const std::string name = dark ? "search_results_dark" : "search_results_light";
    // An EXPECT lets the dark pass run even when the light picture differs.
    EXPECT_TRUE(toolkit::testing::MatchesGolden(binding_.renderImage(), name, 2)) << name;
  }
}

}  // namespace
}  // namespace dockui::features::cards::image_search
