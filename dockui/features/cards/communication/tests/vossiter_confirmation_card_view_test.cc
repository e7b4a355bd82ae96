// The confirmation card in the tree tester at the display's size: where its
// band and buttons sit, which controls it shows, what they ask for, the
// avatar's initial, and its goldens.
#include "dockui/features/cards/communication/vossiter_confirmation_card_view.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dockui/features/testing/pictures.h"
#include "dockui/presenter/widgets.theme/theme.h"
#include "dockui/presenter/widgets.buttons/tl_action_button.h"
#include "dockui/presenter/widgets.image/tl_image.h"
#include "dockui/app_assets/testing/app_assets.h"
#include "platform/toolkit/painting/testing/image_testing.h"
#include "platform/toolkit/pictures/picture_view.h"
#include "platform/toolkit/testing/await_real.h"
#include "platform/toolkit/testing/loopback_server.h"
#include "platform/toolkit/testing/widget_tester.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/text.h"

namespace dockui::features::cards::communication {
namespace {

using presenter::TLTheme;
using toolkit::Make;
using toolkit::testing::ByText;
using toolkit::testing::ByType;
using Card = ShowVossiterConfirmationCardArgs;
using Element = ::orrindale::api::core_types::HomeScreenInteractiveElement;
using features::testing::SolidPng;

// The window size that SetUp gives the tester; the expected right and bottom edges are worked out
// from it.
constexpr double kWidth = 1280;
constexpr double kHeight = 800;

// The input name is what showCard's onTap records, so a test can tell from taps_ which button was
// pressed.
Card::Button Button(const std::string& text, const std::string& input) {
  Card::Button button;
  button.set_text(text);
  button.mutable_buttonaction()->mutable_interactiveelement()->mutable_clientinput()->set_clientinputname(input);
  return button;
}

// An empty image address, the default, leaves the avatar to show the initial.
Card::Recipient Recipient(const std::string& name, Card::Recipient::Type type, const std::string& image = "") {
  Card::Recipient recipient;
  recipient.set_name(name);
  recipient.set_type(type);
  recipient.set_imageurl(image);
  return recipient;
}

// The card the goldens show: a played transcription, two recipients, the
// reason and both buttons.
Card FullCard() {
  // The mobile recipient comes second, at index 1, where the golden test gives it a picture.
  Card card;
  card.set_title("Send this message to Home?");
  card.mutable_sender()->set_name("Ada");
  auto* transcription = card.mutable_transcription();
  transcription->set_title("Message");
  transcription->set_text("Dinner is ready, come down to the kitchen please");
  transcription->mutable_ttsmarkup()->add_sentence()->add_say()->set_text("Dinner is ready");
  *card.add_recipients() = Recipient("Kitchen display", Card::Recipient::HOME);
  *card.add_recipients() = Recipient("Bo Lindqvist-Andersson on the phone", Card::Recipient::MOBILE);
  card.set_confirmationreasoninfo("Messages to the whole family need your confirmation");
  *card.mutable_declinebutton() = Button("Cancel", "decline");
  *card.mutable_confirmbutton() = Button("Send", "confirm");
  return card;
}

// Lays out VossiterConfirmationCard without its services: the three callbacks write into vectors,
// and the tests check these vectors, the widgets' rectangles and the rendered pixels.
class VossiterConfirmationCardTest : public toolkit::testing::WidgetTest {
 protected:
  void SetUp() override {
    setWindow({kWidth, kHeight});
  }

