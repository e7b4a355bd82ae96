// The report pages: their controllers on a browser activity of the real
// activity agent (what a report sends, what is pushed and removed, and what
// "Home" ends), and their screens through the view harness.
#include "dockui/browser/pages/report_controllers.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dockui/browser/pages/report_views.h"
#include "dockui/client/portals.h"
#include "dockui/client/testing/view_testing.h"
#include "dockui/presenter/widgets.theme/theme.h"
#include "dockui/shell/deployment/messages.h"
#include "dockui/app_assets/testing/app_assets.h"
#include "dockui/visualelements/testing/tap_recorder.h"
#include "dockui/visualelements/visual_element.h"
#include "dockui/browser/pages/report_views.view_types.ferrane.h"
#include "logs.pb.h"
#include "logs/proto/visual_element.pb.h"
#include "orrindale/api/client_input.pb.h"
#include "platform/toolkit/navigation/navigator.h"
#include "platform/toolkit/painting/testing/image_testing.h"
#include "platform/toolkit/visibility/visibility_detector.h"
#include "dockui/browser/send_to_phone/testing/send_to_phone_fixture.h"

namespace dockui::browser::pages {
namespace {

using ::ferrane::Ref;
using send_to_phone::testing::SendToPhoneTest;
using toolkit::testing::ByKey;
using toolkit::testing::ByText;
namespace activity = ::dockui::activities::activity;
namespace web = ::logs::proto::orrindale::smart_display_web;
namespace ve = ::dockui::visualelements;
using report::reportConfirmViewDescriptor;
using report::reportConfirmViewFactory;
using report::reportMenuViewDescriptor;
using report::reportMenuViewFactory;

// Its "?", "=" and "&" have to arrive unchanged: ExpectedCall() puts the URL into the expected
// text verbatim, so an escaped character would fail the comparison.
constexpr char kPageUrl[] = "https://news.example.com/story?id=7&lang=en";

// A test pushes a menu with pushMenu(), calls the controller directly and then reads three places:
// execution_->userQueries for what was sent, confirmation() for what was pushed, and
// shownAttributes() for what is left on the activity.
class ReportControllersTest : public SendToPhoneTest {
 protected:
  // Pushes the report menu of `url`, as the browser controller does.
  std::shared_ptr<ReportMenuControllerImpl> pushMenu(const std::string& url) {
    // The build callback captures the activity, the client and the URL by value, so it does not
    // depend on this function's locals whenever pushView() runs it.
    auto owner = activity_;
    ReportExecutionClient execution(feature_);
    std::function<std::shared_ptr<ReportMenuControllerImpl>(std::shared_ptr<ReportMenuViewProxy>)> build =
        [owner, execution, url](std::shared_ptr<ReportMenuViewProxy> view) {
          return std::make_shared<ReportMenuControllerImpl>(owner, std::move(view), execution, url);
        };
    auto pushed = activity_->pushView<report_menu::ReportMenuModel, ReportMenuControllerImpl>(reportMenuViewDescriptor,
                                                                                              build);
    // The push finishes asynchronously, so the loop has to run before its result is read; a push
    // still unfinished is reported as "pending". The expectation does not end the test, and the
    // null returned on failure is left for the caller's ASSERT_NE.
    isolate_.runUntilIdle();
    EXPECT_TRUE(pushed.hasValue()) << (pushed.hasError() ? pushed.error().text() : "pending");
    return pushed.hasValue() ? pushed.value() : nullptr;
  }
  // Null when no confirmation was pushed, which the tests use as proof that nothing followed the
  // menu.
  std::shared_ptr<ReportConfirmControllerImpl> confirmation() const {
    return views_->last<ReportConfirmControllerImpl>(reportConfirmViewDescriptor);
  }
  // The function call inside a sent intent, read back with protoc.
  std::string sentCall(const ::orrindale::ferrane::tidelantern::system::services::liborrindale::ExecuteUserQueryRequest&
                           query) {
    const auto& input = query.clientinput();
    // Position 0 makes this a "starts with" check: rfind() tries no later position, and the
    // parameters are left to the checks below.
    EXPECT_EQ(protoc_.decode("orrindale.api.ClientInput", input.SerializeAsString(), {"orrindale/api.proto"})
                  .rfind("clientInputName: \"orrn_input.INTENT\"\n", 0),
              0u);
    EXPECT_EQ(input.params().size(), 1u);
    // at() must not be called with a missing key, so the lookup stops here; the empty string then
    // fails the caller's comparison with ExpectedCall().
    if (!input.params().contains("intent_input")) return "";
    const auto& packed = input.params().at("intent_input");
    EXPECT_EQ(packed.protobuftype(), "orrindale.api.client_input.IntentInput");
    // The call is wrapped twice: the parameter's bytes hold an IntentInput, and that message's
    // intent field holds the serialized FunctionCall decoded below.
    orrindale::api::client_input::IntentInput intent;
    EXPECT_TRUE(intent.ParseFromString(packed.protobufdata()));
    return protoc_.decode("knowledge_answers.intent_query.FunctionCall", intent.intent(),
                          {"knowledge_answers/intent_query.proto"});
  }
  // Builds protoc's text form, so argument order, indentation and line ends all count. Reason 3
  // gives "intValue: 3", and a report without a reason has to carry an explicit "intValue: 0"
  // rather than drop the argument.
  static std::string ExpectedCall(const std::string& url, int reason) {
    return "name: \"ReportUrl\"\n"
           "argument {\n  name: \"url\"\n  value {\n    simpleValue {\n      stringValue: \"" +
           url +
           "\"\n    }\n  }\n}\n"
           "argument {\n  name: \"reason\"\n  value {\n    simpleValue {\n      intValue: " +
           std::to_string(reason) + "\n    }\n  }\n}\n";
  }
};

TEST_F(ReportControllersTest, AReportSendsTheUrlAndReasonOnceThenTheConfirmationReplacesTheMenu) {
  struct Case {
    std::string name;
    // Empty leaves the request's reason field unset; such a report is still expected to go out,
    // with 0.
    std::optional<web::ReportReason> reason;
    int sent;
  };
  const std::vector<Case> cases = {
      {"promotes terrorism", web::PROMOTES_TERRORISM, 3},
      {"no reason", std::nullopt, 0},
      {"hateful content", web::HATEFUL_CONTENT, 1},
      {"questionable source", web::QUESTIONABLE_SOURCE, 4},
  };
  // The browser view's place: the activity lives while a view is left on it.
  auto below = pushMenu("https://example.org/below");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Queries pile up over the cases; without clearing, the second case would find two where one
    // is expected.
    execution_->userQueries.clear();
    auto menu = pushMenu(kPageUrl);
    ASSERT_NE(menu, nullptr);
    Ref<report_menu::ReportUrlRequest> request;
    if (c.reason) request.mutate()->set_reason(*c.reason);
    ferrane::CalleeContext context;
    expectDone(menu->reportUrl(context, request));

    ASSERT_EQ(execution_->userQueries.size(), 1u);
    EXPECT_EQ(sentCall(execution_->userQueries[0]), ExpectedCall(kPageUrl, c.sent));
    EXPECT_FALSE(execution_->userQueries[0].has_impersonatedhollinid());
    auto confirm = confirmation();
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(static_cast<int>(confirm->view()->model()->reason()), c.sent);
    // The menu must be fully disposed, while the page below may not even have begun:
    // isDisposalStarted() would also catch a disposal still under way.
    EXPECT_TRUE(menu->isDisposed());
    EXPECT_FALSE(below->isDisposalStarted());
    // The confirmation took the menu's place, fading in with the time-out of the view below.
    const auto attributes = shownAttributes();
    // Index 0 is the page below and index 1 the confirmation; a menu left in place would make it
    // three.
    ASSERT_EQ(attributes.size(), 2u);
    EXPECT_EQ(attributes[1].addanimationbehavior(), activity::proto::QUICK_FADE_IN);
    EXPECT_EQ(attributes[1].timeoutoption(), activity::proto::ActivityViewAttributes::INFER_TIMEOUT_FROM_PREVIOUS_VIEW);
    // Brings the stack back to the page below. Left in place, this confirmation would make the
    // next case count three views instead of two.
    toolkit::RunUntilComplete(confirm->view()->dispose());
    isolate_.runUntilIdle();
  }
}

// A failed send must leave things as they were before the tap: the error reaches the caller, no
// confirmation appears and the menu can send again. A controller that still took its report to be
// on its way after the failure would fail the retry at the end.
TEST_F(ReportControllersTest, AFailedSendFailsTheReportAndKeepsTheMenu) {
  auto menu = pushMenu(kPageUrl);
  ASSERT_NE(menu, nullptr);
  execution_->failUserQueries(toolkit::StateError("no runtime"));
  Ref<report_menu::ReportUrlRequest> request;
  request.mutate()->set_reason(web::HARMFUL_IMAGES);
  ferrane::CalleeContext context;
  auto reported = menu->reportUrl(context, request);
  isolate_.runUntilIdle();
  ASSERT_TRUE(reported.isCompleted() && reported.hasError());
  EXPECT_EQ(reported.error().text().find("no runtime") != std::string::npos, true) << reported.error().text();
  // The failed attempt is recorded too, so the retry brings the total to two.
  EXPECT_EQ(execution_->userQueries.size(), 1u);
  EXPECT_EQ(confirmation(), nullptr);
  EXPECT_FALSE(menu->isDisposalStarted());
  // Nothing was pushed below in this test, so the one view left is the menu itself.
  EXPECT_EQ(shownAttributes().size(), 1u);
  // The menu can report again.
  execution_->userQueryError = nullptr;
  expectDone(menu->reportUrl(context, request));
  EXPECT_EQ(execution_->userQueries.size(), 2u);
  EXPECT_NE(confirmation(), nullptr);
}

// The first tap wins: the second call completes without an error but changes neither the sent
// reason nor the confirmation. The two requests carry different reasons so that the checks can
// tell which one went out.
TEST_F(ReportControllersTest, ASecondTapWhileTheReportIsOnItsWaySendsNothingMore) {
  auto below = pushMenu("https://example.org/below");
  auto menu = pushMenu(kPageUrl);
  ASSERT_NE(menu, nullptr);
  Ref<report_menu::ReportUrlRequest> first;
  first.mutate()->set_reason(web::PROMOTES_TERRORISM);
  Ref<report_menu::ReportUrlRequest> second;
  second.mutate()->set_reason(web::HATEFUL_CONTENT);
  ferrane::CalleeContext context;
  // Both taps before the execution service answers the first.
  auto reported = menu->reportUrl(context, first);
  auto again = menu->reportUrl(context, second);
  expectDone(reported);
  expectDone(again);
  ASSERT_EQ(execution_->userQueries.size(), 1u);
  // 3 is the first tap's reason; the second would have sent 1.
  EXPECT_EQ(sentCall(execution_->userQueries[0]), ExpectedCall(kPageUrl, 3));
  // One confirmation above the page below.
  EXPECT_EQ(shownAttributes().size(), 2u);
  EXPECT_EQ(confirmation()->view()->model()->reason(), web::PROMOTES_TERRORISM);
}

// The test's own pointer keeps the menu controller usable after its activity is disposed. Sending
// must not depend on the activity; the confirmation does, and leaving it out must not fail the
// report.
TEST_F(ReportControllersTest, WithTheActivityGoneTheReportStillGoesOutAndNothingIsPushed) {
  auto menu = pushMenu(kPageUrl);
  ASSERT_NE(menu, nullptr);
  toolkit::RunUntilComplete(activity_->requestDiscard());
  // Lets the work set off by the discard finish, so the report meets an activity that is already
  // gone rather than one still going.
  isolate_.runUntilIdle();
  ASSERT_TRUE(activity_->isDisposed());
  Ref<report_menu::ReportUrlRequest> request;
  request.mutate()->set_reason(web::PROMOTES_TERRORISM);
  ferrane::CalleeContext context;
  expectDone(menu->reportUrl(context, request));
  ASSERT_EQ(execution_->userQueries.size(), 1u);
  EXPECT_EQ(sentCall(execution_->userQueries[0]), ExpectedCall(kPageUrl, 3));
  EXPECT_EQ(confirmation(), nullptr);
}

TEST_F(ReportControllersTest, CancelRemovesTheMenuAndSendsNothing) {
  // Keeps a view on the activity after the menu goes, so the checks see the menu's removal alone
  // and not the end of the activity.
  auto below = pushMenu("https://example.org/below");
  auto menu = pushMenu(kPageUrl);
  ASSERT_NE(menu, nullptr);
  ferrane::CalleeContext context;
  expectDone(menu->close(context));
  EXPECT_TRUE(menu->isDisposed());
  EXPECT_FALSE(below->isDisposalStarted());
  EXPECT_EQ(shownAttributes().size(), 1u);
  EXPECT_TRUE(execution_->userQueries.empty());
}

// What the confirmation's two buttons end: "Home" the whole browser activity
// with every controller on it, "Return to web page" the confirmation alone.
TEST_F(ReportControllersTest, HomeDiscardsTheBrowserActivityAndReturnLeavesThePageBelow) {
  // The order matters: "Home" ends activity_, which the other pass still needs, so it runs last.
  // The first pass leaves its page below on the activity, and the empty layout expected after
  // "Home" covers that page as well.
  for (const bool home : {false, true}) {
    SCOPED_TRACE(home ? "home" : "return to web page");
    // A controller on the activity below the menu, in place of the browser's.
    auto below = pushMenu("https://example.org/below");
    auto menu = pushMenu(kPageUrl);
    ASSERT_NE(menu, nullptr);
    ferrane::CalleeContext context;
    // A request without a reason is enough here, since the confirmation follows it too.
    expectDone(menu->reportUrl(context, Ref<report_menu::ReportUrlRequest>()));
    auto confirm = confirmation();
    ASSERT_NE(confirm, nullptr);
    if (home) {
      expectDone(confirm->goHome(context));
      EXPECT_TRUE(activity_->isDisposed());
      EXPECT_TRUE(below->isDisposed());
      EXPECT_TRUE(confirm->isDisposed());
      // Reads the layout as well, because disposed controllers alone would not prove that their
      // views have left the stack.
      EXPECT_TRUE(toolkit::RunUntilComplete(internal().getActivitiesLayout())->stackedviews().empty());
    } else {
      expectDone(confirm->close(context));
      EXPECT_TRUE(confirm->isDisposed());
      EXPECT_FALSE(below->isDisposalStarted());
      EXPECT_FALSE(activity_->isDisposed());
      EXPECT_EQ(shownAttributes().size(), 1u);
    }
  }
}

// Whole literal strings are compared, so renaming a type or moving its library shows up here even
// where the C++ still compiles. A view's id is its name followed by its library path in brackets.
TEST_F(ReportControllersTest, TheViewTypesAndInterfacesCarryTheirIds) {
  struct Case {
    const ferrane::client::ViewTypeDescriptor* descriptor;
    std::string id;
    std::string name;
    std::string model;
  };
  const std::string base = "(/orrindale.ferrane.tidelantern.system.services.browser_window/lib/src/";
  const std::string package = "orrindale.ferrane.tidelantern.system.services.browser_window.report_menu.";
  for (const auto& c : {Case{&reportMenuViewDescriptor, "ReportMenuView " + base + "report_menu_view)",
                             "reportMenuViewDescriptor", package + "ReportMenuModel"},
                        Case{&reportConfirmViewDescriptor, "ReportConfirmView " + base + "report_confirm_view)",
                             "reportConfirmViewDescriptor", package + "ReportConfirmModel"}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.descriptor->id, c.id);
    EXPECT_EQ(c.descriptor->name, c.name);
    // The empty model names its own proto type, which shows that the descriptor is tied to the
    // right model.
    EXPECT_EQ(c.descriptor->createEmptyModel().typeName(), c.model);
  }
  EXPECT_EQ(report_menu::ReportMenuControllerDescriptor::instance().interfaceId()->id(),
            package + "ReportMenuController");
  EXPECT_EQ(report_menu::ReportConfirmControllerDescriptor::instance().interfaceId()->id(),
            package + "ReportConfirmController");
  for (const auto* controller :
       std::vector<const ferrane::InterfaceDescriptor*>{&report_menu::ReportMenuControllerDescriptor::instance(),
                                                        &report_menu::ReportConfirmControllerDescriptor::instance()}) {
    // If nothing is thrown, the ADD_FAILURE() line is reached. An exception of another type is not
    // caught here and fails the test by itself.
    try {
      controller->createRequest("Reload");
      ADD_FAILURE() << "accepted";
    } catch (const toolkit::ArgumentError& e) {
      EXPECT_EQ(e.message(), "Unknown method: Reload");
    }
  }
}

// One ordered list shared by the fake controllers and the tap recorder, so a test can check which
// came first, the logged tap or the controller call.
struct Journal {
  std::vector<std::string> calls;
};

// Writes its calls into the journal and answers with a finished future, so no tap is left waiting.
// The reason is written as its number, as in "report 3".
class FakeMenuController final : public ferrane::LifecycleHost, public report_menu::ReportMenuController {
 public:
  explicit FakeMenuController(std::shared_ptr<Journal> journal) : journal_(std::move(journal)) {}
  toolkit::Future<void> reportUrl(ferrane::CalleeContext&, Ref<report_menu::ReportUrlRequest> request) override {
    journal_->calls.push_back("report " + std::to_string(request->reason()));
    return toolkit::MakeFuture();
  }
  toolkit::Future<void> close(ferrane::CalleeContext&) override {
    journal_->calls.push_back("close");
    return toolkit::MakeFuture();
  }

