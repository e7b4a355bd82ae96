/*
 * Builds the menu of reasons and the thanks page out of toolkit widgets. Each view passes its
 * controller client to a stateless widget, and the confirmation view also listens to its model for
 * the reason to show. A tap goes through CallController to the client, which answers with a
 * future. The table kReportReasonRows feeds both pages: the menu makes one row from each entry,
 * and the confirmation finds its text there, so a changed entry shows on both.
 */
#include "dockui/browser/pages/report_views.h"

#include <string>
#include <utility>
#include <vector>

#include "dockui/browser/view/browser_window_localizations.h"
#include "dockui/features/shared/card_look.h"
#include "dockui/presenter/widgets.visual_element/rilk_visual_element.h"
#include "dockui/presenter/widgets.settings/settings.h"
#include "dockui/presenter/widgets.theme/theme.h"
#include "dockui/presenter/widgets.buttons/tl_action_button.h"
#include "dockui/presenter/widgets.buttons/tl_action_button_style.h"
#include "dockui/visualelements/ve_types.h"
#include "dockui/visualelements/visual_element.h"
#include "logs.pb.h"
#include "logs/proto/visual_element.pb.h"
#include "platform/toolkit/pictures/picture_view.h"
#include "platform/toolkit/scrolling/scroll_view.h"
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
namespace web = ::logs::proto::orrindale::smart_display_web;

// The space at the page's edges on both pages, and the distance of the floating "Cancel" from the
// right and the bottom.
constexpr double kMargin = 44;
// The pages' surface: white in the light theme, the dark page grey in the dark one.
constexpr presenter::ThemeResource<toolkit::Color> kSurface{.light = toolkit::Color(0xFFFFFFFF),
                                                            .dark = toolkit::Color(0xFF202124)};

// Turns the literal into a std::string so that the key holds text and not a pointer. A lookup by
// key has to wrap its text the same way.
toolkit::KeyRef Key(const char* key) { return toolkit::MakeValueKey(std::string(key)); }

// A call of the page's controller as a tap; nothing while the view is not
// connected.
template <class Client, class Call>
presenter::TLInkWell::OnTap CallController(std::shared_ptr<Client> controller, Call call) {
  // The handler holds its own copy of the pointer, made at build time. A page built while the
  // client was null therefore stays inert until it is built again with a client.
  return [controller, call]() -> toolkit::Future<void> {
    if (controller == nullptr) return toolkit::MakeFuture();
    // Drops the value of the reply, so that calls with different result types all fit the
    // Future<void> of a tap.
    return call(*controller).then([](const auto&) {});
  };
}

// Keeps the theme's hairline style and replaces its background alone. The surface colours are
// opaque, so the rows of the menu do not show through "Cancel", which lies over the list.
TLActionButtonStyle HairlineOnSurface(const presenter::TLTheme& theme) {
  return TLActionButtonStyle::hairline(theme).copyWith({.backgroundColor = kSurface.extractFrom(theme)});
}

// One reason of the menu: a visual element carrying the reason, whose tap is
// logged there before the report is asked for.
ComponentRef ReasonRow(const ReportReasonRow& row, std::shared_ptr<report_menu::ReportMenuControllerClient> controller,
                       toolkit::BuildContext& context) {
  ::logs::proto::visual_element::TidelanternBrowserWindowVisualElementMetadata metadata;
  // The reason travels with the row's visual element, which tells the logged taps of the rows
  // apart although they share one element type.
  metadata.mutable_reportcontentlog()->set_reportreason(row.reason);
  // The text is looked up here, while the context is at hand. The builder below may run later, so
  // it captures finished values and neither `row` nor `context`.
  const std::string title = BrowserWindowText(row.text, context);
  const web::ReportReason reason = row.reason;
  // Can stay a plain pointer, because the table's keys are string literals that live as long as
  // the program.
  const char* key = row.key;
  return Make<presenter::RilkVisualElement>(
      visualelements::VisualElementType(kReportReasonRowVeType),
      presenter::RilkVisualElement::Args{
          .childBuilder = [title, reason, key, controller](const visualelements::VisualElementController& ve) {
            presenter::TLInkWell::OnTap report =
                CallController(controller, [reason](report_menu::ReportMenuControllerClient& c) {
                  // The request gets the reason and no URL, since the menu's controller was given
                  // the URL when it was made.
                  ferrane::Ref<report_menu::ReportUrlRequest> request;
                  request.mutate()->set_reason(reason);
                  return c.reportUrl(request);
                });
            // The null check sits inside `report`, so a tap is logged even while no client is
            // connected.
            presenter::ClickableSettingsTileV2::OnTap tap = [ve, report]() {
              visualelements::logTap(ve);
              return report();
            };
            return Make<presenter::ClickableSettingsTileV2>(title, tap, Key(key));
          },
          .extensions = {visualelements::veMetadata(::logs::tidelanternBrowserWindowVeMetadata, metadata)}});
}

}  // namespace

// Returns the English text that BrowserWindowText takes for its lookup, so callers still have to
// localize it. HARMFUL_IMAGES, for example, matches the second entry and gives "Harmful or
// dangerous images". The pointer refers to a literal and needs no freeing.
const char* reportReasonText(web::ReportReason reason) {
  for (const auto& row : kReportReasonRows) {
    if (row.reason == reason) return row.text;
  }
  // The same text as the menu's header, so a reason without a row still has something to show.
  return "Report";
}

