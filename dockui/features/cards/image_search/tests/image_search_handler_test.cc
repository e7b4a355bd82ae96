// The image search handler over the real activity agent: its registrations,
// the routing by result type (web results shown, photo results forwarded to
// the host's photo services), bad arguments, and the search results
// controller it makes.
#include "dockui/features/cards/image_search/image_search_handler.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dockui/activities/activity/testing/activity_agents_fixture.h"
#include "dockui/shell/host/testing/agents_fixture.h"
#include "dockui/features/cards/image_search/tests/image_search_fakes.h"
#include "dockui/activities/activity/activity_agent_module.h"
#include "dockui/activities/activity/activity_timeout.h"
#include "dockui/features/cards/image_search/image_search_module.h"
#include "dockui/features/cards/image_search/search_results_views.view_types.ferrane.h"
#include "dockui/shell/host/testing/fake_applet_dispatcher.h"
#include "dockui/shell/host/testing/fake_client_op_dispatcher.h"
#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/runtime/logging.h"
#include "dockui/protocol/testing/protoc_tool.h"

namespace dockui::features::cards::image_search {
namespace {

namespace activity = ::dockui::activities::activity;
namespace photo_search = ::orrindale::ferrane::tidelantern::features::photo_search;
namespace photo_memories = ::orrindale::ferrane::tidelantern::features::photo_memories;
using ::dockui::shell::testing::AgentsTest;
using ::dockui::shell::testing::FakeAppletDispatcher;
using ::dockui::shell::testing::FakeClientOpDispatcher;
using ::ferrane::Ref;
using ::orrindale::api::ClientOpResult;
using ::orrindale::api::ResponseCode;

// These ids pick the broker an interface is placed in or looked up from: the activity manager runs
// under the first, the handler and its clients under the second, the fakes under the third.
constexpr char kActivityAgent[] = "agent:orrindale.ferrane.tidelantern.system.activity.activity";
constexpr char kImageSearchAgent[] = "agent:orrindale.ferrane.tidelantern.features.image_search.image_search";
constexpr char kHostAgent[] = "agent:host";
// Used both as the message name given to protoc in encode() and as the declared type of the
// payload in the requests, so the bytes and their label agree.
constexpr char kArgsType[] = "orrindale.api.client_op.ui.ShowImagesArgs";

// The two images differ on purpose: the ids d1 and d2 and the heights 200 and 400 let a test tell
// the entries and their order apart. The empty featureTreeRef still counts as present, which the
// model test checks. WEB_SEARCH keeps the request on the path that shows results instead of
// forwarding them.
constexpr char kTwoImages[] = R"pb(
  resultType: WEB_SEARCH
  images { imageId { encryptedDocid: "d1" } thumbnail { width: 300 height: 200 }
           attribution { sourceName: "example.com" sourceTitle: "A red fox" } }
  images { imageId { encryptedDocid: "d2" } thumbnail { width: 100 height: 400 } }
  featureTreeRef {})pb";

// One of the host's photo services: records the request bytes it received and
// answers with a result of its own.
template <class Service>
class FakePhotoService final : public Service {
 public:
  // The text comes back in the error message of the result, so a test can tell which of the two
  // services answered.
  explicit FakePhotoService(std::string answer) : answer_(std::move(answer)) {}
  std::vector<std::string> received;
  // Completes at once with a fixed result whatever the request holds, so a forwarding test depends
  // on the handler's routing and not on a service's own rules.
  toolkit::Future<Ref<ClientOpResult>> invoke(ferrane::CalleeContext&,
                                              Ref<liborrindale::ClientOpRequest> request) override {
    // Serializing keeps unknown fields as well, so comparing these bytes with the sent request
    // shows whether it was passed on whole or rebuilt from its parsed arguments.
    received.push_back(request->SerializeAsString());
    Ref<ClientOpResult> result;
    // The web path answers OK, so NOT_FOUND can't be mistaken for a result the handler made
    // itself.
    result.mutate()->mutable_responsecode()->set_statuscode(ResponseCode::NOT_FOUND);
    result.mutate()->mutable_responsecode()->set_errormessage(answer_);
    return toolkit::MakeFuture(result);
  }

