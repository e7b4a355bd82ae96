// The blocked-site page: its controller on a browser activity of the real
// activity agent (what "Send link" and "Go back" send and remove, and what
// disposing it ends), and its screen through the view harness.
#include "dockui/browser/pages/browser_blocked_controller.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dockui/browser/pages/browser_blocked_view.h"
#include "dockui/client/portals.h"
#include "dockui/client/testing/view_testing.h"
#include "dockui/presenter/widgets.theme/theme.h"
#include "dockui/shell/deployment/messages.h"
#include "dockui/app_assets/testing/app_assets.h"
#include "dockui/browser/pages/browser_blocked_views.view_types.ferrane.h"
#include "dockui/browser/send_to_phone/send_to_phone_views.view_types.ferrane.h"
#include "platform/toolkit/navigation/navigator.h"
#include "platform/toolkit/painting/testing/image_testing.h"
#include "dockui/browser/send_to_phone/testing/send_to_phone_fixture.h"

namespace dockui::browser::pages {
namespace {

using ::ferrane::Ref;
using send_to_phone::testing::SendToPhoneTest;
using toolkit::testing::ByKey;
using toolkit::testing::ByText;
namespace activity = ::dockui::activities::activity;

// Has a query string, so the exact comparison of the confirmation's URL also covers what follows
// the question mark.
constexpr char kBlockedUrl[] = "https://games.example.com/play?level=3";

// Adds the push of a blocked page to the send-to-phone fixture, which supplies the activity, the
// recorded user queries and the views the tests look at.
class BrowserBlockedControllerTest : public SendToPhoneTest {
 protected:
  // Pushes the blocked page of `url` with a helper of its own, as the window
  // service does.
  std::shared_ptr<BrowserBlockedControllerImpl> pushBlockedPage(const std::string& url) {
    // Each page needs its own helper because disposing the controller disposes the helper too.
    // With a shared one, closing one page would end sending for the other.
    auto helper = send_to_phone::SendToPhoneHelper::create(activity_, send_to_phone::ExecutionClient(feature_),
                                                           send_to_phone::UserServiceClient(feature_));
    // Captures the URL and the helper by value, since the push may call the builder after this
    // statement.
    std::function<std::shared_ptr<BrowserBlockedControllerImpl>(std::shared_ptr<BrowserBlockedViewProxy>)> build =
        [url, helper](std::shared_ptr<BrowserBlockedViewProxy> view) {
          return std::make_shared<BrowserBlockedControllerImpl>(std::move(view), url, helper);
        };
    auto pushed = activity_->pushView<bw::BrowserBlockedModel, BrowserBlockedControllerImpl>(
        browserBlockedViewDescriptor, build);
    // The push completes on the isolate, so its future can be read only after the queue has run.
    isolate_.runUntilIdle();
    EXPECT_TRUE(pushed.hasValue()) << (pushed.hasError() ? pushed.error().text() : "pending");
    // Null after a failed push, so the tests check the result before they use it.
    return pushed.hasValue() ? pushed.value() : nullptr;
  }
};

// Follows one successful send from the user query to the confirmation, with a second page below to
// show that just the sending page is affected.
TEST_F(BrowserBlockedControllerTest, SendLinkSendsTheBlockedUrlAsThePrimaryUserAndFadesThePageOut) {
  // Signs in the user whose id the query must carry below.
  authenticate({"owner-1"});
  // An earlier page of the same window is not what is sent.
  auto earlier = pushBlockedPage("https://example.org/earlier");
  auto blocked = pushBlockedPage(kBlockedUrl);
  ASSERT_NE(blocked, nullptr);
  // Both pages are up before the send, the starting point for the count at the end.
  ASSERT_EQ(shownAttributes().size(), 2u);
  ferrane::CalleeContext context;
  expectDone(blocked->sendUrlToPhone(context));

  ASSERT_EQ(execution_->userQueries.size(), 1u);
  EXPECT_EQ(execution_->userQueries[0].impersonatedhollinid(), "owner-1");
  // Here the input is checked for the intent's name. That the right page's URL was used is checked
  // on the confirmation's model.
  const std::string input = sentInput(execution_->userQueries[0]);
  EXPECT_NE(input.find("SendUrlToPhone"), std::string::npos) << input;
  const auto confirm = views_->last<send_to_phone::SendToPhoneConfirmControllerImpl>(
      send_to_phone::sendToPhoneConfirmViewDescriptor);
  ASSERT_NE(confirm, nullptr);
  EXPECT_EQ(confirm->view()->model()->url(), kBlockedUrl);
  // The blocked page went with its quick fade-out; the earlier page and the
  // confirmation stay.
  const auto attributes = shownAttributes();
  // The send adds the confirmation and removes the blocked page: 2 + 1 - 1 = 2. The count would
  // also be two if nothing had happened, so the fade-in of the top entry and the disposal checks
  // tell which pages these are.
  ASSERT_EQ(attributes.size(), 2u);
  EXPECT_EQ(attributes[1].addanimationbehavior(), activity::proto::QUICK_FADE_IN);
  // The blocked page must have finished its disposal, while that of the earlier page must not even
  // have begun.
  EXPECT_TRUE(blocked->isDisposed());
  EXPECT_FALSE(earlier->isDisposalStarted());
}

// Uses a failing send to make the order visible. After a success the page is gone and its
// attributes with it, but after a failure they can still be read.
TEST_F(BrowserBlockedControllerTest, TheQuickFadeOutIsSetBeforeTheLinkGoes) {
  auto blocked = pushBlockedPage(kBlockedUrl);
  ASSERT_NE(blocked, nullptr);
  // Has to be in place before the send, which then ends with this error.
  execution_->failUserQueries(toolkit::StateError("no runtime"));
  ferrane::CalleeContext context;
  // The future is kept and the isolate run by hand, because this call is expected to end in an
  // error.
  auto sent = blocked->sendUrlToPhone(context);
  isolate_.runUntilIdle();
  // A failed send keeps the page, which now fades out when it goes.
  ASSERT_TRUE(sent.isCompleted() && sent.hasError());
  EXPECT_FALSE(blocked->isDisposalStarted());
  const auto attributes = shownAttributes();
  // The one page left is the blocked page itself. Its quick fade-out can only be there if it was
  // set without waiting for a successful send.
  ASSERT_EQ(attributes.size(), 1u);
  EXPECT_EQ(attributes[0].removeanimationbehavior(), activity::proto::QUICK_FADE_OUT);
  // The lookup gives null because no confirmation was pushed for the failed send.
  EXPECT_EQ(views_->last<send_to_phone::SendToPhoneConfirmControllerImpl>(
                send_to_phone::sendToPhoneConfirmViewDescriptor),
            nullptr);
}

// The page is the only one on the activity, so an empty list after the close proves its removal.
TEST_F(BrowserBlockedControllerTest, GoBackRemovesThePageAndSendsNothing) {
  auto blocked = pushBlockedPage(kBlockedUrl);
  ASSERT_NE(blocked, nullptr);
  ferrane::CalleeContext context;
  expectDone(blocked->close(context));
  EXPECT_TRUE(shownAttributes().empty());
  EXPECT_TRUE(execution_->userQueries.empty());
  EXPECT_TRUE(blocked->isDisposed());
}

// Disposes the controller directly, without removing its view, to show that the helper ends with
// the controller.
TEST_F(BrowserBlockedControllerTest, DisposingTheControllerDisposesItsHelper) {
  auto blocked = pushBlockedPage(kBlockedUrl);
  ASSERT_NE(blocked, nullptr);
  // A reference of the test's own, so the helper can still be examined after its controller is
  // disposed.
  auto helper = blocked->helper();
  EXPECT_FALSE(helper->isDisposalStarted());
  toolkit::RunUntilComplete(blocked->dispose());
  EXPECT_TRUE(helper->isDisposed());
  // The helper no longer follows the users.
  authenticate({"owner-2"});
  // The sign-in came after the disposal, so its id must not turn up here.
  EXPECT_EQ(helper->primaryUserId(), "");
}

// The ids are written out in full and not built from shared constants, so a change in the
// generated descriptors shows up here. The view's id has a "services" part in its package that the
// names of the model and the controller lack.
TEST_F(BrowserBlockedControllerTest, TheViewTypeAndInterfaceCarryTheirIds) {
  EXPECT_EQ(browserBlockedViewDescriptor.id,
            "BrowserBlockedView (/orrindale.ferrane.tidelantern.system.services.browser_window/lib/src/"
            "browser_blocked_view)");
  EXPECT_EQ(browserBlockedViewDescriptor.name, "browserBlockedViewDescriptor");
  EXPECT_EQ(browserBlockedViewDescriptor.createEmptyModel().typeName(),
            "orrindale.ferrane.tidelantern.system.browser_window.BrowserBlockedModel");
  const auto& controller = bw::BrowserBlockedControllerDescriptor::instance();
  EXPECT_EQ(controller.interfaceId()->id(),
            "orrindale.ferrane.tidelantern.system.browser_window.BrowserBlockedController");
  // An unknown method has to throw at once. A normal return reaches ADD_FAILURE, and an exception
  // of another type escapes the catch and fails the test as well.
  try {
    controller.createRequest("Reload");
    ADD_FAILURE() << "accepted";
  } catch (const toolkit::ArgumentError& e) {
    EXPECT_EQ(e.message(), "Unknown method: Reload");
  }
}

// Held by shared pointer, so the test can read the calls although the controller belongs to the
// view's side.
struct Journal {
  std::vector<std::string> calls;
};

// Stands in for the real controller: it notes each call in order and completes at once, so the
// page is tested without an activity or a helper.
class FakeBlockedController final : public ferrane::LifecycleHost, public bw::BrowserBlockedController {
 public:
  explicit FakeBlockedController(std::shared_ptr<Journal> journal) : journal_(std::move(journal)) {}
  toolkit::Future<void> sendUrlToPhone(ferrane::CalleeContext&) override {
    journal_->calls.push_back("send");
    return toolkit::MakeFuture();
  }
  toolkit::Future<void> close(ferrane::CalleeContext&) override {
    journal_->calls.push_back("close");
    return toolkit::MakeFuture();
  }

