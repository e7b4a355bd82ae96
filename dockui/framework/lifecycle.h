// dockui/framework/lifecycle.h
//
// Agent lifecycle callbacks: implementations of LifecycleCallback
// ("ferrane.LifecycleCallback") whose Init runs when the deployment initializes
// and whose Dispose runs when it is torn down.
// - lifecycleCallback(init, dispose): a callback made of two optional actions.
// - AgentLifecycleMixin: for an agent's own service class that also serves as
//   its lifecycle callback; Dispose does nothing.
// - callLifecycleHandlers(): calls every lifecycle callback that a manifest
//   declares, strictly one after another, each watched by a timer that warns
//   every 500 ms while it runs and once afterwards when it took over 50 ms.
//
// A callback is declared in the manifest as a registered interface of its agent
// whose id is "ferrane.LifecycleCallback" with the callback's qualifier and
// whose collectionId is "ferrane.LifecycleCallback" without qualifier.
#pragma once

#include <functional>
#include <memory>

#include "dockui/framework/broker.h"
#include "ferrane/lifecycle.ferrane.h"
#include "ferrane/manifest.pb.h"
#include "platform/toolkit/runtime/future.h"

namespace ferrane {

using LifecycleAction = std::function<toolkit::Future<void>()>;

// lifecycleCallback()
//
// Init runs `init` and waits for it, Dispose likewise `dispose`; a missing
// action completes at once.
std::shared_ptr<LifecycleCallback> lifecycleCallback(LifecycleAction init, LifecycleAction dispose = nullptr);

class AgentLifecycleMixin : public virtual LifecycleCallback {
 public:
  toolkit::Future<void> dispose(CalleeContext&) override { return toolkit::MakeFuture(); }
};

// One lifecycle call on a client, e.g. its init().
using LifecycleClientAction =
    std::function<toolkit::Future<Ref<google::protobuf::Empty>>(const LifecycleCallbackClient& client)>;

// callLifecycleHandlers()
//
// Runs `action` once per declared callback of `manifest`, through `broker`:
// for INIT the agents in manifest order and each agent's callbacks in order; for
// DISPOSE both reversed. Each call is awaited before the next starts; a failing
// call ends the sequence with its error. An UNKNOWN event fails with the
// ArgumentError "Unknown lifecycle event." before any call.
//
// Logs on "core/lifecycle": every 500 ms while a call runs, "Still waiting for
// Agent <label>'s call to <EVENT>: <ms>ms..."; after a call that took more than
// 50 ms, "Agent lifecycle for <label>'s call to <EVENT> took more than 50ms to
// run: <ms>ms". The label is the agent id, then "/" and the qualifier when it
// has one. Each call is a timeline span "[<nnn>] <EVENT> <label>".
[[nodiscard]] toolkit::Future<void> callLifecycleHandlers(std::shared_ptr<Broker> broker,
                                                          DeploymentManifest manifest, LifecycleClientAction action,
                                                          LifecycleEvent event);

}  // namespace ferrane