 private:
  std::string answer_;
};
using FakePhotoSearch = FakePhotoService<photo_search::PhotoSearchService>;
using FakePhotoMemories = FakePhotoService<photo_memories::PhotoMemoriesService>;

// Runs the handler against the real activity manager, with fakes standing in for the host's
// services. Tests call the handler through clientOp() or applet(), then look at the outcome from
// outside: the manager's layout and count, the requests the fakes recorded, and the captured log.
class ImageSearchHandlerTest : public activity::testing::ActivityAgentsTest {
 protected:
  // The activity manager and the host's services are put in place before the handler is made, so
  // its clients have something to reach from the first call on.
  void SetUp() override {
    // Done here and again at the end of TearDown, so a test neither starts from nor leaves behind
    // a changed switch.
    activity::testing::resetTimeoutSwitch();
    startActivityManager(kActivityAgent);
    auto broker = agent(kActivityAgent);
    provide(kHostAgent, liborrindale::ClientOpDispatcherServiceDescriptor::instance(), clientOps_);
    provide(kHostAgent, liborrindale::AppletInvokeDispatcherServiceDescriptor::instance(), applets_);
    provide(kHostAgent, photo_search::PhotoSearchServiceDescriptor::instance(), photoSearch_);
    provide(kHostAgent, photo_memories::PhotoMemoriesServiceDescriptor::instance(), photoMemories_);
    provide(kHostAgent, ::orrindale::ferrane::tidelantern::system::browser_window::BrowserWindowServiceDescriptor::instance(),
            std::make_shared<testing::FakeBrowserWindow>());
    provide(kHostAgent, ::orrindale::ferrane::services::http::HttpServiceDescriptor::instance(),
            std::make_shared<testing::FakeHttp>());
    // Has to be set before the next two lines: the views service and the clients built in
    // makeHandler() are constructed over this broker.
    feature_ = agent(kImageSearchAgent);
    views_ = std::make_shared<::ferrane::client::ViewsServiceImpl>(feature_, std::nullopt);
    // The default handler has both photo services. A test of a missing one makes its own with
    // makeHandler() and passes it to clientOp().
    handler_ = makeHandler(true, true);
  }
  // Takes things down from the outside in: the handler, then the activities it opened, then the
  // manager and the idle service, and last the agents they ran in. Discarding activities needs a
  // manager that still works, so it comes before the disposal.
  void TearDown() override {
    handler_.reset();
    // The discard's future is not waited on here; running the loop on the next line is what
    // carries it out.
    internal().discardAllActivities().detach();
    isolate_.runUntilIdle();
    toolkit::RunUntilComplete(manager_->dispose());
    toolkit::RunUntilComplete(idle_->dispose());
    endAgents();
    activity::testing::resetTimeoutSwitch();
  }

  // A handler over the agent's clients; the photo service clients are present
  // only when asked for (the host provides both services all the time).
  std::shared_ptr<ImageSearchHandler> makeHandler(bool withSearch, bool withMemories) {
    // Both start empty, and an empty optional is how the handler learns that a photo service is
    // missing. The host's registration doesn't change, so a failure in that case comes from the
    // absent client.
    std::optional<PhotoSearchClient> search;
    std::optional<PhotoMemoriesClient> memories;
    if (withSearch) search = PhotoSearchClient(feature_);
    if (withMemories) memories = PhotoMemoriesClient(feature_);
    // Local copies let the lambdas below capture the shared pointers by value, so the factory
    // holds its own references and doesn't depend on the fixture object.
    auto views = views_;
    auto broker = feature_;
    auto factory = SearchResultsControllerImplFactoryModule::provideSearchResultsControllerImplFactory(
        [views] { return std::shared_ptr<::ferrane::client::ViewsService>(views); },
        [broker] { return std::make_shared<BrowserWindowClient>(broker); },
        [broker] { return std::make_shared<HttpClient>(broker); });
    // Built through the module's provider functions, so the wiring the module does is exercised
    // together with the handler.
    return ImageSearchModule::provideImageSearchHandler(
        feature_, liborrindale::AppletInvokeDispatcherServiceClient(feature_),
        liborrindale::ClientOpDispatcherServiceClient(feature_), search, memories,
        activity::ActivityManagerClientModule::provideActivityManagerProxy(
            feature_, activity::proto::ActivityManagerServiceClient(feature_), views_),
        factory);
  }

