// The detail list's controller over a view proxy kept in memory, with fakes
// of the host's HTTP service (answering related images when the test says)
// and of the browser window service, on the virtual clock.
#include "dockui/features/cards/image_search/detail_list.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dockui/activities/activity/testing/fake_view.h"
#include "dockui/activities/activity/testing/idle_activity.h"
#include "dockui/browser/service/testing/fake_browser_window.h"
#include "dockui/client/http/testing/fake_http.h"
#include "dockui/shell/host/testing/agents_fixture.h"
#include "dockui/framework/disposable.h"
#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/runtime/logging.h"
#include "dockui/protocol/testing/proto_text.h"
#include "zorvet/common/images.pb.h"
#include "zorvet/plugins/images/related.pb.h"

namespace dockui::features::cards::image_search {
namespace {

namespace activity = ::dockui::activities::activity;
namespace browser_window = ::orrindale::ferrane::tidelantern::system::browser_window;
namespace hs = ::orrindale::ferrane::services::http;
using ::dockui::browser::service::testing::FakeBrowserWindow;
using ::dockui::shell::testing::AgentsTest;
using ::dockui::protocol::testing::ParseText;
using ::ferrane::Ref;
using ::ferrane::http::testing::FakeHttp;
using ::orrindale::api::client_op::ui::ImageItem;
using ControlArgs = ::orrindale::api::client_op::ScreenNavigationArgs;

// Three agents keep the two sides apart: the host agent provides HTTP and the browser window, the
// view agent provides the commands, and the controller's clients start from the feature agent's
// broker.
constexpr char kHostAgent[] = "agent:host";
constexpr char kViewAgent[] = "agent:image_search_view";
constexpr char kFeatureAgent[] = "agent:image_search";

// The view's side of the commands: records each one.
class FakeCommands final : public isproto::DetailListCommands {
 public:
  toolkit::Future<void> scrollLeft(ferrane::CalleeContext&) override { return record("ScrollLeft"); }
  toolkit::Future<void> scrollUp(ferrane::CalleeContext&) override { return record("ScrollUp"); }
  toolkit::Future<void> scrollRight(ferrane::CalleeContext&) override { return record("ScrollRight"); }
  toolkit::Future<void> scrollDown(ferrane::CalleeContext&) override { return record("ScrollDown"); }
  toolkit::Future<void> next(ferrane::CalleeContext&) override { return record("Next"); }
  toolkit::Future<void> previous(ferrane::CalleeContext&) override { return record("Previous"); }
  std::vector<std::string> sent;

 private:
  // The name is stored before the finished future is returned, so `sent` keeps the order in which
  // the commands arrive.
  toolkit::Future<void> record(const char* command) {
    sent.push_back(command);
    return toolkit::MakeFuture();
  }
};

// A view proxy kept in memory, whose commands reach `commands` through the broker.
using FakeView = activity::testing::FakeView<isproto::DetailListModel, isproto::DetailListCommandsClient>;

// The fixture puts a real controller between fakes. A test usually calls make(), starts work on
// the controller, runs the isolate until idle, and then reads the outcome from view_->model(), the
// fakes' records or warnings(). HTTP answers arrive when the test calls answerRelated().
class DetailListControllerTest : public AgentsTest {
 protected:
  void SetUp() override {
    // All levels are let through so that the warnings the tests compare reach the log capture. The
    // old level is kept because the setting is global to the logger.
    previousLevel_ = toolkit::Logger::setLevel(toolkit::Level::kAll);
    // Held requests stay in http_->pending until a test completes them, which lets a test choose
    // the order of the answers.
    http_->hold = true;
    provide(kHostAgent, hs::HttpServiceDescriptor::instance(), http_);
    provide(kHostAgent, browser_window::BrowserWindowServiceDescriptor::instance(), browser_);
    provide(kViewAgent, isproto::DetailListCommandsDescriptor::instance(), commands_);
    broker_ = agent(kFeatureAgent);
  }
  void TearDown() override {
    // The agents end first, while the full log level still holds; then the level goes back to what
    // it was before this test.
    endAgents();
    toolkit::Logger::setLevel(previousLevel_);
  }