  void showCard(const Card& card, const TLTheme& theme = TLTheme(presenter::lightThemeMode())) {
    // Each callback returns a completed future, as a service that answers at once would. The
    // recording vectors are not cleared here, so a second showCard in the same test goes on adding
    // to them.
    CardActions actions{.onTap =
                            [this](const Element& action) {
                              taps_.push_back(action.interactiveelement().clientinput().clientinputname());
                              return toolkit::MakeFuture();
                            },
                        .playMessage =
                            [this](const ::speech::tts::Text& markup) {
                              played_.push_back(markup.SerializeAsString());
                              return toolkit::MakeFuture();
                            },
                        .openUrl =
                            [this](const std::string& url) {
                              opened_.push_back(url);
                              return toolkit::MakeFuture();
                            }};
    show(Make<presenter::InheritedTheme>(theme, Make<VossiterConfirmationCard>(card, actions)));
    binding_.pump();
  }
  // Rectangles in the order the finder gives them; the button test relies on the decline button
  // coming before the confirm button.
  std::vector<toolkit::Rect> buttonRects() {
    std::vector<toolkit::Rect> rects;
    for (auto* element : find(ByType<presenter::TLActionButton>())) rects.push_back(globalRect(*element));
    return rects;
  }
  void settleImages() {
    // Pictures load from a real server in real time, so this polls, pumping a frame on each try,
    // until no pulsing placeholder is left. A failed ASSERT ends this helper, not the test that
    // called it.
    ASSERT_TRUE(toolkit::testing::AwaitRealCondition([&] {
      binding_.pump();
      return find(ByType<presenter::TLPulsingAnimationWidget>()).empty();
    }));
    binding_.pump(toolkit::Milliseconds(400));  // past the pictures' fade-in
    binding_.pump();
  }

