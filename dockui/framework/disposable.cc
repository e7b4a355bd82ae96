/*
 * Collects asynchronous dispose callbacks under growing numbers and starts them together on the
 * first dispose(), whose one shared result every caller receives. A child with a host of its own
 * reports its end through a weak token, so that its callback can be dropped early. The separate
 * synchronous mixin takes its disposers one by one from the back of a list.
 */
#include "dockui/framework/disposable.h"

#include "platform/toolkit/foundation/diagnostics.h"

namespace ferrane {
namespace {

// Runs one callback; what it throws becomes its failed result.
toolkit::Future<void> Start(const DisposeCallback& callback) {
  // An exception becomes a failed future, so one throwing callback cannot keep dispose() from
  // starting the callbacks after it.
  try {
    toolkit::Future<void> result = callback();
    return result.valid() ? result : toolkit::MakeFuture();
  } catch (...) {
    return toolkit::Future<void>::Failed(toolkit::AsyncError::Current());
  }
}

}  // namespace

LifecycleHost::~LifecycleHost() {
  if (token_) *token_ = nullptr;
}

const std::shared_ptr<LifecycleHost*>& LifecycleHost::token() {
  if (!token_) token_ = std::make_shared<LifecycleHost*>(this);
  return token_;
}

uint64_t LifecycleHost::keepCallback(DisposeCallback callback) {
  const uint64_t id = nextCallback_++;
  callbacks_.emplace_hint(callbacks_.end(), id, std::move(callback));
  return id;
}

void LifecycleHost::addDisposeCallback(DisposeCallback callback) {
  if (!callback) throw toolkit::ArgumentError::NotNull("callback");
  if (!started_) {
    keepCallback(std::move(callback));
    return;
  }
  toolkit::Future<void> result = callback();
  if (result.valid()) result.detach();
}

void LifecycleHost::addChildDisposable(std::shared_ptr<Disposable> child) {
  if (!child) throw toolkit::ArgumentError::NotNull("child");
  LifecycleHost* childHost = dynamic_cast<LifecycleHost*>(child.get());
  if (childHost == nullptr) {
    if (auto* agent = dynamic_cast<AgentLifecycleHost*>(child.get())) childHost = agent->lifecycleHost().get();
  }
  // A host that is already disposing keeps no list, and a child without a host offers no
  // completion to listen to, so both cases need only the plain callback.
  if (started_ || childHost == nullptr) {
    addDisposeCallback(DisposeCallback([child] { return child->dispose(); }));
    return;
  }
  // The child is held until its own disposal has finished, whoever started
  // it; then this host lets it go. The release runs as a later microtask, so
  // that the child never loses its last owner inside its own dispose().
  const uint64_t id = keepCallback(DisposeCallback([child] { return child->dispose(); }));
  std::weak_ptr<LifecycleHost*> self = token();
  childHost->completion_.future().onComplete([self, id](const toolkit::Future<void>&) {
    std::shared_ptr<LifecycleHost*> host = self.lock();
    if (host != nullptr && *host != nullptr) (*host)->forgetCallback(id);
  });
}

toolkit::Future<void> LifecycleHost::dispose() {
  if (started_) return completion_.future();
  started_ = true;
  std::map<uint64_t, DisposeCallback> callbacks;
  // The loop works on a private map, so a child's end that calls forgetCallback() meanwhile cannot
  // invalidate the iteration; erasing a number that is gone does nothing.
  callbacks.swap(callbacks_);
  std::vector<toolkit::Future<void>> running;
  running.reserve(callbacks.size());
  for (const auto& [id, callback] : callbacks) running.push_back(Start(callback));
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
    // Moved out and popped before the call, because the disposer may call addDisposer() and
    // reallocate the vector. With A and B added, B runs first, and a C added by B runs before A.
    std::function<void()> disposer = std::move(disposers_.back());
    disposers_.pop_back();
    disposer();
  }
}

std::string AutoDisposerMixin::toString() const { return "Instance of '" + toolkit::ShortTypeName(typeid(*this)) + "'"; }

}  // namespace ferrane
