// dockui/browser/pages/report_controllers.h
//
// The controllers of the two report pages of the browser window, both on the
// browser's activity:
// - ReportMenuControllerImpl (the menu of reasons for one page's URL):
//   reportUrl() sends the voice service a "ReportUrl" intent with the URL and
//   the chosen reason, then, while the activity lives, pushes the
//   confirmation page above the menu and lets the menu go. A failed send
//   reaches the caller and the menu stays. A report asked for while another
//   is on its way is ignored. close() removes the menu and sends nothing.
// - ReportConfirmControllerImpl (the thanks for a report): shows the reason
//   it was given; goHome() discards the whole browser activity, close()
//   removes the page so that the web page shows again.
// - reportedUrlClientInput(url, reason): the "ReportUrl" intent client input,
//   with the arguments "url" (text) and "reason" (the reason's number).
//
// Example (in the browser controller's push of the menu):
//   activity->pushView<ReportMenuModel, ReportMenuControllerImpl>(report::reportMenuViewDescriptor,
//       [=](std::shared_ptr<ReportMenuViewProxy> view) {
//         return std::make_shared<ReportMenuControllerImpl>(activity, std::move(view), execution, url);
//       });
#pragma once

#include <memory>
#include <string>

#include "dockui/activities/activity/activity_proxy.h"
#include "dockui/activities/activity/activity_view_proxy.h"
#include "dockui/framework/disposable.h"
#include "logs/proto/orrindale/smart_display_web.pb.h"
#include "orrindale/api.pb.h"
#include "orrindale/ferrane/tidelantern/system/services/browser_window/report_menu/report_menu.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/orrindale_execution_service.ferrane.h"

namespace dockui::browser::pages {

namespace report_menu = ::orrindale::ferrane::tidelantern::system::services::browser_window::report_menu;
using ReportReason = ::logs::proto::orrindale::smart_display_web::ReportReason;
using ReportMenuViewProxy = activities::activity::ActivityViewProxy<report_menu::ReportMenuModel>;
using ReportConfirmViewProxy = activities::activity::ActivityViewProxy<report_menu::ReportConfirmModel>;
using ReportExecutionClient = ::orrindale::ferrane::tidelantern::system::services::liborrindale::OrrindaleExecutionServiceClient;

inline constexpr char kReportUrlIntent[] = "ReportUrl";

orrindale::api::ClientInput reportedUrlClientInput(const std::string& url, ReportReason reason);

class ReportMenuControllerImpl final : public ferrane::LifecycleHost,
                                       public report_menu::ReportMenuController,
                                       public std::enable_shared_from_this<ReportMenuControllerImpl> {
 public:
  ReportMenuControllerImpl(std::shared_ptr<activities::activity::ActivityProxy> activity,
                           std::shared_ptr<ReportMenuViewProxy> view, ReportExecutionClient execution, std::string url);

  // ReportMenuController
  toolkit::Future<void> reportUrl(ferrane::CalleeContext&, ferrane::Ref<report_menu::ReportUrlRequest> request) override;
  toolkit::Future<void> close(ferrane::CalleeContext&) override;

  const std::shared_ptr<ReportMenuViewProxy>& view() const { return view_; }
  const std::string& url() const { return url_; }

 private:
  std::shared_ptr<activities::activity::ActivityProxy> activity_;
  std::shared_ptr<ReportMenuViewProxy> view_;
  ReportExecutionClient execution_;
  std::string url_;
  bool reporting_ = false;
};

class ReportConfirmControllerImpl final : public ferrane::LifecycleHost,
                                          public report_menu::ReportConfirmController,
                                          public std::enable_shared_from_this<ReportConfirmControllerImpl> {
 public:
  ReportConfirmControllerImpl(std::shared_ptr<activities::activity::ActivityProxy> activity,
                              std::shared_ptr<ReportConfirmViewProxy> view, ReportReason reason);

  // ReportConfirmController
  toolkit::Future<void> goHome(ferrane::CalleeContext&) override;
  toolkit::Future<void> close(ferrane::CalleeContext&) override;

  const std::shared_ptr<ReportConfirmViewProxy>& view() const { return view_; }

 private:
  std::shared_ptr<activities::activity::ActivityProxy> activity_;
  std::shared_ptr<ReportConfirmViewProxy> view_;
};

}  // namespace dockui::browser::pages
