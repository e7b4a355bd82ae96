// The three send-to-phone pages shown through the view harness with fake
// controllers: their texts, what their buttons call, their looks at
// 1280 × 800, and the QR code read back by an outside decoder.
#include "dockui/browser/send_to_phone/send_to_phone_views.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "testing/systest/tool.h"
#include "dockui/client/portals.h"
#include "dockui/client/testing/view_testing.h"
#include "dockui/presenter/widgets.theme/theme.h"
#include "dockui/shell/deployment/messages.h"
#include "dockui/app_assets/testing/app_assets.h"
#include "dockui/browser/send_to_phone/send_to_phone_views.view_types.ferrane.h"
#include "platform/toolkit/navigation/navigator.h"
#include "platform/toolkit/painting/testing/image_testing.h"
#include "dockui/browser/send_to_phone/testing/qr_reading.h"
#include "platform/toolkit/pictures/qr_painter.h"

namespace dockui::browser::send_to_phone {
namespace {

using testing::ReadQr;
using ::ferrane::Ref;
using ::ferrane::client::ViewProxyWithCommands;
using toolkit::testing::ByKey;
using toolkit::testing::ByText;

// The path, query and fragment are all present, so the exact comparison of the decoded QR text
// fails if one of them is dropped or altered on the way.
constexpr char kUrl[] = "https://example.org/recipes/lemon-tart?servings=8#steps";

// Shared by the fixture and the fake controllers, because the view host makes the controllers
// inside a callback and the test never holds them. Entries stand in the order the calls arrived.
struct Journal {
  std::vector<std::string> calls;
};

// Every command records one entry and answers with a finished future, so a tapped button never
// waits on the fake.
class FakePrompt final : public ferrane::LifecycleHost, public bw::SendToPhonePromptController {
 public:
  explicit FakePrompt(std::shared_ptr<Journal> journal) : journal_(std::move(journal)) {}
  toolkit::Future<void> sendUrlToPhone(ferrane::CalleeContext&, Ref<bw::SendUrlToPhoneRequest> request) override {
    // Records whether the field was set as well as its value: an unset field also reads as false,
    // and only the " (unset)" suffix tells the two apart.
    journal_->calls.push_back(std::string("send only-display=") + (request->shouldonlyupdatedisplay() ? "1" : "0") +
                              (request->has_shouldonlyupdatedisplay() ? "" : " (unset)"));
    return toolkit::MakeFuture();
  }
  toolkit::Future<void> showQrCode(ferrane::CalleeContext&) override {
    journal_->calls.push_back("qr");
    return toolkit::MakeFuture();
  }
  toolkit::Future<void> close(ferrane::CalleeContext&) override {
    journal_->calls.push_back("close");
    return toolkit::MakeFuture();
  }

 private:
  std::shared_ptr<Journal> journal_;
};

class FakeQr final : public ferrane::LifecycleHost, public bw::SendToPhoneQrController {
 public:
  explicit FakeQr(std::shared_ptr<Journal> journal) : journal_(std::move(journal)) {}
  toolkit::Future<void> close(ferrane::CalleeContext&) override {
    // Written as "done" rather than "close", so this page's entry differs from the one the
    // prompt's fake records for its own close().
    journal_->calls.push_back("done");
    return toolkit::MakeFuture();
  }

 private:
  std::shared_ptr<Journal> journal_;
};

// Stands in for the confirmation page, which is shown without commands. It takes the journal only
// because showPage() makes every controller with the same make_shared<Controller>(journal) call.
class NoController final : public ferrane::LifecycleHost {
 public:
  explicit NoController(std::shared_ptr<Journal>) {}
};

class SendToPhoneViewsTest : public ferrane::client::testing::ViewTest {
 protected:
  std::vector<const ferrane::client::ViewFactoryInternal*> viewFactories() const override {
    return {&sendToPhonePromptViewFactory, &sendToPhoneConfirmViewFactory, &sendToPhoneQrViewFactory};
  }
  void SetUp() override {
    ViewTest::SetUp();
    // The messages are reset both before and after each test, so neither what ran earlier nor this
    // test leaves loaded texts to the next one.
    shell::deployment::messages::resetMessagesForTesting();
  }
  void TearDown() override {
    shell::deployment::messages::resetMessagesForTesting();
    ViewTest::TearDown();
  }

  // Shows a page of `descriptor` over `model`, full-window on a themed screen.
  template <class Controller, class C = ferrane::InterfaceClientBase>
  void showPage(const ferrane::client::ViewTypeDescriptor& descriptor, const bw::SendToPhoneModel& model) {
    // Filled by the factory callback below, which captures it by reference; it is read only after
    // settle() and the check that the creation succeeded.
    std::shared_ptr<ViewProxyWithCommands<bw::SendToPhoneModel, C>> proxy;
    auto journal = journal_;
    auto made = views_->createViewController<bw::SendToPhoneModel, Controller, C>(
        descriptor,
        [&proxy, journal](std::shared_ptr<ViewProxyWithCommands<bw::SendToPhoneModel, C>> made) {
          proxy = made;
          return std::make_shared<Controller>(journal);
        },
        {.parent = parent_});
    settle();
    ASSERT_TRUE(made.hasValue());
    // Replaces the whole model with a copy held by the lambda. The returned future is detached,
    // and the settle() that follows lets the update reach the view before it is drawn.
    proxy->setModel([model](bw::SendToPhoneModel& shown) { shown = model; }).detach();
    settle();
    setWindow({1280, 800});
    auto handle = proxy->viewHandle();
    // The theme scope lies outside the navigator, so the page its route builds is inside the
    // theme. The page itself is only a portal onto the view's handle.
    pumpView(toolkit::Make<presenter::ThemeScope>(
        themes_, toolkit::Navigator::Make({.initialRoute = [handle]() -> toolkit::RouteRef {
          return toolkit::PageRoute::Make([handle](toolkit::BuildContext&) -> toolkit::ComponentRef {
            return toolkit::Make<ferrane::client::Portal>(handle);
          });
        }})));
  }
  // With `named` false the user name stays unset, which is the case where the page has to fall
  // back to "Device owner's phone".
  static bw::SendToPhoneModel Model(bool named) {
    bw::SendToPhoneModel model;
    model.set_url(kUrl);
    if (named) model.set_targetusername("Alex");
    return model;
  }
  // Turns a key constant into a std::string, so the value key holds the text and not a char
  // pointer.
  std::string key(const char* k) const { return k; }

