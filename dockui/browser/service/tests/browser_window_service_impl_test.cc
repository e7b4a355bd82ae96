// The browser window service: which requests show a browser view, in which
// activity, what the answer carries, the blocked-site branch, the feedback on
// close and the open window the applet steers.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "dockui/browser/service/tests/browser_window_fixture.h"
#include "orrindale/api/client_input.pb.h"

namespace dockui::browser::service::testing {
namespace {

using ::ferrane::Ref;

// Names under which stackedViews() lists the two kinds of view. The lists run from the oldest view
// to the newest: a blocked page shown over a browser view comes second.
constexpr char kBrowserController[] = "FakeController";
constexpr char kBlockedController[] = "BrowserBlockedControllerImpl";

// An activity manager whose first EnsureActivity or GetActivity answers an
// activity that has gone meanwhile.
class StaleEnsureManager final : public activity::ActivityManagerProxy {
 public:
  // A null `stale` makes this behave as the plain proxy until setStale() arms it. `broker` is
  // passed on by copy because it is used twice in one argument list, where the order of evaluation
  // is not fixed; moving it could leave the client without a broker.
  StaleEnsureManager(std::shared_ptr<::ferrane::Broker> broker, std::shared_ptr<::ferrane::client::ViewsService> views,
                     std::shared_ptr<activity::ActivityProxy> stale)
      : ActivityManagerProxy(broker, activity::proto::ActivityManagerServiceClient(broker), std::move(views)),
        stale_(std::move(stale)) {}
  toolkit::Future<std::shared_ptr<activity::ActivityProxy>> ensureActivity(
      std::vector<activity::proto::ActivityTag> tags) override {
    // ensureActivity and getActivity share the one `stale_` slot, so whichever is called first
    // uses it up for both.
    if (stale_ == nullptr) return ActivityManagerProxy::ensureActivity(std::move(tags));
    // The exchange hands over the stale proxy and empties the slot in one step, so the next lookup
    // goes to the real manager. That lets a fallback after the stale answer succeed.
    return toolkit::MakeFuture(std::exchange(stale_, nullptr));
  }
  toolkit::Future<std::shared_ptr<activity::ActivityProxy>> getActivity(
      Ref<activity::proto::ActivityServiceHandle> handle) override {
    if (stale_ == nullptr) return ActivityManagerProxy::getActivity(std::move(handle));
    return toolkit::MakeFuture(std::exchange(stale_, nullptr));
  }
  toolkit::Future<std::shared_ptr<activity::ActivityProxy>> createActivity() override {
    // Counts each creation asked of this object, including one made by GoneActivity() when it is
    // given this manager. A test that checks the count has to build its gone activity through
    // another manager.
    ++created;
    return ActivityManagerProxy::createActivity();
  }
  int created = 0;
  // Arms the slot later on, for tests in which an earlier open must still get a live activity.
  void setStale(std::shared_ptr<activity::ActivityProxy> stale) { stale_ = std::move(stale); }

 private:
  std::shared_ptr<activity::ActivityProxy> stale_;
};

// A proxy of a new activity that has been discarded.
std::shared_ptr<activity::ActivityProxy> GoneActivity(activity::ActivityManagerProxy& manager) {
  auto gone = toolkit::RunUntilComplete(manager.createActivity());
  toolkit::RunUntilComplete(gone->requestDiscard());
  // The discard has been answered by now, but the proxy learns of the end through work still
  // queued in the isolate. Without this run a caller could get a proxy that does not yet report
  // itself disposed.
  toolkit::Isolate::Current().runUntilIdle();
  return gone;
}

TEST(UrlSchemeTest, TheSchemeIsTheTextBeforeTheFirstColonWhenItIsASchemesName) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"https://example.org/a:b", "https"}, {"HTTP://example.org", "HTTP"}, {"javascript:alert(1)", "javascript"},
      {"view-source:x", "view-source"},     {"example.org/a:b", ""},         {":x", ""},
      {"1http://x", ""},                    {"", ""},                         {"no colon", ""},
  };
  for (const auto& [url, scheme] : cases) EXPECT_EQ(UrlScheme(url), scheme) << url;
}