 private:
  std::shared_ptr<Journal> journal_;
};

class BrowserBlockedViewTest : public ferrane::client::testing::ViewTest {
 protected:
  // Registers the one view type that these tests create.
  std::vector<const ferrane::client::ViewFactoryInternal*> viewFactories() const override {
    return {&browserBlockedViewFactory};
  }
  // The messages are reset after the base is set up and again before it is torn down, so no test
  // starts with the messages of another.
  void SetUp() override {
    ViewTest::SetUp();
    shell::deployment::messages::resetMessagesForTesting();
  }
  void TearDown() override {
    shell::deployment::messages::resetMessagesForTesting();
    ViewTest::TearDown();
  }
  // Creates a controller and its view, then shows the view through a portal. It returns nothing
  // because ASSERT_TRUE can only be used in a void function.
  void showPage(const Ref<presenter::TLThemeMode>& mode) {
    using Proxy = ferrane::client::ViewProxyWithCommands<bw::BrowserBlockedModel, ferrane::InterfaceClientBase>;
    // Filled by reference from the builder, which has run once settle() returns. It must not be
    // read before that.
    std::shared_ptr<Proxy> proxy;
    auto journal = journal_;
    auto made = views_->createViewController<bw::BrowserBlockedModel, FakeBlockedController>(
        browserBlockedViewDescriptor,
        [&proxy, journal](std::shared_ptr<Proxy> made) {
          proxy = made;
          return std::make_shared<FakeBlockedController>(journal);
        },
        {.parent = parent_});
    settle();
    ASSERT_TRUE(made.hasValue());
    setWindow({1280, 800});
    auto themes = std::make_shared<presenter::ThemeProvider>(presenter::TLTheme(mode));
    auto handle = proxy->viewHandle();
    // The theme scope encloses the navigator, so the pages of its routes find the theme. The
    // routes capture the handle by value because they are built later.
    pumpView(toolkit::Make<presenter::ThemeScope>(
        themes, toolkit::Navigator::Make({.initialRoute = [handle]() -> toolkit::RouteRef {
          return toolkit::PageRoute::Make([handle](toolkit::BuildContext&) -> toolkit::ComponentRef {
            return toolkit::Make<ferrane::client::Portal>(handle);
          });
        }})));
  }