  std::shared_ptr<Journal> journal_ = std::make_shared<Journal>();
  std::shared_ptr<presenter::ThemeProvider> themes_ =
      std::make_shared<presenter::ThemeProvider>(presenter::TLTheme(presenter::lightThemeMode()));
  // The app's whole asset set, as the shipped module reads it.
  dockui::testing::ScopedAppAssets assets_;
};

TEST_F(SendToPhoneViewsTest, ThePromptOffersTheOwnersPhoneAndItsButtonsCallTheController) {
  showPage<FakePrompt>(sendToPhonePromptViewDescriptor, Model(false));
  for (const char* text : {"Send link to", "Device owner's phone", "Scan QR Code", "Cancel", "Yes"}) {
    EXPECT_EQ(find(ByText(text)).size(), 1u) << text;
  }
  EXPECT_EQ(find(ByKey(toolkit::MakeValueKey(key(kSendToPhonePromptViewKey)))).size(), 1u);
  // The picture is taken before the taps, so no pressed or focused button can change it.
  EXPECT_TRUE(toolkit::testing::MatchesGolden(binding_.renderImage(), "send_to_phone_prompt", 2));

  tapAt(ByKey(toolkit::MakeValueKey(key(kSendToPhoneConfirmButtonKey))));
  settle();
  tapAt(ByKey(toolkit::MakeValueKey(key(kSendToPhoneQrButtonKey))));
  settle();
  tapAt(ByKey(toolkit::MakeValueKey(key(kSendToPhoneCancelButtonKey))));
  settle();
  // Comparing the whole list checks the order, that each button made exactly one call, and that
  // the send request set its display-only field to false explicitly.
  EXPECT_EQ(journal_->calls, (std::vector<std::string>{"send only-display=0", "qr", "close"}));
}

TEST_F(SendToPhoneViewsTest, ANamedOwnerIsShownAsTheirPhone) {
  showPage<FakePrompt>(sendToPhonePromptViewDescriptor, Model(true));
  EXPECT_EQ(find(ByText("Alex's phone")).size(), 1u);
  // The fallback text must be gone, not merely joined by the named one.
  EXPECT_EQ(find(ByText("Device owner's phone")).size(), 0u);
}

TEST_F(SendToPhoneViewsTest, TheConfirmationSaysLinkSentWithTheTarget) {
  showPage<NoController>(sendToPhoneConfirmViewDescriptor, Model(true));
  EXPECT_EQ(find(ByText("Link sent")).size(), 1u);
  EXPECT_EQ(find(ByText("Alex's phone")).size(), 1u);
  EXPECT_TRUE(toolkit::testing::MatchesGolden(binding_.renderImage(), "send_to_phone_confirm", 2));
}

TEST_F(SendToPhoneViewsTest, TheQrPageShowsACodeOfExactlyTheUrlThatOutsideToolsAgreeOn) {
  showPage<FakeQr>(sendToPhoneQrViewDescriptor, Model(false));
  EXPECT_EQ(find(ByText("Scan QR Code with a mobile phone")).size(), 1u);
  EXPECT_EQ(find(ByText(kUrl)).size(), 1u);
  const toolkit::Image screen = binding_.renderImage();
  EXPECT_TRUE(toolkit::testing::MatchesGolden(screen, "send_to_phone_qr", 2));

  // The outside tools are asked for only here, after the text and golden checks, which need
  // neither of them.
  SYSTEST_REQUIRE_TOOL("zbarimg");
  SYSTEST_REQUIRE_TOOL("qrencode");
  const auto [decoded, ok] = ReadQr(screen, "send_to_phone_qr_screen");
  ASSERT_TRUE(ok) << decoded;
  // The decoder's output ends with a newline after the symbol; a second code read from the screen
  // would make the text longer and fail here.
  EXPECT_EQ(decoded, std::string(kUrl) + "\n");

  // qrencode picks the same (smallest) version at level L: its symbol, without
  // margin, is 17 + 4 × version modules a side, one text line per row.
  const systest::ToolResult encoded = systest::RunTool({"qrencode", "-l", "L", "-m", "0", "-t", "ASCII", kUrl});
  ASSERT_TRUE(encoded.ok()) << encoded.err;
  const std::string& symbol = encoded.out;
  const int rows = static_cast<int>(std::count(symbol.begin(), symbol.end(), '\n'));
  // The 55-byte URL is over the 53 bytes that version 3 holds at level L, so version 4 is
  // expected: 33 rows, and (33 − 17) / 4 = 4.
  EXPECT_EQ((rows - 17) / 4, toolkit::EncodeQr(kUrl).version) << symbol;

  tapAt(ByKey(toolkit::MakeValueKey(key(kSendToPhoneQrDoneButtonKey))));
  settle();
  EXPECT_EQ(journal_->calls, std::vector<std::string>{"done"});
}

}  // namespace
}  // namespace dockui::browser::send_to_phone