 private:
  std::shared_ptr<Journal> journal_;
};

// Neither call removes the page, so a test can press both buttons on the same one.
class FakeConfirmController final : public ferrane::LifecycleHost, public report_menu::ReportConfirmController {
 public:
  explicit FakeConfirmController(std::shared_ptr<Journal> journal) : journal_(std::move(journal)) {}
  toolkit::Future<void> goHome(ferrane::CalleeContext&) override {
    journal_->calls.push_back("home");
    return toolkit::MakeFuture();
  }
  toolkit::Future<void> close(ferrane::CalleeContext&) override {
    journal_->calls.push_back("close");
    return toolkit::MakeFuture();
  }

 private:
  std::shared_ptr<Journal> journal_;
};

// Runs the real view factories against the fake controllers: showPage() builds a page, tapKey()
// presses on it, and journal_ shows what the taps led to.
class ReportViewsTest : public ferrane::client::testing::ViewTest {
 protected:
  std::vector<const ferrane::client::ViewFactoryInternal*> viewFactories() const override {
    return {&reportMenuViewFactory, &reportConfirmViewFactory};
  }
  void SetUp() override {
    ViewTest::SetUp();
    // The messages are state that outlives a single test, so they are reset before and after each
    // one.
    shell::deployment::messages::resetMessagesForTesting();
    std::vector<std::unique_ptr<ve::EventHandler>> handlers;
    // Each tap with its element's type and the reason it carries, in the same
    // journal as the controller's calls.
    handlers.push_back(ve::testing::RecordTaps(&journal_->calls, [](const auto& metadata) {
      // An element without report metadata is written as "reason none", so a row that lost its
      // reason cannot pass for one that logs zero.
      return " reason " +
             (metadata.has_reportcontentlog() ? std::to_string(metadata.reportcontentlog().reportreason()) : "none");
    }));
    logging_ = std::make_shared<ve::VELoggingService>(std::move(handlers));
  }
  void TearDown() override {
    shell::deployment::messages::resetMessagesForTesting();
    ViewTest::TearDown();
  }
  // Shows a page of `descriptor` in the theme of `mode`, at 1280 × 800; for
  // the confirmation, with the model of `reason`.
  template <class M, class Fake>
  void showPage(const ferrane::client::ViewTypeDescriptor& descriptor, const Ref<presenter::TLThemeMode>& mode,
                std::optional<web::ReportReason> reason = std::nullopt) {
    using Proxy = ferrane::client::ViewProxyWithCommands<M, ferrane::InterfaceClientBase>;
    // Filled in by the build callback through a reference to this local, so the callback has to
    // run before showPage() returns.
    std::shared_ptr<Proxy> proxy;
    auto journal = journal_;
    auto made = views_->createViewController<M, Fake>(
        descriptor,
        [&proxy, journal](std::shared_ptr<Proxy> made) {
          proxy = made;
          return std::make_shared<Fake>(journal);
        },
        {.parent = parent_});
    settle();
    // Ends showPage() alone; the calling test still runs on after a failure here.
    ASSERT_TRUE(made.hasValue());
    // Decided at compile time, so set_reason() is not compiled for the menu page. An empty reason
    // still sends the model, with the field unset.
    if constexpr (std::is_same_v<M, report_menu::ReportConfirmModel>) {
      proxy->setModel([reason](M& model) {
        if (reason) model.set_reason(*reason);
      }).detach();
      settle();
    }
    setWindow({1280, 800});
    auto themes = std::make_shared<presenter::ThemeProvider>(presenter::TLTheme(mode));
    auto handle = proxy->viewHandle();
    // A portal keeps the view it first showed: the earlier page goes first.
    pumpView(toolkit::SizedBox::Shrink());
    pumpView(toolkit::Make<ve::VELoggingServiceProvider>(
        logging_, toolkit::Make<presenter::ThemeScope>(
                      themes, toolkit::Navigator::Make({.initialRoute = [handle]() -> toolkit::RouteRef {
                        return toolkit::PageRoute::Make([handle](toolkit::BuildContext&) -> toolkit::ComponentRef {
                          return toolkit::Make<ferrane::client::Portal>(handle);
                        });
                      }}))));
  }
  // Settling after each tap lets its calls reach the journal before the next tap, which keeps the
  // checked order definite.
  void tapKey(const char* key) {
    tapAt(ByKey(toolkit::MakeValueKey(std::string(key))));
    settle();
  }

