/*
 * Finds the lifecycle callbacks that a deployment manifest declares and calls them one at a time
 * through the broker. DeclaredCallbacks() first flattens the manifest into an ordered list of
 * handles and labels; callLifecycleHandlers() then awaits CallOne() for each entry, so a later
 * callback can rely on the earlier ones having completed. CallOne() wraps the call in a timeline
 * span, a stopwatch and a periodic warning, and rethrows a failure, which ends the loop. The
 * serving side is separate: a small adapter turns two plain functions into a callback
 * implementation.
 */
#include "dockui/framework/lifecycle.h"

#include <algorithm>
#include <cstdio>

#include "platform/toolkit/runtime/logging.h"
#include "platform/toolkit/runtime/timeline.h"

namespace ferrane {
namespace {

constexpr toolkit::Duration kWatchPeriod = toolkit::Milliseconds(500);
constexpr int64_t kSlowCallMilliseconds = 50;

class LifecycleCallbackImpl final : public LifecycleCallback {
 public:
  LifecycleCallbackImpl(LifecycleAction init, LifecycleAction dispose)
      : init_(std::move(init)), dispose_(std::move(dispose)) {}
  toolkit::Future<void> init(CalleeContext&) override { return Run(init_); }
  toolkit::Future<void> dispose(CalleeContext&) override { return Run(dispose_); }

 private:
  static toolkit::Future<void> Run(const LifecycleAction& action) {
    // Calling an empty std::function would throw std::bad_function_call, so a missing action
    // becomes a completed future instead.
    if (!action) return toolkit::MakeFuture();
    return action();
  }
  LifecycleAction init_;
  LifecycleAction dispose_;
};

// The running count of lifecycle calls of one isolate, for the span names.
struct LifecycleCallCount {
  int next = 0;
};

const toolkit::Logger& LifecycleLogger() {
  static const toolkit::Logger& logger = toolkit::Logger::Get("core/lifecycle");
  return logger;
}

struct DeclaredCallback {
  Ref<LifecycleCallbackHandle> handle;
  std::string label;
};

// The declared callbacks in call order: for INIT agents and their callbacks in
// manifest order, for DISPOSE both reversed.
std::vector<DeclaredCallback> DeclaredCallbacks(const DeploymentManifest& manifest, bool reverse) {
  const InterfaceId& collection = *LifecycleCallbackClient::unqualifiedInterfaceId();
  std::vector<std::vector<DeclaredCallback>> byAgent;
  for (const AgentManifest& agent : manifest.agentmanifest()) {
    std::vector<DeclaredCallback>& own = byAgent.emplace_back();
    for (const RegisteredInterface& registered : agent.registeredinterfaces()) {
      // The whole collection id is compared, so one that carries a qualifier of its own is passed
      // over. What tells callbacks apart is the qualifier in the registered id, read below.
      if (!registered.has_collectionid() || !MessageEquals(registered.collectionid(), collection)) continue;
      const std::string& qualifier = registered.id().qualifier();
      Ref<LifecycleCallbackHandle> handle;
      Handle* inner = handle.mutate()->mutable_internalhandledontinspect();
      *inner->mutable_interfaceid() = *MakeInterfaceId(collection.id(), qualifier);
      *inner->mutable_providerid()->mutable_agentid() = agent.id();
      // Agent "nav" with qualifier "main" is labelled "nav/main"; without a qualifier it is just
      // "nav".
      own.push_back({handle, agent.id().id() + (qualifier.empty() ? "" : "/" + qualifier)});
    }
    if (reverse) std::reverse(own.begin(), own.end());
  }
  if (reverse) std::reverse(byAgent.begin(), byAgent.end());
  std::vector<DeclaredCallback> out;
  for (auto& own : byAgent) out.insert(out.end(), own.begin(), own.end());
  return out;
}

toolkit::Future<void> CallOne(std::shared_ptr<Broker> broker, DeclaredCallback callback,
                              LifecycleClientAction action, std::string eventName) {
  char count[16];
  // Numbers start at 000 and run on across events within an isolate. Above 999 they simply grow
  // wider; the buffer has room for any int.
  std::snprintf(count, sizeof count, "%03d", toolkit::Isolate::Current().attachment<LifecycleCallCount>().next++);
  toolkit::TimelineSpan span(std::string("[") + count + "] " + eventName + " " + callback.label);
  auto watch = std::make_shared<toolkit::Stopwatch>();
  watch->start();
  // The lambda holds its own copies of the label and event name and shares the stopwatch, so it
  // depends on no local of this coroutine.
  toolkit::Timer timer = toolkit::Timer::Periodic(kWatchPeriod, [watch, label = callback.label, eventName](toolkit::Timer&) {
    LifecycleLogger().warning("Still waiting for Agent " + label + "'s call to " + eventName + ": " +
                              std::to_string(watch->elapsedMilliseconds()) + "ms...");
  });
  toolkit::Future<Ref<google::protobuf::Empty>> call;
  try {
    call = action(LifecycleCallbackClient::fromHandle(broker, callback.handle));
  } catch (...) {
    // An action that throws before returning a future is turned into a failed one, so both kinds
    // of failure go through the same cleanup below.
    call = toolkit::Future<Ref<google::protobuf::Empty>>::Failed(toolkit::AsyncError::Current());
  }
  // outcome() hands over a failure as a value instead of throwing, so the span, stopwatch and
  // timer are stopped before the error is rethrown. A failed call therefore never reaches the
  // slow-call warning.
  toolkit::Outcome<Ref<google::protobuf::Empty>> outcome = co_await call.outcome();
  span.finish();
  watch->stop();
  timer.cancel();
  if (!outcome.ok()) outcome.error().rethrow();
  // Compared in microseconds to keep the limit exact: 50,000 does not warn, 50,001 does.
  if (watch->elapsedMicroseconds() > kSlowCallMilliseconds * 1000) {
    LifecycleLogger().warning("Agent lifecycle for " + callback.label + "'s call to " + eventName +
                              " took more than " + std::to_string(kSlowCallMilliseconds) + "ms to run: " +
                              std::to_string(watch->elapsedMilliseconds()) + "ms");
  }
}

}  // namespace

std::shared_ptr<LifecycleCallback> lifecycleCallback(LifecycleAction init, LifecycleAction dispose) {
  return std::make_shared<LifecycleCallbackImpl>(std::move(init), std::move(dispose));
}

toolkit::Future<void> callLifecycleHandlers(std::shared_ptr<Broker> broker, DeploymentManifest manifest,
                                            LifecycleClientAction action, LifecycleEvent event) {
  if (event.event() == LifecycleEvent::UNKNOWN) throw toolkit::ArgumentError("Unknown lifecycle event.");
  std::string eventName = LifecycleEvent_Event_Name(event.event());
  bool reverse = event.event() == LifecycleEvent::DISPOSE;
  // The list is a temporary that the loop keeps alive across each co_await, so moving its entries
  // out is fine.
  for (DeclaredCallback& callback : DeclaredCallbacks(manifest, reverse)) {
    co_await CallOne(broker, std::move(callback), action, eventName);
  }
}

}  // namespace ferrane
