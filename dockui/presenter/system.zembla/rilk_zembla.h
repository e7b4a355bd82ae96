// dockui/presenter/system.zembla/rilk_zembla.h
//
// What makes server-rendered search-UI-kit cards speak, launch and log:
// - the five command handlers of one card, in this order: PlayTtsCommandHandler
//   (speaks a text and finishes when its speech has), VistreoVideoCommandHandler
//   (plays a linked video), SuggestionColorCommandHandler (colours the view's
//   suggestions), WebViewCommandHandler (opens a page in the browser window)
//   and ClientInputCommandHandler (runs a client input as a user query);
// - RilkZemblaCommands: the handler list of one card; RilkZemblaCommandsFactory
//   makes one per card from fresh service clients;
// - LoggingPropertiesHandler and RippleEffectPropertiesHandler: the element
//   property handlers (visual-element logging, a touch ripple), which
//   RilkZemblaContext makes known to the cards below it.
//
// Example:
//   auto commands = factory.create(activityHandle, activityViewProxy);
//   auto controller = co_await zemblaFactory.create(commands.handlers(), host);
//   ... Make<RilkZemblaContext>(Make<client::Portal>(controller->viewHandle())) ...
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dockui/activities/activity/activity_view_proxy.h"
#include "dockui/client/zembla/zembla.h"
#include "dockui/framework/disposable.h"
#include "dockui/framework/ref.h"
#include "orrindale/ferrane/tidelantern/system/activity/activity.pb.h"
#include "orrindale/ferrane/tidelantern/system/browser_window/browser_window_service.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/orrindale_execution_service.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/tts_service.ferrane.h"
#include "platform/toolkit/runtime/future.h"
#include "platform/toolkit/runtime/isolate.h"
#include "platform/toolkit/widgets/framework.h"

namespace dockui::presenter {

namespace liborrindale = ::orrindale::ferrane::tidelantern::system::services::liborrindale;
namespace activity = ::orrindale::ferrane::tidelantern::system::activity;
namespace browser_window = ::orrindale::ferrane::tidelantern::system::browser_window;

inline constexpr char kPlayTtsCommandHandlerLogger[] = "play_tts_command_handler";
inline constexpr char kUnknownTtsUpdateText[] = "RenderedCardZembla: unknown tts update received.";

// The card's activity view proxy, through which its attributes are updated.
using CardViewProxy = std::shared_ptr<dockui::activities::activity::ActivityViewProxyCommon>;

// PlayTtsCommandHandler
//
// Speaks `ssml`, else `tts`, in `language`, and finishes when the speech's
// FINISH arrives. An UNKNOWN update for it ends it with a warning. A wait
// longer than the speech wait (5 minutes by default) ends it with a warning
// too, and disposing the handler ends every waiting command. A command with
// an input path reads those bytes from the card's data store and speaks
// nothing: speech from stored bytes is not supported.
class PlayTtsCommandHandler final : public ferrane::zembla::ZemblaCommandHandler,
                                    public ferrane::LifecycleHost,
                                    public std::enable_shared_from_this<PlayTtsCommandHandler> {
 public:
  static constexpr int kExtensionNumber = 280742764;
  static constexpr toolkit::Duration kDefaultSpeechWait = std::chrono::minutes(5);

  // Subscribes to the speech states at once, with the handler as owner.
  static std::shared_ptr<PlayTtsCommandHandler> Create(liborrindale::TtsServiceClient tts,
                                                       toolkit::Duration speechWait = kDefaultSpeechWait);

  int extensionNumber() const override { return kExtensionNumber; }
  toolkit::Future<void> handleCommand(const std::string& buffer, ferrane::zembla::ZemblaViewProxy& proxy) override;
  // Completes once the speech-state subscription is open.
  const toolkit::Future<void>& subscribed() const { return subscribed_; }
  size_t pendingCount() const { return pending_.size(); }

  PlayTtsCommandHandler(liborrindale::TtsServiceClient tts, toolkit::Duration speechWait)
      : tts_(std::move(tts)), speechWait_(speechWait) {}

 private:
  // Completes with a warning text when the wait ended other than by FINISH.
  using Pending = std::shared_ptr<toolkit::Completer<std::optional<std::string>>>;
  static toolkit::Future<void> Speak(std::shared_ptr<PlayTtsCommandHandler> self, std::string buffer,
                                     ferrane::zembla::ZemblaViewProxy* proxy);
  void onState(const liborrindale::TtsState& state);
  void finish(const std::string& requestId, std::optional<std::string> warning);

  liborrindale::TtsServiceClient tts_;
  toolkit::Duration speechWait_;
  std::map<std::string, Pending> pending_;
  std::map<std::string, toolkit::Timer> timers_;
  toolkit::Future<void> subscribed_;
};

class VistreoVideoCommandHandler final : public ferrane::zembla::ZemblaCommandHandler {
 public:
  static constexpr int kExtensionNumber = 293199549;
  explicit VistreoVideoCommandHandler(liborrindale::OrrindaleExecutionServiceClient execution)
      : execution_(std::move(execution)) {}
  int extensionNumber() const override { return kExtensionNumber; }
  toolkit::Future<void> handleCommand(const std::string& buffer, ferrane::zembla::ZemblaViewProxy& proxy) override;

 private:
  liborrindale::OrrindaleExecutionServiceClient execution_;
};

class SuggestionColorCommandHandler final : public ferrane::zembla::ZemblaCommandHandler {
 public:
  static constexpr int kExtensionNumber = 319535419;
  explicit SuggestionColorCommandHandler(CardViewProxy view) : view_(std::move(view)) {}
  int extensionNumber() const override { return kExtensionNumber; }
  toolkit::Future<void> handleCommand(const std::string& buffer, ferrane::zembla::ZemblaViewProxy& proxy) override;

