/*
 * Builds the confirmation card's component tree from a protobuf message and routes its controls to
 * a controller. The view listens to its model and creates a new card from the model's arguments on
 * each change, handing it a set of callbacks bound to the controller. The card then lays out the
 * title row, a fixed-height band with the shared message and the recipients, and, as further
 * layers over them, the reason text and the buttons. Absent parts of the message are mostly left
 * out of the tree. Callbacks hold copies of what they need, so they do not depend on the component
 * that made them.
 */
#include "dockui/features/cards/communication/vossiter_confirmation_card_view.h"

#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <memory>
#include <utility>
#include <vector>

#include "dockui/features/shared/card_look.h"
#include "dockui/presenter/widgets.theme/fonts.h"
#include "dockui/presenter/widgets.theme/theme.h"
#include "dockui/presenter/widgets.buttons/tl_action_button.h"
#include "dockui/presenter/widgets.image/tl_image.h"
#include "platform/toolkit/images/image_view.h"
#include "platform/toolkit/pictures/picture_view.h"
#include "platform/toolkit/scrolling/scroll_view.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/text.h"

namespace dockui::features::cards::communication {

namespace {

using ::dockui::features::shared::CardLook;
using presenter::TLActionButton;
using presenter::TLActionButtonStyle;
using presenter::TLTheme;
using toolkit::ComponentRef;
using toolkit::EdgeInsets;
using toolkit::Make;
using Card = ShowVossiterConfirmationCardArgs;

// Height is a ratio to the font size, which explains the long decimals passed by the callers: 56 ×
// 1.2142857142857142 gives a 68 px line, 36 × 1.1111111111111112 gives 40 and 19 ×
// 1.3157894736842106 gives 25. When a font size changes, its ratio has to be worked out again to
// keep the line height.
toolkit::TextStyle Style(double size, int weight, double height, toolkit::Color color) {
  return toolkit::TextStyle{.color = color,
                            .fontFamily = presenter::kVeltraSans,
                            .fontFamilyFallback = presenter::kitFontFallback(),
                            .fontSize = size,
                            .fontWeight = weight,
                            .height = height};
}

toolkit::TextStyle TitleStyle(const TLTheme& theme) {
  return Style(32, 400, 1.25, CardLook::kSecondaryText.extractFrom(theme));
}

ComponentRef Gap(double width, double height) { return Make<toolkit::SizedBox>(width, height); }

// A picture by address, scaled to fit, with the kit's fade-in, pulsing
// placeholder and load time-out.
ComponentRef FittedPicture(const std::string& url) {
  return Make<presenter::TLImage>(presenter::TLImage::Args{
      .image = toolkit::ImageView::Network(url, {.fit = toolkit::BoxFit::kContain}),
      .placeholder = Make<presenter::TLPulsingAnimationWidget>()});
}

// Runs an action of the card; a missing action does nothing.
template <class F, class... A>
toolkit::Future<void> Run(const F& action, const A&... args) {
  // An empty std::function throws when it is called, so a card built without this action returns a
  // completed future instead.
  if (!action) return toolkit::MakeFuture();
  return action(args...);
}

}  // namespace

// Uses ICU's character boundaries, because cutting the UTF-8 bytes or taking one UTF-16 unit could
// split a character. "Ada" gives "A"; a name that starts with "e" and a combining accent has its
// first boundary at 2, so both code points are kept.
std::string AvatarInitial(const std::string& name) {
  if (name.empty()) return "?";
  const icu::UnicodeString text = icu::UnicodeString::fromUTF8(name);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  // Fallback length of one UTF-16 unit, used when ICU cannot supply an iterator or finds no
  // boundary. It is 0 for empty text, so the substring below stays within range.
  int32_t end = text.length() > 0 ? 1 : 0;
  if (U_SUCCESS(status) && it != nullptr) {
    // The iterator reads from the string it is given, so text has to stay alive and unchanged
    // while the iterator is in use.
    it->setText(text);
    it->first();
    const int32_t next = it->next();
    if (next != icu::BreakIterator::DONE) end = next;
  }
  std::string out;
  icu::UnicodeString(text, 0, end).toUTF8String(out);
  return out.empty() ? "?" : out;
}

// The box is a square of twice the radius, which makes the oval clip a circle: radius 28 gives 56
// by 56 px. The initial's font size equals the radius, so the letter scales with the avatar.
ComponentRef ContactAvatar::build(toolkit::BuildContext&) const {
  const double size = radius_ * 2;
  ComponentRef initial = toolkit::Container::Make(
      {.color = toolkit::Color(kAvatarColor),
       .child = Make<toolkit::Center>(toolkit::Text::Make(
           {.text = AvatarInitial(name_), .style = Style(radius_, 400, 1.0, toolkit::Color(0xFFFFFFFF))}))});
  ComponentRef content = initial;
  // With an address, the initial still serves twice, as the placeholder while the picture loads
  // and as the replacement if loading fails. The contact therefore stays recognisable in both
  // cases.
  if (!imageUrl_.empty()) {
    content = Make<presenter::TLImage>(presenter::TLImage::Args{
        .image = toolkit::ImageView::Network(imageUrl_, {.width = size, .height = size, .fit = toolkit::BoxFit::kCover}),
        .placeholder = initial,
        .errorWidget = initial});
  }
  return Make<toolkit::SizedBox>(size, size, Make<toolkit::ClipOval>(content));
}

// Picks the layout from the message's oneof, so at most one kind of shared content is built.
// Returns null when none is set, and build() tests for that before it reserves the 576 px column.
ComponentRef VossiterConfirmationCard::buildSharedObject(toolkit::BuildContext& context) const {
  const TLTheme theme = TLTheme::of(context);
  switch (card_.MessageType_case()) {
    case Card::kTranscription: {
      const Card::Transcription& transcription = card_.transcription();
      std::vector<ComponentRef> column;
      if (transcription.has_ttsmarkup()) {
        // The action and the markup are copied into the press handler, because it runs after this
        // method has returned and the card may have been replaced by then.
        auto play = actions_.playMessage;
        const ::speech::tts::Text markup = transcription.ttsmarkup();
        column.push_back(TLActionButton::vec(
            kPlayButtonAsset, TLActionButtonStyle::hairline(theme),
            {.padding = EdgeInsets::All(0), .onPressed = [play, markup] { return Run(play, markup); },
             .semanticsLabel = "Play"},
            60, 60));
        // Each spacer is added together with the item above it, so a transcription without markup
        // or title leaves no blank space at the top.
        column.push_back(Gap(0, 32));
      }
      if (!transcription.title().empty()) {
        column.push_back(toolkit::Text::Make({.text = transcription.title(), .style = TitleStyle(theme)}));
        column.push_back(Gap(0, 16));
      }
      if (!transcription.text().empty()) {
        ComponentRef text = toolkit::Text::Make(
            {.text = transcription.text(),
             .style = Style(56, 400, 1.2142857142857142, CardLook::kPrimaryText.extractFrom(theme))});
        // The text takes the height left under the play button and the title and scrolls inside
        // it, so a long message cannot push the card beyond the band.
        column.push_back(Make<toolkit::Expanded>(
            Make<presenter::TLScrollViewportDecorations>(toolkit::ListView::Children({text}))));
      }
      return toolkit::Column::Make(
          {.crossAxisAlignment = toolkit::CrossAxisAlignment::kStart, .children = std::move(column)});
    }
    case Card::kIllustration: {
      // Theme index 0 selects the light picture and every other index the dark one.
      const bool dark = theme.themeIndex() != 0;
      return Make<toolkit::Center>(
          FittedPicture(dark ? card_.illustration().urldark() : card_.illustration().urllight()));
    }
    case Card::kDigitalObject: {
      auto open = actions_.openUrl;
      const std::string url = card_.digitalobject().url();
      return Make<toolkit::Center>(TLActionButton::Make(
          FittedPicture(card_.digitalobject().thumbnailurl()), TLActionButtonStyle::textOnlyExpand(theme),
          {.rippleMode = presenter::TLInkWellMode::tapRipple, .onPressed = [open, url] { return Run(open, url); }}));
    }
    case Card::MESSAGETYPE_NOT_SET:
      break;
  }
  return nullptr;
}

// Builds one row per recipient in message order, with a 16 px spacer before each row except the
// first: three recipients give five list entries.
ComponentRef VossiterConfirmationCard::buildRecipients(toolkit::BuildContext& context) const {
  const TLTheme theme = TLTheme::of(context);
  const toolkit::TextStyle nameStyle = Style(36, 500, 1.1111111111111112, CardLook::kPrimaryText.extractFrom(theme));
  std::vector<ComponentRef> rows;
  for (const Card::Recipient& recipient : card_.recipients()) {
    if (!rows.empty()) rows.push_back(Gap(0, 16));
    ComponentRef avatar;
    // A mobile recipient's avatar has radius 28, a 56 px circle inside a 64 px box, which leaves
    // room for the 32 px badge at the bottom right. Other recipients get radius 32, also 64 px
    // wide, so the names line up whatever the type.
    if (recipient.type() == Card::Recipient::MOBILE) {
      avatar = Make<toolkit::SizedBox>(
          64.0, 64.0,
          toolkit::Stack::Make(
              {.children = {Make<ContactAvatar>(recipient.imageurl(), recipient.name(), 28),
                            toolkit::Positioned::Make(
                                {.right = 0, .bottom = 0,
                                 .child = toolkit::VecPicture::Asset(kMobileRecipientAsset, {.width = 32, .height = 32})})}}));
    } else {
      avatar = Make<ContactAvatar>(recipient.imageurl(), recipient.name(), 32);
    }
    // The name takes the rest of the row on a single line and fades out when too long, which keeps
    // the row heights equal.
    rows.push_back(toolkit::Row::Make(
        {.children = {avatar, Gap(32, 0),
                      Make<toolkit::Expanded>(toolkit::Text::Make({.text = recipient.name(),
                                                                  .style = nameStyle,
                                                                  .maxLines = 1,
                                                                  .overflow = toolkit::TextOverflow::kFade,
                                                                  .softWrap = false}))}}));
  }
  return Make<presenter::TLScrollViewportDecorations>(toolkit::ListView::Children(std::move(rows)));
}

ComponentRef VossiterConfirmationCard::buildButtons() const {
  std::vector<ComponentRef> buttons;
  // The label colour comes from the button's style.
  toolkit::TextStyle text = TLActionButton::defaultLabelStyle();
  // This helper captures by reference and is called only within this method. The press handler
  // inside it outlives the method, so it holds its own copies of the tap action and the button's
  // action.
  auto button = [&](const Card::Button& data, TLActionButtonStyle style) {
    auto tap = actions_.onTap;
    const auto action = data.buttonaction();
    return TLActionButton::Make(
        toolkit::Text::Make({.text = data.text(), .style = text}), std::move(style),
        {.padding = EdgeInsets::Symmetric(44, 12),
         .rippleMode = presenter::TLInkWellMode::tapRipple,
         .onPressed = [tap, action] { return Run(tap, action); }});
  };
  if (card_.has_declinebutton()) buttons.push_back(button(card_.declinebutton(), TLActionButtonStyle::protectedStyle()));
  buttons.push_back(Gap(kButtonGap, 0));
  if (card_.has_confirmbutton()) buttons.push_back(button(card_.confirmbutton(), TLActionButtonStyle::primary()));
  return toolkit::Row::Make({.mainAxisSize = toolkit::MainAxisSize::kMin, .children = std::move(buttons)});
}

ComponentRef VossiterConfirmationCard::build(toolkit::BuildContext& context) const {
  const TLTheme theme = TLTheme::of(context);
  std::vector<ComponentRef> titleRow{Make<toolkit::Expanded>(
      toolkit::Text::Make({.text = card_.title(), .style = TitleStyle(theme)}))};
  // Reading an unset sender yields protobuf's default message with empty strings, so no presence
  // check is needed. Either a name or a picture is enough to show the avatar; with a picture
  // alone, its placeholder is "?".
  if (!card_.sender().name().empty() || !card_.sender().imageurl().empty()) {
    titleRow.push_back(Make<ContactAvatar>(card_.sender().imageurl(), card_.sender().name(), 16));
  }
  std::vector<ComponentRef> band;
  if (ComponentRef shared = buildSharedObject(context)) band.push_back(Make<toolkit::SizedBox>(kSharedObjectWidth, std::nullopt, shared));
  band.push_back(Gap(kBandGap, 0));
  if (card_.recipients_size() > 0) band.push_back(Make<toolkit::Expanded>(buildRecipients(context)));
  // The title and the band form the first layer, and the reason and the buttons are aligned to the
  // bottom corners in layers of their own. Their presence therefore does not move the band. The
  // fixed band height also bounds the two scrolling lists.
  std::vector<ComponentRef> layers{toolkit::Column::Make(
      {.crossAxisAlignment = toolkit::CrossAxisAlignment::kStart,
       .children = {toolkit::Row::Make({.children = std::move(titleRow)}), Gap(0, 16),
                    Make<toolkit::SizedBox>(
                        std::nullopt, kBandHeight,
                        toolkit::Row::Make({.crossAxisAlignment = toolkit::CrossAxisAlignment::kStart,
                                            .children = std::move(band)}))}})};
  if (!card_.confirmationreasoninfo().empty()) {
    layers.push_back(Make<toolkit::Align>(
        toolkit::Alignment::BottomLeft(),
        toolkit::Text::Make({.text = card_.confirmationreasoninfo(),
                             .style = Style(19, 400, 1.3157894736842106, CardLook::kSecondaryText.extractFrom(theme))})));
  }
  if (card_.has_confirmbutton() || card_.has_declinebutton()) {
    layers.push_back(Make<toolkit::Align>(toolkit::Alignment::BottomRight(), buildButtons()));
  }
  return toolkit::Container::Make(
      {.decoration = CardLook::backgroundDecoration(theme),
       .child = Make<toolkit::Padding>(
           EdgeInsets::All(kCardInset),
           toolkit::Stack::Make({.fit = toolkit::StackFit::kExpand, .children = std::move(layers)}))});
}

ComponentRef VossiterConfirmationCardView::build(toolkit::BuildContext&) {
  // Each callback captures this shared pointer, so the controller stays alive for as long as a
  // card can still call it.
  std::shared_ptr<CardControllerClient> controller = this->controller();
  CardActions actions{
      .onTap = [controller](const ::orrindale::api::core_types::HomeScreenInteractiveElement& action) {
        // The controller's reply is dropped by the empty continuation, which turns its future into
        // the Future<void> that CardActions requires.
        return controller->onTap(ferrane::Ref(action)).then([](const auto&) {});
      },
      .playMessage = [controller](const ::speech::tts::Text& markup) {
        return controller->playMessage(ferrane::Ref(markup)).then([](const auto&) {});
      },
      .openUrl = [controller](const std::string& url) {
        // The address is wrapped in a StringValue message for the controller call. It has to be
        // filled in before freeze(), after which the value is handed on as finished.
        ferrane::Ref<google::protobuf::StringValue> value;
        value.mutate()->set_value(url);
        value.freeze();
        return controller->openUrl(value).then([](const auto&) {});
      }};
  using Model = ::orrindale::ferrane::tidelantern::features::communication::proto::VossiterConfirmationCardModel;
  return Make<toolkit::ValueListenableBuilder<ferrane::Ref<Model>>>(
      model(), [actions](toolkit::BuildContext&, const ferrane::Ref<Model>& model, const ComponentRef&) -> ComponentRef {
        return Make<VossiterConfirmationCard>(model->args(), actions);
      });
}

}  // namespace dockui::features::cards::communication