// The cases run against one service in order, so a page shown by an earlier case is still open for
// the later ones.
TEST_F(BrowserWindowServiceTest, OnlyHttpAndHttpsAndTheDeviceMapPageAreShownOthersAreRefusedBeforeAnyoneSeesThem) {
  makeService();
  struct Case {
    std::string url;
    SourceEnum::Source source;
    std::string refusal;  // empty: shown
  };
  // Three cases pin down the data exception: HTML from IMAGE_SEARCH is refused, plain text from
  // KNOWLEDGE_ANSWERS is refused, and only HTML together with KNOWLEDGE_ANSWERS is shown. The
  // upper-case HTTPS address checks that the scheme is matched without regard to case.
  const std::vector<Case> cases = {
      {"", SourceEnum::KNOWLEDGE_ANSWERS, "Unsupported URL: "},
      {"javascript:alert(document.cookie)", SourceEnum::WEB_CONTENT, "Unsupported URL: javascript"},
      {"file:///data/user/0/settings.xml", SourceEnum::IMAGE_SEARCH, "Unsupported URL: file"},
      {"intent://scan/#Intent;scheme=zxing;end", SourceEnum::COMMUNICATION, "Unsupported URL: intent"},
      {"example.org/page", SourceEnum::KNOWLEDGE_ANSWERS, "Unsupported URL: "},
      {"data:text/html;base64,PGgxPmhpPC9oMT4=", SourceEnum::IMAGE_SEARCH, "Unsupported URL: data"},
      {"data:text/plain;base64,aGk=", SourceEnum::KNOWLEDGE_ANSWERS, "Unsupported URL: data"},
      {"data:text/html;base64,PGgxPm1hcDwvaDE+", SourceEnum::KNOWLEDGE_ANSWERS, ""},
      {"HTTPS://Example.org/Upper", SourceEnum::LOCAL_PLACE, ""},
      {"http://example.org/plain", SourceEnum::UNKNOWN_SOURCE, ""},
  };
  for (const Case& c : cases) {
    // Both logs grow over the whole loop, so each case compares against the sizes taken just
    // before its own call.
    const size_t handled = urlHandler_->urls.size();
    const size_t queries = execution_->machineQueries.size();
    auto call = open(Request(c.url, c.source));
    if (c.refusal.empty()) {
      EXPECT_TRUE(call.hasValue()) << c.url << ": " << HandleOf(call);
      EXPECT_EQ(urlHandler_->urls.size(), handled + 1) << c.url;
      continue;
    }
    // The message carries the scheme and not the address. When no scheme can be read, as for
    // "example.org/page", it ends after the colon and the space.
    EXPECT_EQ(FailureOf(call), std::make_pair(int(util::task::INVALID_ARGUMENT), c.refusal)) << c.url;
    // Neither the interceptors (whose takes are machine queries) nor the host saw it.
    EXPECT_EQ(urlHandler_->urls.size(), handled) << c.url;
    EXPECT_EQ(execution_->machineQueries.size(), queries) << c.url;
  }
  // Only the shown pages made browser views; a refused URL is logged redacted.
  EXPECT_EQ(browserViewsMade(), 1);
  // "document.cookie" stands only in the javascript address above, so finding it in a log line
  // would mean that the refused URL was written out in full.
  for (const auto& line : lines()) EXPECT_EQ(line.find("document.cookie"), std::string::npos) << line;
}

// Covers the two ways a URL is taken over before a window is needed: by the service's own
// interceptor, and by the host through its URL handler. Both count as success, so a caller has to
// check for the view handle and not just for an error.
TEST_F(BrowserWindowServiceTest, TakenUrlsAnswerWithoutAViewHandleAndMakeNoActivity) {
  struct Case {
    std::string name;
    std::string url;
    bool hostHandles;
    std::string line;
  };
  // The host declines in the first case, so a video that still gets no view must have been taken
  // by the interceptor. An empty `line` means that the log is not checked.
  const std::vector<Case> cases = {
      {"video", "https://www.vistreo.com/watch?v=abc123", false, ""},
      {"host", kPage, true, "Vorel handled opening the URL."},
  };
  makeService();
  for (const Case& c : cases) {
    urlHandler_->handled = c.hostHandles;
    auto call = open(Request(c.url));
    ASSERT_TRUE(call.hasValue()) << c.name << ": " << HandleOf(call);
    EXPECT_FALSE(call.value()->has_viewhandle()) << c.name;
    if (!c.line.empty()) {
      EXPECT_EQ(lines().back(), c.line) << c.name;
    }
  }
  // The video went to the voice runtime, the host was not asked about it.
  ASSERT_EQ(execution_->machineQueries.size(), 1u);
  // One entry after two calls shows the order: the interceptors come first, and the host is asked
  // only about what they leave.
  EXPECT_EQ(urlHandler_->urls, std::vector<std::string>{kPage});
  // The family settings were not consulted for either URL, so the blocked-site check comes after
  // both takeovers.
  EXPECT_EQ(familySettings_->asked, 0);
  EXPECT_TRUE(stackedViews().empty());
  EXPECT_EQ(service_->currentController(), nullptr);
}

