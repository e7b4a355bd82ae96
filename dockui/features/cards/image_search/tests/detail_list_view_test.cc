// The detail list's pages in the tree tester at the display's size, with a
// controller client that reaches a recording controller through the broker
// and a carousel stand-in that sets the carousel's scrolls.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "dockui/features/cards/image_search/detail_list_view.h"
#include "dockui/features/cards/image_search/image_carousel.h"
#include "dockui/features/testing/model_value.h"
#include "dockui/framework/broker.h"
#include "dockui/presenter/widgets.theme/theme.h"
#include "dockui/app_assets/testing/app_assets.h"
#include "dockui/visualelements/visual_element.h"
#include "platform/toolkit/testing/widget_tester.h"
#include "platform/toolkit/widgets/text.h"
#include "dockui/protocol/testing/proto_text.h"

namespace dockui::features::cards::image_search {
namespace {

using ::dockui::protocol::testing::ParseText;
using ::ferrane::Ref;
using ::orrindale::api::client_op::ui::ImageItem;
using toolkit::ComponentRef;
using toolkit::Make;
using toolkit::testing::ByText;
using toolkit::testing::ByType;
namespace ve = dockui::visualelements;

// Records what the pages send, as "<method> <arguments>".
class RecordingController final : public isproto::DetailListController {
 public:
  // Holds the calls in order of arrival. Tests clear it when they want to see just what a later
  // step sends.
  std::vector<std::string> calls;
  toolkit::Future<void> requestRelatedImages(ferrane::CalleeContext&, Ref<google::protobuf::Int32Value> page) override {
    return record("RequestRelatedImages " + std::to_string(page->value()));
  }
  toolkit::Future<void> notifyCurrentlyShownPage(ferrane::CalleeContext&,
                                                 Ref<google::protobuf::Int32Value> page) override {
    return record("NotifyCurrentlyShownPage " + std::to_string(page->value()));
  }
  toolkit::Future<void> openRelatedImageDetailView(ferrane::CalleeContext&,
                                                   Ref<isproto::OpenRelatedImageDetailViewRequest> r) override {
    return record("OpenRelatedImageDetailView " + std::to_string(r->pageindex()) + " " + std::to_string(r->imageindex()));
  }
  toolkit::Future<void> openAttributionLink(ferrane::CalleeContext&, Ref<google::protobuf::Int32Value> page) override {
    return record("OpenAttributionLink " + std::to_string(page->value()));
  }

 private:
  // Answers at once, so a page waiting for the controller is not held up.
  toolkit::Future<void> record(std::string call) {
    calls.push_back(std::move(call));
    return toolkit::MakeFuture();
  }
};

using ModelNotifier = features::testing::ModelValue<isproto::DetailListModel>;

// The fixture shows real pages over a real client and broker, with a recording controller at the
// far end. Model, command functions and callbacks are shared objects: a test sets the model, runs
// the functions the pages have put into commands_, lets the tree settle, and then looks at the
// screen or at the recorded calls.
class DetailListViewTest : public toolkit::testing::WidgetTest {
 protected:
  void SetUp() override {
    // The width of 1280 is also the limit that onScreen() compares against, so the two must change
    // together.
    setWindow({1280, 800});
    root_ = ferrane::IsolateInternalBroker::Create(nullptr);
    const char* agent = "agent:image_search_test";
    auto broker = root_->getOrCreateBroker(ferrane::MakeAgentProvider(agent));
    // The provider lambda below captures this copy, which keeps the controller alive for the
    // broker without tying it to the fixture.
    auto implementation = controller_;
    broker->registerAnnotatedInterface(ferrane::AnnotatedInterface{
        &isproto::DetailListControllerDescriptor::instance(),
        [implementation] { return toolkit::MakeFuture(std::static_pointer_cast<ferrane::Interface>(implementation)); },
        std::nullopt, true});
    ferrane::Handle handle;
    *handle.mutable_interfaceid() = *isproto::DetailListControllerDescriptor::instance().interfaceId();
    *handle.mutable_providerid() = ferrane::MakeAgentProvider(agent);
    // The handle names the interface and the agent that registered it above. The client is made
    // under another agent, so its calls pass from one broker to the other instead of reaching the
    // object directly.
    root_->exportInterface(handle);
    client_ = std::make_shared<isproto::DetailListControllerClient>(
        root_->getOrCreateBroker(ferrane::MakeAgentProvider("agent:image_search_view")));
    logging_ = std::make_shared<ve::VELoggingService>(std::vector<std::unique_ptr<ve::EventHandler>>{});
  }
  void TearDown() override {
    // The broker belongs to the isolate, not to the fixture, so it is unset here and the next test
    // can create its own.
    ferrane::IsolateInternalBroker::FrameworkOnlyInternalIsolateBrokerUnset();
  }

