// The browser view: its view type, the address rules of its header and
// site-details dialog, and its screen through the view harness with a fake
// browser controller that records each call (and the screen reader's
// announcements, in the same journal).
#include "dockui/browser/view/browser_view.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "absl/strings/str_cat.h"
#include "dockui/browser/controller/testing/recording_browser_controller.h"
#include "dockui/browser/read_aloud/player_overlay.h"
#include "dockui/browser/view/assistive_panel.h"
#include "dockui/browser/view/safe_sites_widget.h"
#include "dockui/browser/view/small_controls.h"
#include "dockui/browser/web_view/tl_web_view.h"
#include "dockui/client/portals.h"
#include "dockui/client/testing/view_testing.h"
#include "dockui/presenter/widgets.theme/theme.h"
#include "dockui/presenter/widgets.image/tl_image.h"
#include "dockui/shell/deployment/messages.h"
#include "dockui/app_assets/testing/app_assets.h"
#include "dockui/visualelements/testing/tap_recorder.h"
#include "dockui/visualelements/visual_element.h"
#include "dockui/browser/view/browser_view.view_types.ferrane.h"
#include "dockui/browser/web_view/web_view_types.view_types.ferrane.h"
#include "dockui/client/web_view/skein_plugin_impl/agent.view_types.ferrane.h"
#include "logs.pb.h"
#include "logs/proto/visual_element.pb.h"
#include "platform/properties/properties.h"
#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/images/image_provider.h"
#include "platform/toolkit/images/image_view.h"
#include "platform/toolkit/navigation/navigator.h"
#include "platform/toolkit/painting/testing/image_testing.h"
#include "platform/toolkit/semantics/semantics.h"
#include "platform/toolkit/channels/standard_codec.h"
#include "platform/toolkit/testing/await_real.h"
#include "platform/toolkit/testing/fake_native_host.h"
#include "platform/toolkit/visibility/visibility_detector.h"
#include "platform/toolkit/webview/testing/fake_web_view_backend.h"
#include "platform/toolkit/widgets/text.h"

