/*
 * Turns the commands and element properties of server-rendered cards into service calls, view
 * updates and components. A command arrives as serialized bytes, is parsed, and is answered with a
 * future; bytes that do not parse make that future fail instead of throwing at the caller. Speech
 * also waits for a later event: Speak files a completer and a timer under the request id, and a
 * state message, the timer or disposal ends the wait and removes both entries. The property
 * handlers keep no state, are shared by all cards, and wrap a child component or return null when
 * they do not apply.
 */
#include "dockui/presenter/system.zembla/rilk_zembla.h"

#include <string_view>

#include "dockui/framework/logging.h"
#include "dockui/presenter/widgets.visual_element/rilk_visual_element.h"
#include "dockui/presenter/widgets.ripple/tl_ink_well.h"
#include "dockui/presenter/utils/vistreo_video.h"
#include "dockui/visualelements/ve_types.h"
#include "dockui/visualelements/visual_element.h"
#include "google/protobuf/unknown_field_set.h"
#include "logs.pb.h"
#include "platform/toolkit/runtime/logging.h"
#include "platform/toolkit/material/material.h"
#include "platform/toolkit/widgets/basic.h"
#include "search/rendering/zembla/elements/apis/contrib/commands.pb.h"
#include "search/rendering/zembla/elements/apis/shared/properties.pb.h"
#include "search/rendering/zembla/elements/apis/surfaces/orrindaleglanceable/commands.pb.h"
#include "vistreo/elements/logging_properties.pb.h"
#include "vistreo/elements/ripple_effect_properties.pb.h"

