/*
 * Builds the blocked-site page as a tree of widgets, with the explanation in the left half and the
 * picture and buttons in the right. Colours, button styles and the picture come from the theme
 * found in the build context. Taps travel through the controller client handed from the view to
 * the widget; the widget keeps no state of its own.
 */
#include "dockui/browser/pages/browser_blocked_view.h"

#include <string>
#include <utility>

#include "dockui/browser/view/browser_window_localizations.h"
#include "dockui/features/shared/card_look.h"
#include "dockui/presenter/widgets.visual_element/rilk_visual_element.h"
#include "dockui/presenter/widgets.theme/theme.h"
#include "dockui/presenter/widgets.buttons/tl_action_button.h"
#include "dockui/presenter/widgets.buttons/tl_action_button_style.h"
#include "platform/toolkit/pictures/picture_view.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/layout.h"
#include "platform/toolkit/widgets/text.h"

namespace dockui::browser::pages {

namespace {

using features::shared::CardLook;
using presenter::TLActionButton;
using presenter::TLActionButtonStyle;
using toolkit::ComponentRef;
using toolkit::Make;

// The code point has meaning only in the icon font named below, so the two must change together.
constexpr int kHelpGlyph = 0xE887;
constexpr char kIconFont[] = "ZuridiviZozerEridaruz";

ComponentRef Gap() { return Make<toolkit::SizedBox>(0.0, 32.0); }

}  // namespace

ComponentRef BrowserBlockedWidget::build(toolkit::BuildContext& context) const {
  const auto theme = presenter::TLTheme::of(context);
  const toolkit::Color title = CardLook::kPrimaryText.extractFrom(theme);
  const toolkit::Color grey = CardLook::kSecondaryText.extractFrom(theme);
  const toolkit::TextStyle body{.color = grey, .fontSize = 32};
  // Index 0 selects the light picture; every other theme index falls to the dark one.
  const bool light = theme.themeIndex() == 0;

  ComponentRef texts = toolkit::Column::Make(
      {.crossAxisAlignment = toolkit::CrossAxisAlignment::kStart,
       .children = {
           toolkit::Text::Make(BrowserWindowText("Can't be shown", context),
                               {.color = title, .fontSize = 40, .height = 1.3}),
           Gap(), toolkit::Text::Make(BrowserWindowText("Websites are turned off for this device.", context), body),
           Gap(), toolkit::Text::Make(BrowserWindowText("Learn more:", context), body),
           toolkit::Row::Make(
               {.mainAxisSize = toolkit::MainAxisSize::kMin,
                .children = {toolkit::Icon::Make(
                                 {.icon = {.codePoint = kHelpGlyph, .fontFamily = kIconFont}, .size = 40, .color = grey}),
                             toolkit::Text::Make(kBlockedHelpLink, body)}}),
           Gap(),
           toolkit::Text::Make(
               BrowserWindowText("You can send a link to what you were looking for to the device owner's phone.",
                                 context),
               body)}});
  // The padding and the picture fill the box exactly: 428 - 2 * 61 = 306. Changing one of the
  // three numbers means adjusting the others.
  ComponentRef picture = Make<toolkit::SizedBox>(
      428.0, 428.0,
      Make<toolkit::Padding>(toolkit::EdgeInsets::All(61),
                             toolkit::SvgPicture::Asset(light ? "assets/error_light.svg" : "assets/error_dark.svg",
                                                        {.width = 306, .height = 306})));
  // The tap handlers capture this copy and not the widget, so they share ownership of the client
  // and stay valid after the widget is rebuilt or dropped.
  auto controller = controller_;
  // Wraps a controller method as a tap handler. Without a controller the tap completes at once and
  // does nothing; otherwise the empty continuation discards the method's typed response, because
  // the handler must return Future<void>.
  auto call = [controller](auto method) -> presenter::TLInkWell::OnTap {
    return [controller, method]() -> toolkit::Future<void> {
      if (controller == nullptr) return toolkit::MakeFuture();
      return method(*controller).then([](const auto&) {});
    };
  };
  // The value keys give both buttons a fixed identity that does not depend on their localized
  // labels.
  ComponentRef goBack = TLActionButton::text(
      BrowserWindowText("Go back", context), TLActionButtonStyle::protectedStyle(theme),
      {.onPressed = call([](bw::BrowserBlockedControllerClient& c) { return c.close(); }),
       .key = toolkit::MakeValueKey(std::string(kGoBackButtonKey))});
  ComponentRef sendLink = TLActionButton::text(
      BrowserWindowText("Send link", context), TLActionButtonStyle::primary(theme),
      {.onPressed = call([](bw::BrowserBlockedControllerClient& c) { return c.sendUrlToPhone(); }),
       .key = toolkit::MakeValueKey(std::string(kSendToPhoneButtonKey))});
  // The spacer takes up the free height between picture and buttons, which pushes the buttons to
  // the bottom edge. This relies on the column being given the full height by the stretching row
  // below.
  ComponentRef right = toolkit::Column::Make(
      {.crossAxisAlignment = toolkit::CrossAxisAlignment::kEnd,
       .children = {picture, Make<toolkit::Spacer>(),
                    toolkit::Row::Make({.mainAxisSize = toolkit::MainAxisSize::kMin,
                                        .children = {goBack, Make<toolkit::SizedBox>(24.0, 0.0), sendLink}})}});
  // Two Expanded children with equal weight split the width left inside the 44 padding into
  // halves, so long texts wrap in their half and do not push the buttons aside.
  ComponentRef page = toolkit::Container::Make(
      {.padding = toolkit::EdgeInsets::All(44),
       .decoration = CardLook::backgroundDecoration(theme),
       .child = toolkit::Row::Make({.crossAxisAlignment = toolkit::CrossAxisAlignment::kStretch,
                                    .children = {Make<toolkit::Expanded>(texts), Make<toolkit::Expanded>(right)}})});
  // The logging element wraps the finished container, so its bounds include the padding and the
  // background.
  return Make<presenter::RilkVisualElement>(
      visualelements::VisualElementType(kBrowserBlockedViewVeType),
      presenter::RilkVisualElement::Args{.veKey = toolkit::MakeValueKey(std::string(kBrowserBlockedViewKey)),
                                         .child = page});
}

// Passes on only the controller; the model is not read.
ComponentRef BrowserBlockedView::build(toolkit::BuildContext&) {
  return Make<BrowserBlockedWidget>(controller());
}

}  // namespace dockui::browser::pages
