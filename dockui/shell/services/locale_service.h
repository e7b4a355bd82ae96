// dockui/shell/services/locale_service.h
//
// LocaleServiceImpl: the locale of the user interface and the locale the user
// last spoke in, each answered once the app's messages for it are loaded.
// - It follows the toolkit service's "DefaultLocaleChannel" (loads the
//   messages, then republishes on its own "DefaultLocaleChannel") and, when
//   given, the user-interaction service's recognition language (an empty one
//   clears it).
// - "GetDefaultLocale": the last default locale; fails before the first.
// - "GetLastSpokenLocale": the recognition language, else the default locale,
//   resolved to a locale tag: the default locale message itself when the
//   language is the default locale's, otherwise what "ParseLocale" answers
//   (a first "cmn" becomes "zh"). A language is resolved once; a refused one
//   fails the call and is asked again the next time.
//
// LocaleClient: what agents receive to read the default locale; it loads the
// messages of the locale before answering.
//
// Example:
//   auto service = LocaleModule::provideService(skein, userInteraction);
//   // toolkit publishes "en-US", recognition language "cmn-Hans-CN":
//   // GetLastSpokenLocale answers "zh-Hans-CN" (from ParseLocale's "cmn-Hans-CN")
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "dockui/framework/disposable.h"
#include "dockui/framework/lifecycle.h"
#include "dockui/framework/messaging.h"
#include "orrindale/ferrane/services/skein_service/proto/skein_service.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/user_interaction_service.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/locale_service/locale_service.ferrane.h"

namespace dockui::shell {

namespace locale_service = orrindale::ferrane::tidelantern::system::services::locale_service;
namespace skein = orrindale::ferrane::services::skein_service::proto;

// Loads the app's localized messages for a locale tag; completes when done.
using LocaleMessageLoader = std::function<toolkit::Future<void>(const std::string& locale)>;

// The framework's loading of localized messages (never fails).
LocaleMessageLoader FrameworkMessageLoader();

class LocaleServiceImpl final : public locale_service::LocaleService,
                                public ferrane::LifecycleCallback,
                                public ferrane::AgentLifecycleHost {
 public:
  LocaleServiceImpl(
      skein::SkeinServiceClient skein,
      std::optional<orrindale::ferrane::tidelantern::system::services::liborrindale::UserInteractionServiceClient>
          userInteraction,
      LocaleMessageLoader loadMessages = FrameworkMessageLoader());

  toolkit::Future<ferrane::Ref<google::protobuf::StringValue>> getDefaultLocale(
      ferrane::CalleeContext& context) override;
  toolkit::Future<ferrane::Ref<google::protobuf::StringValue>> getLastSpokenLocale(
      ferrane::CalleeContext& context) override;
  std::shared_ptr<ferrane::BasePublisher<google::protobuf::StringValue>> getDefaultLocaleChannelPublisher() override;

  // LifecycleCallback: Init does nothing; Dispose ends the subscriptions and
  // the channel.
  toolkit::Future<void> init(ferrane::CalleeContext& context) override;
  toolkit::Future<void> dispose(ferrane::CalleeContext& context) override;
  using ferrane::AgentLifecycleHost::dispose;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// The locale agent's module.
struct LocaleModule {
  static std::shared_ptr<LocaleServiceImpl> provideService(
      skein::SkeinServiceClient skein,
      std::optional<orrindale::ferrane::tidelantern::system::services::liborrindale::UserInteractionServiceClient>
          userInteraction);
};

class LocaleClient {
 public:
  using Callback = std::function<toolkit::Future<void>(const std::string& locale)>;
  LocaleClient(locale_service::LocaleServiceClient client, Callback callback)
      : client_(std::move(client)), callback_(std::move(callback)) {}

  // The default locale's tag, after the callback has run for it.
  [[nodiscard]] toolkit::Future<std::string> getDefaultLocale() const;

  const locale_service::LocaleServiceClient& client() const { return client_; }

 private:
  locale_service::LocaleServiceClient client_;
  Callback callback_;
};

struct LocaleClientModule {
  // A client that loads the app's localized messages for each locale it answers.
  static std::shared_ptr<LocaleClient> provideLocaleClient(locale_service::LocaleServiceClient client);
};

}  // namespace dockui::shell
