// The four place controllers over in-memory view proxies, a fake agent and the
// fake web-view service.
// The web-view service header goes first: it names the framework's internal
// helpers, which the web-view proxy's own internal namespace would hide.
#include "dockui/client/web_view/skein_plugin_impl/web_views_service.h"
#include "dockui/features/answers/local_place/place_controllers.h"

#include <absl/strings/escaping.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dockui/shell/host/testing/agents_fixture.h"
#include "dockui/client/web_view/testing/fake_web_views.h"
#include "dockui/features/answers/local_place/local_place_module.h"
#include "dockui/features/answers/local_place/map_page.h"
#include "dockui/features/answers/local_place/tests/place_fakes.h"
#include "dockui/protocol/testing/proto_text.h"

namespace dockui::features::answers::local_place {
namespace {

using ::dockui::shell::testing::AgentsTest;
using ::dockui::protocol::testing::ParseText;
using ::ferrane::Ref;
using Control = ::orrindale::api::client_op::ScreenNavigationArgs;
using ViewState = ::orrindale::ferrane::tidelantern::system::activity::ActivityViewState;
// The client type defaults to the plain base, so a view that takes no commands is named by its
// model alone; the list view passes its command client as the second argument.
template <class M, class C = ferrane::InterfaceClientBase>
using FakeView = testing::FakeView<M, C>;

constexpr char kFeature[] = "agent:orrindale.ferrane.tidelantern.features.local_place.local_place";

// Both commands finish at once and leave their direction in `scrolls` in order of arrival, so a
// test can check which way and in what order the controller scrolled.
class RecordingCommands final : public lp::PlaceListCommands {
 public:
  toolkit::Future<void> scrollLeft(ferrane::CalleeContext&) override {
    scrolls.push_back("left");
    return toolkit::MakeFuture();
  }
  toolkit::Future<void> scrollRight(ferrane::CalleeContext&) override {
    scrolls.push_back("right");
    return toolkit::MakeFuture();
  }
  std::vector<std::string> scrolls;
};

// Records the work started; each call's future completes when the test says so.
class FakeAgent final : public PlaceDetailActions {
 public:
  // Each call adds a completer to `work` and hands out its future, which stays pending until a
  // test completes that entry. A controller that answers while the future is pending therefore
  // shows that it did not wait for the work.
  toolkit::Future<void> start(std::string what) {
    calls.push_back(std::move(what));
    work.emplace_back();
    return work.back().future();
  }
  toolkit::Future<void> executeInteractiveElement(InteractiveElement element) override {
    return start("execute " + element.interactionloggingid());
  }
  // An image change has nothing to wait for, so it goes into `calls` without a completer. The
  // indexes of `calls` and `work` drift apart after such an entry.
  void onDisplayedImageChange(int index) override { calls.push_back("image " + std::to_string(index)); }
  toolkit::Future<void> onViewContributionPolicy() override { return start("policy"); }
  toolkit::Future<void> showImmersiveImages(ShowLocalPlaceArgs place) override { return start("images " + place.featureid()); }
  toolkit::Future<void> showImmersiveMap(ShowLocalPlaceArgs place) override { return start("map " + place.featureid()); }
  toolkit::Future<void> showImmersiveStreetView(ShowLocalPlaceArgs place) override {
    return start("street " + place.featureid());
  }
  std::vector<std::string> calls;
  // Completers in the order the work was started, counting only calls that went through `start`.
  // After images, map, street, policy and an image change, `calls` has five entries and `work`
  // four, with the map at index 1.
  std::vector<toolkit::Completer<void>> work;
};

lp::SlideshowModel Slideshow(const std::string& text) { return ParseText<lp::SlideshowModel>(text); }

// Builds list and detail controllers over shared models and records what their callbacks do. The
// models, the detail view and the agent exist from construction, while `listView_` stays null
// until `listController` runs, because it needs a command client bound to `feature_`.
class PlaceControllersTest : public AgentsTest {
 protected:
  void SetUp() override { feature_ = agent(kFeature); }
  // Controllers are disposed, each to completion, before the agents they work through are ended. A
  // controller that a test has already disposed is still in the list, so `dispose` gets called on
  // it a second time.
  void TearDown() override {
    for (auto& host : controllers_) toolkit::RunUntilComplete(host->dispose());
    endAgents();
  }

