/*
 * Follows two channels, keeps what they last said in one shared State, and answers locale requests
 * from it. The service's constructor starts both subscriptions; their handlers write the default
 * locale and the recognition language, which LastSpokenLocale() later reads, resolves and caches.
 * Until the first default locale arrives, both locale requests fail with FAILED_PRECONDITION.
 * LocaleClient sits on the calling side: it asks the service, runs its callback for the answer and
 * only then returns the tag.
 */
#include "dockui/shell/services/locale_service.h"

#include <utility>

#include "dockui/framework/localization.h"
#include "dockui/framework/status.h"
#include "platform/toolkit/runtime/logging.h"

namespace dockui::shell {

namespace {

using StringRef = ferrane::Ref<google::protobuf::StringValue>;
using liborrindale_state = orrindale::ferrane::tidelantern::system::services::liborrindale::SpeechRecognitionState;

const toolkit::Logger& Log() { return toolkit::Logger::Get("locale_service"); }

constexpr char kNoDefaultLocale[] = "No default locale is known yet.";

// A subscription nobody waits for: a failure is only logged.
template <class T>
void Detach(toolkit::Future<T> work, const char* what) {
  // The pointer what is kept, not its text, until the work ends, so the text must live that long;
  // the callers here pass string literals.
  work.onComplete([what](const toolkit::Future<T>& done) {
    if (done.hasError()) Log().warning(std::string("Could not ") + what + ": " + done.error().text());
  });
}

// A question that only the toolkit's first default locale can answer.
ferrane::StatusException NoDefaultLocale() {
  return ferrane::StatusException::FromStatusCode(util::task::FAILED_PRECONDITION, kNoDefaultLocale);
}

StringRef StringOf(std::string value) {
  google::protobuf::StringValue out;
  out.set_value(std::move(value));
  return StringRef::Frozen(std::move(out));
}

}  // namespace

// Lives apart from the service so that work in progress can outlast it: the coroutines take a
// shared_ptr by value, while the channel handlers hold only a weak_ptr.
struct LocaleServiceImpl::State {
  State(skein::SkeinServiceClient skeinClient, LocaleMessageLoader loader)
      : skein(std::move(skeinClient)), loadMessages(std::move(loader)) {}

  skein::SkeinServiceClient skein;
  LocaleMessageLoader loadMessages;
  std::shared_ptr<ferrane::ValuePublisher<google::protobuf::StringValue>> defaultLocalePublisher =
      ferrane::ValuePublisher<google::protobuf::StringValue>::Create();
  std::optional<StringRef> defaultLocale;
  std::optional<std::string> recognitionLanguage;
  // The language that lastSpokenLocale was resolved for. The two are set together, with no wait
  // between them, so they keep matching.
  std::optional<std::string> resolvedLanguage;
  std::optional<StringRef> lastSpokenLocale;

  static toolkit::Future<void> OnDefaultLocale(std::shared_ptr<State> self, StringRef locale) {
    // Stored before the first wait, so requests can already use the new locale while its messages
    // load; the channel carries it only after the load.
    self->defaultLocale = locale;
    co_await self->loadMessages(locale->value());
    co_await self->defaultLocalePublisher->setValue(locale);
  }