// The list holds the header and one row per table entry, 1 + 4 = 5 children. A new reason needs an
// entry in the table and no change here.
ComponentRef ReportMenuWidget::build(toolkit::BuildContext& context) const {
  const auto theme = presenter::TLTheme::of(context);
  std::vector<ComponentRef> rows = {Make<presenter::SettingsHeader>(BrowserWindowText("Report", context), kReportIconAsset)};
  for (const auto& row : kReportReasonRows) rows.push_back(ReasonRow(row, controller_, context));
  ComponentRef list = toolkit::ListView::Children(
      std::move(rows), {.padding = toolkit::EdgeInsets::Symmetric(kMargin, 0)});
  ComponentRef cancel = TLActionButton::text(
      BrowserWindowText("Cancel", context), HairlineOnSurface(theme),
      {.onPressed = CallController(controller_, [](report_menu::ReportMenuControllerClient& c) { return c.close(); }),
       .key = Key(kReportMenuCancelKey)});
  // The list fills the page and "Cancel" comes after it in the stack, so the button is drawn above
  // the rows and stays in place while they scroll.
  return toolkit::Container::Make(
      {.color = kSurface.extractFrom(theme),
       .child = toolkit::Stack::Make(
           {.fit = toolkit::StackFit::kExpand,
            .children = {list, toolkit::Positioned::Make({.right = kMargin, .bottom = kMargin, .child = cancel})}})});
}

// A page of fixed texts except for the reason, which comes from the constructor and is turned into
// text here.
ComponentRef ReportConfirmWidget::build(toolkit::BuildContext& context) const {
  const auto theme = presenter::TLTheme::of(context);
  const toolkit::Color primary = CardLook::kPrimaryText.extractFrom(theme);
  const toolkit::Color secondary = CardLook::kSecondaryText.extractFrom(theme);
  // A line of the text is 32 * 1.25 = 40 high, the same as the icon, so a reason of one line sits
  // level with it. Expanded gives the text the rest of the width, so that a long translation can
  // wrap.
  ComponentRef reasonRow = toolkit::Row::Make(
      {.crossAxisAlignment = toolkit::CrossAxisAlignment::kCenter,
       .children = {toolkit::SvgPicture::Asset(kReportIconAsset, {.width = 40, .height = 40, .color = secondary}),
                    Make<toolkit::SizedBox>(16.0, 0.0),
                    Make<toolkit::Expanded>(toolkit::Text::Make(BrowserWindowText(reportReasonText(reason_), context),
                                                                {.color = secondary, .fontSize = 32, .height = 1.25}))}});
  // Has a height but no width: the column below stretches its children across the page, and
  // without that the line would have no width to draw.
  ComponentRef divider = Make<toolkit::Container>(toolkit::Container::Args{.color = secondary, .height = 0.5});
  auto controller = controller_;
  ComponentRef home = TLActionButton::text(
      BrowserWindowText("Home", context), HairlineOnSurface(theme),
      {.onPressed = CallController(controller, [](report_menu::ReportConfirmControllerClient& c) { return c.goHome(); }),
       .key = Key(kReportConfirmHomeKey)});
  ComponentRef back = TLActionButton::text(
      BrowserWindowText("Return to web page", context), HairlineOnSurface(theme),
      {.onPressed = CallController(controller, [](report_menu::ReportConfirmControllerClient& c) { return c.close(); }),
       .key = Key(kReportConfirmReturnKey)});
  // The Spacer takes the height left over and so pushes the buttons to the bottom edge. The
  // buttons are aligned to the end of their row, with "Return to web page" outermost.
  return toolkit::Container::Make(
      {.padding = toolkit::EdgeInsets::All(kMargin),
       .color = kSurface.extractFrom(theme),
       .child = toolkit::Column::Make(
           {.crossAxisAlignment = toolkit::CrossAxisAlignment::kStretch,
            .children = {reasonRow, Make<toolkit::SizedBox>(0.0, 24.0), divider, Make<toolkit::SizedBox>(0.0, 30.0),
                         toolkit::Text::Make(BrowserWindowText("Thanks for reporting", context),
                                             {.color = primary, .fontSize = 48, .height = 1.25}),
                         Make<toolkit::SizedBox>(0.0, 44.0),
                         toolkit::Text::Make(
                             BrowserWindowText(
                                 "If we find this content to be in violation of our content policies, we will block it.",
                                 context),
                             {.color = secondary, .fontSize = 32, .height = 1.25}),
                         Make<toolkit::Spacer>(),
                         toolkit::Row::Make({.mainAxisAlignment = toolkit::MainAxisAlignment::kEnd,
                                             .children = {home, Make<toolkit::SizedBox>(16.0, 0.0), back}})}})});
}

// Passes on whatever client the view has at this moment, null included, which the widget's taps
// allow for.
ComponentRef ReportMenuView::build(toolkit::BuildContext&) { return Make<ReportMenuWidget>(controller()); }

// A change of the model rebuilds the inner widget without a new build of the view. The client is
// captured by value, so the builder does not depend on the view object.
ComponentRef ReportConfirmView::build(toolkit::BuildContext&) {
  auto controllerClient = controller();
  return Make<toolkit::ValueListenableBuilder<ferrane::Ref<report_menu::ReportConfirmModel>>>(
      model(), [controllerClient](toolkit::BuildContext&, const ferrane::Ref<report_menu::ReportConfirmModel>& model,
                                  const ComponentRef&) -> ComponentRef {
        return Make<ReportConfirmWidget>(controllerClient, model->reason());
      });
}

}  // namespace dockui::browser::pages