  // Registers the commands with the feature's broker and gives the view a client made from the
  // resulting handle. A scroll asked for by the controller thus travels through the broker to
  // `commands`, which is why tests run the isolate before looking at the recorded scrolls.
  std::shared_ptr<PlaceListViewControllerImpl> listController(std::shared_ptr<RecordingCommands> commands) {
    auto typed = feature_->registerInstance(lp::PlaceListCommandsDescriptor::instance(), commands);
    auto client = std::make_shared<lp::PlaceListCommandsClient>(
        lp::PlaceListCommandsClient::fromHandleFrameworkInternalOnlyDoNotUseOrElse(feature_,
                                                                                  ferrane::UnwrapHandle(*typed)));
    listView_ = std::make_shared<FakeView<ShowLocalPlaceListArgs, lp::PlaceListCommandsClient>>(client);
    // Both callbacks note the selection and return the future of the one completer `selection_`.
    // They capture the fixture, so the controller must not call them after the fixture is gone;
    // `TearDown` disposes it first.
    auto controller = std::make_shared<PlaceListViewControllerImpl>(
        listView_, listModel_,
        [this](lp::PlaceItemModel item) {
          selections_.push_back(item.placeitem().place().featureid());
          return selection_.future();
        },
        [this] {
          selections_.push_back("policy");
          return selection_.future();
        });
    controllers_.push_back(controller);
    return controller;
  }
  // With `withBack` false the controller receives an empty `OnBack`, which stands for a detail
  // that has nowhere to go back to. Otherwise each call of the callback raises `backs_` and
  // finishes at once.
  std::shared_ptr<PlaceDetailViewControllerImpl> detailController(bool withBack = true) {
    auto controller = std::make_shared<PlaceDetailViewControllerImpl>(
        detailView_, detailModel_, agent_, withBack ? PlaceDetailViewControllerImpl::OnBack([this] {
          ++backs_;
          return toolkit::MakeFuture();
        })
                                                    : PlaceDetailViewControllerImpl::OnBack());
    controllers_.push_back(controller);
    return controller;
  }
  // Sends one control and returns whether the controller handled it. The isolate has to run first,
  // since the answer may arrive asynchronously. An answer still pending is reported as a failure
  // and read as false, so `value()` is not called on an unfinished future.
  bool navigate(FakeView<ShowLocalPlaceListArgs, lp::PlaceListCommandsClient>& view, Control::Control control) {
    auto handled = view.navigation(control);
    isolate_.runUntilIdle();
    EXPECT_TRUE(handled.hasValue());
    return handled.hasValue() && handled.value();
  }

