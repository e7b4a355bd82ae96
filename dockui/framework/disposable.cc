#include "dockui/framework/disposable.h"

#include "platform/toolkit/foundation/diagnostics.h"

namespace ferrane {
namespace {

// Runs one callback; what it throws becomes its failed result.
toolkit::Future<void> Start(const DisposeCallback& callback) {
  try {
    toolkit::Future<void> result = callback();
    return result.valid() ? result : toolkit::MakeFuture();
  } catch (...) {
    return toolkit::Future<void>::Failed(toolkit::AsyncError::Current());
  }
}

}  // namespace

void LifecycleHost::addDisposeCallback(DisposeCallback callback) {
  if (!callback) throw toolkit::ArgumentError::NotNull("callback");
  if (!started_) {
    callbacks_.push_back(std::move(callback));
    return;
  }
  toolkit::Future<void> result = callback();
  if (result.valid()) result.detach();
}

void LifecycleHost::addChildDisposable(std::shared_ptr<Disposable> child) {
  if (!child) throw toolkit::ArgumentError::NotNull("child");
  addDisposeCallback(DisposeCallback([child] { return child->dispose(); }));
}

toolkit::Future<void> LifecycleHost::dispose() {
  if (started_) return completion_.future();
  started_ = true;
  std::vector<DisposeCallback> callbacks;
  callbacks.swap(callbacks_);
  std::vector<toolkit::Future<void>> running;
  running.reserve(callbacks.size());
  for (const DisposeCallback& callback : callbacks) running.push_back(Start(callback));
  toolkit::Future<void> all = toolkit::WaitAll(std::move(running));
  if (all.isCompleted()) {
    completion_.complete();  // nothing to wait for
  } else {
    completion_.completeFrom(all);
  }
  return completion_.future();
}

std::shared_ptr<DefaultLifecycleHost> LifecycleHost::manualLifecycle() {
  return std::make_shared<DefaultLifecycleHost>();
}

void AutoDisposerMixin::checkDisposed() const {
  if (disposed_) throw toolkit::StateError("Object [" + toString() + "] has been disposed!");
}

void AutoDisposerMixin::dispose() {
  if (disposed_) return;
  disposed_ = true;
  while (!disposers_.empty()) {
    std::function<void()> disposer = std::move(disposers_.back());
    disposers_.pop_back();
    disposer();
  }
}

std::string AutoDisposerMixin::toString() const { return "Instance of '" + toolkit::ShortTypeName(typeid(*this)) + "'"; }

}  // namespace ferrane