  // One journal for the whole test, shared by the controllers of every page that showPage creates.
  std::shared_ptr<Journal> journal_ = std::make_shared<Journal>();
  // The app's whole asset set, as the shipped module reads it.
  dockui::testing::ScopedAppAssets assets_;
};

// Checks texts and picture once per theme, then the buttons on the page shown last, the dark one.
TEST_F(BrowserBlockedViewTest, ThePageExplainsTheBlockInBothThemesAndItsButtonsCallTheController) {
  struct Case {
    std::string name;
    Ref<presenter::TLThemeMode> mode;
  };
  for (const auto& c : {Case{"light", presenter::lightThemeMode()}, Case{"dark", presenter::darkThemeMode()}}) {
    SCOPED_TRACE(c.name);
    showPage(c.mode);
    for (const char* text :
         {"Can't be shown", "Websites are turned off for this device.", "Learn more:", kBlockedHelpLink,
          "You can send a link to what you were looking for to the device owner's phone.", "Go back", "Send link"}) {
      // Exactly one match, so a text that is missing or shown twice fails, and the message names
      // it.
      EXPECT_EQ(find(ByText(text)).size(), 1u) << text;
    }
    // Each theme has its own reference picture, for example "browser_blocked_light" for the first
    // case.
    EXPECT_TRUE(toolkit::testing::MatchesGolden(binding_.renderImage(), "browser_blocked_" + c.name, 2));
  }
  // The buttons are found by key, so these taps do not depend on their wording.
  tapAt(ByKey(toolkit::MakeValueKey(std::string(kSendToPhoneButtonKey))));
  settle();
  tapAt(ByKey(toolkit::MakeValueKey(std::string(kGoBackButtonKey))));
  settle();
  // Compares the whole journal, so an extra call, a call made while the pages were drawn or a
  // swapped order would fail too.
  EXPECT_EQ(journal_->calls, (std::vector<std::string>{"send", "close"}));
}

}  // namespace
}  // namespace dockui::browser::pages