TEST_F(BrowserWindowServiceTest, APageOpensInTheTaggedActivityWithThe300SecondTimeoutAndLogsItsSource) {
  // Without a URL handler the service must skip the question to the host and go on to open the
  // page. The handler object still exists in the fixture, which lets the test check that it stayed
  // unused.
  makeService(/*withUrlHandler=*/false);
  auto call = open(Request(kPage, SourceEnum::IMAGE_SEARCH));
  ASSERT_TRUE(call.hasValue()) << HandleOf(call);
  EXPECT_TRUE(call.value()->has_viewhandle());
  EXPECT_TRUE(urlHandler_->urls.empty());
  EXPECT_EQ(stackedViews(), std::vector<std::string>{kBrowserController});
  const auto attributes = stackedAttributes();
  // An assertion and not an expectation, because the next line indexes the list.
  ASSERT_EQ(attributes.size(), 1u);
  // The request sets no timeout option, so this value is the service's own default.
  EXPECT_EQ(attributes[0].timeout().seconds(), 300);
  // The activity carries the browser window's tag.
  auto activity = service_->currentActivity();
  ASSERT_NE(activity, nullptr);
  const auto tags = toolkit::RunUntilComplete(activity->activityAttributes())->tag();
  ASSERT_EQ(tags.size(), 1);
  EXPECT_TRUE(tags[0].browserwindowactivity());
  // The new controller got the window's helper and interceptor, a decider that
  // lets every page have the scripts, and was started before it loaded.
  auto controller = service_->currentController();
  ASSERT_NE(controller, nullptr);
  EXPECT_EQ(controller->activity(), activity);
  EXPECT_NE(service_->sendToPhoneHelper(), nullptr);
  EXPECT_EQ(controller->helper(), service_->sendToPhoneHelper());
  EXPECT_EQ(controller->interceptor(), service_->interceptor());
  // Asserted because the next statement calls the function, and an empty one could not be called.
  ASSERT_TRUE(controller->embedding());
  EXPECT_EQ(toolkit::RunUntilComplete(controller->embedding()(Ref<wv::JavascriptEmbeddingRequest>())),
            wv::JS_EMBEDDING_ENABLED);
  // The order matters: a controller is started with its address and source first, and loads only
  // after that. A reused window takes a different path, without a second start.
  EXPECT_EQ(calls(), (std::vector<std::string>{std::string("start ") + kPage + " IMAGE_SEARCH",
                                               std::string("subscribeAndLoadContent ") + kPage}));
  const auto logged = lines();
  ASSERT_GE(logged.size(), 2u);
  EXPECT_EQ(logged[1], "open url request is from: IMAGE_SEARCH");
  EXPECT_EQ(logged[0].find("recipes"), std::string::npos) << logged[0];
}

TEST_F(BrowserWindowServiceTest, TheCallersTimeoutChoiceIsKept) {
  makeService();
  auto request = Request(kPage);
  // Disabling the timeout is a choice in its own right. If the service filled in its 300 seconds
  // here as well, the view would carry two contradicting settings, hence the check below that no
  // timeout is present.
  request.mutable_attributes()->set_timeoutoption(activity::proto::ActivityViewAttributes::DISABLE_TIMEOUT);
  ASSERT_TRUE(open(request).hasValue());
  const auto attributes = stackedAttributes();
  ASSERT_EQ(attributes.size(), 1u);
  EXPECT_FALSE(attributes[0].has_timeout());
  EXPECT_EQ(attributes[0].timeoutoption(), activity::proto::ActivityViewAttributes::DISABLE_TIMEOUT);
}

TEST_F(BrowserWindowServiceTest, TheOpenWindowIsReusedWithItsViewForRequestsNamingNoneOrItsActivity) {
  makeService();
  auto first = open(Request(kPage));
  ASSERT_TRUE(first.hasValue());
  auto controller = service_->currentController();
  auto opened = service_->currentActivity();
  // Marks the journal's length so that calls(before) lists only what the two reusing requests
  // caused, without the start and load of the first page.
  const size_t before = FakeController::journal().size();
  auto second = open(Request("https://example.org/second", SourceEnum::LOCAL_PLACE));
  ASSERT_TRUE(second.hasValue()) << HandleOf(second);
  // Equal handles show that the caller gets the view that is already on screen. This request names
  // no activity, and the third one names the open window's own; both must lead to the same view.
  EXPECT_EQ(HandleOf(second), HandleOf(first));
  auto named = Request("https://example.org/third");
  *named.mutable_activity() = *HandleOfActivity(opened);
  auto third = open(named);
  EXPECT_EQ(HandleOf(third), HandleOf(first));
  // Each reuse resets the controller's model with the new address and source before it loads.
  // There is no "start" entry, since the controller is already running.
  EXPECT_EQ(calls(before), (std::vector<std::string>{
                               "resetControllerModelForReloading https://example.org/second LOCAL_PLACE",
                               "loadContent https://example.org/second",
                               "resetControllerModelForReloading https://example.org/third KNOWLEDGE_ANSWERS",
                               "loadContent https://example.org/third"}));
  EXPECT_EQ(browserViewsMade(), 1);
  EXPECT_EQ(service_->currentController(), controller);
  EXPECT_EQ(service_->currentActivity(), opened);
  EXPECT_EQ(stackedViews(), std::vector<std::string>{kBrowserController});
  EXPECT_NE(std::find(lines().begin(), lines().end(), "reusing the existing foreground browser window to load the URL"),
            lines().end());
}

