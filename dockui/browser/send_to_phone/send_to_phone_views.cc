/*
 * Builds the send-to-phone pages as component trees. Each page wraps its contents in a
 * ValueListenableBuilder on model(), so they are rebuilt from the model the builder hands in.
 * Where a page has buttons, build() takes the controller client once and the taps capture it; a
 * tap then reaches the controller through CallController. Nothing here writes to the model or
 * closes a page itself. The prompt and the QR page share the Page() layout, the prompt and the
 * confirmation share SendToPhoneTargetWidget.
 */
#include "dockui/browser/send_to_phone/send_to_phone_views.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dockui/browser/view/browser_window_localizations.h"
#include "dockui/browser/view/small_controls.h"
#include "dockui/presenter/widgets.image/proto_images.h"
#include "dockui/presenter/widgets.visual_element/rilk_visual_element.h"
#include "dockui/presenter/widgets.theme/theme.h"
#include "dockui/presenter/widgets.buttons/tl_action_button.h"
#include "dockui/presenter/widgets.buttons/tl_action_button_style.h"
#include "platform/toolkit/pictures/picture_view.h"
#include "platform/toolkit/pictures/qr_painter.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/layout.h"
#include "platform/toolkit/widgets/text.h"

namespace dockui::browser::send_to_phone {

namespace {

using presenter::TLActionButton;
using presenter::TLActionButtonStyle;
using toolkit::ComponentRef;
using toolkit::Make;

// Also the inset of the confirmation, which does not use Page(), so the contents of all three
// pages start at the same distance from the edge.
constexpr double kPagePadding = 44;
// Both the side of the clipped box and the requested picture size. The box must stay square, or
// ClipOval cuts an ellipse instead of a circle.
constexpr double kAvatarSize = 80;
// Colours are written alpha first: the leading FF is opaque, while the gradients of the
// confirmation use 00 and 7F there.
constexpr toolkit::Color kWhite = toolkit::Color(0xFFFFFFFF);
constexpr toolkit::Color kBlue = toolkit::Color(0xFF1A73E8);
constexpr toolkit::Color kUrlGrey = toolkit::Color(0xFF80868B);

// The text is turned into a std::string first, so the key holds the characters and not the address
// of the constant.
toolkit::KeyRef Key(const char* key) { return toolkit::MakeValueKey(std::string(key)); }

// The height is a multiple of the font size, not pixels: 1.25 at size 32 gives lines of 40.
toolkit::TextStyle White(double size, int weight, double height) {
  return {.color = kWhite, .fontSize = size, .fontWeight = weight, .height = height};
}

// Independent of the context, so the buttons get dark styling whatever theme surrounds the page.
presenter::TLTheme DarkTheme() { return presenter::TLTheme(presenter::darkThemeMode()); }

// Replaces just the two colours; the rest of the primary style still comes from the dark theme.
// Used for the main action of a page, "Yes" and "Done".
TLActionButtonStyle BluePrimary() {
  return TLActionButtonStyle::primary(DarkTheme()).copyWith({.backgroundColor = kBlue, .textColor = kWhite});
}

// A call of the page's controller as a button's tap; nothing while the view
// is not connected.
template <class Client, class Call>
presenter::TLInkWell::OnTap CallController(std::shared_ptr<Client> controller, Call call) {
  // The closure holds its own shared_ptr, which keeps the client alive as long as the button can
  // be tapped.
  return [controller, call]() -> toolkit::Future<void> {
    // The pointer was captured when the page was built, so a button built without a controller
    // stays inert until build() runs again.
    if (controller == nullptr) return toolkit::MakeFuture();
    // Drops the response, so that calls with different response types all fit the Future<void> of
    // a tap.
    return call(*controller).then([](const auto&) {});
  };
}

// A button that logs its taps on a visual element of `veType`.
ComponentRef Logged(int veType, std::function<ComponentRef(std::optional<visualelements::VisualElementController>)> button) {
  // The button is made inside childBuilder because the listener it needs is handed out there. It
  // arrives as an optional, which the callers move into interactionListener.
  return Make<presenter::RilkVisualElement>(
      visualelements::VisualElementType(veType),
      presenter::RilkVisualElement::Args{
          .childBuilder = [button](const visualelements::VisualElementController& ve) { return button(ve); }});
}

// The key sits on the scrim, so it identifies the whole page. Children may include a Spacer or an
// Expanded, which share out the height the fixed children leave.
ComponentRef Page(const char* key, std::vector<ComponentRef> children) {
  return Make<WebScrim>(toolkit::Column::Make({.crossAxisAlignment = toolkit::CrossAxisAlignment::kStart,
                                               .children = std::move(children)}),
                        toolkit::EdgeInsets::All(kPagePadding), Key(key));
}

}  // namespace

// Picture and name fall back separately: a model with a name but no picture shows the generic
// phone beside that name.
ComponentRef SendToPhoneTargetWidget::build(toolkit::BuildContext& context) const {
  // A named local because `picture` below may refer to it; it has to live until getImageForProto
  // has been called.
  presenter::ProtoImage generic;
  generic.set_sourceurl(kGenericPhoneImage);
  const presenter::ProtoImage& picture = model_.has_profileimage() ? model_.profileimage() : generic;
  // Tests presence, not content: a name that is set but empty still goes through sendToPhonePrompt
  // and does not give the fallback text.
  const std::string owner = model_.has_targetusername()
                                ? BrowserWindowLocalizations::of(context).sendToPhonePrompt(model_.targetusername())
                                : BrowserWindowText("Device owner's phone", context);
  ComponentRef avatar = Make<toolkit::ClipOval>(Make<toolkit::SizedBox>(
      kAvatarSize, kAvatarSize, presenter::getImageForProto(&picture, {.height = kAvatarSize, .width = kAvatarSize})));
  return toolkit::Row::Make({.mainAxisSize = toolkit::MainAxisSize::kMin,
                             .children = {avatar, Make<toolkit::SizedBox>(32.0, 0.0),
                                          toolkit::Text::Make(owner, White(32, 400, 1.25))}});
}

// The client is read outside the builder and captured by value, since the inner function runs
// again for later models.
ComponentRef SendToPhonePromptView::build(toolkit::BuildContext&) {
  auto controllerClient = controller();
  return Make<toolkit::ValueListenableBuilder<ferrane::Ref<bw::SendToPhoneModel>>>(
      model(), [controllerClient](toolkit::BuildContext& context, const ferrane::Ref<bw::SendToPhoneModel>& model,
                                  const ComponentRef&) -> ComponentRef {
        const presenter::TLTheme dark = DarkTheme();
        ComponentRef qr = Logged(kSendToPhoneQrButtonVeType, [controllerClient, &context](auto listener) {
          ComponentRef content = toolkit::Row::Make(
              {.mainAxisSize = toolkit::MainAxisSize::kMin,
               .children = {toolkit::SvgPicture::Asset("assets/ic_qr_code_scanner.svg",
                                                       {.width = 32, .height = 32, .color = kWhite}),
                            Make<toolkit::SizedBox>(16.0, 0.0),
                            toolkit::Text::Make(BrowserWindowText("Scan QR Code", context), White(32, 500, 1.25))}});
          // The style's white covers border and text; the icon in `content` is not text and is
          // given its own white above.
          return TLActionButton::Make(
              content,
              TLActionButtonStyle::hairline(DarkTheme()).copyWith({.borderColor = kWhite, .textColor = kWhite}),
              {.onPressed = CallController(controllerClient, [](auto& c) { return c.showQrCode(); }),
               .interactionListener = std::move(listener),
               .key = Key(kSendToPhoneQrButtonKey)});
        });
        // Not wrapped in Logged(), so unlike its two neighbours this button has no visual element
        // type and no interaction listener.
        ComponentRef cancel = TLActionButton::text(
            BrowserWindowText("Cancel", context), TLActionButtonStyle::textOnlyNoExpand(dark).copyWith({.textColor = kWhite}),
            {.onPressed = CallController(controllerClient, [](auto& c) { return c.close(); }),
             .key = Key(kSendToPhoneCancelButtonKey)});
        ComponentRef yes = Logged(kSendToPhoneConfirmButtonVeType, [controllerClient, &context](auto listener) {
          return TLActionButton::text(
              BrowserWindowText("Yes", context), BluePrimary(),
              {.onPressed = CallController(controllerClient,
                                           [](auto& c) {
                                             // The flag is set to false explicitly: this tap asks
                                             // for the link to be sent, where true would bring up
                                             // the confirmation without a query.
                                             ferrane::Ref<bw::SendUrlToPhoneRequest> request;
                                             request.mutate()->set_shouldonlyupdatedisplay(false);
                                             return c.sendUrlToPhone(request);
                                           }),
               .interactionListener = std::move(listener),
               .key = Key(kSendToPhoneConfirmButtonKey)});
        });
        // The first Spacer pushes the button row to the bottom. The one inside the row keeps the
        // QR button at the left and moves "Cancel" and "Yes" to the right.
        return Page(kSendToPhonePromptViewKey,
                    {toolkit::Text::Make(BrowserWindowText("Send link to", context), White(48, 400, 1.25)),
                     Make<toolkit::SizedBox>(0.0, 72.0), Make<SendToPhoneTargetWidget>(*model), Make<toolkit::Spacer>(),
                     toolkit::Row::Make({.children = {qr, Make<toolkit::Spacer>(), cancel, yes}})});
      });
}

ComponentRef SendToPhoneConfirmView::build(toolkit::BuildContext&) {
  return Make<toolkit::ValueListenableBuilder<ferrane::Ref<bw::SendToPhoneModel>>>(
      model(), [](toolkit::BuildContext& context, const ferrane::Ref<bw::SendToPhoneModel>& model,
                  const ComponentRef&) -> ComponentRef {
        // Fades over the full height from fully transparent to opaque black, so what lies behind
        // the page stays visible at the top.
        toolkit::BoxDecoration outer{.gradient = toolkit::LinearGradient{
                                         .begin = toolkit::Alignment::TopCenter(),
                                         .end = toolkit::Alignment::BottomCenter(),
                                         .colors = {toolkit::Color(0x00000000), toolkit::Color(0xFF000000)}}};
        // Starts at the centre, so the extra tint builds up over the lower half. Both ends have
        // the same RGB and only alpha changes, up to 7F, or 127 of 255, about half.
        toolkit::BoxDecoration inner{.gradient = toolkit::LinearGradient{
                                         .begin = toolkit::Alignment::Center(),
                                         .end = toolkit::Alignment::BottomCenter(),
                                         .colors = {toolkit::Color(0x00202124), toolkit::Color(0x7F202124)}}};
        // kEnd packs the column against the bottom, where the gradients are darkest. The height
        // 36.0 / 28.0 at size 28 gives a line of 36.
        ComponentRef content = toolkit::Column::Make(
            {.mainAxisAlignment = toolkit::MainAxisAlignment::kEnd,
             .crossAxisAlignment = toolkit::CrossAxisAlignment::kStart,
             .children = {toolkit::Text::Make(BrowserWindowText("Link sent", context), White(28, 400, 36.0 / 28.0)),
                          Make<toolkit::SizedBox>(0.0, 36.0), Make<SendToPhoneTargetWidget>(*model)}});
        // The padding belongs to the inner container, so both gradients reach the page's edges and
        // just the content is inset. Moving it to the outer one would leave a frame without the
        // inner tint.
        return toolkit::Container::Make(
            {.decoration = outer,
             .child = toolkit::Container::Make(
                 {.padding = toolkit::EdgeInsets::All(kPagePadding), .decoration = inner, .child = content}),
             .key = Key(kSendToPhoneConfirmViewKey)});
      });
}

ComponentRef SendToPhoneQrView::build(toolkit::BuildContext&) {
  auto controllerClient = controller();
  return Make<toolkit::ValueListenableBuilder<ferrane::Ref<bw::SendToPhoneModel>>>(
      model(), [controllerClient](toolkit::BuildContext& context, const ferrane::Ref<bw::SendToPhoneModel>& model,
                                  const ComponentRef&) -> ComponentRef {
        // Level L carries the least redundancy, so a long url needs fewer modules and each one
        // stays larger within the fixed size.
        ComponentRef code = toolkit::QrImage::Make({.data = model->url(),
                                                    .size = kQrCodeSize,
                                                    .quietZone = kQrQuietZone,
                                                    .errorCorrectionLevel = toolkit::QrErrorCorrectLevel::kL});
        ComponentRef done = TLActionButton::text(
            BrowserWindowText("Done", context), BluePrimary(),
            {.onPressed = CallController(controllerClient, [](auto& c) { return c.close(); }),
             .key = Key(kSendToPhoneQrDoneButtonKey)});
        // The Spacer moves "Done" to the bottom, which works because the Expanded parents in the
        // page below give this column a bounded height.
        ComponentRef details = toolkit::Column::Make(
            {.crossAxisAlignment = toolkit::CrossAxisAlignment::kStart,
             .children = {toolkit::Text::Make(model->url(), {.color = kUrlGrey, .fontSize = 32, .fontWeight = 400}),
                          Make<toolkit::Spacer>(),
                          Make<toolkit::Align>(toolkit::Alignment::BottomRight(), done)}});
        // The outer Expanded gives the row the height left under the title. The inner one gives
        // the details the width left beside the code and the gap, so a long url is confined to
        // that width.
        return Page(kSendToPhoneQrViewKey,
                    {toolkit::Text::Make(BrowserWindowText("Scan QR Code with a mobile phone", context),
                                         White(48, 400, 1.25)),
                     Make<toolkit::SizedBox>(0.0, 72.0),
                     Make<toolkit::Expanded>(toolkit::Row::Make(
                         {.crossAxisAlignment = toolkit::CrossAxisAlignment::kStart,
                          .children = {code, Make<toolkit::SizedBox>(36.0, 0.0), Make<toolkit::Expanded>(details)}}))});
      });
}

}  // namespace dockui::browser::send_to_phone
