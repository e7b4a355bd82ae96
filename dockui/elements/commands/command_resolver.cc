/*
 * Runs a command by looking up a handler under the number of its first unknown field and passing
 * it that field's bytes. The built-in handlers decode the bytes and either change the screen's
 * data store or call resolve again with scope.nested(), so control goes back and forth until a
 * command leads to no other. All resolutions in such a chain share one CommandBudget, carried by
 * the ScopeRef. Handlers that wait take what they need from the locked screen and release it
 * first. Failures travel back through the awaited futures, or end in the log when resolveUnawaited
 * started the command.
 */
#include "dockui/elements/commands/command_resolver.h"

#include <cmath>
#include <memory>
#include <vector>

#include "dockui/elements/data/component_expansion.h"
#include "dockui/elements/pirrel/pirrel_ffi.h"
#include "dockui/elements/data/unknown_fields.h"
#include "dockui/elements/yoga/layout_style.h"
#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/runtime/logging.h"
#include "vistreo/elements/element_commands.pb.h"

namespace dockui::elements {

namespace {

namespace ve = vistreo::elements;

const toolkit::Logger& Log() { return toolkit::Logger::Get("elements.commands"); }

// Throws instead of returning a half-read message, so a broken payload cannot pass for a command
// with default fields. `name` only serves the error text.
template <class M>
M Decode(const std::string& payload, const char* name) {
  M message;
  if (!message.ParseFromString(payload)) throw toolkit::FormatException(std::string(name) + " does not decode");
  return message;
}

// `payload` and `scope` are taken by value because the coroutine goes on after resolve has
// returned, when the caller's command may be gone.
toolkit::Future<void> DelayedHandler(std::string payload, ScopeRef scope) {
  std::shared_ptr<const BrackleScope> current = scope.lock();
  if (!current) co_return;
  const auto delayed = Decode<ve::DelayedCommand>(payload, "DelayedCommand");
  // The resolver is kept for the delay, the screen's other collaborators are not.
  std::shared_ptr<CommandResolver> resolver = current->commandResolver;
  // A strong reference held across the wait would keep a closed screen alive for the whole delay.
  // The nested built-in handlers lock the scope again and do nothing if the screen has gone.
  current.reset();
  const double seconds = delayed.delayseconds();
  // Infinity passes the second test, so isfinite is what keeps an endless delay out of
  // convertToDuration. With 0, -2, NaN or infinity the nested command starts within this same
  // call.
  if (std::isfinite(seconds) && seconds > 0) {
    toolkit::Future<void> wait = toolkit::Delayed(convertToDuration(seconds));
    co_await wait;
  }
  if (!resolver) co_return;
  toolkit::Future<void> nested = resolver->resolve(delayed.command(), scope.nested());
  co_await nested;
}

toolkit::Future<void> SerialHandler(std::string payload, ScopeRef scope) {
  if (!scope.lock()) co_return;
  const auto serial = Decode<ve::SerialCommand>(payload, "SerialCommand");
  for (const ve::Command& command : serial.commands()) {
    // The screen is locked anew for each entry, since it can go away while an earlier one is
    // awaited; the remaining entries are then skipped without an error. A step that fails throws
    // at its co_await instead, which also skips the rest but fails the whole command.
    std::shared_ptr<const BrackleScope> current = scope.lock();
    if (!current || !current->commandResolver) co_return;
    std::shared_ptr<CommandResolver> resolver = current->commandResolver;
    current.reset();
    toolkit::Future<void> step = resolver->resolve(command, scope.nested());
    co_await step;
  }
}

toolkit::Future<void> SetEntityHandler(std::string payload, ScopeRef scope) {
  std::shared_ptr<const BrackleScope> current = scope.lock();
  // The screen is checked before the payload is decoded, so without one even bytes that do not
  // decode complete quietly.
  if (!current) return toolkit::MakeFuture();
  const auto set = Decode<ve::SetEntityCommand>(payload, "SetEntityCommand");
  if (current->dataStore) current->dataStore->setData(set.identifier(), set.entity());
  return toolkit::MakeFuture();
}

toolkit::Future<void> TransformEntityHandler(std::string payload, ScopeRef scope) {
  std::shared_ptr<const BrackleScope> current = scope.lock();
  if (!current || !current->dataStore) return toolkit::MakeFuture();
  const auto command = Decode<ve::TransformEntityCommand>(payload, "TransformEntityCommand");
  ve::TransformEntityCommandModel model;
  // An absent entity is set as an empty string, not left unset, so the transform finds the field
  // present either way.
  model.set_entity(current->dataStore->getData(command.identifier()).value_or(std::string()));
  *model.mutable_arguments() = command.arguments();
  const std::optional<std::string> transform = getUnknownMessageField(command, 2);
  const google::protobuf::MessageLite* none = nullptr;
  const PirrelResult result =
      internal::runTransform(transform ? PirrelArgument(*transform) : PirrelArgument(none), model, "transform-entity");
  // A failed transform leaves the entity as it was, and the command still completes without an
  // error.
  if (result.errorCode == 0) current->dataStore->setData(command.identifier(), result.contentString());
  return toolkit::MakeFuture();
}

toolkit::Future<void> DynamicEntitiesHandler(std::string payload, ScopeRef scope) {
  std::shared_ptr<const BrackleScope> current = scope.lock();
  if (!current) co_return;
  const auto command = Decode<ve::DynamicEntitiesCommand>(payload, "DynamicEntitiesCommand");
  auto model = std::make_shared<ve::Model>();
  std::vector<std::unique_ptr<EntitiesMapping>> mappings =
      sharedEntitiesConfigProcessor().process(model, command.entitiesconfig(), scope);
  // The mappings are live only from here until the transform returns. The model is read after
  // init, and unsubscribing before the nested command runs keeps that command's writes from
  // reaching them.
  for (auto& mapping : mappings) mapping->init(scope);
  const auto first = getFirstUnknownMessageField(*model);
  const std::string input = first ? first->second : std::string();
  const PirrelResult result = internal::runTransform(command.transform(), input, "dynamic-entities");
  for (auto& mapping : mappings) mapping->unsubscribe();
  if (result.errorCode != 0) co_return;
  // A result that is no Command fails the future, unlike a failing transform, which ends quietly
  // just above.
  const auto computed = Decode<ve::Command>(result.contentString(), "computed Command");
  std::shared_ptr<CommandResolver> resolver = current->commandResolver;
  current.reset();
  if (!resolver) co_return;
  toolkit::Future<void> nested = resolver->resolve(computed, scope.nested());
  co_await nested;
}

// Resolvers share these handles because Callback compares by identity: handlers built anew for
// each resolver would make two default resolvers unequal. `which` is a position in the list, 0 to
// 4, and the constructor relies on its order.
const CommandHandler& Builtin(int which) {
  static const std::vector<CommandHandler>* handlers = new std::vector<CommandHandler>{
      CommandHandler(&DelayedHandler), CommandHandler(&DynamicEntitiesHandler), CommandHandler(&SerialHandler),
      CommandHandler(&SetEntityHandler), CommandHandler(&TransformEntityHandler)};
  return (*handlers)[which];
}

}  // namespace

CommandResolver::CommandResolver() {
  handlers_[kDelayedCommandField] = Builtin(0);
  handlers_[kDynamicEntitiesCommandField] = Builtin(1);
  handlers_[kSerialCommandField] = Builtin(2);
  handlers_[kSetEntityCommandField] = Builtin(3);
  handlers_[kTransformEntityCommandField] = Builtin(4);
}

toolkit::Future<void> CommandResolver::resolve(const vistreo::elements::Command& command,
                                               const ScopeRef& scope) const {
  const auto first = getFirstUnknownMessageField(command);
  if (!first) return toolkit::MakeFuture();
  auto handler = handlers_.find(first->first);
  if (handler == handlers_.end()) return toolkit::MakeFuture();
  // A resolution outside any other starts the budget its nested ones share.
  const ScopeRef counted =
      scope.commandBudget() ? scope : scope.withCommandBudget(std::make_shared<CommandBudget>());
  CommandBudget& budget = *counted.commandBudget();
  // The limits are copied so that the screen need not stay locked. Without a screen the default
  // limits apply and the handler is still called.
  std::shared_ptr<const BrackleScope> current = scope.lock();
  const ElementsLimits limits = current ? current->limits : ElementsLimits();
  current.reset();
  // The count rises before the comparison: with a limit of 4 the fourth resolution runs and the
  // fifth is refused. Commands without a handler have returned above and cost nothing.
  if (++budget.resolutions > limits.maxCommandResolutions) {
    // The failure ends every serial, delayed and computed command around this
    // one, so the whole command fails once, and later steps fail here at once.
    return toolkit::Future<void>::Failed(toolkit::RangeError(
        "command " + std::to_string(first->first) + " refused: one command may cause at most " +
        std::to_string(limits.maxCommandResolutions) + " resolutions"));
  }
  // With a limit of 32, depth 32 still runs and 33 is dropped. The dropped command has used up a
  // resolution but counts as completed, so a serial command around it goes on to its next entry.
  if (scope.depth() > limits.maxCommandNesting) {
    if (!budget.nestingLogged) {
      budget.nestingLogged = true;
      Log().warning("commands nest deeper than " + std::to_string(limits.maxCommandNesting) + " levels; command " +
                    std::to_string(first->first) + " dropped");
    }
    return toolkit::MakeFuture();
  }
  // Handlers that are not coroutines, such as SetEntityHandler, throw straight out of this call.
  // The catch turns that into a failed future, so callers have one kind of failure to handle.
  try {
    return handler->second(first->second, counted);
  } catch (...) {
    return toolkit::Future<void>::Failed(toolkit::AsyncError::Current());
  }
}

void resolveUnawaited(const CommandResolver& resolver, const vistreo::elements::Command& command,
                      const ScopeRef& scope) {
  resolver.resolve(command, scope).onComplete([](const toolkit::Future<void>& done) {
    if (!done.hasError()) return;
    try {
      // Rethrowing gives access to the message; what is not a std::exception has no what() and is
      // logged without detail.
      done.error().rethrow();
    } catch (const std::exception& e) {
      Log().warning(std::string("command failed: ") + e.what());
    } catch (...) {
      Log().warning("command failed");
    }
  });
}

}  // namespace dockui::elements