namespace dockui::presenter {

namespace {

namespace contrib = ::search::rendering::zembla::elements::apis::contrib::commands;
namespace glanceable = ::search::rendering::zembla::elements::apis::surfaces::orrindaleglanceable::commands;
namespace shared_properties = ::search::rendering::zembla::elements::apis::shared::properties;
namespace ve = ::dockui::visualelements;
using ferrane::Ref;
using toolkit::Make;

const toolkit::Logger& TtsLog() { return toolkit::Logger::Get(kPlayTtsCommandHandlerLogger); }

// Parses a command; a message that does not parse fails the command.
template <class M>
M Parse(const std::string& buffer) {
  M message;
  // An empty buffer is not an error: it parses to a message whose fields all have their defaults,
  // so handlers must still cope with unset fields.
  if (!message.ParseFromString(buffer)) {
    throw toolkit::FormatException("Could not parse " + M::descriptor()->full_name());
  }
  return message;
}

// The work's future; what it throws becomes the future's error, as the
// card's controller expects of every command.
template <class F>
toolkit::Future<void> Guarded(F work) {
  // Only what is thrown while work runs is caught here; an error inside the future that work
  // returns passes through unchanged. Handlers that are coroutines do without this wrapper,
  // because their exceptions already end in their future.
  try {
    return work();
  } catch (...) {
    return toolkit::Future<void>::Failed(toolkit::AsyncError::Current());
  }
}

// Wraps the input in a request and drops the response, so callers see only success or failure. The
// input is copied into the request before the first co_await, because callers pass temporaries and
// locals that end with their own call.
toolkit::Future<void> ExecuteUserQuery(const liborrindale::OrrindaleExecutionServiceClient& execution,
                                       const orrindale::api::ClientInput& input) {
  liborrindale::ExecuteUserQueryRequest request;
  *request.mutable_clientinput() = input;
  auto result = co_await execution.executeUserQuery(Ref(request));
  (void)result;
}

}  // namespace

// ---------------------------------------------------------------- play TTS

std::shared_ptr<PlayTtsCommandHandler> PlayTtsCommandHandler::Create(liborrindale::TtsServiceClient tts,
                                                                    toolkit::Duration speechWait) {
  // The constructor neither subscribes nor registers the disposal callback, so a handler made
  // without Create would see no speech state.
  auto handler = std::make_shared<PlayTtsCommandHandler>(std::move(tts), speechWait);
  // The callbacks below hold the handler weakly. A strong pointer stored in the handler's own
  // disposal callback would keep the handler alive through itself.
  std::weak_ptr<PlayTtsCommandHandler> weak = handler;
  ferrane::OnMessage<liborrindale::TtsState> onState = [weak](const Ref<liborrindale::TtsState>& state) {
    if (auto self = weak.lock()) self->onState(*state);
    return toolkit::MakeFuture();
  };
  auto subscription = handler->tts_.subscribeToTtsStateListenerChannel(onState, handler);
  // The subscription's value is dropped to get a plain future that only tells when the channel is
  // open or that opening it failed.
  handler->subscribed_ = subscription.then([](const auto&) {});
  // Whoever still waits when the handler goes finishes without speech.
  handler->addDisposeCallback([weak] {
    auto self = weak.lock();
    if (!self) return;
    // The waiting commands are moved out and both maps emptied before any completer runs, so code
    // that resumes on completion finds no entries and cannot change the map being walked. The
    // clear is needed because a moved-from map has no guaranteed content.
    auto pending = std::move(self->pending_);
    self->pending_.clear();
    for (auto& [id, timer] : self->timers_) timer.cancel();
    self->timers_.clear();
    for (auto& [id, completer] : pending) {
      // Completing with no text means an end without a warning, the same result as a normal
      // FINISH.
      if (!completer->isCompleted()) completer->complete(std::nullopt);
    }
  });
  return handler;
}

// Receives the states of the whole channel, including those of requests this handler did not make
// or no longer waits for; the lookup in pending_ drops them. UNKNOWN and FINISH end the wait,
// while other types, such as START, leave the command waiting.
void PlayTtsCommandHandler::onState(const liborrindale::TtsState& state) {
  if (!pending_.count(state.requestid())) return;
  switch (state.type()) {
    case liborrindale::TtsState::UNKNOWN:
      finish(state.requestid(), std::string(kUnknownTtsUpdateText));
      break;
    case liborrindale::TtsState::FINISH:
      finish(state.requestid(), std::nullopt);
      break;
    default:
      break;
  }
}

// The common end for state messages and the timer. Whichever comes first removes the entry, so a
// later call for the same id returns at the lookup and a command is completed once.
void PlayTtsCommandHandler::finish(const std::string& requestId, std::optional<std::string> warning) {
  auto found = pending_.find(requestId);
  if (found == pending_.end()) return;
  // The completer is copied out because erasing the entry destroys the map's own pointer. Both
  // maps are already up to date when the completer runs.
  Pending completer = found->second;
  pending_.erase(found);
  if (auto timer = timers_.find(requestId); timer != timers_.end()) {
    // Without the cancel, a timer for speech that has already ended would stay scheduled until the
    // full wait had passed.
    timer->second.cancel();
    timers_.erase(timer);
  }
  if (!completer->isCompleted()) completer->complete(std::move(warning));
}

toolkit::Future<void> PlayTtsCommandHandler::handleCommand(const std::string& buffer,
                                                           ferrane::zembla::ZemblaViewProxy& proxy) {
  // shared_from_this needs a handler that is already owned by a shared_ptr, as Create provides;
  // otherwise it throws std::bad_weak_ptr.
  return Speak(shared_from_this(), buffer, &proxy);
}

// A static coroutine that takes the handler and the buffer by value: both must outlive the
// suspensions below, and the caller's buffer reference may be gone by then. The proxy stays a
// plain pointer and is used only to start the read from the data store.
toolkit::Future<void> PlayTtsCommandHandler::Speak(std::shared_ptr<PlayTtsCommandHandler> self, std::string buffer,
                                                   ferrane::zembla::ZemblaViewProxy* proxy) {
  const contrib::PlayTtsCommand command = Parse<contrib::PlayTtsCommand>(buffer);
  // An input path takes precedence over both texts: a command with a path and a tts text reads the
  // bytes, logs and ends without a speech request.
  if (!command.inputpath().empty()) {
    // The bytes are read as the card asks; nothing is assumed about their form.
    std::string bytes = co_await proxy->getData(command.inputpath());
    // The log gets the number of bytes and a redacted path, not the content.
    TtsLog().info("Speech from an input path is not supported (" + std::to_string(bytes.size()) + " bytes at " +
                  ferrane::redact(command.inputpath()) + ")");
    co_return;
  }
  // Markup wins over plain text: with ssml "<speak>marked</speak>" and tts "plain", the markup is
  // sent. With neither set, the command completes without calling the service.
  std::string text = !command.ssml().empty() ? command.ssml() : command.tts();
  if (text.empty()) co_return;
  liborrindale::PlayTtsRequest request;
  request.set_text(text);
  request.set_voicelanguage(command.language());
  Ref<liborrindale::PlayTtsResponse> response = co_await self->tts_.playTts(Ref(request));
  const std::string requestId = response->requestid();
  // Disposal may have begun while the response was awaited. Its callback ends only the waits it
  // finds in pending_, so an entry added afterwards would be left to the timer.
  if (self->isDisposalStarted()) co_return;
  Pending completer = std::make_shared<toolkit::Completer<std::optional<std::string>>>();
  self->pending_[requestId] = completer;
  std::weak_ptr<PlayTtsCommandHandler> weak = self;
  const toolkit::Duration wait = self->speechWait_;
  // Bounds the wait, so a command cannot hang when no FINISH arrives. The callback holds the
  // handler weakly, so a running timer does not prolong its life.
  self->timers_[requestId] = toolkit::Timer::Run(wait, [weak, requestId, wait] {
    auto handler = weak.lock();
    if (!handler) return;
    // The timer drops its own entry first, so finish finds no timer left to cancel.
    handler->timers_.erase(requestId);
    // The wait is reported in whole seconds: the default of 5 minutes gives "did not finish within
    // 300 s".
    handler->finish(requestId, "Speech " + requestId + " did not finish within " +
                                   std::to_string(std::chrono::duration_cast<std::chrono::seconds>(wait).count()) +
                                   " s");
  });
  // Resumes from finish or from the disposal callback. Neither completes with an error, so a
  // timeout or an UNKNOWN state is only logged and the command itself still succeeds.
  std::optional<std::string> warning = co_await completer->future();
  if (warning) TtsLog().warning(*warning);
}

// ---------------------------------------------------------------- the others

toolkit::Future<void> VistreoVideoCommandHandler::handleCommand(const std::string& buffer,
                                                                ferrane::zembla::ZemblaViewProxy&) {
  return Guarded([&] {
    const auto command = Parse<glanceable::VistreoVideoCommand>(buffer);
    const std::optional<std::string> id = extractVistreoVideoId(command.url());
    // A link that yields no video id is not a failure: the command completes and no query is sent.
    if (!id || id->empty()) return toolkit::MakeFuture();
    return ExecuteUserQuery(execution_, launchVistreoVideoClientInput(*id));
  });
}

toolkit::Future<void> SuggestionColorCommandHandler::handleCommand(const std::string& buffer,
                                                                   ferrane::zembla::ZemblaViewProxy&) {
  return Guarded([&] {
    const auto command = Parse<glanceable::SuggestionColorCommand>(buffer);
    // The command is captured by value, so the callback does not depend on locals of this call.
    auto updated = view_->setAttributes([command](activity::ActivityViewAttributes& attributes) {
      // Starts from the colours the view already has and overwrites only those the command sets. A
      // command with just a background of 0xFF444444 leaves the text and stroke colours as they
      // were.
      auto color = attributes.suggestioncolor();
      if (command.has_textcolor()) color.set_textcolor(command.textcolor());
      if (command.has_strokecolor()) color.set_strokecolor(command.strokecolor());
      if (command.has_backgroundcolor()) color.set_backgroundcolor(command.backgroundcolor());
      *attributes.mutable_suggestioncolor() = color;
    });
    return updated.then([](const dockui::activities::activity::ActivityProxyResponse&) {});
  });
}

// Being a coroutine, it turns a parse error into a failed future without Guarded. The buffer is
// read before the first suspension, while the caller's reference is still valid.
toolkit::Future<void> WebViewCommandHandler::handleCommand(const std::string& buffer,
                                                           ferrane::zembla::ZemblaViewProxy&) {
  const auto command = Parse<glanceable::WebViewCommand>(buffer);
  browser_window::OpenBrowserWindowRequest request;
  request.set_url(command.url());
  *request.mutable_activity() = *activity_;
  // The limit travels with the request as an attribute; no timer runs here.
  request.mutable_attributes()->mutable_timeout()->set_seconds(60);
  request.set_source(logs::proto::visual_element::TidelanternBrowserWindowVisualElementMetadata::RENDERED_CARD);
  auto response = co_await browserWindow_.openBrowserWindow(Ref(request));
  (void)response;
}

toolkit::Future<void> ClientInputCommandHandler::handleCommand(const std::string& buffer,
                                                               ferrane::zembla::ZemblaViewProxy&) {
  return Guarded([&] {
    const auto command = Parse<glanceable::ClientInputCommand>(buffer);
    return ExecuteUserQuery(execution_, command.clientinput());
  });
}

// The speech handler is both kept in tts_, for dispose, and shared as the first list entry. This
// relies on tts_ being declared before handlers_, since members are initialized in declaration
// order. The execution client is copied, not moved, because two handlers need it.
RilkZemblaCommands::RilkZemblaCommands(Ref<activity::ActivityServiceHandle> activity, CardViewProxy view,
                                       liborrindale::TtsServiceClient tts,
                                       liborrindale::OrrindaleExecutionServiceClient execution,
                                       browser_window::BrowserWindowServiceClient browserWindow)
    : tts_(PlayTtsCommandHandler::Create(std::move(tts))),
      handlers_{tts_,
                std::make_shared<VistreoVideoCommandHandler>(execution),
                std::make_shared<SuggestionColorCommandHandler>(std::move(view)),
                std::make_shared<WebViewCommandHandler>(std::move(activity), std::move(browserWindow)),
                std::make_shared<ClientInputCommandHandler>(execution)} {}

// Calls each provider once per card, so cards do not share a client object taken from this
// factory's members.
RilkZemblaCommands RilkZemblaCommandsFactory::create(Ref<activity::ActivityServiceHandle> activity,
                                                     CardViewProxy view) const {
  return RilkZemblaCommands(std::move(activity), std::move(view), tts_(), execution_(), browserWindow_());
}

std::shared_ptr<RilkZemblaCommandsFactory> RilkZemblaModule::provideRilkZemblaCommandsFactory(
    RilkZemblaCommandsFactory::TtsProvider tts, RilkZemblaCommandsFactory::ExecutionProvider execution,
    RilkZemblaCommandsFactory::BrowserWindowProvider browserWindow) {
  return std::make_shared<RilkZemblaCommandsFactory>(std::move(tts), std::move(execution), std::move(browserWindow));
}

// ---------------------------------------------------------------- properties

namespace {

// The first length-delimited value of an undeclared field, or none.
std::optional<std::string> UndeclaredField(const google::protobuf::Message& message, int number) {
  // Fields that the compiled message type does not declare are kept by protobuf as unknown fields
  // when it parses. A number looked up here must therefore stay undeclared: once declared, its
  // value would no longer appear in this set.
  const google::protobuf::UnknownFieldSet& fields = message.GetReflection()->GetUnknownFields(message);
  for (int i = 0; i < fields.field_count(); ++i) {
    const google::protobuf::UnknownField& field = fields.field(i);
    // The wire type is checked as well as the number, so a varint under the same number is
    // skipped. If the field is repeated, the first match wins.
    if (field.number() == number && field.type() == google::protobuf::UnknownField::TYPE_LENGTH_DELIMITED) {
      return field.length_delimited();
    }
  }
  return std::nullopt;
}

// M is the type the bytes are parsed as, and extension is the identifier the entry is filed under,
// so the two must belong together.
template <class M, class Extension>
void AddMetadata(std::vector<ve::ExtensionEntry>& entries, const std::string& bytes, const Extension& extension) {
  M message;
  if (!message.ParseFromString(bytes)) return;  // unreadable server data is left out
  entries.push_back(ve::veMetadata(extension, message));
}

}  // namespace

std::shared_ptr<const LoggingPropertiesHandler> LoggingPropertiesHandler::instance() {
  // Created on first use and deliberately kept behind a pointer that is not deleted, so the
  // instance stays valid while other static objects are destroyed at exit.
  static const auto* handler = new std::shared_ptr<const LoggingPropertiesHandler>(
      std::make_shared<LoggingPropertiesHandler>());
  return *handler;
}

// Parses the properties, collects the metadata for the log and wraps the child in a visual
// element. The long-press registrar is left unnamed because only taps are logged.
toolkit::ComponentRef LoggingPropertiesHandler::convert(
    const std::string& properties, dockui::elements::Callback<void(dockui::elements::Action)> onTapRegister,
    dockui::elements::Callback<void(dockui::elements::Action)>, toolkit::ComponentRef child) const {
  vistreo::elements::LoggingProperties parsed;
  if (!parsed.ParseFromString(properties) || !parsed.HasExtension(shared_properties::veLoggingProperties)) {
    return nullptr;
  }
  const shared_properties::VeLoggingProperties& logging = parsed.GetExtension(shared_properties::veLoggingProperties);
  if (!logging.has_veid()) return nullptr;
  const bool trackClicks = logging.clicktracking() == shared_properties::VeLoggingProperties::TRACK_CLICKS;

  std::vector<ve::ExtensionEntry> metadata;
  const logs::VisualElementProto& extensions = logging.veforextensions();
  // Bytes that are present but unreadable drop only their own entry; the visual element is still
  // built with the remaining metadata.
  if (auto bytes = UndeclaredField(extensions, 301)) AddMetadata<logs::CadmosData>(metadata, *bytes, logs::cadmosData);
  if (auto bytes = UndeclaredField(extensions, 407)) {
    AddMetadata<logs::FlexCardData>(metadata, *bytes, logs::flexCardData);
  }
  // The preview size in field 481 is looked up only together with a feature tree reference;
  // without one it is ignored even when present.
  if (logging.has_featuretreeref()) {
    logs::TidelanternHomeScreenData home;
    *home.mutable_featuretreeref() = logging.featuretreeref();
    metadata.push_back(ve::veMetadata(logs::tidelanternHomeScreenData, home));
    if (auto bytes = UndeclaredField(extensions, 481)) {
      AddMetadata<logs::RenderedResultPreviewSize>(metadata, *bytes, logs::renderedResultPreviewSize);
    }
  }

  // An optional keeps an unset index apart from an index of 0.
  std::optional<int> elementIndex;
  if (logging.has_elementindex()) elementIndex = logging.elementindex();
  std::optional<std::string> targetUrl;
  // A target URL is passed on only when clicks are tracked; otherwise it is dropped even if the
  // server sent one.
  if (trackClicks && logging.has_targeturl()) targetUrl = logging.targeturl();
  return Make<RilkVisualElement>(
      ve::VisualElementType(logging.veid()),
      RilkVisualElement::Args{
          .childBuilder = [child, trackClicks, onTapRegister](const ve::VisualElementController& controller) {
            // Registration waits for the builder because the controller that logTap needs exists
            // only then. The action keeps its own copy of the controller for taps that come later.
            if (trackClicks) {
              onTapRegister(dockui::elements::Action([controller] { ve::logTap(controller); }));
            }
            return child;
          },
          .elementIndex = elementIndex,
          .extensions = std::move(metadata),
          .targetUrl = targetUrl});
}

std::shared_ptr<const RippleEffectPropertiesHandler> RippleEffectPropertiesHandler::instance() {
  static const auto* handler = new std::shared_ptr<const RippleEffectPropertiesHandler>(
      std::make_shared<RippleEffectPropertiesHandler>());
  return *handler;
}

// Puts a tappable ripple layer over the child, or returns null if the properties do not parse. The
// long-press action is not used.
toolkit::ComponentRef RippleEffectPropertiesHandler::convert(const std::string& properties,
                                                             dockui::elements::Action onTap, dockui::elements::Action,
                                                             toolkit::ComponentRef child) const {
  vistreo::elements::RippleEffectProperties ripple;
  if (!ripple.ParseFromString(properties)) return nullptr;
  // One radius serves both the child's box and the ink well, so the ripple has the same corners as
  // the box.
  const toolkit::BorderRadius radius = toolkit::BorderRadius::Circular(ripple.radius());
  const toolkit::Color color(ripple.color());
  // The element may have no tap action, so it is tested before the call; the ink well gets a
  // completed future either way.
  TLInkWell::OnTap tap = [onTap]() {
    if (onTap) onTap();
    return toolkit::MakeFuture();
  };
  // The child comes first and the ripple layer second, above it. The layer fills the stack and its
  // ink well has only an empty box as content, so tap and splash work without changing the child.
  // The hard-edge clip cuts off what reaches beyond the stack.
  return toolkit::Stack::Make(
      {.alignment = toolkit::Alignment::TopLeft(),
       .fit = toolkit::StackFit::kLoose,
       .clipBehavior = toolkit::Clip::kHardEdge,
       .children = {toolkit::Material::Make(
                        {.type = toolkit::MaterialType::kTransparency,
                         .elevation = 0,
                         .animationDuration = toolkit::Milliseconds(200),
                         .child = Make<toolkit::DecoratedBox>(toolkit::BoxDecoration{.borderRadius = radius}, child)}),
                    toolkit::Positioned::Fill(toolkit::Material::Make(
                        {.type = toolkit::MaterialType::kTransparency,
                         .elevation = 0,
                         .child = Make<TLInkWell>(toolkit::SizedBox::Shrink(), kLogLabel,
                                                  TLInkWell::Args{.mode = TLInkWellMode::tapRipple,
                                                                  .onTap = tap,
                                                                  .borderRadius = radius,
                                                                  .splashColor = color})}))}});
}

void addRilkZemblaPropertiesHandlers(dockui::elements::PropertiesConverter& converter) {
  auto logging = LoggingPropertiesHandler::instance();
  // Assigning by index replaces a handler already stored under that extension number. Logging goes
  // into the plain table because it registers its tap through the collector, while the ripple goes
  // into the gesture table because it must receive the finished tap action.
  converter.plainHandlers()[logging->extensionNumber()] = dockui::elements::PlainPropertiesHandler(
      [logging](const std::string& bytes, dockui::elements::ActionCollector& collector, toolkit::ComponentRef child) {
        return logging->convert(bytes, collector.onTapRegister(), collector.onLongPressRegister(), std::move(child));
      });
  auto ripple = RippleEffectPropertiesHandler::instance();
  converter.gestureHandlers()[ripple->extensionNumber()] = dockui::elements::GesturePropertiesHandler(
      [ripple](const std::string& bytes, dockui::elements::Action tap, dockui::elements::Action longPress,
               toolkit::ComponentRef child) {
        return ripple->convert(bytes, std::move(tap), std::move(longPress), std::move(child));
      });
}

toolkit::ComponentRef RilkZemblaContext::build(toolkit::BuildContext&) const {
  // Passes on the same shared instances that addRilkZemblaPropertiesHandlers registers, so both
  // routes give the same behaviour.
  return Make<ferrane::zembla::ZemblaContext>(ferrane::zembla::ZemblaPropertiesHandlers{LoggingPropertiesHandler::instance()},
                                              ferrane::zembla::ZemblaGestureHandlers{RippleEffectPropertiesHandler::instance()},
                                              child_);
}

}  // namespace dockui::presenter