  // The app's whole asset set, as the shipped module reads it.
  dockui::testing::ScopedAppAssets assets_;
  std::vector<std::string> taps_;
  std::vector<std::string> played_;
  std::vector<std::string> opened_;
};

TEST_F(VossiterConfirmationCardTest, TheButtonsStandDeclineFirstWith24PixelsAfterTheDecline) {
  // The buttons are measured against the card's inner edges, one inset in from the window's right
  // and bottom.
  const double end = kWidth - kCardInset;
  const double bottom = kHeight - kCardInset;
  struct Case {
    const char* name;
    bool decline, confirm;
  };
  // The combinations with at least one button; the card without buttons is checked at the end.
  for (const Case& c : {Case{"both", true, true}, Case{"decline only", true, false}, Case{"confirm only", false, true}}) {
    Card card;
    if (c.decline) *card.mutable_declinebutton() = Button("Cancel", "decline");
    if (c.confirm) *card.mutable_confirmbutton() = Button("Send", "confirm");
    showCard(card);
    const auto rects = buttonRects();
    // Each bool counts as 0 or 1, so both flags give 2 buttons and one flag gives 1.
    ASSERT_EQ(rects.size(), size_t(c.decline) + size_t(c.confirm)) << c.name;
    EXPECT_DOUBLE_EQ(rects.back().bottom, bottom) << c.name;
    if (c.decline && c.confirm) {
      EXPECT_DOUBLE_EQ(rects[1].left - rects[0].right, kButtonGap);
      EXPECT_LT(globalRect(ByText("Cancel")).left, globalRect(ByText("Send")).left);
    }
    // The space follows the decline button even when it stands alone.
    EXPECT_DOUBLE_EQ(rects.back().right, c.confirm ? end : end - kButtonGap) << c.name;
  }
  // The label is inset 44 px at the sides and 12 px above and below.
  const toolkit::Rect button = buttonRects().back();
  // The loop ended with the confirm-only case, so the button measured here is Send.
  const toolkit::Rect label = globalRect(ByText("Send"));
  EXPECT_DOUBLE_EQ(label.left - button.left, 44);
  EXPECT_DOUBLE_EQ(button.bottom - label.bottom, 12);

  // No button at all: no row.
  showCard(Card());
  EXPECT_TRUE(buttonRects().empty());
}

TEST_F(VossiterConfirmationCardTest, TheControlsAskForTheirActions) {
  Card card = FullCard();
  showCard(card);
  tapAt(ByText("Cancel"));
  tapAt(ByText("Send"));
  // Both taps are made before time advances, and each has to be recorded, in the order of tapping.
  binding_.pump(toolkit::Milliseconds(500));
  EXPECT_EQ(taps_, (std::vector<std::string>{"decline", "confirm"}));

  // The play button (a 60 px icon without insets) plays the transcription's markup.
  ASSERT_EQ(find(ByType<presenter::TLActionButton>()).size(), 3u);
  // With the recipients and the bottom buttons cleared, the play button is the one TLActionButton
  // left, so finding it by type is unambiguous.
  card.clear_recipients();
  card.clear_confirmbutton();
  card.clear_declinebutton();
  showCard(card);
  const toolkit::Rect play = globalRect(ByType<presenter::VecButtonIcon>());
  EXPECT_DOUBLE_EQ(play.width(), 60);
  EXPECT_DOUBLE_EQ(play.height(), 60);
  EXPECT_DOUBLE_EQ(globalRect(ByType<presenter::TLActionButton>()).left, kCardInset);
  tapAt(ByType<presenter::TLActionButton>());
  binding_.pump(toolkit::Milliseconds(500));
  ASSERT_EQ(played_.size(), 1u);
  // The markup itself is compared, in serialized form, so playing the plain text would fail.
  EXPECT_EQ(played_[0], card.transcription().ttsmarkup().SerializeAsString());

  // Without markup the transcription has no play button.
  card.mutable_transcription()->clear_ttsmarkup();
  showCard(card);
  EXPECT_TRUE(find(ByType<presenter::TLActionButton>()).empty());

  // The shared object opens its address.
  Card object;
  // The test serves no thumbnail, so the button has to answer a tap without its picture.
  object.mutable_digitalobject()->set_thumbnailurl("http://127.0.0.1:1/none.png");
  object.mutable_digitalobject()->set_url("https://example.org/recipe");
  showCard(object);
  // This card has no buttons and no transcription, so the one TLActionButton is the shared object.
  tapAt(ByType<presenter::TLActionButton>());
  binding_.pump(toolkit::Milliseconds(500));
  EXPECT_EQ(opened_, std::vector<std::string>{"https://example.org/recipe"});
}

TEST_F(VossiterConfirmationCardTest, TheRecipientsStartAfterTheSharedObjectOrAt32PixelsWithoutOne) {
  Card card;
  *card.add_recipients() = Recipient("Kitchen", Card::Recipient::HOME);
  showCard(card);
  // With nothing shared, the recipients start one band gap in from the inset.
  EXPECT_DOUBLE_EQ(globalRect(ByType<ContactAvatar>()).left, kCardInset + kBandGap);
  card.set_title("Title");
  // A transcription takes the shared object's place, so the recipients move right by
  // kSharedObjectWidth.
  card.mutable_transcription()->set_text("Hello");
  showCard(card);
  EXPECT_DOUBLE_EQ(globalRect(ByType<ContactAvatar>()).left, kCardInset + kSharedObjectWidth + kBandGap);
  // The band lies 16 px below the title row.
  EXPECT_DOUBLE_EQ(globalRect(ByText("Hello")).top - globalRect(ByText("Title")).bottom, 16);
}

TEST_F(VossiterConfirmationCardTest, ARecipientWithoutPictureOrNameShowsAQuestionMarkOnBlue) {
  Card card;
  *card.add_recipients() = Recipient("", Card::Recipient::UNKNOWN);
  showCard(card);
  ASSERT_EQ(find(ByText("?")).size(), 1u);
  EXPECT_TRUE(find(ByType<presenter::TLImage>()).empty());
  const toolkit::Rect avatar = globalRect(ByType<ContactAvatar>());
  // An UNKNOWN recipient gets the same 64 px as HOME, not the 56 px of MOBILE.
  EXPECT_DOUBLE_EQ(avatar.width(), 64);
  const toolkit::Image image = binding_.renderImage();
  // Sampling 20 px below the centre stays within the avatar, whose half width is 32 px, and keeps
  // away from the question mark in the middle.
  EXPECT_EQ(image.pixel(int(avatar.center().dx), int(avatar.center().dy + 20)), toolkit::Color(kAvatarColor));
}

TEST_F(VossiterConfirmationCardTest, AMobileRecipientHasASmallerAvatarAndTheBadge) {
  Card card;
  *card.add_recipients() = Recipient("Bo", Card::Recipient::MOBILE);
  *card.add_recipients() = Recipient("Kitchen", Card::Recipient::HOME);
  showCard(card);
  const auto avatars = find(ByType<ContactAvatar>());
  ASSERT_EQ(avatars.size(), 2u);
  EXPECT_DOUBLE_EQ(globalRect(*avatars[0]).width(), 56);
  EXPECT_DOUBLE_EQ(globalRect(*avatars[1]).width(), 64);
  // One PictureView for two recipients: the HOME one has no badge.
  ASSERT_EQ(find(ByType<toolkit::PictureView>()).size(), 1u);
  const toolkit::Rect badge = globalRect(ByType<toolkit::PictureView>());
  // The badge reaches 8 px past the 56 px avatar, to the 64 px that a full-size avatar takes. Rows
  // of both kinds therefore line up, and their tops lie 64 + 16 = 80 px apart.
  EXPECT_DOUBLE_EQ(badge.right, globalRect(*avatars[0]).left + 64);
  // 16 px between the two rows.
  EXPECT_DOUBLE_EQ(globalRect(*avatars[1]).top - globalRect(*avatars[0]).top, 64 + 16);
}

// The names are UTF-8, where one visible character can span several bytes and code points. Cutting
// after one byte or one code point would split the combining accent, the skin tone or the joined
// family below. The letter's case stays as it is: émile gives é, not a capital.
TEST(AvatarInitialTest, TheInitialIsTheFirstWholeCharacter) {
  struct Case {
    std::string name, initial;
  };
  for (const Case& c : {Case{"Ada", "A"}, Case{"", "?"}, Case{"émile", "é"},
                        // e followed by a combining acute accent.
                        Case{"e\xcc\x81mile", "e\xcc\x81"},
                        // A thumbs-up with a skin tone: two code points, four UTF-16 units.
                        Case{"\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd Team", "\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd"},
                        // A family joined by zero-width joiners.
                        Case{"\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7x",
                             "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7"},
                        Case{"\xe5\xb1\xb1\xe7\x94\xb0", "\xe5\xb1\xb1"}}) {
    EXPECT_EQ(AvatarInitial(c.name), c.initial) << c.name;
  }
}

TEST_F(VossiterConfirmationCardTest, TheCardMatchesItsGoldens) {
  // Lives until the end of the test, so it can still answer while the cards' pictures load.
  toolkit::testing::LoopbackServer server;
  // The three pictures are plain squares in different colours, so a golden shows which address was
  // loaded.
  server.route("GET", "/light.png",
               toolkit::testing::Answer{.chunks = {SolidPng(64, 64, toolkit::Color(0xFFFBBC04), "square.png")}});
  server.route("GET", "/dark.png",
               toolkit::testing::Answer{.chunks = {SolidPng(64, 64, toolkit::Color(0xFF34A853), "square.png")}});
  server.route("GET", "/bo.png",
               toolkit::testing::Answer{.chunks = {SolidPng(64, 64, toolkit::Color(0xFFEA4335), "square.png")}});
  Card illustrated = FullCard();
  illustrated.mutable_illustration()->set_urllight(server.url("/light.png"));
  // Both variants are set, so the dark golden shows whether the dark one is picked.
  illustrated.mutable_illustration()->set_urldark(server.url("/dark.png"));
  illustrated.mutable_recipients(1)->set_imageurl(server.url("/bo.png"));
  // Without the confirm button, this case also covers the decline button standing alone with its
  // gap.
  illustrated.clear_confirmbutton();
  struct Case {
    const char* name;
    Card card;
    TLTheme theme;
  };
  for (const Case& c : {Case{"light", FullCard(), TLTheme(presenter::lightThemeMode())},
                        Case{"dark", FullCard(), TLTheme(presenter::darkThemeMode())},
                        Case{"illustration_dark", illustrated, TLTheme(presenter::darkThemeMode())}}) {
    showCard(c.card, c.theme);
    // A picture still loading or fading could differ from run to run, so the frame is compared
    // after it has settled.
    settleImages();
    // The case's name completes the golden's name, for example vossiter_confirmation_dark.
    EXPECT_TRUE(toolkit::testing::MatchesGolden(binding_.renderImage(), std::string("vossiter_confirmation_") + c.name, 2))
        << c.name;
  }
}

}  // namespace
}  // namespace dockui::features::cards::communication