  // Declared ahead of logging_ and so destroyed after it: the tap recorder was given a plain
  // pointer into this journal.
  std::shared_ptr<Journal> journal_ = std::make_shared<Journal>();
  std::shared_ptr<ve::VELoggingService> logging_;
  // The app's whole asset set, as the shipped module reads it.
  dockui::testing::ScopedAppAssets assets_;
};

struct ThemeCase {
  // Also the end of the golden image's name, as in "report_menu_dark".
  std::string name;
  Ref<presenter::TLThemeMode> mode;
};
std::vector<ThemeCase> Themes() {
  return {{"light", presenter::lightThemeMode()}, {"dark", presenter::darkThemeMode()}};
}

TEST_F(ReportViewsTest, TheMenuListsTheFourReasonsAndEachRowLogsItsReasonBeforeReporting) {
  for (const auto& theme : Themes()) {
    SCOPED_TRACE(theme.name);
    showPage<report_menu::ReportMenuModel, FakeMenuController>(reportMenuViewDescriptor, theme.mode);
    for (const char* text : {"Report", "Hateful or abusive content", "Harmful or dangerous images",
                             "Promotes terrorism", "Questionable source", "Cancel"}) {
      EXPECT_EQ(find(ByText(text)).size(), 1u) << text;
    }
    EXPECT_TRUE(toolkit::testing::MatchesGolden(binding_.renderImage(), "report_menu_" + theme.name, 2));
  }
  // Delivers pending visibility changes now, before the first tap, instead of waiting for the
  // detector's own delay.
  toolkit::VisibilityDetectorController::instance().notifyNow();
  // The theme loop is over, so these taps fall on the dark page, the last one shown.
  for (const auto& row : kReportReasonRows) tapKey(row.key);
  tapKey(kReportMenuCancelKey);
  // Each row has to log its tap before the controller is called, so four rows give eight entries.
  // Cancel adds "close" with no tap entry ahead of it.
  EXPECT_EQ(journal_->calls, (std::vector<std::string>{"tap 122717 reason 1", "report 1", "tap 122717 reason 2",
                                                       "report 2", "tap 122717 reason 3", "report 3",
                                                       "tap 122717 reason 4", "report 4", "close"}));
}

TEST_F(ReportViewsTest, TheConfirmationNamesTheReasonAndItsButtonsGoHomeOrBack) {
  for (const auto& theme : Themes()) {
    SCOPED_TRACE(theme.name);
    showPage<report_menu::ReportConfirmModel, FakeConfirmController>(reportConfirmViewDescriptor, theme.mode,
                                                                      web::PROMOTES_TERRORISM);
    for (const char* text :
         {"Promotes terrorism", "Thanks for reporting",
          "If we find this content to be in violation of our content policies, we will block it.", "Home",
          "Return to web page"}) {
      EXPECT_EQ(find(ByText(text)).size(), 1u) << text;
    }
    EXPECT_TRUE(toolkit::testing::MatchesGolden(binding_.renderImage(), "report_confirm_" + theme.name, 2));
  }
  tapKey(kReportConfirmHomeKey);
  tapKey(kReportConfirmReturnKey);
  // No tap entries are expected: unlike the menu's rows, these two buttons leave nothing from the
  // recorder in the journal.
  EXPECT_EQ(journal_->calls, (std::vector<std::string>{"home", "close"}));
}

TEST_F(ReportViewsTest, TheConfirmationShowsReportForAReasonOutsideTheFour) {
  struct Case {
    std::string name;
    std::optional<web::ReportReason> reason;
    std::string shown;
  };
  // An unset reason and an explicit unspecified one both fall back to "Report"; the named reasons
  // show that the fallback does not swallow real ones.
  const std::vector<Case> cases = {{"unset", std::nullopt, "Report"},
                                   {"unspecified", web::REPORT_REASON_UNSPECIFIED, "Report"},
                                   {"hateful", web::HATEFUL_CONTENT, "Hateful or abusive content"},
                                   {"harmful", web::HARMFUL_IMAGES, "Harmful or dangerous images"},
                                   {"questionable", web::QUESTIONABLE_SOURCE, "Questionable source"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    showPage<report_menu::ReportConfirmModel, FakeConfirmController>(reportConfirmViewDescriptor,
                                                                      presenter::lightThemeMode(), c.reason);
    EXPECT_EQ(find(ByText(c.shown)).size(), 1u);
    // None of the cases uses this reason, so finding its text would mean that the page ignores its
    // model.
    EXPECT_EQ(find(ByText("Promotes terrorism")).size(), 0u);
  }
}

}  // namespace
}  // namespace dockui::browser::pages
