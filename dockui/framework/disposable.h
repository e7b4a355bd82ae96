// dockui/framework/disposable.h
//
// What controllers, services, publishers and subscriptions release when they go:
// - Disposable: anything with an asynchronous dispose().
// - LifecycleHost: collects dispose callbacks and child disposables and releases
//   them once. dispose() starts every callback at once, oldest first, without
//   waiting between them, and its result completes when the slowest one has
//   finished (with the first failure, if any failed, after all have finished).
//   Every later dispose() returns that same result. A callback added once
//   disposal has started runs at once and is not part of the result. A child
//   that is itself a host (or an agent's host) and finishes its disposal
//   before this host leaves this host's list: a long-lived host keeps what it
//   must still dispose, not every child it was ever given.
// - DefaultLifecycleHost: a stand-alone host; LifecycleHost::manualLifecycle()
//   makes one for objects that their owner disposes by hand.
// - AgentLifecycleHost: for agent classes; forwards to a private host.
// - AutoDisposerMixin: synchronous disposers run newest first, once.
//
// Example:
//   auto host = std::make_shared<ferrane::DefaultLifecycleHost>();
//   host->addDisposeCallback([] { return toolkit::Delayed(toolkit::Seconds(1)); });
//   host->addDisposeCallback([] { /* nothing to wait for */ });
//   auto done = host->dispose();
//   isolate.advance(toolkit::Seconds(1));  // done.isCompleted(), host->isDisposed()
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/toolkit/runtime/future.h"

namespace ferrane {

class Disposable {
 public:
  virtual ~Disposable() = default;
  [[nodiscard]] virtual toolkit::Future<void> dispose() = 0;
};

// A dispose callback: returns what to wait for, or an invalid future when there
// is nothing to wait for.
using DisposeCallback = std::function<toolkit::Future<void>()>;

class DefaultLifecycleHost;

class LifecycleHost : public virtual Disposable {
 public:
  LifecycleHost() = default;
  LifecycleHost(const LifecycleHost&) = delete;
  LifecycleHost& operator=(const LifecycleHost&) = delete;
  ~LifecycleHost() override;

  // Appends `callback`, or calls it at once when disposal has started (then its
  // result is not awaited: a failed future goes to the zone's error hook, and an
  // exception it throws reaches the caller).
  void addDisposeCallback(DisposeCallback callback);
  // The same for a callback that returns nothing.
  template <class F>
    requires(std::is_void_v<std::invoke_result_t<F>>)
  void addDisposeCallback(F callback) {
    addDisposeCallback(DisposeCallback([callback = std::move(callback)]() mutable {
      callback();
      return toolkit::Future<void>();
    }));
  }
  // Disposes `child` with this host. The host keeps the child alive until then,
  // or, for a child that is a LifecycleHost or an AgentLifecycleHost, until
  // the child's own disposal has finished (a later microtask then lets it go).
  void addChildDisposable(std::shared_ptr<Disposable> child);

  toolkit::Future<void> dispose() override;
  // True once every dispose callback has finished (with success or error).
  bool isDisposed() const { return completion_.isCompleted(); }
  // Whether dispose() has been called.
  bool isDisposalStarted() const { return started_; }

  // A new host on each use, for objects their owner disposes by hand.
  static std::shared_ptr<DefaultLifecycleHost> manualLifecycle();

 private:
  // Appends `callback` under a new number, which forgetCallback() takes.
  uint64_t keepCallback(DisposeCallback callback);
  void forgetCallback(uint64_t id) { callbacks_.erase(id); }
  // This host while it lives, for what must not keep it alive (a child's
  // end); made on first use.
  const std::shared_ptr<LifecycleHost*>& token();

  bool started_ = false;
  toolkit::Completer<void> completion_;
  // In the order added: the numbers only grow.
  std::map<uint64_t, DisposeCallback> callbacks_;
  uint64_t nextCallback_ = 0;
  std::shared_ptr<LifecycleHost*> token_;
};

class DefaultLifecycleHost final : public LifecycleHost {};

// AgentLifecycleHost
//
// A base for agent classes: the host operations, forwarded to a private
// DefaultLifecycleHost made with the object.
class AgentLifecycleHost : public virtual Disposable {
 public:
  void addDisposeCallback(DisposeCallback callback) { host_->addDisposeCallback(std::move(callback)); }
  template <class F>
    requires(std::is_void_v<std::invoke_result_t<F>>)
  void addDisposeCallback(F callback) {
    host_->addDisposeCallback(std::move(callback));
  }
  void addChildDisposable(std::shared_ptr<Disposable> child) { host_->addChildDisposable(std::move(child)); }
  toolkit::Future<void> dispose() override { return host_->dispose(); }
  bool isDisposed() const { return host_->isDisposed(); }
  // The private host, to tie subscriptions and children to this object.
  const std::shared_ptr<DefaultLifecycleHost>& lifecycleHost() const { return host_; }

 private:
  std::shared_ptr<DefaultLifecycleHost> host_ = std::make_shared<DefaultLifecycleHost>();
};

// AutoDisposerMixin
//
// A disposed flag and a list of synchronous disposers. dispose() runs them from
// the last added to the first; a disposer added during disposal runs in the same
// pass. A throwing disposer stops the pass with its error (the disposers before
// it in the list stay there).
class AutoDisposerMixin {
 public:
  virtual ~AutoDisposerMixin() = default;

  void addDisposer(std::function<void()> disposer) { disposers_.push_back(std::move(disposer)); }
  // A StateError "Object [<toString()>] has been disposed!" once disposed.
  void checkDisposed() const;
  void dispose();
  bool isDisposed() const { return disposed_; }
  // The object's text form, used in the disposed error.
  virtual std::string toString() const;

 private:
  bool disposed_ = false;
  std::vector<std::function<void()>> disposers_;
};

}  // namespace ferrane