TEST_F(BrowserWindowServiceTest, ANamedActivityGetsTheBrowserTagOnlyWhenItHasNoTagsAndTheNewWindowIsRemembered) {
  makeService();
  ASSERT_TRUE(open(Request(kPage)).hasValue());
  auto first = service_->currentController();

  auto tagged = toolkit::RunUntilComplete(managerProxy_->createActivity());
  activity::proto::ActivityTag own;
  own.set_knowledgeentitytoken("entity-7");
  // The tag is put on before the request goes out, because the service decides by the tags it
  // finds. One tag of any kind is enough to keep the browser window's tag off, as the size check
  // below shows.
  toolkit::RunUntilComplete(tagged->setAttributes([own](auto& a) { *a.add_tag() = own; }));
  auto request = Request("https://example.org/other");
  *request.mutable_activity() = *HandleOfActivity(tagged);
  auto call = open(request);
  ASSERT_TRUE(call.hasValue()) << HandleOf(call);
  EXPECT_TRUE(call.value()->has_viewhandle());
  const auto tags = toolkit::RunUntilComplete(tagged->activityAttributes())->tag();
  ASSERT_EQ(tags.size(), 1);
  EXPECT_EQ(tags[0].knowledgeentitytoken(), "entity-7");
  // The service now remembers the window in the named activity only.
  EXPECT_NE(service_->currentController(), first);
  // The first window is still open, yet it is not reused: naming another activity asks for a view
  // there, so a second one is made.
  EXPECT_EQ(browserViewsMade(), 2);
}

TEST_F(BrowserWindowServiceTest, AGoneTaggedActivityGivesANewOne) {
  // Made through the fixture's plain manager before it is replaced, so that `created` below counts
  // only what the service creates.
  auto gone = GoneActivity(*managerProxy_);
  ASSERT_TRUE(gone->isDisposed());
  auto manager = std::make_shared<StaleEnsureManager>(feature_, views_, gone);
  // The replacement has to be in place before makeService(), so that the service is built over the
  // manager with the stale answer.
  managerProxy_ = manager;
  makeService();
  auto call = open(Request(kPage));
  ASSERT_TRUE(call.hasValue()) << HandleOf(call);
  EXPECT_TRUE(call.value()->has_viewhandle());
  // The stale activity came from the lookup by tag, and the service answers that with exactly one
  // new activity. An activity named by the caller gets no such replacement.
  EXPECT_EQ(manager->created, 1);
  EXPECT_NE(service_->currentActivity(), gone);
  EXPECT_EQ(stackedViews(), std::vector<std::string>{kBrowserController});
}

TEST_F(BrowserWindowServiceTest, BlockedWebShowsTheBlockedPageWithTheRequestsAttributesAndAnswersNoHandle) {
  makeService();
  // Set after the service was made, so the block must be looked up when a page is opened and not
  // once at construction.
  familySettings_->blocked = true;
  auto request = Request(kPage);
  request.mutable_attributes()->set_timeoutoption(activity::proto::ActivityViewAttributes::DISABLE_TIMEOUT);
  auto call = open(request);
  ASSERT_TRUE(call.hasValue()) << HandleOf(call);
  EXPECT_FALSE(call.value()->has_viewhandle());
  EXPECT_EQ(lines().back(), "Opening the website was blocked for the user");
  EXPECT_EQ(stackedViews(), std::vector<std::string>{kBlockedController});
  // The caller's attributes apply to the blocked page too, not only to a browser view.
  EXPECT_EQ(stackedAttributes()[0].timeoutoption(), activity::proto::ActivityViewAttributes::DISABLE_TIMEOUT);
  auto blocked = service_->blockedController();
  ASSERT_NE(blocked, nullptr);
  EXPECT_EQ(blocked->url(), kPage);
  // No window is open: the applet refuses, and the page's helper is its own.
  EXPECT_EQ(service_->currentController(), nullptr);
  // The service offers a helper only for an open browser window. The blocked page has one as well,
  // but it is reached through the page's controller.
  EXPECT_EQ(service_->sendToPhoneHelper(), nullptr);
  EXPECT_EQ(browserViewsMade(), 0);
  // Closing the page forgets it.
  toolkit::RunUntilComplete(blocked->close());
  // The service drops its reference in work that runs after the close has completed, so the checks
  // below need the isolate to be idle.
  isolate_.runUntilIdle();
  EXPECT_EQ(service_->blockedController(), nullptr);
  // The page owns its helper, so the helper ends with it. This is why a blocked page must not
  // borrow the helper of an open window.
  EXPECT_TRUE(blocked->helper()->isDisposed());
}