  // A top-level entry (its path has length 1) with that id and source URL.
  static isproto::ImageEntry Entry(const std::string& id, const std::string& sourceUrl = "https://example.org/a") {
    // The id and URL are pasted into proto text between quotes, so neither may hold a quote or a
    // backslash. Going through _toModelImage gives the entry the same form as the controller's own
    // conversion.
    return _toModelImage(ParseText<ImageItem>("imageId { encryptedDocid: \"" + id + "\" } attribution { sourceUrl: \"" +
                                              sourceUrl + "\" }"));
  }
  // Builds a fresh view and controller over the fixture's shared fakes. A second call replaces
  // view_, so the helpers then read the newer view, but the HTTP, browser and log records carry on
  // from before. With no activity given, the controller gets a null one.
  std::shared_ptr<DetailListControllerImpl> make(std::vector<isproto::ImageEntry> entries, int initial = 0,
                                                 std::shared_ptr<activity::ActivityProxy> activity = nullptr) {
    view_ = std::make_shared<FakeView>(std::make_shared<isproto::DetailListCommandsClient>(broker_));
    auto controller = std::make_shared<DetailListControllerImpl>(
        view_, std::move(activity), BrowserWindowClient(broker_), HttpClient(broker_), entries, initial,
        [this](int page) { shownPages_.push_back(page); });
    // Work queued while the controller is constructed runs here, so a test starts from a settled
    // model.
    isolate_.runUntilIdle();
    return controller;
  }
  // Any index is accepted, negative ones too, since several tests send pages outside the list on
  // purpose.
  static Ref<google::protobuf::Int32Value> Page(int index) {
    Ref<google::protobuf::Int32Value> value;
    value.mutate()->set_value(index);
    return value;
  }
  void requestRelated(DetailListControllerImpl& controller, int page) {
    // The request is held by the HTTP fake, so this future may still be waiting when the helper
    // returns; it is therefore not checked. Running until idle is enough for the URL to show up in
    // http_->urls.
    toolkit::Future<void> done = controller.requestRelatedImages(context_, Page(page));
    isolate_.runUntilIdle();
    (void)done;
  }
  // The page must exist in the model, as pages() takes an index within range. A page without a
  // related list gives an empty result, because protobuf then returns the default, empty message.
  std::vector<std::string> relatedIds(int page) const {
    std::vector<std::string> ids;
    for (const auto& image : view_->model()->pages(page).relatedimagelist().images()) {
      ids.push_back(image.id().zorvetid().encrypteddocid());
    }
    return ids;
  }
  // Keeps the messages of the detail list's own logger at warning level, in the order logged.
  // Nothing here clears the capture, so the result covers the whole test up to this call.
  std::vector<std::string> warnings() const {
    std::vector<std::string> lines;
    for (const auto& record : logs_.records()) {
      if (record.level == toolkit::Level::kWarning && record.loggerName == kDetailListLogger) {
        lines.push_back(record.message);
      }
    }
    return lines;
  }

  toolkit::Level previousLevel_;
  toolkit::ScopedLogCapture logs_;
  ferrane::CalleeContext context_;
  // Answers request `i` with related images titled by `titles`.
  void answerRelated(size_t i, const std::vector<std::string>& titles) {
    ::zorvet::plugins::images::related::RelatedImagesResponse response;
    // A title "r1" becomes the unique id "id-r1", which is what relatedIds() later reports. With
    // no titles the image group is not even created, so the body is an empty string, the
    // serialized form of an empty message.
    for (const std::string& title : titles) {
      auto* image = response.mutable_imagegroup()->add_image();
      image->set_uniqueid("id-" + title);
      image->MutableExtension(::zorvet::common::images::ResultInfo::result)->set_pagetitle(title);
    }
    Ref<hs::HttpResponse> answer;
    answer.mutate()->set_statuscode(200);
    answer.mutate()->set_body(response.SerializeAsString());
    answer.freeze();
    // The index counts requests in the order they were sent. Completing one leaves the others in
    // place, so request 1 can be answered before request 0.
    http_->pending.at(i).complete(answer);
  }

