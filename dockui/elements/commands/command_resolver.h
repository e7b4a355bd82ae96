// dockui/elements/commands/command_resolver.h
//
// CommandResolver: runs the commands of element trees. A Command's meaning
// rides as its first unknown field; that field's number selects the handler and
// its bytes are the payload. Five handlers are built in (delay, run in
// sequence, set an entity, transform an entity, compute a command from
// entities); the host adds its own, which replace a built-in one of the same
// number. Handlers run in the scope they are given: without a screen they do
// nothing.
//
// Nested resolutions (serial, delayed and computed commands) deeper than the
// screen's limit are dropped, logged once per top-level command, so a command
// that produces itself cannot hold the UI thread. One top-level command may
// cause at most the screen's number of resolutions in all (each may be a
// synchronous engine call): past it the command fails with a RangeError, which
// ends it as a payload that does not decode would.
//
// Example:
//   auto resolver = std::make_shared<CommandResolver>();
//   resolver->setHandler(12345, CommandHandler([](std::string bytes, ScopeRef) { ...; return MakeFuture(); }));
//   co_await resolver->resolve(command, scope);
//   resolveUnawaited(*resolver, command, scope);   // from a tap: failures logged
#pragma once

#include <map>
#include <string>

#include "dockui/elements/callback.h"
#include "dockui/elements/data/data_store.h"
#include "platform/toolkit/runtime/future.h"
#include "vistreo/elements/command.pb.h"

namespace dockui::elements {

using CommandHandler = Callback<toolkit::Future<void>(std::string payload, ScopeRef scope)>;

inline constexpr int kDelayedCommandField = 182590845;
inline constexpr int kDynamicEntitiesCommandField = 206181248;
inline constexpr int kSerialCommandField = 170382688;
inline constexpr int kSetEntityCommandField = 170382720;
inline constexpr int kTransformEntityCommandField = 194114827;

// What the resolution of one top-level command has used so far; its nested
// resolutions share it through their ScopeRef.
struct CommandBudget {
  int resolutions = 0;
  bool nestingLogged = false;
};

class CommandResolver {
 public:
  // Holds the five built-in handlers.
  CommandResolver();
  virtual ~CommandResolver() = default;

  void setHandler(int number, CommandHandler handler) { handlers_[number] = std::move(handler); }
  const std::map<int, CommandHandler>& handlers() const { return handlers_; }

  // Completes when the selected handler has; at once when the command has no
  // unknown field or its number no handler. A payload that does not decode, or
  // a resolution past the budget of the top-level command, fails the future.
  toolkit::Future<void> resolve(const vistreo::elements::Command& command, const ScopeRef& scope) const;

  friend bool operator==(const CommandResolver& a, const CommandResolver& b) {
    return typeid(a) == typeid(b) && a.handlers_ == b.handlers_;
  }

 private:
  std::map<int, CommandHandler> handlers_;
};

// Starts resolving `command` for a caller that does not wait (taps, visibility
// changes): a failure is logged and swallowed.
void resolveUnawaited(const CommandResolver& resolver, const vistreo::elements::Command& command,
                      const ScopeRef& scope);

}  // namespace dockui::elements