  // Five top-level pages titled "Image 0" … "Image 4", opened at `initial`.
  void showPages(int initial) {
    // The model is filled and set before the tree is shown, so the first build already finds five
    // pages and the page to open.
    isproto::DetailListModel model;
    for (int i = 0; i < 5; ++i) {
      ImageItem item = ParseText<ImageItem>("attribution { sourceTitle: \"Image " + std::to_string(i) +
                                            "\" sourceName: \"site" + std::to_string(i) + "\" }");
      *model.add_pages() = _toImageDetailPage(_toModelImage(item));
    }
    model.set_initiallyshownpageindex(initial);
    model_->set(model);
    RelatedCarouselBuilder carousel = [this](const auto&, const std::shared_ptr<RelatedCarouselCallbacks>& callbacks) {
      callbacks->scrollLeft = [this] { carouselScrolls_.push_back("left"); };
      callbacks->scrollRight = [this] { carouselScrolls_.push_back("right"); };
      // Added on every build of a carousel, so neighbouring pages, and a page that is built again,
      // add entries too.
      builtCallbacks_.push_back(callbacks);
      return Make<toolkit::SizedBox>(std::nullopt, 500.0);
    };
    show(Make<presenter::InheritedTheme>(
        presenter::TLTheme(presenter::lightThemeMode()),
        Make<ve::VELoggingServiceProvider>(
            logging_, Make<DetailListPages>(DetailListPages::Args{
                          .model = model_, .controller = client_, .commands = commands_, .relatedCarousel = carousel}))));
    pumpUntilSettled();
  }
  // The text lies inside the window (neighbouring pages are built too).
  bool onScreen(const std::string& text) const {
    // Checked first because globalRect() needs a match to measure.
    if (find(ByText(text)).empty()) return false;
    const toolkit::Rect rect = globalRect(ByText(text));
    // Testing the left edge is enough: the page before lies at negative positions, and the page
    // after starts at 1280 or beyond.
    return rect.left >= 0 && rect.left < 1280;
  }
  bool requested(int page) const {
    const std::vector<std::string> sent = calls("RequestRelatedImages");
    // The whole string is compared, so a search for page 1 would not be satisfied by page 10.
    return std::find(sent.begin(), sent.end(), "RequestRelatedImages " + std::to_string(page)) != sent.end();
  }
  // Returns the calls that start with the prefix. A short prefix can cover several methods: "Open"
  // matches both OpenAttributionLink and OpenRelatedImageDetailView.
  std::vector<std::string> calls(const std::string& prefix) const {
    std::vector<std::string> matching;
    for (const std::string& call : controller_->calls) {
      if (call.rfind(prefix, 0) == 0) matching.push_back(call);
    }
    return matching;
  }
  // Finds the page's vertical scroll position by way of its visit link, which lies inside the
  // scrolled content. It relies on shownPage_, which the test must set itself, as showPages() does
  // not, and on that page being built.
  toolkit::ScrollPosition& pagePosition() const {
    return *toolkit::Scrollable::PositionOf(findOne(ByText("Visit: site" + std::to_string(shownPage_))));
  }

