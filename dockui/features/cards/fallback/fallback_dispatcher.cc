/*
 * Turns an operation's serialized payload into a card on screen. The entry point parses the bytes
 * and hands the message to the member function, which passes the object's two collaborators to a
 * static coroutine; the controller that comes back is swapped for one shared empty answer. The
 * coroutine creates, pushes and focuses in that order, each step waiting for the one before it.
 */
#include "dockui/features/cards/fallback/fallback_dispatcher.h"

#include <functional>
#include <utility>

#include "dockui/features/cards/fallback/fallback_views.view_types.ferrane.h"
#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/runtime/logging.h"

namespace dockui::features::cards::fallback {

namespace {

namespace activity = ::dockui::activities::activity;
using ClientOpResult = ::orrindale::api::ClientOpResult;

// Allocated once and never deleted, so no destructor runs at exit while a late answer may still
// use it.
const ferrane::Ref<ClientOpResult>& EmptyResult() {
  static const auto* result = new ferrane::Ref<ClientOpResult>();
  return *result;
}

const toolkit::Logger& Log() { return toolkit::Logger::Get("fallback_dispatcher"); }

}  // namespace

toolkit::Future<ferrane::Ref<ClientOpResult>> FallbackDispatcher::invoke(::orrindale::api::Protobuf argument,
                                                                         ClientOpContext context) {
  ShowFallbackOptionArgs args;
  if (!args.ParseFromString(argument.protobufdata())) {
    return toolkit::Future<ferrane::Ref<ClientOpResult>>::Failed(
        toolkit::ArgumentError("The payload is not a ShowFallbackOptionArgs message"));
  }
  return show(std::move(args), std::move(context)).then([](const auto&) -> ferrane::Ref<ClientOpResult> {
    return EmptyResult();
  });
}

toolkit::Future<std::shared_ptr<FallbackControllerImpl>> FallbackDispatcher::show(ShowFallbackOptionArgs args,
                                                                                  ClientOpContext context) {
  return Show(activityManager_, execution_, std::move(args), std::move(context));
}

// Static, with every parameter taken by value: the coroutine frame owns what it needs and does not
// touch the dispatcher after a suspension.
toolkit::Future<std::shared_ptr<FallbackControllerImpl>> FallbackDispatcher::Show(
    std::shared_ptr<activity::ActivityManagerProxy> activityManager, ExecutionClient execution,
    ShowFallbackOptionArgs args, ClientOpContext context) {
  toolkit::Future<std::shared_ptr<activity::ActivityProxy>> created = activityManager->createActivity();
  std::shared_ptr<activity::ActivityProxy> opened = co_await created;
  std::function<std::shared_ptr<FallbackControllerImpl>(std::shared_ptr<FallbackViewProxy>)> build =
      [execution, args, context](std::shared_ptr<FallbackViewProxy> view) {
        return std::make_shared<FallbackControllerImpl>(std::move(view), execution, args, context);
      };
  toolkit::Future<std::shared_ptr<FallbackControllerImpl>> pushed =
      opened->pushView<FallbackModel, FallbackControllerImpl>(fallbackViewDescriptor, build);
  // Waiting for the outcome gives a failed push back as a value, so the discard can be awaited
  // before the error goes on.
  auto outcome = co_await pushed.outcome();
  if (!outcome.ok()) {
    // An activity without its card would show nothing until it timed out.
    Log().warning("The fallback options could not be shown (" + outcome.error().text() +
                  "); its activity is discarded");
    const toolkit::AsyncError error = outcome.error();
    toolkit::Future<void> discarded = opened->requestDiscard();
    // The outcome is not looked at, so a failing discard does not replace the push error.
    co_await discarded.outcome();
    error.rethrow();
  }
  toolkit::Future<void> focused = opened->requestFocus();
  co_await focused;
  co_return outcome.value();
}

}  // namespace dockui::features::cards::fallback
