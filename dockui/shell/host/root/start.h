// dockui/shell/host/root/start.h
//
// Start-up of the app:
// - start(): the error hook (the crash-report handler), then, in a guarded
//   zone: the binding, logging, fonts, the localized messages, the
//   deployment, the root portal service, the root view and the application
//   shell around it.
// - crashReportHandler(): the error hook: sends a crash report for the app's
//   version and logs its id, then dumps the error to the console; a report
//   that fails is logged and the dump follows all the same. At most
//   kMaxCrashReportsInFlight reports are on their way at once: an error that
//   comes while that many are is dumped at once but not reported, and a burst
//   of such errors logs that once.
// - portalContentWrapper(): what the portal service wraps every view it shows
//   in: a page inside an application shell with the app's settings.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "dockui/client/portals.h"
#include "dockui/client/view_host.h"
#include "dockui/framework/deployment.h"
#include "dockui/framework/error_report.h"
#include "dockui/framework/localization.h"
#include "platform/toolkit/http/http_client.h"
#include "platform/toolkit/runtime/future.h"
#include "platform/toolkit/widgets/framework.h"

namespace dockui::shell {

// Sends one crash report; answers the report's id.
using CrashReportSend = std::function<toolkit::Future<std::string>(
    std::string version, toolkit::AsyncError error, std::string message, toolkit::StackTrace stackTrace)>;
// A CrashReportSender for the version; the senders of one isolate share one
// HTTP client (one worker thread), made with `settings` at the isolate's
// first report.
CrashReportSend defaultCrashReportSend(toolkit::HttpClientSettings settings = {});

// The crash reports that may be on their way at once. An error every frame
// with a slow report server would otherwise hold a connection per error for
// up to the client's two-minute limit; the first reports of a burst carry
// what the later ones would.
inline constexpr int kMaxCrashReportsInFlight = 4;

// The root-view factory: a portal host of the portal service around the root
// view that the exported RootViewProvider answers.
using RootViewFactory = std::function<toolkit::Future<toolkit::ComponentRef>(
    std::shared_ptr<ferrane::Broker> broker, const ferrane::Resolver& resolver,
    std::shared_ptr<ferrane::client::PortalServiceInternal> portalService)>;
RootViewFactory singleIsolateRootViewFactory();

// The portal services placed before the toolkit views' one (the platform web
// view's), made with the environment's broker.
using PortalServiceFactory =
    std::function<std::shared_ptr<ferrane::client::PortalServiceInternal>(std::shared_ptr<ferrane::Broker> broker)>;

struct StartArgs {
  RootViewFactory rootViewFactory = singleIsolateRootViewFactory();
  ferrane::MessageInitializer messageInitializer;
  ferrane::Deployment* deployment = nullptr;
  std::shared_ptr<ferrane::client::ViewFactoryRegistry> viewFactories;
  std::vector<PortalServiceFactory> leadingPortalServices;
  CrashReportSend sendCrashReport = defaultCrashReportSend();
};

// The library of errors that escape start-up's zone.
inline constexpr char kStartLibrary[] = "Skein framework";

// Completes when the root view is shown (or when a step failed: its error is
// reported through the error hook, and start-up stops there).
[[nodiscard]] toolkit::Future<void> start(StartArgs args);

// The error hook of `send`.
ferrane::SkeinError::Hook crashReportHandler(CrashReportSend send);

// rilkFeatures(): the app's entry: logs "Starting main" and runs
// startDevMode(), which starts the app with the single-isolate root-view
// factory, the message initializer of all locales and the app's deployment.
// The overload runs the same entry over another deployment (tests that load
// an agent differently); `deployment` must outlive the app.
[[nodiscard]] toolkit::Future<void> rilkFeatures();
[[nodiscard]] toolkit::Future<void> rilkFeatures(ferrane::Deployment& deployment);
[[nodiscard]] toolkit::Future<void> startDevMode();

toolkit::ComponentRef portalContentWrapper(toolkit::ComponentRef content);
// The application shell of the app around `home`.
toolkit::ComponentRef applicationShell(toolkit::ComponentRef home);

}  // namespace dockui::shell