  // The app's whole asset set, as the shipped module reads it.
  dockui::testing::ScopedAppAssets assets_;
  std::shared_ptr<ferrane::IsolateInternalBroker> root_;
  std::shared_ptr<RecordingController> controller_ = std::make_shared<RecordingController>();
  std::shared_ptr<isproto::DetailListControllerClient> client_;
  std::shared_ptr<ve::VELoggingService> logging_;
  std::shared_ptr<ModelNotifier> model_ = std::make_shared<ModelNotifier>();
  // Starts without functions; the pages fill it in when they are shown, so tests call it after
  // showPages().
  std::shared_ptr<DetailListCommandFunctions> commands_ = std::make_shared<DetailListCommandFunctions>();
  std::vector<std::string> carouselScrolls_;
  std::vector<std::shared_ptr<RelatedCarouselCallbacks>> builtCallbacks_;
  // Read by pagePosition() alone; it does not follow the page that is really on screen.
  int shownPage_ = 0;
};

// The opening page is requested but not reported as shown, because whoever opened the list already
// knows it. Reports start with the first move.
TEST_F(DetailListViewTest, OpensAtTheTappedImageAndReportsEachPageTheUserMovesTo) {
  showPages(2);
  EXPECT_TRUE(onScreen("Image 2"));
  EXPECT_FALSE(onScreen("Image 1"));
  EXPECT_TRUE(requested(2));
  EXPECT_TRUE(calls("NotifyCurrentlyShownPage").empty());

  // Cleared so that the checks below see what the move to page 3 sends and nothing from the
  // opening.
  controller_->calls.clear();
  commands_->next();
  pumpUntilSettled();
  EXPECT_TRUE(onScreen("Image 3"));
  EXPECT_EQ(calls("NotifyCurrentlyShownPage"), std::vector<std::string>{"NotifyCurrentlyShownPage 3"});
  EXPECT_TRUE(requested(3));

  // Each step settles before the next, so the second one starts from page 2 and ends on page 1.
  for (int i = 0; i < 2; ++i) {
    commands_->previous();
    pumpUntilSettled();
  }
  EXPECT_TRUE(onScreen("Image 1"));
  EXPECT_EQ(calls("NotifyCurrentlyShownPage").back(), "NotifyCurrentlyShownPage 1");
  // The annotations animate on the first page only.
  EXPECT_TRUE(find(ByType<presenter::AnimationSequence>()).empty());
}

TEST_F(DetailListViewTest, TheImageTheVisitLinkAndARelatedImageReachTheController) {
  showPages(1);
  tapAt(ByText("Visit: site1"));
  pumpUntilSettled();
  // At this point "Open" can match the link alone, since no related image has been opened yet.
  EXPECT_EQ(calls("Open"), std::vector<std::string>{"OpenAttributionLink 1"});
  // Each built page's carousel opens its own related image.
  ASSERT_FALSE(builtCallbacks_.empty());
  // The same image index goes through the callbacks of every built page, neighbours included. The
  // page number in each recorded call therefore has to come from the page that owns the callbacks,
  // and "1 4" is the one from the shown page.
  for (const auto& callbacks : builtCallbacks_) callbacks->openImageDetail(4);
  pumpUntilSettled();
  const std::vector<std::string> opened = calls("OpenRelatedImageDetailView");
  EXPECT_EQ(opened.size(), builtCallbacks_.size());
  EXPECT_NE(std::find(opened.begin(), opened.end(), "OpenRelatedImageDetailView 1 4"), opened.end());
}

TEST_F(DetailListViewTest, ThePagesShowTheirRelatedImagesInTheImageCarousel) {
  // The view's own pages (no carousel given): a page with three related images shows three cards.
  isproto::DetailListModel model;
  ImageItem item = ParseText<ImageItem>(R"pb(attribution { sourceTitle: "Image 0" sourceName: "site0" })pb");
  isproto::ImageDetailPage page = _toImageDetailPage(_toModelImage(item));
  for (int i = 0; i < 3; ++i) {
    ImageItem related = ParseText<ImageItem>("attribution { sourceTitle: \"Related " + std::to_string(i) +
                                             "\" sourceName: \"other" + std::to_string(i) + "\" }");
    *page.mutable_relatedimagelist()->add_images() = _toModelImage(related);
  }
  *model.add_pages() = page;
  model_->set(model);
  show(Make<presenter::InheritedTheme>(
      presenter::TLTheme(presenter::lightThemeMode()),
      Make<ve::VELoggingServiceProvider>(
          logging_, Make<DetailListPages>(DetailListPages::Args{
                        .model = model_, .controller = client_, .commands = commands_}))));
  pumpUntilSettled();
  // Exactly three, so the page's main image is not drawn with the card widget.
  EXPECT_EQ(find(ByType<ImageSearchItemWidget>()).size(), 3u);
}

TEST_F(DetailListViewTest, ScrollCommandsMoveTheCurrentPageAndItsCarousel) {
  showPages(0);
  shownPage_ = 0;
  // At the top, scrolling up stops at the top.
  commands_->scrollUp();
  pumpUntilSettled();
  // The offset is clamped at the top and does not turn negative.
  EXPECT_DOUBLE_EQ(pagePosition().pixels(), 0);
  commands_->scrollDown();
  pumpUntilSettled();
  // The exact distance is left open; what counts is that the page moved and did not pass its end.
  EXPECT_GT(pagePosition().pixels(), 0);
  EXPECT_LE(pagePosition().pixels(), pagePosition().maxScrollExtent());

  // No frame is pumped between these calls and the check: the commands run the carousel's
  // functions directly, in the order given.
  commands_->scrollRight();
  commands_->scrollLeft();
  EXPECT_EQ(carouselScrolls_, (std::vector<std::string>{"right", "left"}));
}

// This view was never built, so no pages have supplied functions for its commands. Each command
// must still answer with a future that is complete at once, as nothing here runs the isolate.
TEST_F(DetailListViewTest, CommandsBeforeThePagesExistDoNothing) {
  ImageSearchDetailListView view;
  ferrane::CalleeContext context;
  for (auto command : {&ImageSearchDetailListView::next, &ImageSearchDetailListView::previous,
                       &ImageSearchDetailListView::scrollUp, &ImageSearchDetailListView::scrollDown,
                       &ImageSearchDetailListView::scrollLeft, &ImageSearchDetailListView::scrollRight}) {
    toolkit::Future<void> done = (view.*command)(context);
    EXPECT_TRUE(done.isCompleted() && !done.hasError());
  }
}

// The combined status is unknown with no position attached, scrolling if one of the attached
// positions moves, and idle otherwise.
TEST(ListenableScrollControllerTest, TheStatusFollowsTheAttachedPositions) {
  ListenableScrollController pages(0);
  EXPECT_EQ(pages.scrollingStatus()->value(), ScrollingStatus::unknown);
  // Made by the controller but owned by the test. It does not count until attach() is called, so
  // it must stay alive up to its detach().
  std::unique_ptr<toolkit::ScrollPosition> position =
      pages.createScrollPosition(toolkit::PageScrollPhysics::Make(), toolkit::AxisDirection::kRight);
  pages.attach(*position);
  EXPECT_EQ(pages.scrollingStatus()->value(), ScrollingStatus::idle);
  // The notifier is set by hand, which tests the bookkeeping without a real scroll.
  position->isScrollingNotifier()->setValue(true);
  EXPECT_EQ(pages.scrollingStatus()->value(), ScrollingStatus::scrolling);
  position->isScrollingNotifier()->setValue(false);
  EXPECT_EQ(pages.scrollingStatus()->value(), ScrollingStatus::idle);
  // A second position that moves makes the pages move.
  std::unique_ptr<toolkit::ScrollPosition> second =
      pages.createScrollPosition(toolkit::PageScrollPhysics::Make(), toolkit::AxisDirection::kRight);
  pages.attach(*second);
  // The first position is idle at this moment, so this shows that one moving position is enough.
  second->isScrollingNotifier()->setValue(true);
  EXPECT_EQ(pages.scrollingStatus()->value(), ScrollingStatus::scrolling);
  // Detached while still marked as scrolling. The status must fall back to that of the first
  // position, which is idle, and not stay at scrolling.
  pages.detach(*second);
  second->isScrollingNotifier()->setValue(false);
  EXPECT_EQ(pages.scrollingStatus()->value(), ScrollingStatus::idle);
  pages.detach(*position);
  // The change comes after the last detach, so a listener left on the position would turn the
  // status to scrolling here.
  position->isScrollingNotifier()->setValue(true);
  // With no position attached, nothing is known of the pages.
  EXPECT_EQ(pages.scrollingStatus()->value(), ScrollingStatus::unknown) << "a detached position still counted";
}

TEST_F(DetailListViewTest, TheStatusIsScrollingWhileAFingerSwipesThePages) {
  showPages(0);
  // The page controller is the one of the page view.
  auto& pageView = static_cast<const toolkit::PageView&>(findOne(ByType<toolkit::PageView>()).component());
  // The page view holds its controller under a more general type, so the cast also checks which
  // class it was given; another class would give null.
  auto pages = std::dynamic_pointer_cast<ListenableScrollController>(pageView.args().controller);
  ASSERT_NE(pages, nullptr);
  EXPECT_EQ(pages->scrollingStatus()->value(), ScrollingStatus::idle);
  // Measured before the swipe, because the text moves along with the page.
  const toolkit::Offset at = globalRect(ByText("Image 0")).center();
  binding_.dispatchPointerEvent(toolkit::PointerEvent::Down(1, at, isolate_.now()));
  // Ten moves of 30 to the left, 16 milliseconds apart with a frame after each, carry the finger
  // 300 in 160 milliseconds. The steps look like a real drag and not like a tap.
  for (int i = 1; i <= 10; ++i) {
    isolate_.advance(toolkit::Milliseconds(16));
    binding_.dispatchPointerEvent(toolkit::PointerEvent::Move(1, at + toolkit::Offset(-30.0 * i, 0), {}, isolate_.now()));
    binding_.pump();
  }
  // Read while the finger is still down, so it is the drag itself that counts as scrolling, not
  // the settling that follows.
  EXPECT_EQ(pages->scrollingStatus()->value(), ScrollingStatus::scrolling);
  binding_.dispatchPointerEvent(toolkit::PointerEvent::Up(1, at + toolkit::Offset(-300, 0), isolate_.now()));
  // After the finger lifts, the pages may still glide to a resting place; the status is idle once
  // that has ended.
  pumpUntilSettled();
  EXPECT_EQ(pages->scrollingStatus()->value(), ScrollingStatus::idle);
}

}  // namespace
}  // namespace dockui::features::cards::image_search