  // The fakes are made with the fixture itself, so they already exist when SetUp() hands them to
  // the agents.
  std::shared_ptr<FakeHttp> http_ = std::make_shared<FakeHttp>();
  std::shared_ptr<FakeBrowserWindow> browser_ = std::make_shared<FakeBrowserWindow>();
  std::shared_ptr<FakeCommands> commands_ = std::make_shared<FakeCommands>();
  // The feature agent's broker, from which make() creates the clients for the view commands, the
  // browser window and HTTP.
  std::shared_ptr<ferrane::BrokerImpl> broker_;
  std::shared_ptr<FakeView> view_;
  // Filled by the callback that make() gives to the controller, one entry for each page reported
  // as shown.
  std::vector<int> shownPages_;
};

// Page indexes count from zero, so page 3 holds "d", and the initial index 2 reaches the model
// unchanged.
TEST_F(DetailListControllerTest, PagesStartAtTheTappedImageInATransientNavigableView) {
  auto controller = make({Entry("a"), Entry("b"), Entry("c"), Entry("d"), Entry("e")}, 2);
  const auto& model = *view_->model();
  ASSERT_EQ(model.pages_size(), 5);
  EXPECT_EQ(model.initiallyshownpageindex(), 2);
  EXPECT_EQ(model.pages(3).primaryimage().id().zorvetid().encrypteddocid(), "d");
  // The list is present although nothing was fetched yet. Its presence marks a page that may load
  // related images; a page five levels deep has none.
  EXPECT_TRUE(model.pages(3).has_relatedimagelist());
  EXPECT_EQ(view_->attributes.mode(), activity::proto::TRANSIENT);
  EXPECT_EQ(view_->attributes.timeout().seconds(), 60);
  EXPECT_FALSE(view_->attributes.suggestionsenabled());
  const auto& capabilities = view_->attributes.screennavigationcontext().capabilities();
  EXPECT_TRUE(capabilities.nextable());
  EXPECT_TRUE(capabilities.horizontallyscrollable());
  EXPECT_TRUE(capabilities.verticallyscrollable());

  // The shown page goes to whoever opened the list.
  toolkit::RunUntilComplete(controller->notifyCurrentlyShownPage(context_, Page(3)));
  EXPECT_EQ(shownPages_, std::vector<int>{3});
}

// Six controls map to one view command each. BACK and PLAY are answered with false and send
// nothing, which leaves them to the caller.
TEST_F(DetailListControllerTest, NavigationSendsTheViewItsCommands) {
  auto controller = make({Entry("a")});
  // The controller must have installed its handler by now; the rows below call it directly.
  ASSERT_TRUE(view_->navigation);
  struct Case {
    ControlArgs::Control control;
    bool handled;
    const char* sent;
  };
  const std::vector<Case> cases = {
      {ControlArgs::NEXT, true, "Next"},           {ControlArgs::PREVIOUS, true, "Previous"},
      {ControlArgs::SCROLL_LEFT, true, "ScrollLeft"}, {ControlArgs::SCROLL_RIGHT, true, "ScrollRight"},
      {ControlArgs::SCROLL_UP, true, "ScrollUp"},   {ControlArgs::SCROLL_DOWN, true, "ScrollDown"},
      {ControlArgs::BACK, false, nullptr},          {ControlArgs::PLAY, false, nullptr},
  };
  for (const Case& c : cases) {
    // Cleared for each row, so a command left over from the row before cannot make this one pass.
    commands_->sent.clear();
    toolkit::Future<bool> answer = view_->navigation(c.control);
    isolate_.runUntilIdle();
    ASSERT_TRUE(answer.isCompleted()) << c.control;
    EXPECT_EQ(answer.value(), c.handled) << c.control;
    EXPECT_EQ(commands_->sent, c.sent ? std::vector<std::string>{c.sent} : std::vector<std::string>{}) << c.control;
  }
}

// Follows one fetch from the request to the model: the URL names the page's image, and the
// answer's images are stored under that page with its id as their parent.
TEST_F(DetailListControllerTest, RelatedImagesAreFetchedOncePerPageWithThePageAsTheirParent) {
  auto controller = make({Entry("a"), Entry("b")});
  requestRelated(*controller, 1);
  ASSERT_EQ(http_->urls.size(), 1u);
  EXPECT_NE(http_->urls[0].find("imgdet:b"), std::string::npos) << http_->urls[0];
  answerRelated(0, {"r1", "r2"});
  isolate_.runUntilIdle();
  EXPECT_EQ(relatedIds(1), (std::vector<std::string>{"id-r1", "id-r2"}));
  const auto& related = view_->model()->pages(1).relatedimagelist().images(0);
  // A top-level image has a path of length 1. A related image adds its own id after the parent's,
  // here "b" and then "id-r1", which makes 2.
  EXPECT_EQ(zorvetIdPath(related.id()).size(), 2u);
  EXPECT_EQ(related.id().primaryimageid().zorvetid().encrypteddocid(), "b");

  // The page has its related images: rebuilding it asks nothing more.
  requestRelated(*controller, 1);
  EXPECT_EQ(http_->urls.size(), 1u);
  // The answer went to page 1 alone; page 0 still has no images.
  EXPECT_TRUE(relatedIds(0).empty());
}

// Both requests go out because a page counts as loaded once images have arrived, not once they
// have been asked for. Request 1 is answered first and its image stays; the later answer to
// request 0 must not replace images the user may already be looking at.
TEST_F(DetailListControllerTest, OfTwoFetchesInFlightTheFirstToFinishIsKept) {
  auto controller = make({Entry("a")});
  requestRelated(*controller, 0);
  requestRelated(*controller, 0);
  ASSERT_EQ(http_->urls.size(), 2u);
  answerRelated(1, {"late"});
  isolate_.runUntilIdle();
  answerRelated(0, {"early-but-second"});
  isolate_.runUntilIdle();
  EXPECT_EQ(relatedIds(0), std::vector<std::string>{"id-late"});
}

// An answer without images leaves the list present but empty, the same state as before the fetch,
// so the next request for the page goes out again.
TEST_F(DetailListControllerTest, AnEmptyAnswerLeavesThePageToFetchAgain) {
  auto controller = make({Entry("a")});
  requestRelated(*controller, 0);
  answerRelated(0, {});
  isolate_.runUntilIdle();
  EXPECT_TRUE(view_->model()->pages(0).has_relatedimagelist());
  EXPECT_TRUE(relatedIds(0).empty());
  requestRelated(*controller, 0);
  EXPECT_EQ(http_->urls.size(), 2u);
}

TEST_F(DetailListControllerTest, PagesFiveDeepAndPagesOutOfRangeFetchNothing) {
  // An entry at depth 5: four levels of parents above it.
  isproto::ImageEntry deep = Entry("top");
  for (const char* id : {"d2", "d3", "d4", "d5"}) {
    // Every round takes the previous entry's id as the parent: "top" has depth 1, and four rounds
    // bring it to 5.
    deep = _toModelImage(ParseText<ImageItem>(std::string("imageId { encryptedDocid: \"") + id + "\" }"), deep.id());
  }
  ASSERT_EQ(zorvetIdPath(deep.id()).size(), 5u);
  auto controller = make({deep, Entry("b"), Entry("c")});
  EXPECT_FALSE(view_->model()->pages(0).has_relatedimagelist());
  // Page 0 is in range but too deep, so it is passed over without a warning. Indexes 3 and -1 lie
  // outside the three pages and log one warning each, as the list below shows.
  requestRelated(*controller, 0);
  requestRelated(*controller, 3);
  requestRelated(*controller, -1);
  EXPECT_TRUE(http_->urls.empty());
  EXPECT_EQ(warnings(), (std::vector<std::string>{
                            "_loadRelatedImages requested for page index 3 when there are 3 pages",
                            "_loadRelatedImages requested for page index -1 when there are 3 pages"}));
}

// Page 7 does not exist, and page 1 exists but has loaded nothing. Both requests log a warning and
// open nothing.
TEST_F(DetailListControllerTest, ARelatedImageOpensOnlyFromAPageThatLoadedThem) {
  auto controller = make({Entry("a"), Entry("b"), Entry("c")});
  auto open = [&](int page, int image) {
    Ref<isproto::OpenRelatedImageDetailViewRequest> request;
    request.mutate()->set_pageindex(page);
    request.mutate()->set_imageindex(image);
    toolkit::Future<void> done = controller->openRelatedImageDetailView(context_, request);
    isolate_.runUntilIdle();
    // A request that cannot be served still completes normally, so the view that sent it gets no
    // error.
    EXPECT_TRUE(done.isCompleted() && !done.hasError());
  };
  open(7, 0);
  open(1, 0);
  const std::vector<std::string> logged = warnings();
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_EQ(logged[0], "openRelatedImageDetail requested for page index 7 when there are 3 pages");
  EXPECT_NE(logged[1].find("which doesn't appear to have ever loaded related images"), std::string::npos);
  EXPECT_NE(logged[1].find("\"b\""), std::string::npos) << logged[1];
}

// The position is written into the model next to the images. The last check makes sure that this
// update keeps all three images and does not rebuild the list without them.
TEST_F(DetailListControllerTest, ARelatedListRemembersTheImageLastShown) {
  auto controller = make({Entry("a")});
  requestRelated(*controller, 0);
  answerRelated(0, {"r1", "r2", "r3"});
  isolate_.runUntilIdle();
  controller->updateFirstShownRelatedImage(0, 2);
  EXPECT_EQ(view_->model()->pages(0).relatedimagelist().firstshownimageindex(), 2);
  EXPECT_EQ(relatedIds(0).size(), 3u);
}

TEST_F(DetailListControllerTest, AttributionLinksOpenOnlyWebPagesInTheBrowserWindow) {
  struct Case {
    const char* sourceUrl;
    const char* opened;  // null: nothing opens
  };
  const std::vector<Case> cases = {
      {"https://example.org/bike", "https://example.org/bike"},
      {"example.org/bike", "http://example.org/bike"},
      {"", nullptr},
      {"javascript:alert(1)", nullptr},
      {"file:///data/secrets", nullptr},
      {"intent://scan/#Intent;scheme=zxing;end", nullptr},
  };
  for (const Case& c : cases) {
    browser_->requests.clear();
    // Every row needs its own controller, as the URL is part of the entry. The browser and the log
    // capture are shared by all rows, hence the clear above and the single count of warnings at
    // the end.
    auto controller = make({Entry("a", c.sourceUrl)});
    toolkit::Future<void> done = controller->openAttributionLink(context_, Page(0));
    isolate_.runUntilIdle();
    ASSERT_TRUE(done.isCompleted() && !done.hasError()) << c.sourceUrl;
    if (c.opened == nullptr) {
      EXPECT_TRUE(browser_->requests.empty()) << c.sourceUrl;
      continue;
    }
    ASSERT_EQ(browser_->requests.size(), 1u) << c.sourceUrl;
    EXPECT_EQ(browser_->requests[0].url(), c.opened);
    EXPECT_EQ(browser_->requests[0].source(),
              ::logs::proto::visual_element::TidelanternBrowserWindowVisualElementMetadata::IMAGE_SEARCH);
  }
  // Only the links with another scheme are worth a warning; the empty one is none.
  EXPECT_EQ(warnings().size(), 3u);
}

// With one page, index 0 is the sole valid one, so 1 and -1 test both edges. Unlike requests for
// related images, which log a bad index and complete normally, this call fails with a range error.
TEST_F(DetailListControllerTest, AnAttributionOfAPageOutsideTheListIsARangeError) {
  auto controller = make({Entry("a")});
  for (int page : {1, -1}) {
    toolkit::Future<void> done = controller->openAttributionLink(context_, Page(page));
    isolate_.runUntilIdle();
    ASSERT_TRUE(done.isCompleted() && done.hasError());
    EXPECT_EQ(toolkit::ErrorKindOf(done.error().error), toolkit::ErrorKind::kRange) << done.error().text();
  }
  EXPECT_TRUE(browser_->requests.empty());
}

TEST_F(DetailListControllerTest, NothingIsPushedOnAnActivityThatIsGone) {
  // No activity at all, and one that was closed: neither is pushed onto, and
  // neither push fails.
  toolkit::Future<void> none =
      detail_list::pushView(nullptr, BrowserWindowClient(broker_), HttpClient(broker_), {Entry("a")}, 0, nullptr);
  // This activity is closed from the start and counts the pushes made on it, so a push that
  // slipped through would show up as 1.
  auto closed = activity::testing::IdleActivity::Closed();
  toolkit::Future<void> ontoClosed =
      detail_list::pushView(closed, BrowserWindowClient(broker_), HttpClient(broker_), {Entry("a")}, 0, nullptr);
  // One run serves both calls, which were started before it.
  isolate_.runUntilIdle();
  EXPECT_TRUE(none.isCompleted() && !none.hasError());
  ASSERT_TRUE(ontoClosed.isCompleted());
  EXPECT_FALSE(ontoClosed.hasError()) << ontoClosed.error().text();
  EXPECT_EQ(closed->pushes, 0);
}

}  // namespace
}  // namespace dockui::features::cards::image_search