  // Turns protobuf text into wire bytes with protoc. The last argument names the .proto file that
  // declares the type, so a type from another file would need its own entry there.
  std::string encode(const std::string& text) {
    return protoc_.encode(kArgsType, text, {"orrindale/api/client_op/ui.proto"});
  }
  // "ui.SHOW_IMAGES" with `bytes` as its first argument (none when absent).
  static Ref<liborrindale::ClientOpRequest> Request(const std::optional<std::string>& bytes, int interaction = 5) {
    Ref<liborrindale::ClientOpRequest> request;
    auto* op = request.mutate()->mutable_clientop();
    op->set_clientopname(kShowImagesClientOp);
    // Absent and empty differ. With nullopt the operation has no argument entry and the call fails
    // with an ArgumentError; with an empty string there is an entry whose payload reads as a
    // message with no fields set, and the request goes to photo search.
    if (bytes) {
      auto* arg = op->mutable_args()->add_arg();
      arg->set_key("show_images_args");
      arg->mutable_value()->set_protobuftype(kArgsType);
      arg->mutable_value()->set_protobufdata(*bytes);
    }
    // The interaction id serves as a marker: a test passes its own number, such as 41, and looks
    // for it in the attributes of the shown view to prove that the context travelled along.
    request.mutate()->mutable_clientopcontext()->set_interactionid(interaction);
    return request;
  }
  // Calls the handler directly, without a broker between, and runs the loop until nothing is left
  // to do. The returned future may still be pending or hold an error, so callers check
  // isCompleted() before they read the value.
  toolkit::Future<Ref<ClientOpResult>> clientOp(std::shared_ptr<ImageSearchHandler> handler,
                                                Ref<liborrindale::ClientOpRequest> request) {
    ferrane::CalleeContext context;
    auto answer = handler->onClientOpReceived(context, request);
    isolate_.runUntilIdle();
    return answer;
  }
  // The applet counterpart of clientOp(). The same bytes travel as the applet's data payload
  // instead of an argument entry, and the call goes to the default handler_.
  toolkit::Future<Ref<ClientOpResult>> applet(const std::string& bytes, int interaction = 6) {
    Ref<liborrindale::AppletInvokeRequest> request;
    request.mutate()->mutable_args()->set_name(kImageSearchApplet);
    request.mutate()->mutable_args()->mutable_appletdatapayload()->set_protobuftype(kArgsType);
    request.mutate()->mutable_args()->mutable_appletdatapayload()->set_protobufdata(bytes);
    request.mutate()->mutable_clientopcontext()->set_interactionid(interaction);
    ferrane::CalleeContext context;
    auto answer = handler_->onAppletInvokeReceived(context, request);
    isolate_.runUntilIdle();
    return answer;
  }

  // Reaches the manager's internal interface, which the fixture uses to count, list and discard
  // activities without going through the handler under test.
  activity::proto::InternalActivityManagerServiceClient internal() {
    return activity::proto::InternalActivityManagerServiceClient(feature_);
  }
  int activityCount() { return toolkit::RunUntilComplete(internal().getActivityCount())->value(); }
  // Reads the views stacked in the current layout, which is not a list of what was ever opened:
  // after two web requests in a row it holds one entry, the second one's.
  std::vector<activity::proto::ActivityViewAttributes> shownAttributes() {
    std::vector<activity::proto::ActivityViewAttributes> all;
    const auto layout = toolkit::RunUntilComplete(internal().getActivitiesLayout());
    for (const auto& view : layout->stackedviews()) all.push_back(view.attributes());
    return all;
  }
  // Filtered by level and logger name, so that log lines from the activity manager or other agents
  // can't upset a test that compares the whole list.
  std::vector<std::string> warnings() const {
    std::vector<std::string> all;
    for (const auto& record : log_.records()) {
      if (record.level == toolkit::Level::kWarning && record.loggerName == kImageSearchLogger) {
        all.push_back(record.message);
      }
    }
    return all;
  }