 private:
  CardViewProxy view_;
};

class WebViewCommandHandler final : public ferrane::zembla::ZemblaCommandHandler {
 public:
  static constexpr int kExtensionNumber = 328972901;
  WebViewCommandHandler(ferrane::Ref<activity::ActivityServiceHandle> activity,
                        browser_window::BrowserWindowServiceClient browserWindow)
      : activity_(std::move(activity)), browserWindow_(std::move(browserWindow)) {}
  int extensionNumber() const override { return kExtensionNumber; }
  toolkit::Future<void> handleCommand(const std::string& buffer, ferrane::zembla::ZemblaViewProxy& proxy) override;

 private:
  ferrane::Ref<activity::ActivityServiceHandle> activity_;
  browser_window::BrowserWindowServiceClient browserWindow_;
};

class ClientInputCommandHandler final : public ferrane::zembla::ZemblaCommandHandler {
 public:
  static constexpr int kExtensionNumber = 341745479;
  explicit ClientInputCommandHandler(liborrindale::OrrindaleExecutionServiceClient execution)
      : execution_(std::move(execution)) {}
  int extensionNumber() const override { return kExtensionNumber; }
  toolkit::Future<void> handleCommand(const std::string& buffer, ferrane::zembla::ZemblaViewProxy& proxy) override;

 private:
  liborrindale::OrrindaleExecutionServiceClient execution_;
};

// RilkZemblaCommands: the five handlers of one card, in handler order.
class RilkZemblaCommands final {
 public:
  RilkZemblaCommands(ferrane::Ref<activity::ActivityServiceHandle> activity, CardViewProxy view,
                     liborrindale::TtsServiceClient tts, liborrindale::OrrindaleExecutionServiceClient execution,
                     browser_window::BrowserWindowServiceClient browserWindow);
  const std::vector<ferrane::zembla::ZemblaCommandHandlerRef>& handlers() const { return handlers_; }
  // Ends the speech subscription; commands still waiting for speech finish.
  toolkit::Future<void> dispose() const { return tts_->dispose(); }

 private:
  std::shared_ptr<PlayTtsCommandHandler> tts_;
  std::vector<ferrane::zembla::ZemblaCommandHandlerRef> handlers_;
};

class RilkZemblaCommandsFactory final {
 public:
  using TtsProvider = std::function<liborrindale::TtsServiceClient()>;
  using ExecutionProvider = std::function<liborrindale::OrrindaleExecutionServiceClient()>;
  using BrowserWindowProvider = std::function<browser_window::BrowserWindowServiceClient()>;

  RilkZemblaCommandsFactory(TtsProvider tts, ExecutionProvider execution, BrowserWindowProvider browserWindow)
      : tts_(std::move(tts)), execution_(std::move(execution)), browserWindow_(std::move(browserWindow)) {}
  // The commands of one card, with fresh clients from the providers.
  RilkZemblaCommands create(ferrane::Ref<activity::ActivityServiceHandle> activity,
                            CardViewProxy view) const;

 private:
  TtsProvider tts_;
  ExecutionProvider execution_;
  BrowserWindowProvider browserWindow_;
};

// The dependency-injection provider of the factory.
struct RilkZemblaModule {
  static std::shared_ptr<RilkZemblaCommandsFactory> provideRilkZemblaCommandsFactory(
      RilkZemblaCommandsFactory::TtsProvider tts, RilkZemblaCommandsFactory::ExecutionProvider execution,
      RilkZemblaCommandsFactory::BrowserWindowProvider browserWindow);
};

// LoggingPropertiesHandler: a visual element for properties with a
// visual-element id, registering tap logging when clicks are tracked; null
// (the child stays) otherwise.
class LoggingPropertiesHandler final : public ferrane::zembla::ZemblaPropertiesHandler {
 public:
  static constexpr int kExtensionNumber = 255496645;
  static std::shared_ptr<const LoggingPropertiesHandler> instance();
  int extensionNumber() const override { return kExtensionNumber; }
  toolkit::ComponentRef convert(const std::string& properties,
                                dockui::elements::Callback<void(dockui::elements::Action)> onTapRegister,
                                dockui::elements::Callback<void(dockui::elements::Action)> onLongPressRegister,
                                toolkit::ComponentRef child) const override;
};

// RippleEffectPropertiesHandler: the child in a rounded box under a ripple
// that runs the element's tap.
class RippleEffectPropertiesHandler final : public ferrane::zembla::ZemblaPropertiesHandlerWithGesture {
 public:
  static constexpr int kExtensionNumber = 188911708;
  static constexpr const char* kLogLabel = "RippleEffectPropertiesHandler";
  static std::shared_ptr<const RippleEffectPropertiesHandler> instance();
  int extensionNumber() const override { return kExtensionNumber; }
  toolkit::ComponentRef convert(const std::string& properties, dockui::elements::Action onTap,
                                dockui::elements::Action onLongPress, toolkit::ComponentRef child) const override;
};

// Puts the two property handlers into a renderer's properties converter, as
// the card view does with the handlers of RilkZemblaContext.
void addRilkZemblaPropertiesHandlers(dockui::elements::PropertiesConverter& converter);

// RilkZemblaContext: the two property handlers for every card below.
class RilkZemblaContext final : public toolkit::StatelessComponent {
 public:
  explicit RilkZemblaContext(toolkit::ComponentRef child, toolkit::KeyRef key = nullptr)
      : StatelessComponent(std::move(key)), child_(std::move(child)) {}
  toolkit::ComponentRef build(toolkit::BuildContext& context) const override;

 private:
  toolkit::ComponentRef child_;
};

}  // namespace dockui::presenter