TEST_F(BrowserWindowServiceTest, BlockedWebWithTheActivityGoneMeanwhileShowsNothing) {
  // Created while the plain manager is still in place, so the handle in the request is a valid
  // one. Only the answer to the lookup is stale.
  auto named = toolkit::RunUntilComplete(managerProxy_->createActivity());
  // The right-hand side is evaluated first: the gone activity is made by the old manager, and then
  // the new one takes its place.
  managerProxy_ = std::make_shared<StaleEnsureManager>(feature_, views_, GoneActivity(*managerProxy_));
  makeService();
  familySettings_->blocked = true;
  auto request = Request(kPage);
  *request.mutable_activity() = *HandleOfActivity(named);
  auto call = open(request);
  // The loss of the activity is not an error here: the call succeeds with an empty answer, the
  // same answer as when the page is shown.
  ASSERT_TRUE(call.hasValue()) << HandleOf(call);
  EXPECT_FALSE(call.value()->has_viewhandle());
  EXPECT_EQ(service_->blockedController(), nullptr);
  EXPECT_TRUE(stackedViews().empty());
}

TEST_F(BrowserWindowServiceTest, BlockingTheReusedWindowLeavesItOpenWithItsOwnHelper) {
  makeService();
  ASSERT_TRUE(open(Request(kPage)).hasValue());
  auto controller = service_->currentController();
  auto helper = service_->sendToPhoneHelper();
  familySettings_->blocked = true;
  auto call = open(Request("https://example.org/blocked"));
  ASSERT_TRUE(call.hasValue()) << HandleOf(call);
  EXPECT_FALSE(call.value()->has_viewhandle());
  // The blocked page is laid over the browser view and does not replace it, so closing it brings
  // the earlier page back.
  EXPECT_EQ(stackedViews(), (std::vector<std::string>{kBrowserController, kBlockedController}));
  auto blocked = service_->blockedController();
  ASSERT_NE(blocked, nullptr);
  // Closing the blocked page disposes its helper. If the two shared one, the browser view
  // underneath would be left with a dead helper.
  EXPECT_NE(blocked->helper(), helper);
  toolkit::RunUntilComplete(blocked->close());
  isolate_.runUntilIdle();
  // The browser view keeps a working helper and stays the open window.
  EXPECT_FALSE(helper->isDisposalStarted());
  EXPECT_EQ(service_->currentController(), controller);
  EXPECT_EQ(service_->sendToPhoneHelper(), helper);
}