  std::shared_ptr<::ferrane::BrokerImpl> feature_;
  std::shared_ptr<::ferrane::client::ViewsServiceImpl> views_;
  // The four fakes are shared with the host agent, which gets them in SetUp. The fixture keeps its
  // own pointers so that tests can read what was recorded or set a failure after registration.
  std::shared_ptr<FakeClientOpDispatcher> clientOps_ = std::make_shared<FakeClientOpDispatcher>();
  std::shared_ptr<FakeAppletDispatcher> applets_ = std::make_shared<FakeAppletDispatcher>();
  std::shared_ptr<FakePhotoSearch> photoSearch_ = std::make_shared<FakePhotoSearch>("from photo search");
  std::shared_ptr<FakePhotoMemories> photoMemories_ = std::make_shared<FakePhotoMemories>("from photo memories");
  std::shared_ptr<ImageSearchHandler> handler_;
  // Captures for the whole life of the fixture, so a test that checks several cases has to clear
  // it between them.
  toolkit::ScopedLogCapture log_;
  dockui::protocol::testing::ProtocTool protoc_;
};

// Checks what init() sends to the two dispatchers, and then that the handle it sent can really be
// called.
TEST_F(ImageSearchHandlerTest, InitRegistersTheAppletWithoutVersionAndTheOperationWithVersion9) {
  ferrane::CalleeContext context;
  toolkit::RunUntilComplete(handler_->init(context));
  ASSERT_EQ(applets_->registrations.size(), 1u);
  EXPECT_EQ(applets_->registrations[0].appletname(), "imagesearch");
  // Tests presence and not a value: a version explicitly set to 0 would fail here.
  EXPECT_FALSE(applets_->registrations[0].has_appletversion());
  EXPECT_EQ(applets_->registrations[0].handle().internalhandledontinspect().interfaceid().id(),
            "orrindale.ferrane.tidelantern.system.services.liborrindale.AppletInvokeHandler");
  ASSERT_EQ(clientOps_->registrations.size(), 1u);
  EXPECT_EQ(clientOps_->registrations[0].supportedclientop().clientopname(), "ui.SHOW_IMAGES");
  EXPECT_EQ(clientOps_->registrations[0].supportedclientop().version(), 9);

  // The registered handle reaches this handler.
  auto registered =
      liborrindale::ClientOpHandlerClient::fromHandle(feature_, Ref(clientOps_->registrations[0].handle()));
  // Unlike clientOp(), this goes through the registered handle and the broker, so it would fail if
  // init() had exported the wrong interface or none.
  auto shown = registered.onClientOpReceived(Request(encode(kTwoImages)));
  isolate_.runUntilIdle();
  ASSERT_TRUE(shown.isCompleted() && shown.hasValue()) << (shown.hasError() ? shown.error().text() : "");
  EXPECT_EQ(shown.value()->responsecode().statuscode(), ResponseCode::OK);
  EXPECT_EQ(activityCount(), 1);
}

TEST_F(ImageSearchHandlerTest, EitherFailedRegistrationFailsTheStartAfterBothWereSent) {
  // One round for each dispatcher, so the result can't depend on which of the two registrations
  // fails.
  for (const bool appletFails : {true, false}) {
    SCOPED_TRACE(appletFails ? "applet" : "client op");
    // The handler and fakes are shared by both rounds. Without the clearing, the second round
    // would count two registrations, and the failure set in the first would still be active.
    applets_->registrations.clear();
    clientOps_->registrations.clear();
    applets_->failure.reset();
    clientOps_->failure.reset();
    (appletFails ? applets_->failure : clientOps_->failure) =
        toolkit::AsyncError::Of(toolkit::StateError("dispatcher gone"));
    ferrane::CalleeContext context;
    auto started = handler_->init(context);
    isolate_.runUntilIdle();
    ASSERT_TRUE(started.isCompleted());
    EXPECT_TRUE(started.hasError());
    // Both fakes hold one registration although one of them failed, so init() does not give up on
    // the second after an error from the first.
    EXPECT_EQ(applets_->registrations.size(), 1u);
    EXPECT_EQ(clientOps_->registrations.size(), 1u);
  }
}

TEST_F(ImageSearchHandlerTest, WebResultsOpenATransientFocusedActivityAndAnswerOk) {
  // 41 differs from the helper's default of 5, so finding it in the attributes below can't be a
  // coincidence.
  auto answer = clientOp(handler_, Request(encode(kTwoImages), 41));
  ASSERT_TRUE(answer.isCompleted() && answer.hasValue()) << (answer.hasError() ? answer.error().text() : "");
  EXPECT_EQ(answer.value()->responsecode().statuscode(), ResponseCode::OK);
  EXPECT_EQ(activityCount(), 1);
  const auto attributes = shownAttributes();
  ASSERT_EQ(attributes.size(), 1u);
  const auto& a = attributes[0];
  EXPECT_EQ(a.mode(), activity::proto::TRANSIENT);
  EXPECT_EQ(a.timeout().seconds(), 60);
  EXPECT_TRUE(a.suggestionsenabled());
  // The results are a sideways carousel, hence horizontal and "next" but not vertical. The detail
  // list that opens on top of it reports vertical scrolling instead.
  EXPECT_TRUE(a.screennavigationcontext().capabilities().horizontallyscrollable());
  EXPECT_TRUE(a.screennavigationcontext().capabilities().nextable());
  EXPECT_FALSE(a.screennavigationcontext().capabilities().verticallyscrollable());
  EXPECT_EQ(a.clientopcontext().interactionid(), 41);
  EXPECT_TRUE(photoSearch_->received.empty());
  EXPECT_TRUE(photoMemories_->received.empty());

  // Each request shows in a new activity of its own, which takes the foreground.
  auto again = clientOp(handler_, Request(encode(kTwoImages), 42));
  ASSERT_TRUE(again.isCompleted() && again.hasValue());
  const auto now = shownAttributes();
  // Still one entry after the second request, and its id is 42: the first results are no longer in
  // the stacked views.
  ASSERT_EQ(now.size(), 1u);
  EXPECT_EQ(now[0].clientopcontext().interactionid(), 42);
}

TEST_F(ImageSearchHandlerTest, PhotoResultsGoUnchangedToTheirServiceWhoseAnswerIsTheHandlers) {
  struct Case {
    const char* name;
    std::string bytes;
    bool memories;
  };
  // Eight of the nine cases expect photo search and the last expects photo memories. Empty bytes
  // parse to a message without a result type, which is treated like the unspecified one named in
  // the second case.
  const Case cases[] = {
      {"unspecified from empty bytes", "", false},
      {"unspecified", encode("resultType: RESULT_TYPE_UNSPECIFIED images { imageId { encryptedDocid: \"p\" } }"), false},
      {"personal photo search", encode("resultType: PERSONAL_PHOTO_SEARCH"), false},
      {"all personal photos", encode("resultType: ALL_PERSONAL_PHOTOS"), false},
      {"user query image", encode("resultType: USER_QUERY_IMAGE"), false},
      {"translated image", encode("resultType: TRANSLATED_IMAGE"), false},
      {"pivots", encode("resultType: PIVOTS"), false},
      {"recent searches", encode("resultType: RECENT_SEARCHES"), false},
      {"memories", encode("resultType: PERSONAL_PHOTO_MEMORIES images { imageId { encryptedDocid: \"m\" } }"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fakes live through the whole loop, so their lists are emptied to make the count of one
    // below belong to the current case.
    photoSearch_->received.clear();
    photoMemories_->received.clear();
    auto request = Request(c.bytes);
    // An unknown field of the request travels too: the request goes as it came.
    request.mutate()->GetReflection()->MutableUnknownFields(request.mutate())->AddLengthDelimited(900, "extra");
    auto answer = clientOp(handler_, request);
    ASSERT_TRUE(answer.isCompleted() && answer.hasValue()) << (answer.hasError() ? answer.error().text() : "");
    EXPECT_EQ(answer.value()->responsecode().statuscode(), ResponseCode::NOT_FOUND);
    EXPECT_EQ(answer.value()->responsecode().errormessage(),
              c.memories ? "from photo memories" : "from photo search");
    // Picks the expected receiver and the one that must stay untouched. For "memories" the
    // received list is the memories fake's and the other is the search fake's; in the remaining
    // cases they swap.
    const auto& received = c.memories ? photoMemories_->received : photoSearch_->received;
    const auto& other = c.memories ? photoSearch_->received : photoMemories_->received;
    ASSERT_EQ(received.size(), 1u);
    // Compares whole requests byte for byte, including unknown field 900, so a handler that copied
    // just the fields it knows would fail.
    EXPECT_EQ(received[0], request->SerializeAsString());
    EXPECT_TRUE(other.empty());
  }
  // Forwarding leaves the display to the photo service, so the handler must not have opened an
  // activity in any of the cases.
  EXPECT_EQ(activityCount(), 0);
}

TEST_F(ImageSearchHandlerTest, AMissingPhotoServiceWarnsAndFailsAsUnsupported) {
  struct Case {
    bool withSearch, withMemories;
    const char* resultType;
    const char* service;
  };
  // Every case withholds the service its result type needs and keeps the other one, so falling
  // back to the service that is present would be caught by the empty lists at the end.
  const Case cases[] = {
      {true, false, "PERSONAL_PHOTO_MEMORIES", "PhotoMemoriesService"},
      {false, true, "PERSONAL_PHOTO_SEARCH", "PhotoSearchService"},
      {false, true, "RESULT_TYPE_UNSPECIFIED", "PhotoSearchService"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.service);
    // The warnings are compared as a complete list of one, so the previous case's warning must be
    // gone.
    log_.clear();
    auto handler = makeHandler(c.withSearch, c.withMemories);
    auto answer = clientOp(handler, Request(encode(std::string("resultType: ") + c.resultType)));
    ASSERT_TRUE(answer.isCompleted() && answer.hasError());
    // ErrorAs gives null when the error is of another type, so the check below guards the use of
    // error->message().
    const auto* error = toolkit::ErrorAs<toolkit::UnsupportedError>(answer.error().error);
    ASSERT_NE(error, nullptr) << answer.error().text();
    // The caller's error and the log have different texts. For memories the error reads
    // "PhotoMemoriesService is not available." while the warning also names
    // image_search_client_op_handler.
    EXPECT_EQ(error->message(), std::string(c.service) + " is not available.");
    EXPECT_EQ(warnings(), std::vector<std::string>{std::string(c.service) +
                                                   " is not available for image_search_client_op_handler"});
  }
  EXPECT_TRUE(photoSearch_->received.empty());
  EXPECT_TRUE(photoMemories_->received.empty());
}

TEST_F(ImageSearchHandlerTest, TheAppletAlwaysOpensTheWebResultsWithItsContext) {
  // The last two types would be forwarded to a photo service if they came as a client operation.
  // As applet calls they must open the web results, so the applet path may not share that routing.
  for (const char* type : {"WEB_SEARCH", "PERSONAL_PHOTO_SEARCH", "PERSONAL_PHOTO_MEMORIES"}) {
    SCOPED_TRACE(type);
    // Clears away the previous round's activity first, so the single view found below can't be a
    // leftover.
    internal().discardAllActivities().detach();
    isolate_.runUntilIdle();
    auto answer = applet(encode(std::string("resultType: ") + type + " images { imageId { encryptedDocid: \"a\" } }"), 9);
    ASSERT_TRUE(answer.isCompleted() && answer.hasValue()) << (answer.hasError() ? answer.error().text() : "");
    EXPECT_EQ(answer.value()->responsecode().statuscode(), ResponseCode::OK);
    const auto attributes = shownAttributes();
    ASSERT_EQ(attributes.size(), 1u);
    EXPECT_EQ(attributes[0].mode(), activity::proto::TRANSIENT);
    EXPECT_EQ(attributes[0].clientopcontext().interactionid(), 9);
  }
  EXPECT_TRUE(photoSearch_->received.empty());
  EXPECT_TRUE(photoMemories_->received.empty());
}

TEST_F(ImageSearchHandlerTest, UnreadableOrMissingArgumentsFailTheCallAndShowNothing) {
  // The length is given explicitly so the string is made of exactly these three bytes. The test
  // relies on their not parsing as the arguments message.
  const std::string garbage("\x0a\xff\xff", 3);
  struct Case {
    const char* name;
    std::optional<std::string> clientOpBytes;  // nullopt: the applet with `garbage`
    bool noArgument;
  };
  for (const Case& c : {Case{"no argument entry", std::nullopt, true}, Case{"client op bytes", garbage, false},
                        Case{"applet bytes", std::nullopt, false}}) {
    SCOPED_TRACE(c.name);
    // noArgument is looked at first, then clientOpBytes, and the applet is what remains. "no
    // argument entry" and "applet bytes" both have nullopt bytes, so the flag alone tells them
    // apart.
    toolkit::Future<Ref<ClientOpResult>> answer =
        c.noArgument ? clientOp(handler_, Request(std::nullopt))
                     : (c.clientOpBytes ? clientOp(handler_, Request(c.clientOpBytes)) : applet(garbage));
    ASSERT_TRUE(answer.isCompleted() && answer.hasError());
    // Bad input has its own error type, distinct from the UnsupportedError of a missing photo
    // service, and it comes back through the future.
    EXPECT_NE(toolkit::ErrorAs<toolkit::ArgumentError>(answer.error().error), nullptr) << answer.error().text();
  }
  EXPECT_EQ(activityCount(), 0);
  EXPECT_TRUE(photoSearch_->received.empty());
}

TEST_F(ImageSearchHandlerTest, TheViewTypeCarriesItsIdsAndAnEmptyModel) {
  const ::ferrane::client::ViewTypeDescriptor& view = results_views::searchResultsViewDescriptor;
  // The id is compared as a literal, so renaming or moving the view's code can't change it
  // unnoticed.
  EXPECT_EQ(view.id,
            "SearchResultsView (/orrindale.ferrane.tidelantern.features.image_search/lib/src/search_result_view)");
  EXPECT_EQ(view.name, "searchResultsViewDescriptor");
  ::ferrane::AnyRef empty = view.createEmptyModel();
  // The empty model already carries its message type, even though no model was supplied.
  EXPECT_EQ(empty.typeName(), "orrindale.ferrane.tidelantern.features.image_search.proto.SearchResultsModel");
}

// ---- The search results controller ------------------------------------------------------------------------------

class SearchResultsControllerTest : public ImageSearchHandlerTest {
 protected:
  // Builds the controller straight from its factory, without the handler, so a test can pass its
  // own opener and watch what a tapped card asks for. The arguments come as protobuf text and the
  // client operation context is empty.
  std::shared_ptr<SearchResultsControllerImpl> make(const std::string& argsText, DetailListOpener opener) {
    auto activity = toolkit::RunUntilComplete(activity::ActivityManagerClientModule::provideActivityManagerProxy(
                                                  feature_, activity::proto::ActivityManagerServiceClient(feature_), views_)
                                                  ->createActivity());
    // Kept so that tests can compare it with the activity in an opened request, or bring it into
    // focus themselves.
    activity_ = activity;
    auto views = views_;
    SearchResultsControllerImplFactory factory(
        [views] { return std::shared_ptr<::ferrane::client::ViewsService>(views); },
        [this] { return BrowserWindowClient(feature_); }, [this] { return HttpClient(feature_); }, std::move(opener));
    ShowImagesArgs args;
    args.ParseFromString(encode(argsText));
    return toolkit::RunUntilComplete(factory.create(activity, args, liborrindale::ClientOpContext(), parent_));
  }
  // The controller's lifecycle parent is disposed and the activity released while the manager and
  // the agents still run; the base class then ends those.
  void TearDown() override {
    toolkit::RunUntilComplete(parent_->dispose());
    activity_.reset();
    ImageSearchHandlerTest::TearDown();
  }
  std::shared_ptr<activity::ActivityProxy> activity_;
  std::shared_ptr<ferrane::DefaultLifecycleHost> parent_ = std::make_shared<ferrane::DefaultLifecycleHost>();
};

TEST_F(SearchResultsControllerTest, TheModelHoldsTheImagesAsTopLevelEntriesAndTheTreeRef) {
  // No opener is needed, because this test reads the model and taps nothing.
  auto controller = make(kTwoImages, nullptr);
  const auto model = controller->activityViewProxy()->model();
  ASSERT_EQ(model->imagelist().images_size(), 2);
  // The id sits directly on the entry and the primary image id stays empty, which marks it as a
  // result in its own right and not as an image related to another.
  EXPECT_EQ(model->imagelist().images(0).id().zorvetid().encrypteddocid(), "d1");
  EXPECT_FALSE(model->imagelist().images(0).id().primaryimageid().has_zorvetid());
  EXPECT_EQ(model->imagelist().images(1).data().thumbnail().height(), 400);
  // The index exists twice, in the image list and on the model itself, and both start at the first
  // card.
  EXPECT_EQ(model->imagelist().firstshownimageindex(), 0);
  EXPECT_EQ(model->firstshownimageindex(), 0);
  EXPECT_TRUE(model->has_featuretreeref());
}

TEST_F(SearchResultsControllerTest, OpenImageDetailOpensTheListAtTheCardAndFollowsItsPages) {
  // Declared before the controller, whose opener holds a reference to it.
  std::vector<DetailListRequest> opened;
  auto controller = make(kTwoImages, [&opened](DetailListRequest request) {
    opened.push_back(std::move(request));
    return toolkit::MakeFuture();
  });
  Ref<google::protobuf::Int32Value> index;
  // Indexes count from 0, so 1 is the second card, d2.
  index.mutate()->set_value(1);
  ferrane::CalleeContext context;
  toolkit::RunUntilComplete(controller->openImageDetail(context, index));
  ASSERT_EQ(opened.size(), 1u);
  // This reference stays valid as long as nothing more is added to the vector, which holds because
  // the bad indexes below open nothing.
  const DetailListRequest& request = opened[0];
  EXPECT_EQ(request.activity, activity_);
  EXPECT_EQ(request.initialIndex, 1);
  ASSERT_EQ(request.images.size(), 2u);
  EXPECT_EQ(request.images[1].id().zorvetid().encrypteddocid(), "d2");
  ASSERT_TRUE(request.attributes.has_value());
  // Checks presence and value separately: the flag has to be set explicitly to false, and leaving
  // it out would fail.
  EXPECT_TRUE((*request.attributes)->has_herotransitiondestination());
  EXPECT_FALSE((*request.attributes)->herotransitiondestination());

  // The page the user moves to becomes the carousel's first-shown card.
  request.onPageShown(1);
  EXPECT_EQ(controller->activityViewProxy()->model()->imagelist().firstshownimageindex(), 1);
  // Holds on to the current model so its address can be compared after the repeated call. The same
  // object means the controller published no new model for an unchanged index.
  const auto before = controller->activityViewProxy()->model();
  request.onPageShown(1);
  EXPECT_EQ(&controller->activityViewProxy()->model().get(), &before.get()) << "an equal index changes nothing";

  // A tapped index outside the cards fails and opens nothing.
  for (int bad : {-1, 2}) {
    // With two cards the valid range is 0 to 1, so -1 and 2 are the nearest values outside it at
    // either end.
    index.mutate()->set_value(bad);
    auto answer = controller->openImageDetail(context, index);
    isolate_.runUntilIdle();
    ASSERT_TRUE(answer.isCompleted() && answer.hasError()) << bad;
    EXPECT_NE(toolkit::ErrorAs<toolkit::IndexError>(answer.error().error), nullptr) << answer.error().text();
  }
  EXPECT_EQ(opened.size(), 1u);
}

TEST_F(SearchResultsControllerTest, TheModulesOpenerPushesTheDetailListOntoTheActivity) {
  // Uses the real opener from the module in place of a recording one, so the detail list is
  // actually built on the activity.
  auto controller = make(kTwoImages, openDetailList());
  Ref<google::protobuf::Int32Value> index;
  index.mutate()->set_value(1);
  ferrane::CalleeContext context;
  auto answer = controller->openImageDetail(context, index);
  isolate_.runUntilIdle();
  ASSERT_TRUE(answer.isCompleted() && !answer.hasError()) << (answer.hasError() ? answer.error().text() : "");
  // make() creates the activity without showing it. It has to take the foreground before its views
  // turn up in the layout that shownAttributes() reads.
  toolkit::RunUntilComplete(activity_->requestFocus());
  const auto attributes = shownAttributes();
  ASSERT_EQ(attributes.size(), 1u);
  // These values are the detail list's: the results view below it has suggestions enabled and no
  // vertical scrolling, so they show which of the two is on top.
  EXPECT_FALSE(attributes[0].suggestionsenabled());
  EXPECT_TRUE(attributes[0].screennavigationcontext().capabilities().verticallyscrollable());
  EXPECT_FALSE(attributes[0].herotransitiondestination());
}

}  // namespace
}  // namespace dockui::features::cards::image_search
