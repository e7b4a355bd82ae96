// The place agent over the real activity agent: its own views service and
// activity manager proxy, fakes of the host's services, of the knowledge
// answers service and of the web-view service.
// The web-view service header goes first: it names the framework's internal
// helpers, which the web-view proxy's own internal namespace would hide.
#include "dockui/client/web_view/skein_plugin_impl/web_views_service.h"
#include "dockui/features/answers/local_place/place_agent.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dockui/activities/activity/testing/activity_agents_fixture.h"
#include "dockui/shell/host/testing/agents_fixture.h"
#include "dockui/activities/activity/activity_agent_module.h"
#include "dockui/activities/activity/activity_timeout.h"
#include "dockui/client/testing/fake_skein_service.h"
#include "dockui/client/web_view/testing/fake_web_views.h"
#include "dockui/features/answers/local_place/local_place_module.h"
#include "dockui/features/answers/local_place/map_pages.h"
#include "dockui/features/answers/local_place/property_answers_converter.h"
#include "dockui/features/answers/local_place/tests/place_fakes.h"
#include "platform/toolkit/runtime/logging.h"
#include "dockui/protocol/testing/proto_text.h"

namespace dockui::features::answers::local_place {
namespace {

namespace activity = ::dockui::activities::activity;
namespace skein = ::orrindale::ferrane::services::skein_service::proto;
using ::dockui::shell::testing::AgentsTest;
using ::dockui::protocol::testing::ParseText;
using ::ferrane::Ref;
using ::ferrane::client::testing::FakeSkeinService;

// The activity manager runs under the first name, the fakes are provided under the second, and the
// place agent's clients work under the third.
constexpr char kActivityAgent[] = "agent:orrindale.ferrane.tidelantern.system.activity.activity";
constexpr char kHost[] = "agent:host";
constexpr char kFeature[] = "agent:orrindale.ferrane.tidelantern.features.local_place.local_place";

::orrindale::api::Protobuf Pack(const google::protobuf::Message& message) {
  ::orrindale::api::Protobuf packed;
  // The type is the bare message name, such as orrindale.api.client_op.ui.ShowLocalPlaceArgs, with
  // no URL prefix in front as google.protobuf.Any would have. The agent picks its handling by this
  // text.
  packed.set_protobuftype(message.GetDescriptor()->full_name());
  packed.set_protobufdata(message.SerializeAsString());
  return packed;
}

// A list of places "<prefix>0" ... "<prefix><count-1>", each with a select action.
ShowLocalPlaceListArgs ListOf(const std::string& prefix, int count,
                              ShowLocalPlaceListArgs::AnswerType type = ShowLocalPlaceListArgs::CATEGORICAL) {
  // The type decides what a tap does: a categorical list opens a detail, a directions list runs
  // just the select action, and a property-answer list sends an answer.
  ShowLocalPlaceListArgs list;
  list.set_answertype(type);
  list.set_localizedattributename("Opening hours");
  // The feature ids identify the places when lists are compared, so lists with different prefixes
  // share no place and lists with the same prefix share their first ones.
  for (int i = 0; i < count; ++i) {
    auto* item = list.add_items();
    item->mutable_place()->set_featureid(prefix + std::to_string(i));
    item->mutable_place()->set_name("Place " + prefix + std::to_string(i));
    item->mutable_touchactions()->mutable_selectplace()->set_interactionloggingid("select " + prefix + std::to_string(i));
    item->mutable_touchactions()->mutable_deselectplace()->set_interactionloggingid("deselect");
  }
  return list;
}

// The first place of ListOf("a", ...), with coordinates for its map.
ShowLocalPlaceArgs MappedPlace() {
  // Copies the place out of the temporary list, which is gone after this statement.
  ShowLocalPlaceArgs place = ListOf("a", 1).items(0).place();
  // The latitude alone is enough to give the place coordinates.
  place.mutable_coordinates()->set_latitude(1.5);
  return place;
}

// Runs a real PlaceAgent between a real activity manager and recording fakes. A test sends packed
// operations or taps, lets the isolate run until idle, and then reads the agent's models and views
// and the requests the fakes received.
class PlaceAgentTest : public activity::testing::ActivityAgentsTest {
 protected:
  void SetUp() override {
    // The timeout switch outlives a test, so it is reset here and again in TearDown.
    activity::testing::resetTimeoutSwitch();
    // The activity manager has to run before the agent is made, because the agent opens its
    // activities through it.
    startActivityManager(kActivityAgent);
    provide(kHost, testing::liborrindale::OrrindaleExecutionServiceDescriptor::instance(), execution_);
    provide(kHost, testing::browser_window::BrowserWindowServiceDescriptor::instance(), browser_);
    provide(kHost, testing::ka::KnowledgeAnswersServiceDescriptor::instance(), knowledge_);
    provide(kHost, testing::geo::GeoMetadataServiceDescriptor::instance(), geo_);
    provide(kHost, skein::SkeinServiceDescriptor::instance(), skein_);
    // Both page assets are present by default, so a page fails for lack of an asset only in a test
    // that removes one.
    skein_->assets = {{kMapPageAsset, "<div id=\"map\"></div>"}, {kStreetViewPageAsset, "<div id=\"pano\"></div>"}};
    webViews_ = std::make_unique<ferrane::web_view::testing::FakeWebViews>(root_);
    // The broker comes first: views_ is built on it, and makeAgent hands both to the agent's
    // services.
    feature_ = agent(kFeature);
    views_ = std::make_shared<::ferrane::client::ViewsServiceImpl>(feature_, std::nullopt);
    makeAgent(MapPageSettings{.mapsApiKey = "KEY"});
  }
  // Replaces the agent but keeps the broker, the views service and the fakes. What the fakes
  // recorded for an earlier agent therefore stays, and a test that calls this in a loop has to
  // compare counts with those taken before its action.
  void makeAgent(MapPageSettings pages) {
    agent_ = PlaceAgent::create(PlaceAgentServices{
        .activityManager = activity::ActivityManagerClientModule::provideActivityManagerProxy(
            feature_, activity::proto::ActivityManagerServiceClient(feature_), views_),
        .execution = ExecutionClient(feature_),
        .browserWindow = BrowserWindowClient(feature_),
        .knowledgeAnswers = KnowledgeAnswersClient(feature_),
        .skein = SkeinClient(feature_),
        .geoMetadata = GeoMetadataClient(feature_),
        .webViews = TrustedWebViewsOf(browser::web_view::TLWebViewFactoryModule::provideTLWebViewFactory(
            feature_, views_, std::nullopt, std::nullopt, webViews_->client(feature_))),
        .mapPages = std::move(pages)});
  }
  void TearDown() override {
    // The agent is released first, then the activity manager and the idle tracker are disposed
    // while the agents can still answer, and the agents end last.
    agent_.reset();
    toolkit::RunUntilComplete(manager_->dispose());
    toolkit::RunUntilComplete(idle_->dispose());
    endAgents();
    activity::testing::resetTimeoutSwitch();
  }