TEST_F(BrowserWindowServiceTest, ClosingTheBrowserViewSendsOneFeedbackQueryWithTheNumericSourceAndClosesTheWindow) {
  makeService();
  ASSERT_TRUE(open(Request(kPage, SourceEnum::LOCAL_PLACE)).hasValue());
  // The reuse changes the source of the page, not of the feedback.
  ASSERT_TRUE(open(Request("https://example.org/second", SourceEnum::IMAGE_SEARCH)).hasValue());
  // The reuse above must not count as a close, so nothing has been sent yet.
  EXPECT_TRUE(feedbackQueries().empty());
  auto activity = service_->currentActivity();
  // Discarding the activity takes the browser view with it, and the end of the view is what
  // triggers the feedback.
  toolkit::RunUntilComplete(activity->requestDiscard());
  isolate_.runUntilIdle();
  const auto sent = feedbackQueries();
  ASSERT_EQ(sent.size(), 1u);
  // The intent is a serialized FunctionCall: its name, then the argument.
  EXPECT_NE(sent[0].find("BrowserRequestFeedback"), std::string::npos) << sent[0];
  // back() is the feedback query because the close was the last thing to send a machine query.
  const auto& input = execution_->machineQueries.back().clientinput();
  EXPECT_EQ(input.clientinputname(), "orrn_input.INTENT");
  knowledge_answers::intent_query::FunctionCall call;
  ::orrindale::api::client_input::IntentInput intent;
  // The payload is wrapped twice: the client input holds a serialized IntentInput, whose `intent`
  // field in turn holds the bytes of the FunctionCall.
  ASSERT_TRUE(intent.ParseFromString(input.params().at("intent_input").protobufdata()));
  const std::string decoded =
      protoc_.decode("knowledge_answers.intent_query.FunctionCall", intent.intent(), {"knowledge_answers/intent_query.proto"});
  // 15 is the number of LOCAL_PLACE, the source of the request that opened the window. The later
  // IMAGE_SEARCH request reused the window and left no trace here.
  EXPECT_EQ(decoded,
            "name: \"BrowserRequestFeedback\"\n"
            "argument {\n  name: \"source\"\n  value {\n    simpleValue {\n      intValue: 15\n    }\n  }\n}\n");
  EXPECT_EQ(service_->currentController(), nullptr);
  EXPECT_EQ(service_->currentActivity(), nullptr);
  EXPECT_EQ(service_->sendToPhoneHelper(), nullptr);
  // The applet reports a missing window inside its response: the call itself succeeds, and the
  // response code carries FAILED_PRECONDITION.
  auto refused = invoke(sdweb::BrowserWindowAppletData().SerializeAsString());
  ASSERT_TRUE(refused.hasValue());
  EXPECT_EQ(refused.value()->responsecode().statuscode(), ::orrindale::api::ResponseCode::FAILED_PRECONDITION);
}

TEST_F(BrowserWindowServiceTest, ClosingAnEarlierWindowSendsItsFeedbackButLeavesTheOpenWindowAlone) {
  makeService();
  ASSERT_TRUE(open(Request(kPage, SourceEnum::MEALS)).hasValue());
  auto earlier = service_->currentActivity();
  auto other = toolkit::RunUntilComplete(managerProxy_->createActivity());
  // Naming a second activity makes the service remember the new window while the first one is
  // still alive, which sets up a close of a window that is no longer the current one.
  auto request = Request("https://example.org/other", SourceEnum::HOME_FEED);
  *request.mutable_activity() = *HandleOfActivity(other);
  auto second = open(request);
  ASSERT_TRUE(second.hasValue());
  // This local hides the fixture's open() for the rest of the test, which is why the last request
  // is made through `this->open`.
  auto open = service_->currentController();
  toolkit::RunUntilComplete(earlier->requestDiscard());
  isolate_.runUntilIdle();
  ASSERT_EQ(feedbackQueries().size(), 1u);
  // The close handler must compare the closing window with the remembered one before it clears
  // anything. Clearing regardless would lose the window that is still open.
  EXPECT_EQ(service_->currentController(), open);
  // Compared by the bytes of the handles, so the check holds even if the service keeps a proxy
  // object of its own for the same activity.
  EXPECT_EQ(HandleOfActivity(service_->currentActivity())->SerializeAsString(),
            HandleOfActivity(other)->SerializeAsString());
  // A new request reuses the window that is still open.
  auto third = this->open(Request("https://example.org/third"));
  EXPECT_EQ(HandleOf(third), HandleOf(second));
  EXPECT_EQ(browserViewsMade(), 2);
}

TEST_F(BrowserWindowServiceTest, AnActivityGoneBeforeTheViewShowsAnswersEmptyAndKeepsTheOpenWindow) {
  auto other = toolkit::RunUntilComplete(managerProxy_->createActivity());
  // Starts unarmed, because the first open below needs a live activity and would otherwise use up
  // the stale answer.
  auto manager = std::make_shared<StaleEnsureManager>(feature_, views_, nullptr);
  managerProxy_ = manager;
  makeService();
  auto first = open(Request(kPage));
  ASSERT_TRUE(first.hasValue());
  auto controller = service_->currentController();
  auto helper = service_->sendToPhoneHelper();
  // GoneActivity() only creates and discards, which does not touch the stale slot. The slot is
  // therefore still full when the next request looks up its activity.
  manager->setStale(GoneActivity(*manager));
  auto request = Request("https://example.org/elsewhere");
  *request.mutable_activity() = *HandleOfActivity(other);
  auto call = open(request);
  ASSERT_TRUE(call.hasValue()) << HandleOf(call);
  EXPECT_FALSE(call.value()->has_viewhandle());
  EXPECT_EQ(lines().back(), "Activity disposed before showing");
  // The window may be remembered only once its view is really shown. Storing the new state earlier
  // would have replaced the working controller and helper by ones without a view.
  EXPECT_EQ(service_->currentController(), controller);
  EXPECT_EQ(service_->sendToPhoneHelper(), helper);
  EXPECT_EQ(HandleOf(open(Request("https://example.org/again"))), HandleOf(first));
  EXPECT_EQ(browserViewsMade(), 1);
}

