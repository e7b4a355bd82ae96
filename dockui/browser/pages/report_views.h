// dockui/browser/pages/report_views.h
//
// The two report pages, on the surface colour of the theme:
// - the report menu: under the "Report" header, the four reasons as rows
//   with a chevron; each row is a visual element carrying its reason and a
//   tap logs itself there, then asks "ReportUrl" with the reason. "Cancel"
//   floats at the bottom right and asks "Close".
// - the confirmation: the reason of the model next to the report icon (the
//   text "Report" for a reason outside the four), the thanks and what follows
//   from a report, and the buttons "Home" (GoHome) and "Return to web page"
//   (Close).
// Every text is looked up for the screen's locale.
#pragma once

#include <memory>
#include <string>

#include "dockui/client/view_host.h"
#include "logs/proto/orrindale/smart_display_web.pb.h"
#include "orrindale/ferrane/tidelantern/system/services/browser_window/report_menu/report_menu.ferrane.h"
#include "platform/toolkit/widgets/framework.h"

namespace dockui::browser::pages {

namespace report_menu = ::orrindale::ferrane::tidelantern::system::services::browser_window::report_menu;

inline constexpr int kReportReasonRowVeType = 122717;
inline constexpr char kReportIconAsset[] = "assets/ic_report.svg";
inline constexpr char kReportMenuCancelKey[] = "reportMenuCancel";
inline constexpr char kReportConfirmHomeKey[] = "reportConfirmHome";
inline constexpr char kReportConfirmReturnKey[] = "reportConfirmReturn";

struct ReportReasonRow {
  const char* text;
  const char* key;
  ::logs::proto::orrindale::smart_display_web::ReportReason reason;
};
// The menu's rows, in their order on screen.
inline constexpr ReportReasonRow kReportReasonRows[] = {
    {"Hateful or abusive content", "reportMenuHatefulContent",
     ::logs::proto::orrindale::smart_display_web::HATEFUL_CONTENT},
    {"Harmful or dangerous images", "reportMenuHarmfulImages",
     ::logs::proto::orrindale::smart_display_web::HARMFUL_IMAGES},
    {"Promotes terrorism", "reportMenuPromotesTerrorism",
     ::logs::proto::orrindale::smart_display_web::PROMOTES_TERRORISM},
    {"Questionable source", "reportMenuQuestionableSource",
     ::logs::proto::orrindale::smart_display_web::QUESTIONABLE_SOURCE},
};

// The English text of a reason as the confirmation names it: its row's text,
// else "Report".
const char* reportReasonText(::logs::proto::orrindale::smart_display_web::ReportReason reason);

class ReportMenuWidget final : public toolkit::StatelessComponent {
 public:
  explicit ReportMenuWidget(std::shared_ptr<report_menu::ReportMenuControllerClient> controller,
                            toolkit::KeyRef key = nullptr)
      : StatelessComponent(std::move(key)), controller_(std::move(controller)) {}
  toolkit::ComponentRef build(toolkit::BuildContext& context) const override;

 private:
  std::shared_ptr<report_menu::ReportMenuControllerClient> controller_;
};

class ReportConfirmWidget final : public toolkit::StatelessComponent {
 public:
  ReportConfirmWidget(std::shared_ptr<report_menu::ReportConfirmControllerClient> controller,
                      ::logs::proto::orrindale::smart_display_web::ReportReason reason, toolkit::KeyRef key = nullptr)
      : StatelessComponent(std::move(key)), controller_(std::move(controller)), reason_(reason) {}
  toolkit::ComponentRef build(toolkit::BuildContext& context) const override;

 private:
  std::shared_ptr<report_menu::ReportConfirmControllerClient> controller_;
  ::logs::proto::orrindale::smart_display_web::ReportReason reason_;
};

class ReportMenuView final
    : public ferrane::client::SkeinView<report_menu::ReportMenuModel, report_menu::ReportMenuControllerClient> {
 public:
  toolkit::ComponentRef build(toolkit::BuildContext& context) override;
};

class ReportConfirmView final
    : public ferrane::client::SkeinView<report_menu::ReportConfirmModel, report_menu::ReportConfirmControllerClient> {
 public:
  toolkit::ComponentRef build(toolkit::BuildContext& context) override;
};

}  // namespace dockui::browser::pages