  // Returns the future after an idle run, not after completion: it may have succeeded, failed or
  // still be pending when a fake holds its answer.
  toolkit::Future<Ref<::orrindale::api::ClientOpResult>> invoke(::orrindale::api::Protobuf packed) {
    auto answer = agent_->invoke(std::move(packed), ClientOpContext());
    isolate_.runUntilIdle();
    return answer;
  }
  void show(const google::protobuf::Message& args) {
    auto answer = invoke(Pack(args));
    // The error text is read only if the check fails, since a successful future has no error to
    // show.
    ASSERT_TRUE(answer.hasValue()) << answer.error().text();
  }
  // Asks the activity manager's internal service and not the place agent, so the count is
  // independent of what the agent believes.
  int activityCount() {
    return toolkit::RunUntilComplete(activity::proto::InternalActivityManagerServiceClient(feature_).getActivityCount())
        ->value();
  }
  // Stands for a tap on a card. The item is copied into the model before the agent runs, so it
  // does not matter that callers pass a reference into the list the agent may replace.
  void select(const ShowLocalPlaceListArgs::Item& item, const std::string& heroUrl = "") {
    lp::PlaceItemModel model;
    *model.mutable_placeitem() = item;
    model.set_herourl(heroUrl);
    // The future is kept and not awaited, because a selection can stay open while a fake holds its
    // answer. A test that expects a failure reads the last one.
    selections_.push_back(agent_->onPlaceSelected(model, ClientOpContext()));
    isolate_.runUntilIdle();
  }
  // A tap on the shown carousel's card at `index`.
  void tap(int index) { select(agent_->listModel()->value()->items(index)); }
  // Finishes the web view's page load.
  void finishPage() {
    // With no page loaded there is nothing to finish. The caller then notices that no immersive
    // view was pushed.
    if (webViews_->driver->loadedUrls.empty()) return;
    // The agent pushes a map or street view once its page reports that it finished, and the fake
    // driver reports nothing by itself. The event has to name the address loaded last.
    toolkit::RunUntilComplete(
        webViews_->driver->publish(ferrane::web_view::wv::FINISHED, webViews_->driver->loadedUrls.back()));
    isolate_.runUntilIdle();
  }

  std::shared_ptr<ferrane::BrokerImpl> feature_;
  std::shared_ptr<::ferrane::client::ViewsServiceImpl> views_;
  // The fakes are shared with the broker that serves them, so a test can change their switches and
  // read their records while the agent uses them.
  std::shared_ptr<testing::FakeExecution> execution_ = std::make_shared<testing::FakeExecution>();
  std::shared_ptr<testing::FakeBrowserWindow> browser_ = std::make_shared<testing::FakeBrowserWindow>();
  std::shared_ptr<testing::FakeKnowledgeAnswers> knowledge_ = std::make_shared<testing::FakeKnowledgeAnswers>();
  std::shared_ptr<testing::FakeGeoMetadata> geo_ = std::make_shared<testing::FakeGeoMetadata>();
  std::shared_ptr<FakeSkeinService> skein_ = std::make_shared<FakeSkeinService>();
  std::unique_ptr<ferrane::web_view::testing::FakeWebViews> webViews_;
  std::shared_ptr<PlaceAgent> agent_;
  std::vector<toolkit::Future<void>> selections_;
};

TEST_F(PlaceAgentTest, EmptyBytesAndOtherTypesShowNothing) {
  toolkit::ScopedLogCapture logs;
  ::orrindale::api::Protobuf empty;
  // A known type with no data at all: the agent answers with an empty result and opens nothing.
  empty.set_protobuftype("orrindale.api.client_op.ui.ShowLocalPlaceListArgs");
  auto first = invoke(empty);
  ::orrindale::api::Protobuf other = Pack(ParseText<ShowLocalPlaceArgs>(R"pb(name: "x")pb"));
  // The bytes are a valid place, so the type name alone must make the agent turn the operation
  // down.
  other.set_protobuftype("orrindale.api.client_op.ui.ShowShelvesArgs");
  auto second = invoke(other);
  ASSERT_TRUE(first.hasValue());
  ASSERT_TRUE(second.hasValue());
  // An empty result message has a size of zero, which tells it from a result that carries
  // anything.
  EXPECT_EQ(first.value()->ByteSizeLong(), 0u);
  EXPECT_EQ(second.value()->ByteSizeLong(), 0u);
  EXPECT_EQ(activityCount(), 0);
  std::vector<std::string> lines;
  // Other components may log during the test, so only the agent's own lines are counted. One line
  // is expected from two operations, as empty data is passed over silently.
  for (const auto& line : logs.lines()) {
    if (line.find("place_agent") != std::string::npos) lines.push_back(line);
  }
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "INFO place_agent Unexpected protobufType: orrindale.api.client_op.ui.ShowShelvesArgs");