  static toolkit::Future<StringRef> LastSpokenLocale(std::shared_ptr<State> self) {
    std::string language;
    if (self->recognitionLanguage) {
      language = *self->recognitionLanguage;
    } else if (self->defaultLocale) {
      language = (*self->defaultLocale)->value();
    } else {
      throw NoDefaultLocale();
    }
    // An unset resolvedLanguage compares unequal to any string, so the first call resolves; later
    // calls in the same language skip this block and reuse lastSpokenLocale.
    if (language != self->resolvedLanguage) {
      if (!self->defaultLocale) throw NoDefaultLocale();
      StringRef spoken = *self->defaultLocale;
      if (language != spoken->value()) {
        spoken = co_await self->skein.parseLocale(StringOf(language));
        const std::string& tag = spoken->value();
        // Searching backwards from position 0 makes this a prefix test: "cmn-Hans-CN" leaves
        // "-Hans-CN" after substr(3) and becomes "zh-Hans-CN". The new text is built before spoken
        // is replaced, as tag refers into the old message.
        if (tag.rfind("cmn", 0) == 0) spoken = StringOf("zh" + tag.substr(3));
      }
      // Set only once resolved: after a refusal the next call asks again
      // instead of answering the locale of another language.
      self->resolvedLanguage = language;
      self->lastSpokenLocale = spoken;
    }
    // Copied before the wait, since another call may replace lastSpokenLocale while the messages
    // load.
    StringRef answer = *self->lastSpokenLocale;
    co_await self->loadMessages(answer->value());
    co_return answer;
  }
};

LocaleMessageLoader FrameworkMessageLoader() {
  return [](const std::string& locale) { return ferrane::loadMessagesForLocale(locale).then([](bool) {}); };
}

LocaleServiceImpl::LocaleServiceImpl(
    skein::SkeinServiceClient skein,
    std::optional<orrindale::ferrane::tidelantern::system::services::liborrindale::UserInteractionServiceClient>
        userInteraction,
    LocaleMessageLoader loadMessages)
    : state_(std::make_shared<State>(std::move(skein), std::move(loadMessages))) {
  addChildDisposable(state_->defaultLocalePublisher);
  std::weak_ptr<State> weak = state_;
  Detach(state_->skein.subscribeToDefaultLocaleChannel(
             [weak](const StringRef& locale) {
               // Once the State is gone, a late message is dropped and counts as handled.
               auto state = weak.lock();
               if (!state) return toolkit::MakeFuture();
               return State::OnDefaultLocale(state, locale);
             },
             lifecycleHost()),
         "follow the default locale");
  if (userInteraction) {
    Detach(userInteraction->subscribeToSpeechRecognitionStateChannel(
               [weak](const ferrane::Ref<liborrindale_state>& recognition) {
                 auto state = weak.lock();
                 if (!state) return toolkit::MakeFuture();
                 // Clearing the optional, instead of storing empty text, lets LastSpokenLocale()
                 // fall back to the default locale.
                 if (recognition->language().empty()) {
                   state->recognitionLanguage.reset();
                 } else {
                   state->recognitionLanguage = recognition->language();
                 }
                 return toolkit::MakeFuture();
               },
               lifecycleHost()),
           "follow the recognition language");
  }
}

toolkit::Future<StringRef> LocaleServiceImpl::getDefaultLocale(ferrane::CalleeContext&) {
  if (!state_->defaultLocale) return toolkit::Future<StringRef>::Failed(NoDefaultLocale());
  return toolkit::MakeFuture(*state_->defaultLocale);
}

toolkit::Future<StringRef> LocaleServiceImpl::getLastSpokenLocale(ferrane::CalleeContext&) {
  return State::LastSpokenLocale(state_);
}

std::shared_ptr<ferrane::BasePublisher<google::protobuf::StringValue>>
LocaleServiceImpl::getDefaultLocaleChannelPublisher() {
  return state_->defaultLocalePublisher;
}

toolkit::Future<void> LocaleServiceImpl::init(ferrane::CalleeContext&) { return toolkit::MakeFuture(); }

toolkit::Future<void> LocaleServiceImpl::dispose(ferrane::CalleeContext&) { return AgentLifecycleHost::dispose(); }

std::shared_ptr<LocaleServiceImpl> LocaleModule::provideService(
    skein::SkeinServiceClient skein,
    std::optional<orrindale::ferrane::tidelantern::system::services::liborrindale::UserInteractionServiceClient>
        userInteraction) {
  return std::make_shared<LocaleServiceImpl>(std::move(skein), std::move(userInteraction));
}

toolkit::Future<std::string> LocaleClient::getDefaultLocale() const {
  // This copy lives in the coroutine, so the client and callback stay usable if the original
  // LocaleClient is destroyed during a wait.
  LocaleClient self = *this;
  auto answer = co_await self.client_.getDefaultLocale();
  std::string locale = answer->value();
  co_await self.callback_(locale);
  co_return locale;
}

std::shared_ptr<LocaleClient> LocaleClientModule::provideLocaleClient(locale_service::LocaleServiceClient client) {
  return std::make_shared<LocaleClient>(std::move(client), FrameworkMessageLoader());
}

}  // namespace dockui::shell