namespace dockui::browser {

// The accessor type of web views made without a page script.
struct NoPageScript : ferrane::LifecycleHost {};

namespace {

using view::browserViewDescriptor;
using view::browserViewFactory;

TEST(BrowserViewTypeTest, TheViewTypeNamesItsPlaceAndItsControllerInterface) {
  EXPECT_EQ(browserViewDescriptor.id,
            "BrowserView (/orrindale.ferrane.tidelantern.system.services.browser_window/lib/src/browser_view)");
  EXPECT_EQ(browserViewDescriptor.name, "browserViewDescriptor");
  EXPECT_EQ(browserViewDescriptor.controllerDescriptor, &bw::BrowserControllerDescriptor::instance());
  EXPECT_EQ(browserViewFactory.descriptor, &browserViewDescriptor);
  EXPECT_TRUE(browserViewFactory.createControllerClient);
  const auto empty = browserViewFactory.createEmptyModel().as<bw::BrowserModel>();
  EXPECT_EQ(empty->SerializeAsString(), "");
}

TEST(BrowserViewTypeTest, AnUnknownControllerMethodIsRefusedByName) {
  try {
    (void)bw::BrowserControllerDescriptor::instance().createRequest("Navigate");
    ADD_FAILURE() << "accepted";
  } catch (const toolkit::ArgumentError& e) {
    EXPECT_EQ(e.message(), "Unknown method: Navigate");
  }
}

struct AddressCase {
  std::string url;
  bool secure;
  std::string domain;     // as the header shows it
  std::string authority;  // as the favicon request takes it
};

TEST(BrowserAddressTest, SecurityAndDomainFollowTheAddress) {
  const std::vector<AddressCase> cases = {
      {"http://www.example.com/page", false, "example.com", "www.example.com"},
      {"https://www.example.com/page?q=1", true, "example.com", "www.example.com"},
      {"https://news.example.com:8443/a", true, "news.example.com:8443", "news.example.com:8443"},
      {"https://wwwexample.com/", true, "wwwexample.com", "wwwexample.com"},
      {"data:text/html;base64,PGgxPk1hcDwvaDE+", true, "", ""},
      {"data:text/plain;base64,QQ==", false, "", ""},
      {"www.example.com/page", false, "", ""},
      {"HTTPS://example.com/", false, "example.com", "example.com"},
      // User information never shows as the site nor reaches the favicon service.
      {"https://user:secret@www.bank.example/login", true, "bank.example", "www.bank.example"},
      {"https://www.bank.example@evil.example/", true, "evil.example", "evil.example"},
      {"http://[::1]:8080/", false, "[::1]:8080", "[::1]:8080"},
      {"", false, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(isSecureUrl(c.url), c.secure);
    EXPECT_EQ(headerDomain(c.url), c.domain);
    EXPECT_EQ(urlAuthority(c.url), c.authority);
  }
}

TEST(BrowserAddressTest, TheFaviconHostIsASettingThatMustBeAPlainHost) {
  const std::string page = "https://www.example.com/story";
  const std::string defaultService = absl::StrCat("https://", kDefaultFaviconHost, "/");
  platform::properties::Set(kFaviconHostProperty, "");
  EXPECT_EQ(faviconUrl(page), defaultService + "site/icons?sz=64&domain_url=www.example.com");
  platform::properties::Set(kFaviconHostProperty, "127.0.0.1:8443");
  EXPECT_EQ(faviconUrl(page), "https://127.0.0.1:8443/site/icons?sz=64&domain_url=www.example.com");
  for (const char* bad : {"evil.example/path?x=", "user@evil.example", "a b", "host#frag"}) {
    SCOPED_TRACE(bad);
    platform::properties::Set(kFaviconHostProperty, bad);
    EXPECT_EQ(faviconUrl(page).rfind(defaultService, 0), 0u);
  }
  platform::properties::Set(kFaviconHostProperty, "");
}

// ---------------------------------------------------------------- the screen

namespace wv = ::orrindale::ferrane::services::web_view;
namespace ve = ::dockui::visualelements;
using ::ferrane::Ref;
using toolkit::testing::ByKey;
using toolkit::testing::ByText;
using toolkit::testing::ByType;

using Journal = ::dockui::browser::testing::BrowserControllerJournal;

// The controller side of the view: records every call with its argument.
class FakeBrowserController final : public ferrane::LifecycleHost,
                                    public ::dockui::browser::testing::RecordingBrowserController {
 public:
  using RecordingBrowserController::RecordingBrowserController;
};

using Mutation = std::function<void(bw::BrowserModel&)>;
Mutation ReadyPage(std::string url);

class BrowserScreenTest : public ferrane::client::testing::ViewTest {
 protected:
  std::vector<const ferrane::client::ViewFactoryInternal*> viewFactories() const override {
    return {&browserViewFactory, &ferrane::web_view::skein_plugin_impl::webViewImplFactory,
            &web_view::tLWebViewViewFactory};
  }
  void SetUp() override {
    ViewTest::SetUp();
    shell::deployment::messages::resetMessagesForTesting();
    // No test reaches a host outside this machine: favicons go to a closed loopback port.
    platform::properties::Set(kFaviconHostProperty, "127.0.0.1:9");
    auto journal = journal_;
    host_.answerMessages(toolkit::SemanticsService::kChannel,
                         [journal](const std::optional<toolkit::Bytes>& message) -> std::optional<toolkit::Bytes> {
                           if (message) {
                             auto decoded = toolkit::StandardMessageCodec::decode(*message);
                             journal->calls.push_back("announce \"" +
                                                      decoded.find("data")->find("message")->as<std::string>() + "\"");
                           }
                           return std::nullopt;
                         });
    std::vector<std::unique_ptr<ve::EventHandler>> handlers;
    // Each logged tap with its element's type (and zoom level, when its
    // metadata carries one).
    handlers.push_back(ve::testing::RecordTaps(taps_.get(), [](const auto& metadata) {
      return metadata.has_zoomlevel() ? absl::StrCat(" zoom ", metadata.zoomlevel()) : std::string();
    }));
    logging_ = std::make_shared<ve::VELoggingService>(std::move(handlers));
  }
  void TearDown() override {
    proxy_.reset();
    webView_.reset();
    platform::properties::Set(kFaviconHostProperty, "");
    shell::deployment::messages::resetMessagesForTesting();
    ViewTest::TearDown();
  }

  // A trusted web view on the fake engine, whose handle the models can name.
  Ref<::orrindale::ferrane::client::core::portals::ViewHandle> webViewHandle() {
    if (!webView_) {
      caller_ = root_->getOrCreateBroker(ferrane::MakeAgentProvider("agent:feature_of_the_page"));
      webViews_ = std::make_shared<ferrane::web_view::WebViewsServiceImpl>(feature_, views_);
      auto service =
          ferrane::UnwrapHandle(*feature_->registerInstance(wv::WebViewsServiceDescriptor::instance(), webViews_));
      factory_ = web_view::TLWebViewFactoryModule::provideTLWebViewFactory(
          caller_, views_, std::nullopt, std::nullopt,
          wv::WebViewsServiceClient::fromHandleFrameworkInternalOnlyDoNotUseOrElse(caller_, service));
      Ref<wv::WebViewSettings> settings;
      auto created = factory_->createTrustedWebView<NoPageScript>(settings);
      settle();
      EXPECT_TRUE(created.hasValue()) << (created.hasError() ? created.error().text() : "pending");
      webView_ = created.value();
    }
    return webView_->viewHandle();
  }

  // A page on the set web view that failed as unsafe: the safe-sites page.
  void unsafePage(bw::BrowserModel& m) {
    ReadyPage("https://bad.example.com")(m);
    *m.mutable_webviewhandle() = *webViewHandle();
    m.set_loadingstate(wv::FAILED);
    m.set_loadingerrorreason(wv::UNSAFE_RESOURCE);
  }

  // The browser view of a fresh controller, shown at 1280 × 800 in the theme of `mode`.
  void showScreen(const Ref<presenter::TLThemeMode>& mode = presenter::lightThemeMode()) {
    using Proxy = ferrane::client::ViewProxyWithCommands<bw::BrowserModel, ferrane::InterfaceClientBase>;
    std::shared_ptr<Proxy> proxy;
    auto journal = journal_;
    auto made = views_->createViewController<bw::BrowserModel, FakeBrowserController>(
        browserViewDescriptor,
        [&proxy, journal](std::shared_ptr<Proxy> made) {
          proxy = made;
          return std::make_shared<FakeBrowserController>(journal);
        },
        {.parent = parent_});
    settle();
    ASSERT_TRUE(made.hasValue());
    proxy_ = proxy;
    setWindow({1280, 800});
    auto themes = std::make_shared<presenter::ThemeProvider>(presenter::TLTheme(mode));
    auto handle = proxy->viewHandle();
    // A portal keeps the view it first showed: the earlier screen goes first.
    pumpView(toolkit::SizedBox::Shrink());
    showView(toolkit::Make<ve::VELoggingServiceProvider>(
        logging_, toolkit::Make<presenter::ThemeScope>(
                      themes, toolkit::Navigator::Make({.initialRoute = [handle]() -> toolkit::RouteRef {
                        return toolkit::PageRoute::Make([handle](toolkit::BuildContext&) -> toolkit::ComponentRef {
                          return toolkit::Make<ferrane::client::Portal>(handle);
                        });
                      }}))));
    pump(toolkit::Milliseconds(50));
  }
  // Publishes a new model, as the controller does, and lets the screen follow.
  void setModel(const Mutation& mutation, bool settleAfter = true) {
    proxy_->setModel([mutation](bw::BrowserModel& model) { mutation(model); }).detach();
    if (settleAfter) {
      settle();
    } else {
      pump(toolkit::Milliseconds(16));
    }
  }
  // Runs the isolate and frames for `duration` of clock time.
  void pump(toolkit::Duration duration) {
    for (auto left = duration; left.count() > 0; left -= toolkit::Milliseconds(10)) {
      isolate_.advance(std::min<toolkit::Duration>(left, toolkit::Milliseconds(10)));
    }
    isolate_.runUntilIdle();
  }
  void tapAtPoint(toolkit::Offset at) {
    binding_.tap(at);
    settle();
  }
  void tapKey(const char* key) {
    tapAt(ByKey(toolkit::MakeValueKey(std::string(key))));
    settle();
  }
  size_t count(const char* key) const { return find(ByKey(toolkit::MakeValueKey(std::string(key)))).size(); }
  // The screen's buttons by key: whether each takes taps.
  bool enabled(const char* key) {
    auto& button = findOne(ByKey(toolkit::MakeValueKey(std::string(key))));
    const auto* browserButton = dynamic_cast<const ::dockui::browser::BrowserWindowButton*>(&button.component());
    EXPECT_NE(browserButton, nullptr) << key;
    return browserButton != nullptr && static_cast<bool>(browserButton->args().onPressed);
  }
  std::vector<std::string> calls() {
    auto taken = journal_->calls;
    journal_->calls.clear();
    return taken;
  }

  toolkit::testing::FakeNativeHost host_;
  std::shared_ptr<Journal> journal_ = std::make_shared<Journal>();
  std::shared_ptr<std::vector<std::string>> taps_ = std::make_shared<std::vector<std::string>>();
  std::shared_ptr<ve::VELoggingService> logging_;
  std::shared_ptr<ferrane::client::ViewProxyWithCommands<bw::BrowserModel, ferrane::InterfaceClientBase>> proxy_;
  std::shared_ptr<ferrane::BrokerImpl> caller_;
  std::shared_ptr<ferrane::web_view::WebViewsServiceImpl> webViews_;
  std::shared_ptr<web_view::TLWebViewFactory> factory_;
  std::shared_ptr<web_view::TLWebViewProxy<NoPageScript>> webView_;
  toolkit::webview::testing::ScopedFakeWebViewBackend engine_;
  // The app's whole asset set, as the shipped module reads it.
  dockui::testing::ScopedAppAssets assets_;
};

// A page with every header button ready.
Mutation ReadyPage(std::string url) {
  return [url](bw::BrowserModel& m) {
    m.set_url(url);
    m.set_title("Example Domain");
    m.set_showheader(true);
    m.set_zoomlevel(1.0f);
    m.set_zoomiconstate(bw::ICON_READY);
    m.mutable_readaloud()->set_readaloudiconstate(bw::ICON_READY);
    m.mutable_readaloud()->set_playbackstatus(bw::ReadAloudSubmodel::IDLE);
    m.set_loadingstate(wv::FINISHED);
  };
}

TEST_F(BrowserScreenTest, TheTitleShowsTheDomainWithoutWwwAndWarnsWhenThePageIsNotSecure) {
  struct Case {
    std::string url;
    std::string title;
    bool warning;
  };
  const std::vector<Case> cases = {
      {"http://www.example.com/a", "Not secure | example.com", true},
      {"https://www.example.com/a", "example.com", false},
      {"https://news.example.org/b?c=d", "news.example.org", false},
      {"data:text/html;base64,PGgxPk1hcDwvaDE+", "", false},
      {"ftp://www.example.net/file", "Not secure | example.net", true},
  };
  showScreen();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    setModel(ReadyPage(c.url));
    EXPECT_EQ(find(ByText(c.title)).size(), 1u);
    size_t warnings = 0;
    for (auto* icon : find(ByType<toolkit::Icon>())) {
      const auto& args = static_cast<const toolkit::Icon&>(icon->component()).args();
      if (args.icon.codePoint == 0xE002) ++warnings;
    }
    EXPECT_EQ(warnings, c.warning ? 1u : 0u);
  }
}

TEST_F(BrowserScreenTest, HeaderButtonsFollowTheModel) {
  struct Case {
    std::string name;
    Mutation mutation;
    std::vector<const char*> shown, hidden, disabled;
  };
  const std::vector<Case> cases = {
      {"ready", ReadyPage("https://example.com"),
       {kBackIconKey, kForwardIconKey, kDomainButtonKey, kReadAloudOptionKey, kZoomMenuIconKey, kSettingsMenuIconKey},
       {},
       {kBackIconKey, kForwardIconKey}},
      {"history and grayed-out icons",
       [](bw::BrowserModel& m) {
         ReadyPage("https://example.com")(m);
         m.set_cangoback(true);
         m.set_cangoforward(true);
         m.set_zoomiconstate(bw::ICON_GRAYED_OUT);
         m.mutable_readaloud()->set_readaloudiconstate(bw::ICON_GRAYED_OUT);
       },
       {kReadAloudOptionKey, kZoomMenuIconKey},
       {},
       {kReadAloudOptionKey, kZoomMenuIconKey}},
      {"hidden and unset icons",
       [](bw::BrowserModel& m) {
         ReadyPage("https://example.com")(m);
         m.set_zoomiconstate(bw::ICON_HIDDEN);
         m.mutable_readaloud()->clear_readaloudiconstate();
       },
       {kSettingsMenuIconKey},
       {kReadAloudOptionKey, kZoomMenuIconKey},
       {}},
      {"simplified header keeps read aloud out of the bar",
       [](bw::BrowserModel& m) {
         ReadyPage("https://example.com")(m);
         m.mutable_assistivelayer()->mutable_assistivelayerdata()->set_displayedtext("Sections");
       },
       {kZoomMenuIconKey},
       {kReadAloudOptionKey},
       {}},
  };
  showScreen();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    setModel([&](bw::BrowserModel& m) {
      m.Clear();
      c.mutation(m);
    });
    for (const char* key : c.shown) EXPECT_EQ(count(key), 1u) << key;
    for (const char* key : c.hidden) EXPECT_EQ(count(key), 0u) << key;
    for (const char* key : c.shown) {
      const bool expectDisabled = std::find(c.disabled.begin(), c.disabled.end(), key) != c.disabled.end();
      EXPECT_EQ(enabled(key), !expectDisabled) << key;
    }
  }
}

TEST_F(BrowserScreenTest, EachHeaderControlSendsItsCallsInOrder) {
  showScreen();
  setModel([](bw::BrowserModel& m) {
    ReadyPage("https://example.com")(m);
    m.set_cangoback(true);
    m.set_cangoforward(true);
  });
  struct Case {
    const char* key;
    std::vector<std::string> calls;
  };
  const std::vector<Case> cases = {
      {kBackIconKey, {"GoBack"}},
      {kForwardIconKey, {"GoForward"}},
      {kDomainButtonKey, {"ToggleMenu SITE_DETAILS"}},
      {kReadAloudOptionKey, {"announce \"Showing playback controls\"", "ToggleReadAloud"}},
      {kZoomMenuIconKey, {"ToggleMenu ZOOM"}},
      {kSettingsMenuIconKey, {"announce \"Showing More Options menu\"", "ToggleMenu MORE_OPTIONS"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    tapKey(c.key);
    EXPECT_EQ(calls(), c.calls);
  }
  // While playing, the read-aloud control says it dismisses the controls.
  setModel([](bw::BrowserModel& m) { m.mutable_readaloud()->set_playbackstatus(bw::ReadAloudSubmodel::PLAYING); });
  EXPECT_EQ(find(ByText("Stop reading aloud")).size(), 0u) << "a label, not a text";
  tapKey(kReadAloudOptionKey);
  EXPECT_EQ(calls(), (std::vector<std::string>{"announce \"Dismissing playback controls\"", "ToggleReadAloud"}));
  // Disabled buttons send nothing.
  setModel([](bw::BrowserModel& m) {
    m.set_cangoback(false);
    m.set_zoomiconstate(bw::ICON_GRAYED_OUT);
    m.mutable_readaloud()->set_readaloudiconstate(bw::ICON_GRAYED_OUT);
  });
  for (const char* key : {kBackIconKey, kZoomMenuIconKey, kReadAloudOptionKey}) tapKey(key);
  EXPECT_EQ(calls(), std::vector<std::string>{});
}

TEST_F(BrowserScreenTest, APageTapWithBothMenusOpenClosesTheZoomMenuThenTheMoreOptionsMenu) {
  showScreen();
  setModel([this](bw::BrowserModel& m) {
    ReadyPage("https://example.com")(m);
    m.set_showzoommenu(true);
    m.set_showmoreoptionsmenu(true);
    *m.mutable_webviewhandle() = *webViewHandle();
  });
  ASSERT_EQ(count(kZoomMenuKey), 1u);
  ASSERT_EQ(count(kMoreOptionsMenuKey), 1u);
  (void)calls();  // the portal's first focus
  // Below both menus, at the left of the page.
  const auto page = globalRect(ByKey(toolkit::MakeValueKey(std::string(kPortalGestureDetectorKey))));
  tapAtPoint(toolkit::Offset(page.left + 40, page.bottom - 40));
  EXPECT_EQ(calls(), (std::vector<std::string>{"ToggleMenu ZOOM", "announce \"Dismissing More Options menu\"",
                                               "ToggleMenu MORE_OPTIONS"}));
  // A failed call ends the tap's remaining steps.
  journal_->failing.insert("ToggleMenu ZOOM");
  tapAtPoint(toolkit::Offset(page.left + 40, page.bottom - 40));
  EXPECT_EQ(calls(), std::vector<std::string>{"ToggleMenu ZOOM"});
}

TEST_F(BrowserScreenTest, ZoomOptionsSetTheFactorCloseTheMenuAndAnnounceTheLevel) {
  showScreen();
  setModel([](bw::BrowserModel& m) {
    ReadyPage("https://example.com")(m);
    m.set_zoomlevel(1.25f);
    m.set_showzoommenu(true);
  });
  // The zoom image with its level below it.
  EXPECT_EQ(find(ByText("125%")).size(), 2u) << "the button and the medium option";
  for (const auto& [key, calls_] : std::vector<std::pair<const char*, std::vector<std::string>>>{
           {kZoomMenuMediumOptionKey, {"SetZoom 1.25", "ToggleMenu ZOOM", "announce \"125% zoom\""}},
           {kZoomMenuLargeOptionKey, {"SetZoom 1.5", "ToggleMenu ZOOM", "announce \"150% zoom\""}},
           {kZoomMenuSmallOptionKey, {"SetZoom 1", "ToggleMenu ZOOM", "announce \"100% zoom\""}}}) {
    SCOPED_TRACE(key);
    tapKey(key);
    EXPECT_EQ(calls(), calls_);
  }
  EXPECT_EQ(*taps_, (std::vector<std::string>{"tap 122553 zoom 1.25", "tap 122553 zoom 1.5", "tap 122553 zoom 1"}));
  // At exactly 100 % the button is the plain image.
  setModel([](bw::BrowserModel& m) { m.set_zoomlevel(1.0f); });
  EXPECT_EQ(find(ByText("100%")).size(), 1u) << "only the small option";
}

TEST_F(BrowserScreenTest, TheZoomMenuSelectsOnlyTheOptionThatEqualsTheLevelExactly) {
  showScreen();
  const toolkit::Color blue(0xFF1A73E8);
  struct Case {
    float level;
    std::vector<bool> selected;  // small, medium, large
  };
  for (const auto& c : std::vector<Case>{{1.0f, {true, false, false}},
                                         {1.5f, {false, false, true}},
                                         {1.1f, {false, false, false}},
                                         {1.2499f, {false, false, false}}}) {
    SCOPED_TRACE(c.level);
    setModel([&](bw::BrowserModel& m) {
      ReadyPage("https://example.com")(m);
      m.set_zoomlevel(c.level);
      m.set_showzoommenu(true);
    });
    std::vector<bool> selected;
    for (const char* key : {kZoomMenuSmallOptionKey, kZoomMenuMediumOptionKey, kZoomMenuLargeOptionKey}) {
      const auto& button = static_cast<const BrowserWindowButton&>(
          findOne(ByKey(toolkit::MakeValueKey(std::string(key)))).component());
      selected.push_back(button.args().style->backgroundColor == blue);
    }
    EXPECT_EQ(selected, c.selected);
  }
}

TEST_F(BrowserScreenTest, TheSimplifiedTitleShrinksWhileTheUserIsNear) {
  struct Case {
    std::string name;
    bool assistive;
    bool userFar;
    double glyphSize;
  };
  showScreen();
  for (const auto& c : std::vector<Case>{{"full header, near", false, false, 32},
                                         {"simplified, far", true, true, 32},
                                         {"simplified, near", true, false, 24}}) {
    SCOPED_TRACE(c.name);
    setModel([&](bw::BrowserModel& m) {
      m.Clear();
      ReadyPage("http://www.example.com/a")(m);
      if (c.assistive) m.mutable_assistivelayer()->mutable_assistivelayerdata()->set_displayedtext("Sections");
      m.set_userfar(c.userFar);
    });
    const auto height = globalRect(ByKey(toolkit::MakeValueKey(std::string(kHeaderBarKey)))).height();
    EXPECT_EQ(height, c.assistive ? kSimplifiedHeaderHeight : kFullHeaderHeight);
    EXPECT_EQ(find(ByText("Not secure | example.com")).size(), 1u);
    for (auto* icon : find(ByType<toolkit::Icon>())) {
      const auto& args = static_cast<const toolkit::Icon&>(icon->component()).args();
      if (args.icon.codePoint == 0xE002) {
        EXPECT_EQ(args.size, c.glyphSize);
      }
    }
  }
}

TEST_F(BrowserScreenTest, MoreOptionsItemsCloseTheMenuBeforeTheirCall) {
  showScreen();
  setModel([](bw::BrowserModel& m) {
    ReadyPage("https://example.com")(m);
    m.set_showmoreoptionsmenu(true);
  });
  EXPECT_EQ(count(kReadAloudOptionKey), 1u) << "the header button only";
  EXPECT_EQ(find(ByText("Read Aloud")).size(), 0u);
  const std::vector<std::string> closing = {"announce \"Dismissing More Options menu\"", "ToggleMenu MORE_OPTIONS"};
  for (const auto& [key, call] : std::vector<std::pair<const char*, std::string>>{
           {kReloadOptionKey, "Reload"},
           {kSendToPhoneOptionKey, "PushSendToPhonePromptView"},
           {kReportMenuOptionKey, "PushReportMenuView"}}) {
    SCOPED_TRACE(key);
    tapKey(key);
    auto expected = closing;
    expected.push_back(call);
    EXPECT_EQ(calls(), expected);
  }
  // The simplified header offers read aloud in the menu, even when hidden in the bar.
  setModel([](bw::BrowserModel& m) {
    m.mutable_assistivelayer()->mutable_assistivelayerdata()->set_displayedtext("Sections");
    m.mutable_readaloud()->set_readaloudiconstate(bw::ICON_HIDDEN);
  });
  EXPECT_EQ(find(ByText("Read Aloud")).size(), 1u);
  tapKey(kReadAloudOptionKey);
  EXPECT_EQ(calls(), (std::vector<std::string>{"announce \"Showing playback controls\"", "ToggleReadAloud"}));
  setModel([](bw::BrowserModel& m) { m.mutable_readaloud()->set_readaloudiconstate(bw::ICON_GRAYED_OUT); });
  tapKey(kReadAloudOptionKey);
  EXPECT_EQ(calls(), std::vector<std::string>{}) << "grayed out";
}

TEST_F(BrowserScreenTest, AnUnsafePageShowsTheSafeSitesPageOverASetWebView) {
  showScreen();
  setModel([this](bw::BrowserModel& m) { unsafePage(m); });
  EXPECT_EQ(count(kSafeSitesContainerKey), 1u);
  EXPECT_EQ(find(ByType<FocusablePortal>()).size(), 0u);
  // Any other failure keeps the page view, which shows its own error.
  setModel([](bw::BrowserModel& m) { m.set_loadingerrorreason(wv::HOST_LOOKUP); });
  EXPECT_EQ(count(kSafeSitesContainerKey), 0u);
  EXPECT_EQ(find(ByType<FocusablePortal>()).size(), 1u);
  // Without a web view the page area is hidden.
  setModel([](bw::BrowserModel& m) {
    m.clear_webviewhandle();
    m.set_loadingstate(wv::FINISHED);
  });
  EXPECT_EQ(find(ByType<FocusablePortal>()).size(), 0u);
  EXPECT_EQ(count(kPortalGestureDetectorKey), 0u);
}

// The safe-sites page stands where the page view stood: a tap on it closes
// the open menus just the same.
TEST_F(BrowserScreenTest, ATapOnTheSafeSitesPageClosesTheOpenMenus) {
  showScreen();
  setModel([this](bw::BrowserModel& m) {
    unsafePage(m);
    m.set_showzoommenu(true);
    m.set_showmoreoptionsmenu(true);
  });
  ASSERT_EQ(count(kSafeSitesContainerKey), 1u);
  (void)calls();
  const auto page = globalRect(ByKey(toolkit::MakeValueKey(std::string(kSafeSitesContainerKey))));
  tapAtPoint(toolkit::Offset(page.left + 40, page.bottom - 40));
  EXPECT_EQ(calls(), (std::vector<std::string>{"ToggleMenu ZOOM", "announce \"Dismissing More Options menu\"",
                                               "ToggleMenu MORE_OPTIONS"}));
}

TEST_F(BrowserScreenTest, TheLoadingBarShowsWhileLoading) {
  showScreen();
  setModel([](bw::BrowserModel& m) {
    ReadyPage("https://example.com")(m);
    m.set_loadingstate(wv::LOADING);
  }, false);
  ASSERT_EQ(count(kHeaderLoadingIndicatorKey), 1u);
  const auto bar = globalRect(ByKey(toolkit::MakeValueKey(std::string(kHeaderLoadingIndicatorKey))));
  EXPECT_EQ(bar.top, kFullHeaderHeight) << "over the top of the page";
  EXPECT_EQ(bar.height(), 6);
  setModel([](bw::BrowserModel& m) { m.set_loadingstate(wv::FINISHED); });
  EXPECT_EQ(count(kHeaderLoadingIndicatorKey), 0u);
}

TEST_F(BrowserScreenTest, TheHeaderSlidesOutAndBackFromWhereverItStands) {
  showScreen();
  // The first model shows the header, whatever it says.
  setModel([this](bw::BrowserModel& m) {
    ReadyPage("https://example.com")(m);
    *m.mutable_webviewhandle() = *webViewHandle();
  });
  auto headerTop = [this] { return globalRect(ByKey(toolkit::MakeValueKey(std::string(kHeaderBarKey)))).top; };
  auto pageTop = [this] {
    return globalRect(ByKey(toolkit::MakeValueKey(std::string(kPortalGestureDetectorKey)))).top;
  };
  EXPECT_EQ(headerTop(), 0);
  EXPECT_EQ(pageTop(), kFullHeaderHeight);
  setModel([](bw::BrowserModel& m) { m.set_showheader(false); }, false);
  pump(toolkit::Milliseconds(250));
  const double halfway = headerTop();
  EXPECT_LT(halfway, -10);
  EXPECT_GT(halfway, -kFullHeaderHeight + 10);
  EXPECT_NEAR(pageTop(), kFullHeaderHeight + halfway, 0.01) << "the page follows the header";
  // A change of mind turns it midway.
  setModel([](bw::BrowserModel& m) { m.set_showheader(true); }, false);
  pump(toolkit::Milliseconds(100));
  EXPECT_GT(headerTop(), halfway);
  settle();
  EXPECT_EQ(headerTop(), 0);
  setModel([](bw::BrowserModel& m) { m.set_showheader(false); });
  EXPECT_EQ(headerTop(), -kFullHeaderHeight);
  EXPECT_EQ(pageTop(), 0);
}

TEST_F(BrowserScreenTest, TheHeaderTakesFocusFromThePageWhichAsksToDismissTheKeyboard) {
  showScreen();
  setModel([this](bw::BrowserModel& m) {
    ReadyPage("https://example.com")(m);
    *m.mutable_webviewhandle() = *webViewHandle();
    m.set_showzoommenu(true);
  });
  (void)calls();
  const auto bar = globalRect(ByKey(toolkit::MakeValueKey(std::string(kHeaderBarKey))));
  // Between the forward button and the title: the bar itself.
  tapAtPoint(toolkit::Offset(bar.left + 4, bar.top + 4));
  // The focus change is reported a microtask after the tap's first call went out.
  EXPECT_EQ(calls(), (std::vector<std::string>{"ToggleMenu ZOOM", "DismissKeyboard"}));
  // Without an open zoom menu the bar only takes the focus.
  setModel([](bw::BrowserModel& m) { m.set_showzoommenu(false); });
  tapAtPoint(toolkit::Offset(bar.left + 4, bar.top + 4));
  EXPECT_EQ(calls(), std::vector<std::string>{});
}

TEST_F(BrowserScreenTest, TheSiteDetailsDialogShowsTheAddressItsSecurityAndItsFavicon) {
  showScreen();
  struct Case {
    std::string url;
    std::string state;
  };
  for (const auto& c : std::vector<Case>{{"https://www.example.com/story", "Connection is secure"},
                                         {"http://www.example.com/story", "Your connection to this site is not secure"}}) {
    SCOPED_TRACE(c.url);
    setModel([&](bw::BrowserModel& m) {
      ReadyPage(c.url)(m);
      m.set_showsitedetailsoverlay(true);
    }, false);
    EXPECT_EQ(find(ByText(c.state)).size(), 1u);
    EXPECT_EQ(find(ByText(c.url)).size(), 1u);
    EXPECT_EQ(find(ByText("Example Domain")).size(), 1u);
    auto images = find(ByType<presenter::TLImage>());
    ASSERT_EQ(images.size(), 1u);
    const auto& provider = static_cast<const presenter::TLImage&>(images[0]->component()).args().image->image();
    const auto* network = dynamic_cast<const toolkit::NetworkImage*>(provider.get());
    ASSERT_NE(network, nullptr);
    EXPECT_EQ(network->url(), "https://127.0.0.1:9/site/icons?sz=64&domain_url=www.example.com");
  }
  (void)calls();
  tapAtPoint(toolkit::Offset(640, 790));
  EXPECT_EQ(calls(), std::vector<std::string>{"ToggleMenu SITE_DETAILS"});
}

TEST_F(BrowserScreenTest, ATapThatNoControlTakesClearsTheFocusOfThePage) {
  showScreen();
  setModel([this](bw::BrowserModel& m) {
    ReadyPage("https://www.example.com/story")(m);
    *m.mutable_webviewhandle() = *webViewHandle();
    m.set_showsitedetailsoverlay(true);
  }, false);
  (void)calls();
  // The dialog's card itself: not the backdrop, so the dialog stays; the page gives up the focus.
  const auto card = globalRect(ByKey(toolkit::MakeValueKey(std::string(kSiteDetailsDialogKey))));
  binding_.tap(toolkit::Offset(card.right - 20, card.bottom - 20));
  pump(toolkit::Milliseconds(100));
  EXPECT_EQ(calls(), std::vector<std::string>{"DismissKeyboard"});
  // Nothing holds the focus below the screen any more: a second tap changes nothing.
  binding_.tap(toolkit::Offset(card.right - 20, card.bottom - 20));
  pump(toolkit::Milliseconds(100));
  EXPECT_EQ(calls(), std::vector<std::string>{});
}

struct ThemeCase {
  std::string name;
  Ref<presenter::TLThemeMode> mode;
};
std::vector<ThemeCase> Themes() {
  return {{"light", presenter::lightThemeMode()}, {"dark", presenter::darkThemeMode()}};
}

TEST_F(BrowserScreenTest, TheScreensMenusAndDialogMatchTheirGoldens) {
  for (const auto& theme : Themes()) {
    SCOPED_TRACE(theme.name);
    showScreen(theme.mode);
    // An http page at 125 % with its zoom menu open, read aloud playing.
    setModel([this](bw::BrowserModel& m) {
      m.Clear();
      ReadyPage("http://www.example.com/recipes/bread")(m);
      *m.mutable_webviewhandle() = *webViewHandle();
      m.set_cangoback(true);
      m.set_zoomlevel(1.25f);
      m.set_showzoommenu(true);
      auto* readAloud = m.mutable_readaloud();
      readAloud->set_playbackstatus(bw::ReadAloudSubmodel::PLAYING);
      readAloud->set_playeroverlaystatus(bw::ReadAloudSubmodel::EXPANDED);
      readAloud->set_ispreloaded(true);
      readAloud->set_disableminimization(true);
      readAloud->set_positionms(75000);
      readAloud->set_durationms(200000);
      readAloud->set_playbackrate(1.25f);
    });
    EXPECT_TRUE(toolkit::testing::MatchesGolden(binding_.renderImage(), "browser_view_zoom_menu_" + theme.name, 2));
    setModel([](bw::BrowserModel& m) {
      ReadyPage("https://www.example.com/recipes/bread")(m);
      m.set_showzoommenu(false);
      m.set_showmoreoptionsmenu(true);
      m.mutable_readaloud()->set_playeroverlaystatus(bw::ReadAloudSubmodel::HIDDEN);
    });
    EXPECT_TRUE(toolkit::testing::MatchesGolden(binding_.renderImage(), "browser_view_more_options_" + theme.name, 2));
    // The favicon's service is a closed loopback port here: the dialog shows
    // the image's error element once the refusal arrives.
    setModel([](bw::BrowserModel& m) {
      m.set_showmoreoptionsmenu(false);
      m.set_showsitedetailsoverlay(true);
    }, false);
    EXPECT_TRUE(toolkit::testing::AwaitRealCondition([this] {
      pump(toolkit::Milliseconds(20));
      return find(ByType<presenter::TLPulsingAnimationWidget>()).empty();
    }));
    settle();
    EXPECT_TRUE(toolkit::testing::MatchesGolden(binding_.renderImage(), "browser_view_site_details_" + theme.name, 2));
    proxy_.reset();
  }
}

// The page's assistive data, as the voice service sends it.
void AddAssistiveData(bw::BrowserModel& m) {
  auto* layer = m.mutable_assistivelayer();
  layer->set_title("Country bread");
  layer->set_url(m.url());
  auto* data = layer->mutable_assistivelayerdata();
  data->set_displayedtext("TRY SAYING");
  for (const char* text : {"Show the steps", "How long to bake", "Third"}) {
    auto* suggestion = data->add_suggestions();
    suggestion->set_text(text);
    suggestion->set_id(text);
    suggestion->set_veid(9001);
  }
  for (const char* text : {"Ingredients", "Method"}) {
    auto* chip = data->add_navigationchips();
    chip->set_text(text);
    chip->set_id(text);
    chip->set_htmlelementcssselector(std::string("#") + text);
  }
  layer->set_activenavigationchipindex(-1);
}

TEST_F(BrowserScreenTest, AssistiveDataPutsThePanelBesideTheScreenWithItsSimplifiedHeader) {
  for (const auto& theme : Themes()) {
    SCOPED_TRACE(theme.name);
    showScreen(theme.mode);
    setModel([this](bw::BrowserModel& m) {
      m.Clear();
      ReadyPage("https://www.example.com/recipes/bread")(m);
      *m.mutable_webviewhandle() = *webViewHandle();
      m.set_userfar(false);
      AddAssistiveData(m);
    });
    ASSERT_EQ(count(kAssistivePanelKey), 1u);
    const auto panel = globalRect(ByKey(toolkit::MakeValueKey(std::string(kAssistivePanelKey))));
    const auto header = globalRect(ByKey(toolkit::MakeValueKey(std::string(kHeaderBarKey))));
    EXPECT_EQ(panel.width(), kNearPanelWidth);
    EXPECT_EQ(header.left, panel.right) << "the screen takes the rest of the width";
    EXPECT_EQ(header.height(), kSimplifiedHeaderHeight);
    EXPECT_EQ(count(kReadAloudOptionKey), 0u) << "read aloud moves to the menu";
    EXPECT_TRUE(toolkit::testing::MatchesGolden(binding_.renderImage(), "browser_view_assistive_" + theme.name, 2));
    // Without the data the screen stands alone again, with the full header.
    setModel([](bw::BrowserModel& m) { m.clear_assistivelayer(); });
    EXPECT_EQ(count(kAssistivePanelKey), 0u);
    EXPECT_EQ(globalRect(ByKey(toolkit::MakeValueKey(std::string(kHeaderBarKey)))).height(), kFullHeaderHeight);
    proxy_.reset();
  }
}

TEST_F(BrowserScreenTest, ThePlayerOverlayFollowsTheModelAndLeavesThePageAboveItTappable) {
  showScreen();
  setModel([this](bw::BrowserModel& m) {
    ReadyPage("https://example.com")(m);
    *m.mutable_webviewhandle() = *webViewHandle();
    m.set_showzoommenu(true);
    m.mutable_readaloud()->set_playeroverlaystatus(bw::ReadAloudSubmodel::HIDDEN);
  });
  EXPECT_EQ(find(ByText("Go Back 10 Seconds")).size() + count(read_aloud::kProgressAreaKey), 0u);
  setModel([](bw::BrowserModel& m) {
    m.mutable_readaloud()->set_playeroverlaystatus(bw::ReadAloudSubmodel::EXPANDED);
  });
  EXPECT_EQ(count(read_aloud::kProgressAreaKey), 1u);
  (void)calls();
  const auto page = globalRect(ByKey(toolkit::MakeValueKey(std::string(kPortalGestureDetectorKey))));
  tapAtPoint(toolkit::Offset(page.left + 40, page.top + 100));
  EXPECT_EQ(calls(), std::vector<std::string>{"ToggleMenu ZOOM"});
}

}  // namespace
}  // namespace dockui::browser
