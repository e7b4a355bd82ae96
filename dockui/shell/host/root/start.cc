// Start-up of the app and its crash-report handler.
#include "dockui/shell/host/root/start.h"

#include "dockui/framework/crash_report.h"
#include "dockui/framework/logging.h"
#include "platform/toolkit/foundation/error_hook.h"
#include "platform/toolkit/runtime/isolate.h"
#include "platform/toolkit/runtime/logging.h"
#include "platform/toolkit/material/app.h"
#include "platform/toolkit/package_info/package_info.h"
#include "platform/toolkit/webview/web_view.h"
#include "platform/toolkit/widgets/binding.h"

namespace dockui::shell {
namespace {

const toolkit::Logger& InitLog() { return toolkit::Logger::Get("rilk_features_init"); }
const toolkit::Logger& HelperLog() { return toolkit::Logger::Get("crash_report_helper"); }

// The report of one error: the app's version, then the sender; then the
// error's console dump, forced even when it was reported before. A report
// that fails is logged without raising, so the hook never fails on it, and
// the dump follows all the same.
toolkit::Future<void> ReportThenDump(CrashReportSend send, ferrane::SkeinErrorDetails details) {
  try {
    toolkit::PackageInfo info = co_await toolkit::PackageInfo::fromPlatform();
    toolkit::AsyncError error{details.exception(), details.stack().value_or(toolkit::StackTrace())};
    std::string id = co_await send(info.version, error, details.library(), details.stack().value_or(toolkit::StackTrace()));
    HelperLog().info("Crash report id: " + id);
  } catch (const std::exception& e) {
    HelperLog().severe(std::string("Crash report not sent: ") + e.what());
  }
  ferrane::SkeinError::dumpErrorToConsole(details, /*forceReport=*/true);
}

// The HTTP client the crash reports of an isolate share.
struct CrashReportClient {
  std::shared_ptr<toolkit::HttpClient> client;
};

// The reports a crash-report handler has on their way, and whether it has
// dropped one since it last had none.
struct ReportsInFlight {
  int count = 0;
  bool dropping = false;
};

// The console appender of start-up. It prints for the isolate's run and goes
// with the isolate: its subscription runs in a zone of that isolate, so it must
// not outlive it (a process-wide holder would deliver the records of a later
// isolate into a zone whose isolate is gone).
struct StartLogging {
  std::unique_ptr<ferrane::MultiLinePrintAppender> appender;
};

// Start-up's steps after the error hook.
toolkit::Future<void> StartSteps(StartArgs args) {
  toolkit::Binding::ensureInitialized();
  toolkit::webview::PlatformWebView::useSurfaceBasedWebView(true);
  toolkit::Isolate::Current().attachment<StartLogging>().appender = ferrane::setUpLogging();
  InitLog().info("Starting Zemp features deployment.");
  auto defaultLocale = ferrane::I18n::defaultLocale();
  static toolkit::ListenerRef prefetchOnChange;
  prefetchOnChange = toolkit::MakeListener([defaultLocale] {
    auto prefetched = ferrane::prefetchFonts(defaultLocale->value());
  });
  defaultLocale->addListener(prefetchOnChange);
  co_await ferrane::prefetchFonts(defaultLocale->value());
  co_await ferrane::I18n::initializeMessages(args.messageInitializer);

  InitLog().info("Initializing rilk_deployment...");
  std::shared_ptr<ferrane::RootEnvironment> environment = co_await args.deployment->ferraneMain();

  InitLog().info("Creating root view...");
  std::vector<std::shared_ptr<ferrane::client::PortalServiceInternal>> services;
  for (const PortalServiceFactory& make : args.leadingPortalServices) services.push_back(make(environment->broker()));
  services.push_back(ferrane::client::SkeinViewPortalService::create(environment->broker(), args.viewFactories,
                                                                     portalContentWrapper, environment->resolver()));
  auto root = std::make_shared<ferrane::client::DispatchingPortalService>(std::move(services));
  root->setRoot(root);
  toolkit::ComponentRef rootView = co_await args.rootViewFactory(environment->broker(), environment->resolver(), root);

  InitLog().info("Showing root view...");
  toolkit::Binding::instance().attachRoot(applicationShell(toolkit::Make<ferrane::DefaultLocalization>(
      toolkit::Scaffold::Make({.backgroundColor = toolkit::Color::Transparent(), .body = rootView}))));
  InitLog().info("Finished!");
}

// An error that escapes start-up: reported, not silent.
void ReportStartError(const toolkit::AsyncError& error) {
  ferrane::SkeinError::reportError(
      ferrane::SkeinErrorDetails(error.error, error.stackTrace, kStartLibrary, "during start-up"));
}

toolkit::Future<void> RunSteps(StartArgs args, std::shared_ptr<toolkit::Completer<void>> done) {
  try {
    co_await StartSteps(std::move(args));
  } catch (...) {
    ReportStartError(toolkit::AsyncError::Current());
  }
  done->complete();
}

toolkit::Future<void> GuardedStart(StartArgs args) {
  auto done = std::make_shared<toolkit::Completer<void>>();
  toolkit::RunGuarded([&args, done] { auto steps = RunSteps(std::move(args), done); }, ReportStartError);
  co_await done->future();
}

}  // namespace

CrashReportSend defaultCrashReportSend(toolkit::HttpClientSettings settings) {
  return [settings](std::string version, toolkit::AsyncError error, std::string message,
                    toolkit::StackTrace stackTrace) {
    // The client goes with its isolate, whose tasks carry its results.
    auto& shared = toolkit::Isolate::Current().attachment<CrashReportClient>();
    if (!shared.client) shared.client = std::make_shared<toolkit::HttpClient>(settings);
    auto sender = std::make_shared<ferrane::CrashReportSender>(std::move(version), shared.client);
    return sender->sendReport(std::move(error), std::move(message), std::move(stackTrace))
        .then([sender](const std::string& id) { return id; });
  };
}

RootViewFactory singleIsolateRootViewFactory() {
  return [](std::shared_ptr<ferrane::Broker> broker, const ferrane::Resolver& resolver,
            std::shared_ptr<ferrane::client::PortalServiceInternal> portalService) {
    return ferrane::client::createRootView(std::move(broker), resolver, std::move(portalService));
  };
}

ferrane::SkeinError::Hook crashReportHandler(CrashReportSend send) {
  auto inFlight = std::make_shared<ReportsInFlight>();
  return [send, inFlight](const ferrane::SkeinErrorDetails& details) {
    InitLog().info("Report crash report.");
    if (inFlight->count >= kMaxCrashReportsInFlight) {
      if (!inFlight->dropping) {
        HelperLog().warning("Crash report not sent: " + std::to_string(kMaxCrashReportsInFlight) +
                            " reports are on their way; errors go unreported until they end.");
      }
      inFlight->dropping = true;
      ferrane::SkeinError::dumpErrorToConsole(details, /*forceReport=*/true);
      return;
    }
    ++inFlight->count;
    ReportThenDump(send, details).onComplete([inFlight](const toolkit::Future<void>&) {
      // A burst ends when its last report has: the next one logs its drops anew.
      if (--inFlight->count == 0) inFlight->dropping = false;
    });
  };
}

toolkit::ComponentRef applicationShell(toolkit::ComponentRef home) {
  return toolkit::ApplicationFrame::Make({.themeMode = toolkit::ThemeMode::kSystem,
                                          .supportedLocales = {toolkit::intl::ParseLocale("en_US")},
                                          .title = "",
                                          .home = std::move(home),
                                          .themeAnimationDuration = toolkit::Milliseconds(200),
                                          .themeAnimationCurve = toolkit::Curves::Linear()});
}

toolkit::ComponentRef portalContentWrapper(toolkit::ComponentRef content) {
  return applicationShell(toolkit::Scaffold::Make({.body = std::move(content)}));
}

toolkit::Future<void> start(StartArgs args) {
  ferrane::SkeinError::setOnError(crashReportHandler(args.sendCrashReport));
  toolkit::SetToolkitErrorHandler([](const toolkit::ToolkitErrorDetails& details) {
    ferrane::SkeinError::reportError(
        ferrane::SkeinErrorDetails(details.error.error, details.error.stackTrace, details.library, details.context));
  });
  return GuardedStart(std::move(args));
}

}  // namespace dockui::shell