  std::shared_ptr<ferrane::BrokerImpl> feature_;
  std::vector<std::shared_ptr<ferrane::LifecycleHost>> controllers_;
  // The attribute name is set here so that a test can see it is left out of the view's model.
  std::shared_ptr<ListModel> listModel_ = std::make_shared<ListModel>(ParseText<ShowLocalPlaceListArgs>(
      R"pb(items { place { featureId: "a" } } items { place { featureId: "b" } } items { place { featureId: "c" } }
           answerType: CATEGORICAL localizedAttributeName: "Opening hours")pb"));
  std::shared_ptr<FakeView<ShowLocalPlaceListArgs, lp::PlaceListCommandsClient>> listView_;
  std::vector<std::string> selections_;
  // No test completes this, so handling a selection stays pending for the whole test.
  toolkit::Completer<void> selection_;
  // The image index, hero URL and conversation id all differ from their defaults, so a field that
  // was not copied shows up as a mismatch.
  std::shared_ptr<DetailModel> detailModel_ = std::make_shared<DetailModel>(Slideshow(
      R"pb(place { featureId: "p" name: "Cafe" } firstShownImageIndex: 2 heroUrl: "https://h/1"
           metadatas { attribution {} } clientOpContext { conversationId: "c1" })pb"));
  std::shared_ptr<FakeView<lp::SlideshowModel>> detailView_ = std::make_shared<FakeView<lp::SlideshowModel>>();
  std::shared_ptr<FakeAgent> agent_ = std::make_shared<FakeAgent>();
  int backs_ = 0;
};

TEST_F(PlaceControllersTest, TheListCopiesItsAnswerTypeAndItemsAndFollowsTheAgentsList) {
  auto controller = listController(std::make_shared<RecordingCommands>());
  EXPECT_EQ(listView_->model()->answertype(), ShowLocalPlaceListArgs::CATEGORICAL);
  ASSERT_EQ(listView_->model()->items_size(), 3);
  // The source model does carry "Opening hours", so its absence here shows that the controller
  // picks fields instead of copying the whole message.
  EXPECT_FALSE(listView_->model()->has_localizedattributename());
  EXPECT_TRUE(listView_->attributes.has_pumicedisplaycontextparams());
  // Presence is checked apart from the value, because reading an unset field would give its
  // default without telling that nobody set it.
  EXPECT_TRUE(listView_->attributes.orrindaleinteractionoption().ttsplayingbehavior().has_allowtapontarget());
  EXPECT_TRUE(listView_->attributes.orrindaleinteractionoption().ttsplayingbehavior().allowtapontarget());

  // Fewer items replace the view's items completely.
  listModel_->setValue(ParseText<ShowLocalPlaceListArgs>(R"pb(items { place { featureId: "z" } } answerType: DIRECTIONS)pb"));
  ASSERT_EQ(listView_->model()->items_size(), 1);
  EXPECT_EQ(listView_->model()->items(0).place().featureid(), "z");
  EXPECT_EQ(listView_->model()->answertype(), ShowLocalPlaceListArgs::DIRECTIONS);

  // A disposed controller no longer follows.
  toolkit::RunUntilComplete(controller->dispose());
  // Two items are published so that a controller still listening would change the size from 1 to
  // 2.
  listModel_->setValue(ParseText<ShowLocalPlaceListArgs>(R"pb(items {} items {})pb"));
  EXPECT_EQ(listView_->model()->items_size(), 1);
}

TEST_F(PlaceControllersTest, TheListAnswersSelectionsAtOnceAndLeavesBackToTheFramework) {
  auto commands = std::make_shared<RecordingCommands>();
  auto controller = listController(commands);
  ferrane::CalleeContext context;
  auto selected = controller->onPlaceSelected(
      context, Ref<lp::PlaceItemModel>::Frozen(ParseText<lp::PlaceItemModel>(R"pb(placeItem { place { featureId: "b" } })pb")));
  auto policy = controller->onViewContributionPolicy(context);
  // The isolate has not run and `selection_` is pending, so a value at this point cannot have come
  // from the callback's future.
  EXPECT_TRUE(selected.hasValue()) << "answered before the selection is handled";
  EXPECT_TRUE(policy.hasValue());
  EXPECT_EQ(selections_, (std::vector<std::string>{"b", "policy"}));

  // False means the control is left to the framework. BACK must also add no scroll, which the list
  // of three scrolls below confirms.
  EXPECT_FALSE(navigate(*listView_, Control::BACK));
  EXPECT_TRUE(navigate(*listView_, Control::NEXT));
  EXPECT_TRUE(navigate(*listView_, Control::SCROLL_LEFT));
  EXPECT_TRUE(navigate(*listView_, Control::PREVIOUS));
  // NEXT gives "right", while SCROLL_LEFT and PREVIOUS both give "left"; BACK leaves no entry.
  EXPECT_EQ(commands->scrolls, (std::vector<std::string>{"right", "left", "left"}));
}

TEST_F(PlaceControllersTest, TheDetailCopiesItsModelAndAppendsEachMetadataUpdate) {
  auto controller = detailController();
  EXPECT_EQ(detailView_->model()->place().name(), "Cafe");
  EXPECT_EQ(detailView_->model()->firstshownimageindex(), 2);
  EXPECT_EQ(detailView_->model()->herourl(), "https://h/1");
  EXPECT_EQ(detailView_->model()->metadatas_size(), 1);
  EXPECT_EQ(detailView_->attributes.clientopcontext().conversationid(), "c1");

  // The same model with two more metadata: the view holds what it had and both.
  detailModel_->setValue(Slideshow(
      R"pb(place { featureId: "p" name: "Cafe" } metadatas {} metadatas {} clientOpContext { conversationId: "c2" })pb"));
  // Metadata accumulates across updates: one entry from the first model plus two from the second
  // makes three.
  EXPECT_EQ(detailView_->model()->metadatas_size(), 3);
  EXPECT_EQ(detailView_->model()->herourl(), "");
  EXPECT_EQ(detailView_->attributes.clientopcontext().conversationid(), "c2");

  auto photos = std::make_shared<FakeView<lp::SlideshowModel>>();
  std::vector<int> shown;
  // Created after the second update, so it starts from the current value of `detailModel_` and not
  // from the first one.
  auto photo = std::make_shared<ImmersiveImageViewControllerImpl>(photos, detailModel_, [&shown](int i) { shown.push_back(i); });
  controllers_.push_back(photo);
  EXPECT_EQ(photos->model()->place().name(), "Cafe");
  // Two and not three: the photo view takes the metadata of the model itself, without what the
  // detail view gathered over time.
  EXPECT_EQ(photos->model()->metadatas_size(), 2);
  EXPECT_EQ(photos->model()->herourl(), "");
  EXPECT_FALSE(photos->attributes.has_clientopcontext()) << "the photo view's attributes are the agent's";
  ferrane::CalleeContext context;
  ::google::protobuf::Int32Value index;
  index.set_value(4);
  EXPECT_TRUE(photo->onDisplayedImageChange(context, Ref<google::protobuf::Int32Value>::Frozen(index)).hasValue());
  EXPECT_EQ(shown, std::vector<int>{4});
}

TEST_F(PlaceControllersTest, OneInteractiveElementRunsPerShowingOfTheDetail) {
  auto controller = detailController();
  ferrane::CalleeContext context;
  auto call = Ref<InteractiveElement>::Frozen(ParseText<InteractiveElement>(R"pb(interactionLoggingId: "call")pb"));
  EXPECT_TRUE(controller->executeInteractiveElement(context, call).hasValue());
  // The repeated tap is answered like the first but must not reach the agent, whose `calls` keeps
  // a single entry.
  EXPECT_TRUE(controller->executeInteractiveElement(context, call).hasValue());
  EXPECT_EQ(agent_->calls, std::vector<std::string>{"execute call"});

  // An interruption ends and the view shows again: the next tap runs.
  detailView_->lifecycle.setValue(ViewState::INTERRUPTED);
  // Being interrupted still leaves the tap answered, even if no work starts for it.
  EXPECT_TRUE(controller->executeInteractiveElement(context, call).hasValue());
  detailView_->lifecycle.setValue(ViewState::SHOWN);
  EXPECT_TRUE(controller->executeInteractiveElement(context, call).hasValue());
  // Four answered taps leave two entries: one for the first showing, and one between the two taps
  // that follow the interruption.
  EXPECT_EQ(agent_->calls, (std::vector<std::string>{"execute call", "execute call"}));
}

TEST_F(PlaceControllersTest, DetailRequestsStartTheAgentsWorkAndAnswerAtOnce) {
  auto controller = detailController();
  ferrane::CalleeContext context;
  auto place = Ref<ShowLocalPlaceArgs>::Frozen(ParseText<ShowLocalPlaceArgs>(R"pb(featureId: "p")pb"));
  ::google::protobuf::Int32Value index;
  index.set_value(3);
  // Elements of a braced list are evaluated left to right, so the five requests reach the agent in
  // the written order, which the expected `calls` below depends on.
  std::vector<toolkit::Future<void>> answers = {
      controller->showImmersiveImages(context, place), controller->showImmersiveMap(context, place),
      controller->showImmersiveStreetView(context, place), controller->onViewContributionPolicy(context),
      controller->onDisplayedImageChange(context, Ref<google::protobuf::Int32Value>::Frozen(index))};
  for (auto& answer : answers) EXPECT_TRUE(answer.hasValue());
  EXPECT_EQ(agent_->calls, (std::vector<std::string>{"images p", "map p", "street p", "policy", "image 3"}));
  // A failing piece of work does not reach the view.
  agent_->work[1].completeError(toolkit::StateError("no map"));
  isolate_.runUntilIdle();

  // BACK starts the back callback and is still the framework's.
  auto back = detailView_->navigation(Control::BACK);
  auto next = detailView_->navigation(Control::NEXT);
  isolate_.runUntilIdle();
  // Neither control is claimed as handled, yet `backs_` ends at 1, so BACK alone triggered the
  // callback and NEXT did not.
  EXPECT_FALSE(back.value());
  EXPECT_FALSE(next.value());
  EXPECT_EQ(backs_, 1);
}

TEST_F(PlaceControllersTest, ADetailWithoutBackCallbackLeavesNavigationAlone) {
  auto controller = detailController(false);
  // Without a callback the controller installs no navigation handler at all, as opposed to one
  // that answers false.
  EXPECT_FALSE(static_cast<bool>(detailView_->navigation));
}

class HtmlViewControllerTest : public PlaceControllersTest {
 protected:
  // The base set-up must come first, because it fills `feature_`, which the views service is built
  // on.
  void SetUp() override {
    PlaceControllersTest::SetUp();
    fakes_ = std::make_unique<ferrane::web_view::testing::FakeWebViews>(root_);
    views_ = std::make_shared<::ferrane::client::ViewsServiceImpl>(feature_, std::nullopt);
  }
  // The app's trusted web views over the fake service, as the agent makes them.
  TrustedWebViewMaker maker() {
    // Needs `fakes_`, `views_` and `feature_`, so it can be called only after `SetUp`. Requests
    // for a web view end up at the fake service, where tests read them back.
    return TrustedWebViewsOf(browser::web_view::TLWebViewFactoryModule::provideTLWebViewFactory(
        feature_, views_, std::nullopt, std::nullopt, fakes_->client(feature_)));
  }

  // Members outlive `TearDown`, so the fake service is still there while the controllers are being
  // disposed.
  std::unique_ptr<ferrane::web_view::testing::FakeWebViews> fakes_;
  std::shared_ptr<::ferrane::client::ViewsServiceImpl> views_;
  std::shared_ptr<FakeView<lp::HtmlModel>> htmlView_ = std::make_shared<FakeView<lp::HtmlModel>>();
};

TEST_F(HtmlViewControllerTest, ThePageGoesToATrustedIncognitoWebViewWithScriptsAndNoChannel) {
  auto controller = HtmlViewControllerImpl::create(htmlView_, maker(), visualelements::VisualElementType(69628),
                                                   "<div id=\"map\"></div>", "https://fonts.example.test");
  controllers_.push_back(controller);
  isolate_.runUntilIdle();
  auto ready = controller->ready();
  // Creating the web view and loading the URL is not enough: the future stays open until the
  // driver publishes FINISHED further down.
  EXPECT_FALSE(ready.isCompleted()) << "waits for the page";

  ASSERT_EQ(fakes_->service->createRequests.size(), 1u);
  const auto& create = *fakes_->service->createRequests[0];
  EXPECT_TRUE(create.settings().enablejavascript());
  EXPECT_TRUE(create.settings().incognitomode());
  // Channels are checked both in the creation request and at the driver, since one could also be
  // added after the web view exists. The empty evaluations show that no script was run from
  // outside the page.
  EXPECT_EQ(create.javascriptchannels_size(), 0);
  EXPECT_TRUE(fakes_->driver->addedChannels.empty());
  EXPECT_TRUE(fakes_->driver->evaluations.empty());

  ASSERT_NE(controller->webView(), nullptr);
  // The handle in the view's model has to be that of the controller's own web view, as this is how
  // the view knows which one to show.
  EXPECT_TRUE(ferrane::MessageEquals(htmlView_->model()->webviewhandle(), *controller->webView()->viewHandle()));
  EXPECT_EQ(htmlView_->model()->visualelementtag().id(), 69628);

  ASSERT_EQ(fakes_->driver->loadedUrls.size(), 1u);
  // The document around the body, behind the proxy's own anchor script.
  const std::string prefix = "data:text/html;base64,";
  // Searching backwards from position 0 can match only at the very start, so this is a prefix test
  // that does not scan the whole URL.
  ASSERT_EQ(fakes_->driver->loadedUrls[0].rfind(prefix, 0), 0u);
  std::string page;
  ASSERT_TRUE(absl::Base64Unescape(fakes_->driver->loadedUrls[0].substr(prefix.size()), &page));
  const std::string full = FullHtml("<div id=\"map\"></div>", "https://fonts.example.test");
  // Guards the subtraction below: with a page shorter than `full` the unsigned difference would
  // wrap around and `substr` would throw.
  ASSERT_GE(page.size(), full.size());
  // Only the tail is compared, so whatever the proxy puts in front may change. With a page of 1200
  // bytes and a document of 900, the comparison starts at byte 300.
  EXPECT_EQ(page.substr(page.size() - full.size()), full);
  toolkit::RunUntilComplete(fakes_->driver->publish(ferrane::web_view::wv::FINISHED, fakes_->driver->loadedUrls[0]));
  isolate_.runUntilIdle();
  EXPECT_TRUE(ready.hasValue());
}

TEST_F(HtmlViewControllerTest, AWebViewThatCannotBeMadeFailsTheSetUp) {
  // Set before the controller is created, so that its very first request for a web view fails.
  fakes_->service->failCreate = true;
  auto controller = HtmlViewControllerImpl::create(htmlView_, maker(), visualelements::VisualElementType(89456), "",
                                                   "https://fonts.example.test");
  controllers_.push_back(controller);
  isolate_.runUntilIdle();
  // The failure surfaces through `ready()`, and the view's model gets no handle, so the view is
  // not pointed at a web view that does not exist.
  EXPECT_TRUE(controller->ready().hasError());
  EXPECT_FALSE(htmlView_->model()->has_webviewhandle());
}

}  // namespace
}  // namespace dockui::features::answers::local_place