TEST_F(BrowserWindowServiceTest, ANamedActivityThatIsUnknownFailsTheCall) {
  makeService();
  auto gone = toolkit::RunUntilComplete(managerProxy_->createActivity());
  // The handle goes into the request while the activity still lives; it is discarded only
  // afterwards.
  auto request = Request(kPage);
  *request.mutable_activity() = *HandleOfActivity(gone);
  toolkit::RunUntilComplete(gone->requestDiscard());
  isolate_.runUntilIdle();
  // Here the lookup itself fails, and that fails the call. An activity that is found but turns out
  // to be disposed gives an empty success instead.
  EXPECT_TRUE(open(request).hasError());
  EXPECT_EQ(service_->currentActivity(), nullptr);
  EXPECT_TRUE(stackedViews().empty());
}

TEST_F(BrowserWindowServiceTest, AControllerThatFailsToStartFailsTheCallAndLeavesTheOpenWindow) {
  makeService();
  auto first = open(Request(kPage));
  ASSERT_TRUE(first.hasValue());
  auto controller = service_->currentController();
  auto helper = service_->sendToPhoneHelper();
  auto other = toolkit::RunUntilComplete(managerProxy_->createActivity());
  auto request = Request("https://example.org/other");
  *request.mutable_activity() = *HandleOfActivity(other);
  // Switched on only after the first window has opened, so that the failure hits just the second
  // controller.
  FakeController::failStart() = true;
  auto call = open(request);
  EXPECT_TRUE(call.hasError());
  EXPECT_EQ(service_->currentController(), controller);
  // The new activity must not be remembered either: controller, activity and helper change
  // together or not at all.
  EXPECT_NE(service_->currentActivity(), other);
  EXPECT_EQ(service_->sendToPhoneHelper(), helper);
  EXPECT_FALSE(helper->isDisposalStarted());
  // The pushed controller keeps its own helper for as long as it lives.
  auto failed = views_->last<FakeController>(view::browserViewDescriptor);
  // The view was already pushed when the start failed, so its controller can still be found. These
  // two are assertions because the checks that follow would otherwise be made on the open window's
  // objects.
  ASSERT_NE(failed, controller);
  ASSERT_NE(failed->helper(), helper);
  EXPECT_FALSE(failed->helper()->isDisposalStarted());
  // A controller that never started asks for no feedback when it goes.
  toolkit::RunUntilComplete(other->requestDiscard());
  isolate_.runUntilIdle();
  EXPECT_TRUE(feedbackQueries().empty());
  // The failed controller's helper lives until its view goes with the activity. Disposing it as
  // soon as the start failed would take it away from a view still on the stack.
  EXPECT_TRUE(failed->helper()->isDisposalStarted());
}