  // Bytes that are no place list fail the operation.
  ::orrindale::api::Protobuf broken;
  broken.set_protobuftype("orrindale.api.client_op.ui.ShowLocalPlaceListArgs");
  broken.set_protobufdata("\xff\xff\xff");
  // Undecodable data is an error, unlike the two cases above, and it too must not open an
  // activity.
  EXPECT_TRUE(invoke(broken).hasError());
  EXPECT_EQ(activityCount(), 0);
}

TEST_F(PlaceAgentTest, ARelatedListUpdatesTheCarouselInPlaceAndAnUnrelatedOneOpensAnActivity) {
  // Opens the carousel with a0 to a4, against which the next list is compared.
  show(ListOf("a", 5));
  ASSERT_NE(agent_->listModel(), nullptr);
  EXPECT_EQ(activityCount(), 1);
  // Kept to tell an update in place, which leaves the same activity, from a new one.
  auto first = agent_->currentActivity();
  // The list keeps no deselect action.
  EXPECT_FALSE(agent_->listModel()->value()->items(0).touchactions().has_deselectplace());
  EXPECT_TRUE(agent_->listModel()->value()->items(0).touchactions().has_selectplace());

  // A list sharing one of five places.
  ShowLocalPlaceListArgs related = ListOf("b", 4);
  *related.add_items()->mutable_place() = ListOf("a", 1).items(0).place();
  // The list holds b0 to b3 and a0. One shared place out of five is exactly a fifth, which still
  // counts as related.
  show(related);
  EXPECT_EQ(agent_->currentActivity(), first);
  EXPECT_EQ(agent_->listModel()->value()->items_size(), 5);
  EXPECT_EQ(activityCount(), 1);

  // Sharing one of six is less than a fifth.
  ShowLocalPlaceListArgs unrelated = ListOf("c", 5);
  *unrelated.add_items()->mutable_place() = ListOf("b", 1).items(0).place();
  // The shown list is now b0 to b3 and a0, and the new one holds c0 to c4 and b0. One shared place
  // out of six is about 0.17, below the fifth needed.
  show(unrelated);
  EXPECT_NE(agent_->currentActivity(), first);
  EXPECT_EQ(agent_->listModel()->value()->items(0).place().featureid(), "c0");

  // A detail on top obscures the carousel: even the same list opens a new activity.
  auto second = agent_->currentActivity();
  // Opens the detail of c1 over the carousel, in the same activity.
  select(agent_->listModel()->value()->items(1));
  ASSERT_TRUE(agent_->detailView().has_value());
  EXPECT_EQ(agent_->currentActivity(), second) << "the detail of a carousel place joins its activity";
  // All six places are shared this time, so the open detail is the one thing that forces the new
  // activity.
  show(unrelated);
  EXPECT_NE(agent_->currentActivity(), second);
  // The detail belonged to the activity that was replaced, so its view and model go with it.
  EXPECT_FALSE(agent_->detailView().has_value());
  EXPECT_EQ(agent_->detailModel(), nullptr);
}

TEST_F(PlaceAgentTest, ADetailForTheShownPlaceUpdatesInPlaceAndKeepsItsHeroMapImageAndStreetView) {
  show(ListOf("a", 3));
  select(agent_->listModel()->value()->items(0), "https://hero/a0");
  ASSERT_NE(agent_->detailModel(), nullptr);
  // Holds the selection's detail for the moment; it is fetched again below, since the first
  // operation for a0 gives a new model.
  auto detail = agent_->detailModel();
  // Both had map images and street views: the earlier stay.
  show(ParseText<ShowLocalPlaceArgs>(R"pb(featureId: "a0" name: "First" mapLocationImage { sourceUrl: "https://m/1" }
                                         streetViewParams { panoThumbnail { sourceUrl: "https://s/1" } })pb"));
  // This detail replaced the selection's in a place lookup: a0 is in the list.
  detail = agent_->detailModel();
  show(ParseText<ShowLocalPlaceArgs>(R"pb(featureId: "a0" name: "Renamed" mapLocationImage { sourceUrl: "https://m/2" }
                                         streetViewParams { panoThumbnail { sourceUrl: "https://s/2" } })pb"));
  // Compares the pointers, not the contents: the same model object means that a view attached to
  // it follows the change.
  EXPECT_EQ(agent_->detailModel(), detail) << "updated in place";
  const lp::SlideshowModel& model = *agent_->detailModel()->value();
  // The new name is taken over while the images of the earlier detail win over the new ones, so
  // m/1 and s/1 stay although m/2 and s/2 were sent.
  EXPECT_EQ(model.place().name(), "Renamed");
  EXPECT_EQ(model.place().maplocationimage().sourceurl(), "https://m/1");
  EXPECT_EQ(model.place().streetviewparams().panothumbnail().sourceurl(), "https://s/1");
  EXPECT_EQ(model.firstshownimageindex(), 0);
}

TEST_F(PlaceAgentTest, PlacesWithoutIdsAreNeverTheSamePlace) {
  show(ParseText<ShowLocalPlaceArgs>(R"pb(name: "One" mapLocationImage { sourceUrl: "https://m/1" })pb"));
  auto first = agent_->detailModel();
  ASSERT_NE(first, nullptr);
  show(ParseText<ShowLocalPlaceArgs>(R"pb(name: "Two")pb"));
  ASSERT_NE(agent_->detailModel(), nullptr);
  // Both places have an empty feature id. Comparing the ids as plain text would call them equal
  // and merge the second into the first.
  EXPECT_NE(agent_->detailModel(), first);
  EXPECT_EQ(agent_->detailModel()->value()->place().name(), "Two");
  EXPECT_FALSE(agent_->detailModel()->value()->place().has_maplocationimage()) << "no map image of another place";
}

TEST_F(PlaceAgentTest, ADirectionsSelectionRunsOnlyTheSelectAction) {
  show(ListOf("a", 2, ShowLocalPlaceListArgs::DIRECTIONS));
  select(agent_->listModel()->value()->items(1));
  // The tap sends one query and opens no detail by itself; in a directions list any detail would
  // have to come as an operation of its own.
  ASSERT_EQ(execution_->userQueries.size(), 1u);
  EXPECT_FALSE(agent_->detailView().has_value());
  EXPECT_TRUE(knowledge_->answers.empty());
  // The query returned, but its answer has not come yet: a second tap sends nothing.
  EXPECT_TRUE(agent_->itemSelectionDisabled()) << "held past the query";
  select(agent_->listModel()->value()->items(0));
  // Still one query: the second tap was dropped and not queued.
  EXPECT_EQ(execution_->userQueries.size(), 1u);
  EXPECT_FALSE(agent_->detailView().has_value());
}

// Each case makes the carousel busy, checks that nothing gets through meanwhile, then runs the
// event that ends it and checks that the next tap works. A new way of making the carousel busy
// needs a row here and one in the failure test below.
TEST_F(PlaceAgentTest, TheBusyCarouselIsFreedOnlyByTheEventsThatEndASelection) {
  const ShowLocalPlaceArgs place = MappedPlace();
  struct Case {
    const char* name;
    ShowLocalPlaceListArgs::AnswerType type;
    // Makes the carousel busy.
    std::function<void()> start;
    // Runs the event that frees it.
    std::function<void()> end;
  };
  auto tapFirst = [this] { tap(0); };
  // Swipes back from the detail and lets the agent settle, so the busy state can be read right
  // after.
  auto back = [this] {
    auto done = agent_->onDetailViewBackSwipe();
    isolate_.runUntilIdle();
    ASSERT_TRUE(done.hasValue());
  };
  const std::vector<Case> cases = {
      {"a directions select action, then a new list", ShowLocalPlaceListArgs::DIRECTIONS, tapFirst,
       [this] { show(ListOf("b", 2, ShowLocalPlaceListArgs::DIRECTIONS)); }},
      {"a directions select action answered by a place detail, then BACK on it", ShowLocalPlaceListArgs::DIRECTIONS,
       [this, tapFirst] {
         // The select action is answered by an operation of its own, which opens a detail. The
         // carousel must stay busy under that detail until BACK, although an answer came.
         tapFirst();
         show(ParseText<ShowLocalPlaceArgs>(R"pb(featureId: "a0")pb"));
         ASSERT_TRUE(agent_->detailView().has_value());
       },
       back},
      {"a categorical select action with its detail, then BACK", ShowLocalPlaceListArgs::CATEGORICAL,
       [this, tapFirst] {
         tapFirst();
         ASSERT_TRUE(agent_->detailView().has_value());
       },
       back},
      {"a property answer, then its end", ShowLocalPlaceListArgs::PROPERTY_ANSWER_PHONE_NUMBER, tapFirst,
       [this] {
         // Completes the answer the fake was holding; until then the property selection is still
         // running.
         knowledge_->pending.complete(Ref<::orrindale::api::ClientOpResult>());
         isolate_.runUntilIdle();
       }},
      {"a map request, then its completed push", ShowLocalPlaceListArgs::CATEGORICAL,
       [this, place] { agent_->showImmersiveMap(place).detach(); isolate_.runUntilIdle(); },
       [this] {
         // The page load has to finish before the view is pushed, and it is the push that frees
         // the carousel.
         finishPage();
         ASSERT_TRUE(agent_->immersiveView().has_value());
       }},
      {"a street-view request, then its completed push", ShowLocalPlaceListArgs::CATEGORICAL,
       [this, place] { agent_->showImmersiveStreetView(place).detach(); isolate_.runUntilIdle(); },
       [this] {
         finishPage();
         ASSERT_TRUE(agent_->immersiveView().has_value());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh agent gives each case a carousel that is not busy, while the fakes go on counting
    // from the case before.
    makeAgent(MapPageSettings{.mapsApiKey = "KEY"});
    show(ListOf("a", 3, c.type));
    c.start();
    ASSERT_TRUE(agent_->itemSelectionDisabled());

    // While busy: no tap, map or street view gets through, and the select query returning changes nothing.
    const size_t queries = execution_->userQueries.size();
    // Together with the query count above and the page count below, this covers the three ways a
    // request can leave the agent.
    const size_t answers = knowledge_->answers.size();
    const size_t pages = webViews_->service->createRequests.size();
    // Taps another card than the one that made the carousel busy, so the block must hold for the
    // whole carousel and not just for one place.
    tap(2);
    // The futures are detached because the proof lies in the fakes' counts, not in the results.
    agent_->showImmersiveMap(place).detach();
    agent_->showImmersiveStreetView(place).detach();
    isolate_.runUntilIdle();
    EXPECT_EQ(execution_->userQueries.size(), queries);
    EXPECT_EQ(knowledge_->answers.size(), answers);
    EXPECT_EQ(webViews_->service->createRequests.size(), pages);
    // The dropped requests must not release the hold that the first one set.
    EXPECT_TRUE(agent_->itemSelectionDisabled());

    c.end();
    EXPECT_FALSE(agent_->itemSelectionDisabled());
    // A tap gets through again.
    tap(1);
    // The sum is used because the list type decides which counter moves: a tap on a
    // property-answer list adds an answer, on any other list a query. Either way it grows by
    // exactly one.
    EXPECT_EQ(execution_->userQueries.size() + knowledge_->answers.size(), queries + answers + 1);
    // Leave nothing pending for the next case.
    if (IsPropertyAnswer(agent_->listModel()->value()->answertype())) {
      // The tap just made opened a new property answer, which is ended here.
      knowledge_->pending.complete(Ref<::orrindale::api::ClientOpResult>());
      isolate_.runUntilIdle();
    }
  }
}

// Each case starts a request that ends in an error or in nothing to show, and the carousel must be
// usable afterwards. A path that forgot to release the hold would leave every later tap ignored.
TEST_F(PlaceAgentTest, EveryFailureFreesTheBusyCarousel) {
  const ShowLocalPlaceArgs place = MappedPlace();
  struct Case {
    const char* name;
    ShowLocalPlaceListArgs::AnswerType type;
    // Starts a request that fails.
    std::function<void()> fail;
  };
  auto tapFirst = [this] { tap(0); };
  const std::vector<Case> cases = {
      {"a directions select query that fails later", ShowLocalPlaceListArgs::DIRECTIONS,
       [this, tapFirst] {
         // Holding the query keeps it open, so the busy state can be seen before the failure
         // arrives.
         execution_->holdUserQueries = true;
         tapFirst();
         EXPECT_TRUE(agent_->itemSelectionDisabled()) << "busy while the query runs";
         execution_->pending.completeError(toolkit::StateError("busy"));
         isolate_.runUntilIdle();
       }},
      {"a categorical select query that fails at once", ShowLocalPlaceListArgs::CATEGORICAL,
       [this, tapFirst] {
         // Here the error comes within the tap itself, so there is no moment at which to observe
         // the busy state; what counts is that none remains.
         execution_->failUserQueries(toolkit::StateError("the voice runtime is busy"));
         tapFirst();
       }},
      {"a property answer that fails", ShowLocalPlaceListArgs::PROPERTY_ANSWER_ADDRESS,
       [this, tapFirst] {
         tapFirst();
         EXPECT_TRUE(agent_->itemSelectionDisabled()) << "busy while the answer runs";
         knowledge_->pending.completeError(toolkit::StateError("no answer"));
         isolate_.runUntilIdle();
       }},
      {"a map page whose asset is missing", ShowLocalPlaceListArgs::CATEGORICAL,
       [this, place] {
         // The page fails before any web view is needed, as its body cannot be built.
         skein_->assets.erase(kMapPageAsset);
         auto shown = agent_->showImmersiveMap(place);
         isolate_.runUntilIdle();
         EXPECT_TRUE(shown.hasError());
       }},
      {"a street view whose web view cannot be made", ShowLocalPlaceListArgs::CATEGORICAL,
       [this, place] {
         // The opposite order of failure: the body is built, but the web view to show it in cannot
         // be made.
         webViews_->service->failCreate = true;
         auto shown = agent_->showImmersiveStreetView(place);
         isolate_.runUntilIdle();
         EXPECT_TRUE(shown.hasError());
       }},
      {"a map request after the carousel's activity is discarded", ShowLocalPlaceListArgs::CATEGORICAL,
       [this, place] {
         // Takes away the activity the map would be pushed into. The request then ends without an
         // error and without a view, and must still release the carousel.
         toolkit::RunUntilComplete(agent_->currentActivity()->requestDiscard());
         isolate_.runUntilIdle();
         ASSERT_TRUE(agent_->currentActivity()->isDisposed());
         auto shown = agent_->showImmersiveMap(place);
         isolate_.runUntilIdle();
         EXPECT_TRUE(shown.hasValue());
         EXPECT_FALSE(agent_->immersiveView().has_value());
       }},
  };
  // One case erases an asset, so the full table is copied before the loop and put back for each
  // case.
  const std::map<std::string, std::string> pageAssets = skein_->assets;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    skein_->assets = pageAssets;
    webViews_->service->failCreate = false;
    makeAgent(MapPageSettings{.mapsApiKey = "KEY"});
    show(ListOf("a", 3, c.type));
    // The case leaves the request finished, so the next line sees the state after the failure.
    c.fail();
    EXPECT_FALSE(agent_->itemSelectionDisabled());
    // A discarded activity takes its carousel with it.
    if (agent_->listModel() == nullptr) continue;
    // The carousel takes taps again.
    execution_->holdUserQueries = false;
    // Clears the error that an earlier step may have left in the fake; otherwise the tap below
    // would fail as well and prove nothing.
    execution_->userQueryError = nullptr;
    const size_t handled = execution_->userQueries.size() + knowledge_->answers.size();
    tap(1);
    // The tap must send one request and make the carousel busy again, which shows a normal
    // selection and not merely a cleared flag.
    EXPECT_EQ(execution_->userQueries.size() + knowledge_->answers.size(), handled + 1);
    EXPECT_TRUE(agent_->itemSelectionDisabled());
    if (IsPropertyAnswer(c.type)) {
      // Ends the answer that the last tap opened, so the next case does not start with it pending.
      knowledge_->pending.complete(Ref<::orrindale::api::ClientOpResult>());
      isolate_.runUntilIdle();
    }
  }
}

TEST_F(PlaceAgentTest, AnOpeningHoursSelectionBecomesAPropertyAnswerAndASecondTapIsDropped) {
  show(ListOf("a", 2, ShowLocalPlaceListArgs::PROPERTY_ANSWER_OPENING_HOURS));
  select(agent_->listModel()->value()->items(0));
  select(agent_->listModel()->value()->items(1));
  // Two taps gave one answer: the first still holds the carousel when the second arrives.
  ASSERT_EQ(knowledge_->answers.size(), 1u);
  EXPECT_TRUE(execution_->userQueries.empty()) << "no select action for a property answer";
  // Compares the serialized request with one generated for a0, which proves that the first tap was
  // kept. The list's attribute name, Opening hours, must be part of it.
  EXPECT_EQ(knowledge_->answers[0].SerializeAsString(),
            GeneratePropertyAnswer(ShowLocalPlaceListArgs::PROPERTY_ANSWER_OPENING_HOURS, "Opening hours",
                                   ListOf("a", 1).items(0).place())
                .SerializeAsString());
  EXPECT_TRUE(agent_->itemSelectionDisabled());
  knowledge_->pending.complete(Ref<::orrindale::api::ClientOpResult>());
  isolate_.runUntilIdle();
  EXPECT_FALSE(agent_->itemSelectionDisabled());

  // A failing answer releases the selection too, and fails the selection.
  knowledge_->fail = true;
  // This answer fails at once. The error must reach the caller through the selection's future, and
  // no detail may open in its place.
  select(agent_->listModel()->value()->items(1));
  EXPECT_FALSE(agent_->itemSelectionDisabled());
  EXPECT_TRUE(selections_.back().hasError());
  EXPECT_FALSE(agent_->detailView().has_value());
}

TEST_F(PlaceAgentTest, ASelectActionHoldsTheCarouselAndItsFailureFreesIt) {
  show(ListOf("a", 2));
  // Keeps the select query open, so everything up to the failure below is checked while it runs.
  execution_->holdUserQueries = true;
  select(agent_->listModel()->value()->items(0), "https://hero/a0");
  // The detail opens at once, with the hero image from the tapped card; it does not wait for the
  // select action.
  ASSERT_TRUE(agent_->detailView().has_value());
  EXPECT_EQ(agent_->detailModel()->value()->herourl(), "https://hero/a0");
  EXPECT_TRUE(agent_->itemSelectionDisabled());
  select(agent_->listModel()->value()->items(1));
  EXPECT_EQ(execution_->userQueries.size(), 1u) << "dropped while the first runs";

  // The select action fails: the carousel and map work again.
  execution_->pending.completeError(toolkit::StateError("busy"));
  // Lets the agent receive the failure before its state is read.
  isolate_.runUntilIdle();
  EXPECT_FALSE(agent_->itemSelectionDisabled());
}

TEST_F(PlaceAgentTest, TwoQuickMapTapsGiveOnePage) {
  show(ListOf("a", 1));
  const ShowLocalPlaceArgs place = MappedPlace();
  // Both requests are made before the isolate runs, so the second one arrives while the first has
  // not created its web view yet.
  auto first = agent_->showImmersiveMap(place);
  auto second = agent_->showImmersiveMap(place);
  isolate_.runUntilIdle();
  finishPage();
  EXPECT_TRUE(first.hasValue()) << (first.hasError() ? first.error().text() : "");
  // The dropped request ends with a value and not with an error, so a quick second tap is not
  // reported as a failure.
  EXPECT_TRUE(second.hasValue());
  EXPECT_EQ(webViews_->service->createRequests.size(), 1u);
  ASSERT_TRUE(agent_->immersiveView().has_value());
  EXPECT_FALSE(agent_->itemSelectionDisabled());

  // The street view after it; then a page whose asset is missing leaves the map usable.
  auto street = agent_->showImmersiveStreetView(place);
  isolate_.runUntilIdle();
  finishPage();
  EXPECT_TRUE(street.hasValue());
  // The count runs on from the map page: one for the map and one for the street view.
  EXPECT_EQ(webViews_->service->createRequests.size(), 2u);
  // Removes the assets after two good pages, so the failure also shows that a page body is fetched
  // again for each request.
  skein_->assets.clear();
  auto broken = agent_->showImmersiveMap(place);
  isolate_.runUntilIdle();
  EXPECT_TRUE(broken.hasError());
  EXPECT_FALSE(agent_->itemSelectionDisabled());
}

TEST_F(PlaceAgentTest, MapPagesNeedHttpsHosts) {
  toolkit::ScopedLogCapture logs;
  // One http host is enough to switch the map pages off; the script host keeps its default here.
  makeAgent(MapPageSettings{.fontHost = "http://fonts.example.test", .mapsApiKey = "KEY"});
  EXPECT_FALSE(agent_->mapPagesEnabled());
  bool logged = false;
  // Reads the structured records, not the formatted lines, because the level matters: the refusal
  // has to be logged as severe.
  for (const auto& record : logs.records()) {
    logged |= record.loggerName == "place_agent" && record.level == toolkit::Level::kSevere &&
              record.message.find("https") != std::string::npos;
  }
  EXPECT_TRUE(logged);
  show(ListOf("a", 1));
  // With the pages off, the request ends with a value, asks for no web view and does not leave the
  // carousel busy.
  auto map = agent_->showImmersiveMap(ListOf("a", 1).items(0).place());
  isolate_.runUntilIdle();
  EXPECT_TRUE(map.hasValue());
  EXPECT_TRUE(webViews_->service->createRequests.empty());
  EXPECT_FALSE(agent_->itemSelectionDisabled());

  struct Case {
    const char* url;
    bool https;
  };
  // A port is allowed. A path, a quote, an empty host, a missing address and any other scheme are
  // refused.
  for (const Case& c : {Case{"https://maps.example.test", true}, Case{"https://maps.example.test:8443", true},
                        Case{"http://maps.example.test", false}, Case{"https://", false},
                        Case{"https://a.test/x", false}, Case{"https://a.test' onload='x", false},
                        Case{"javascript:alert(1)", false}, Case{"", false}}) {
    EXPECT_EQ(IsHttpsHost(c.url), c.https) << c.url;
  }
}

TEST_F(PlaceAgentTest, PhotoMetadataForAPlaceNoLongerShownIsIgnored) {
  show(ListOf("a", 2));
  select(agent_->listModel()->value()->items(0), "https://hero/a0");
  // Pushes the photo view and starts the metadata fetch. The view appears without waiting for the
  // answer, which stays open in the fake.
  auto photos = agent_->showImmersiveImages(agent_->detailModel()->value()->place());
  isolate_.runUntilIdle();
  ASSERT_EQ(geo_->answers.size(), 1u);
  ASSERT_TRUE(agent_->immersiveView().has_value());

  // The user went on to another place before the metadata came.
  show(ParseText<ShowLocalPlaceArgs>(R"pb(featureId: "a1")pb"));
  // The model as it is before the late answer; the comparison below finds any change made to it.
  auto shownNow = agent_->detailModel()->value();
  Ref<testing::geo::FetchGeoMetadataResponse> response;
  response.mutate()->add_photometadata();
  // Frozen once it is complete, then used for both answers, so the two differ only by the place
  // shown when they arrive.
  response.freeze();
  // Completes the fetch made for a0 while a1 is the place shown, so the answer must be dropped.
  geo_->answers[0].complete(response);
  isolate_.runUntilIdle();
  EXPECT_TRUE(ferrane::MessageEquals(*agent_->detailModel()->value(), *shownNow));

  // For the place still shown: appended, hero cleared; a failed fetch only clears the hero.
  auto again = agent_->showImmersiveImages(agent_->detailModel()->value()->place());
  isolate_.runUntilIdle();
  ASSERT_EQ(geo_->answers.size(), 2u);
  geo_->answers[1].complete(response);
  isolate_.runUntilIdle();
  // One photo, not two: the late answer for a0 added nothing to this place.
  EXPECT_EQ(agent_->detailModel()->value()->metadatas_size(), 1);
  geo_->fail = true;
  // BACK frees the carousel that the first selection's select action holds.
  toolkit::RunUntilComplete(agent_->onDetailViewBackSwipe());
  // Selects a place with a hero image once more, as the failed fetch can only be seen to clear a
  // hero that is there. A fresh item stands in if the carousel is gone after BACK.
  select(agent_->listModel() ? agent_->listModel()->value()->items(0) : ListOf("a", 1).items(0), "https://hero/x");
  ASSERT_NE(agent_->detailModel(), nullptr);
  ASSERT_EQ(agent_->detailModel()->value()->herourl(), "https://hero/x");
  agent_->showImmersiveImages(ListOf("a", 1).items(0).place()).detach();
  // The fetch fails during this run. The detail must survive the failure and lose just its hero
  // address.
  isolate_.runUntilIdle();
  ASSERT_NE(agent_->detailModel(), nullptr);
  EXPECT_EQ(agent_->detailModel()->value()->herourl(), "");
}

TEST_F(PlaceAgentTest, TheContributionPolicyOpensInTheAgentsActivity) {
  show(ListOf("a", 1));
  toolkit::RunUntilComplete(agent_->onViewContributionPolicy());
  ASSERT_EQ(browser_->requests.size(), 1u);
  EXPECT_EQ(browser_->requests[0].url(), "https://support.orrindale.invalid/contributionpolicy/answer/7422880");
  // The agent's activity travels with the request, so the page opens there and not in an activity
  // of its own.
  EXPECT_TRUE(browser_->requests[0].has_activity());
  EXPECT_EQ(browser_->requests[0].source(),
            ::logs::proto::visual_element::TidelanternBrowserWindowVisualElementMetadata::LOCAL_PLACE);
}

TEST_F(PlaceAgentTest, TheHandlerIsRegisteredForTheAppletThenBothOperations) {
  // Both dispatchers write into one journal; with one list each, the order between the applet and
  // the operations could not be checked.
  auto journal = std::make_shared<std::vector<std::string>>();
  auto applets = std::make_shared<testing::FakeAppletDispatcher>();
  applets->onRegister = [journal](const auto& request) { journal->push_back("applet " + request.appletname()); };
  auto clientOps = std::make_shared<testing::FakeClientOpDispatcher>();
  clientOps->onRegister = [journal](const auto& request) {
    journal->push_back(request.supportedclientop().clientopname() + " " +
                       std::to_string(request.supportedclientop().version()));
  };
  // SetUp does not provide the two dispatchers, as no other test registers the handler.
  provide(kHost, testing::liborrindale::AppletInvokeDispatcherServiceDescriptor::instance(), applets);
  provide(kHost, testing::liborrindale::ClientOpDispatcherServiceDescriptor::instance(), clientOps);
  auto registered = RegisterPlaceHandler(feature_, testing::liborrindale::AppletInvokeDispatcherServiceClient(feature_),
                                         testing::liborrindale::ClientOpDispatcherServiceClient(feature_),
                                         std::make_shared<protocol::InvokeHandler>(agent_));
  isolate_.runUntilIdle();
  ASSERT_TRUE(registered.hasValue()) << registered.error().text();
  // The applet has to come first, then the list operation, then the single place. The number after
  // each operation is its version.
  EXPECT_EQ(*journal, (std::vector<std::string>{"applet local_place", "ui.SHOW_LOCAL_PLACE_LIST 1",
                                                 "ui.SHOW_LOCAL_PLACE 1"}));
}

// The host side of the photo view: it records the models it is sent.
class PhotoHost final : public ::ferrane::client::impl::ViewProxyInterface {
 public:
  toolkit::Future<void> updateModel(::ferrane::CalleeContext&,
                                    Ref<::ferrane::client::impl::UpdateModelRequest> request) override {
    // Stores a copy of every model in the order of arrival, so the last entry is what a host would
    // show now.
    models.push_back(*::ferrane::client::unpackModel<lp::SlideshowModel>(request->model()));
    return toolkit::MakeFuture();
  }
  toolkit::Future<void> disposeView(::ferrane::CalleeContext&) override { return toolkit::MakeFuture(); }
  std::vector<lp::SlideshowModel> models;
};

TEST_F(PlaceAgentTest, TheShownPhotoViewKeepsFollowingTheDetailAndReportsThePhotoShown) {
  show(ListOf("a", 2));
  select(agent_->listModel()->value()->items(0), "https://hero/a0");
  auto photos = agent_->showImmersiveImages(agent_->detailModel()->value()->place());
  isolate_.runUntilIdle();
  ASSERT_TRUE(photos.hasValue()) << (photos.hasError() ? photos.error().text() : "");
  ASSERT_EQ(geo_->answers.size(), 1u);
  ASSERT_TRUE(agent_->immersiveView().has_value());

  // A host connects to the photo view after it was pushed.
  ASSERT_NE(manager_->focusedActivity(), nullptr);
  // The photo view is the one pushed last, so it is on top of the focused activity.
  auto top = manager_->focusedActivity()->topView();
  ASSERT_NE(top, nullptr);
  // The layout form of the view carries the handle a host needs; a view without one could not be
  // connected.
  auto handle = ::ferrane::client::skeinViewHandleOf(top->toLayoutView().handle());
  ASSERT_TRUE(handle.has_value());
  // The host gets a broker of its own, so its calls reach the view from another agent and not
  // directly.
  auto hostBroker = agent(kHost);
  auto host = std::make_shared<PhotoHost>();
  // Registering the host gives it a handle, which goes into the connect request below so that the
  // view can send its models back.
  auto hostHandle = hostBroker->registerInstance(::ferrane::client::impl::ViewProxyInterfaceDescriptor::instance(), host)
                        .as<::ferrane::client::impl::ViewProxyInterfaceHandle>();
  auto viewClient = ::ferrane::client::impl::ViewHostInterfaceClient::fromHandle(
      hostBroker, Ref<::ferrane::client::impl::ViewHostInterfaceHandle>(handle->hosthandle()));
  Ref<::ferrane::client::impl::ConnectViewRequest> connect;
  *connect.mutate()->mutable_viewproxyhandle() = *hostHandle;
  connect.freeze();
  auto connected = viewClient.connectView(connect);
  isolate_.runUntilIdle();
  ASSERT_TRUE(connected.hasValue()) << connected.error().text();
  ASSERT_TRUE(connected.value()->has_controllerhandle());
  // The first model comes in the answer to the connection itself and not through updateModel, and
  // it already shows the selected place.
  EXPECT_EQ(::ferrane::client::unpackModel<lp::SlideshowModel>(connected.value()->model())->place().featureid(), "a0");

  // The photo metadata comes after the view showed: it reaches the view.
  Ref<testing::geo::FetchGeoMetadataResponse> response;
  response.mutate()->add_photometadata();
  response.freeze();
  // Answers the fetch that has been open since the view was pushed, so the change has to travel
  // from the agent's detail model to the connected host.
  geo_->answers[0].complete(response);
  isolate_.runUntilIdle();
  // Must hold before back() is used, which needs at least one recorded model.
  ASSERT_FALSE(host->models.empty());
  EXPECT_EQ(host->models.back().metadatas_size(), 1);

  // The view reports the photo it shows: it reaches the agent.
  Ref<lp::ImmersiveImageViewControllerHandle> controllerHandle;
  *controllerHandle.mutate()->mutable_internalhandledontinspect() = connected.value()->controllerhandle();
  controllerHandle.freeze();
  // Wraps the untyped handle from the connection in the controller's own client, through which the
  // host reports to the agent's side.
  auto controller = lp::ImmersiveImageViewControllerClient::fromHandle(hostBroker, controllerHandle);
  Ref<google::protobuf::Int32Value> index;
  index.mutate()->set_value(2);
  index.freeze();
  auto reported = controller.onDisplayedImageChange(index);
  isolate_.runUntilIdle();
  ASSERT_TRUE(reported.hasValue()) << reported.error().text();
  // The reported index 2 is stored in the agent's detail model, which closes the loop: models flow
  // to the host, and the photo shown flows back.
  EXPECT_EQ(agent_->detailModel()->value()->firstshownimageindex(), 2);
}

}  // namespace
}  // namespace dockui::features::answers::local_place