// A view that goes while its controller starts (alone, above a blocked page
// that keeps its activity, or with an activity of its own) asks for the
// feedback once, however the start then ends, and is not remembered as the
// open window.
TEST_F(BrowserWindowServiceTest, AViewRemovedWhileItsControllerStartsAsksForFeedbackAndIsNotRemembered) {
  makeService();
  familySettings_->blocked = true;
  // The blocked page stays up through all the cases. It keeps the default activity alive when a
  // browser view above it goes alone, so that view and activity can end separately.
  ASSERT_TRUE(open(Request(kPage)).hasValue());
  ASSERT_EQ(stackedViews(), std::vector<std::string>{kBlockedController});
  familySettings_->blocked = false;
  struct Case {
    const char* name;
    bool alone;  // the view goes alone; else with the activity named for it
    bool startFails;
  };
  // The two flags are independent, so all four combinations are run: how the view goes, and how
  // the pending start ends after that.
  for (const Case& c : {Case{"alone, start fails", true, true}, Case{"alone, start ends", true, false},
                        Case{"with its activity, start fails", false, true},
                        Case{"with its activity, start ends", false, false}}) {
    SCOPED_TRACE(c.name);
    // Cleared for each case, so that the feedback counts below are its own: one when the view
    // goes, and still one after the start has ended.
    execution_->machineQueries.clear();
    auto request = Request("https://example.org/other");
    if (!c.alone) *request.mutable_activity() = *HandleOfActivity(toolkit::RunUntilComplete(managerProxy_->createActivity()));
    // Makes the controller's start wait for a completer kept in heldStarts(), which leaves a gap
    // in which the view can be removed.
    FakeController::holdStart() = true;
    // Made through the client and not with open(), because the call has to stay pending while the
    // test removes the view.
    auto call = bw::BrowserWindowServiceClient(agent(kCallerAgent)).openBrowserWindow(Ref(request));
    isolate_.runUntilIdle();
    ASSERT_FALSE(call.isCompleted()) << HandleOf(call);
    ASSERT_EQ(FakeController::heldStarts().size(), 1u);
    auto starting = views_->last<FakeController>(view::browserViewDescriptor);
    ASSERT_NE(starting, nullptr);

    if (c.alone) {
      toolkit::RunUntilComplete(starting->viewProxy()->dispose());
    } else {
      toolkit::RunUntilComplete(starting->activity()->requestDiscard());
    }
    isolate_.runUntilIdle();
    ASSERT_TRUE(starting->isDisposalStarted());
    // Checks that the case was set up as meant: the activity survives when the view went alone and
    // is gone otherwise.
    ASSERT_EQ(starting->activity()->isDisposed(), !c.alone);
    EXPECT_EQ(feedbackQueries().size(), 1u) << "asked for when the view went";
    EXPECT_TRUE(starting->helper()->isDisposalStarted());

    FakeController::holdStart() = false;
    // The completers are taken out before they are used, and the shared list is cleared, so the
    // next case again finds exactly one held start.
    auto held = std::move(FakeController::heldStarts());
    FakeController::heldStarts().clear();
    if (c.startFails) {
      held[0].completeError(toolkit::AsyncError::Of(toolkit::StateError("the web view went with its view")));
    } else {
      // The start now succeeds for a view that no longer exists. The service has to look at the
      // view again after waiting, or it would remember a dead window and answer its handle.
      held[0].complete();
    }
    isolate_.runUntilIdle();
    ASSERT_TRUE(call.isCompleted());
    if (c.startFails) {
      EXPECT_TRUE(call.hasError());
    } else {
      ASSERT_TRUE(call.hasValue()) << HandleOf(call);
      EXPECT_FALSE(call.value()->has_viewhandle());
    }
    // The end of the start must not ask a second time, whether it failed or not.
    EXPECT_EQ(feedbackQueries().size(), 1u);
    EXPECT_EQ(service_->currentController(), nullptr) << "no window is open";
    EXPECT_EQ(service_->sendToPhoneHelper(), nullptr);
  }
}

TEST_F(BrowserWindowServiceTest, TheAppletIsRegisteredOnceWithoutVersionAndAFailedRegistrationFailsEveryOpen) {
  // Has to be set before makeService(), since the registration is made while the service is being
  // built, as the count right after it shows.
  applets_->failure = toolkit::AsyncError::Of(toolkit::StateError("the dispatcher is gone"));
  makeService();
  ASSERT_EQ(applets_->registrations.size(), 1u);
  EXPECT_EQ(applets_->registrations[0].appletname(), "browser_window");
  EXPECT_FALSE(applets_->registrations[0].has_appletversion());
  // The second attempt shows that the failure is kept: it fails as well, and the count below stays
  // at one because the registration is not tried again.
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto call = open(Request(kPage));
    EXPECT_TRUE(call.hasError()) << attempt;
  }
  EXPECT_EQ(applets_->registrations.size(), 1u);
  EXPECT_TRUE(stackedViews().empty());
  EXPECT_EQ(service_->currentActivity(), nullptr);
}

TEST_F(BrowserWindowServiceTest, UnknownMethodsOfBothInterfacesAreRefused) {
  makeService();
  ::ferrane::CalleeContext context;
  // One service object stands behind both interfaces, so each descriptor gets the same `service_`
  // and must refuse the method by itself.
  for (const ::ferrane::InterfaceDescriptor* descriptor :
       std::vector<const ::ferrane::InterfaceDescriptor*>{&bw::BrowserWindowServiceDescriptor::instance(),
                                                          &liborrindale::AppletInvokeHandlerDescriptor::instance()}) {
    std::string refusal;
    // A refusal may be thrown at once or arrive as a failed call, and both count. "answered"
    // stands for a call that went through, and makes the check below fail with a readable text.
    try {
      auto call = descriptor->handleCall(*feature_, service_, "CloseBrowserWindow", context,
                                         ::ferrane::AnyRef(Ref<google::protobuf::Empty>()));
      isolate_.runUntilIdle();
      refusal = call.hasError() ? call.error().text() : "answered";
    } catch (const toolkit::ArgumentError& e) {
      refusal = e.message();
    }
    // rfind with position 0 tests for a prefix; what follows it is the text of the call context,
    // which is not compared.
    EXPECT_EQ(refusal.rfind("Unknown method: CloseBrowserWindow of ", 0), 0u) << refusal;
  }
}

}  // namespace
}  // namespace dockui::browser::service::testing
