// dockui/client/value_listenables.h
//
// Derived value listenables over the toolkit's listenables:
// - ListenerCollection: an immutable list of listeners that is itself a change
//   notifier; adding or removing a listener makes a new collection, so a
//   notification in progress calls exactly the listeners of its start.
// - CompositeValueListenable<T>: a value computed from sources. It is computed
//   on every read while nobody listens; while someone listens it is cached and
//   listeners are told only when the computed value changes (or compute fails).
//   It is subscribed to its sources exactly while it has listeners.
// - DereferencedValueListenable<T>: the value of the listenable that another
//   listenable currently holds; it follows the outer one when it switches.
// - The extensions: transform, transformWith, transformN, dereference,
//   dereferenceIterable and toValueListenable.
// - ScopedValueListenableBuilder<T> with its ScopedValueAccessor<T>: a builder
//   that rebuilds only when a projection that its last build observed now gives
//   another result. Projections are keyed by identity: observe() takes a
//   Projection made with MakeProjection(); one made anew in every build is a new
//   key each time.
//
// Example:
//   auto name = std::make_shared<toolkit::ValueNotifier<std::string>>("a");
//   auto length = ValueListenableTransformExtension::transform<std::string, size_t>(
//       name, [](const std::string& s) { return s.size(); });
//   length->value();  // 1, computed on the read
#pragma once

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/toolkit/foundation/listenable.h"
#include "platform/toolkit/widgets/framework.h"

namespace ferrane::client {

template <class T>
using ValueListenableRef = std::shared_ptr<toolkit::ValueListenable<T>>;

// A handler for `owner`'s sources that does nothing once `owner` is gone. A
// notification in progress still calls a listener removed during it, so a
// listener that drops a derived listenable (its last reference) would
// otherwise have the derived one's handler called on a destroyed object.
// `alive` is a member of the owner, destroyed with it.
template <class Owner, class Method>
toolkit::ListenerRef OwnerHandler(Owner* owner, const std::shared_ptr<const bool>& alive, Method method) {
  return toolkit::MakeListener([owner, alive = std::weak_ptr<const bool>(alive), method] {
    if (!alive.expired()) (owner->*method)();
  });
}

// ListenerCollection
class ListenerCollection final : public toolkit::ChangeNotifier {
 public:
  static std::shared_ptr<ListenerCollection> empty() { return std::make_shared<ListenerCollection>(); }
  explicit ListenerCollection(std::vector<toolkit::ListenerRef> listeners = {}) : listeners_(std::move(listeners)) {
    for (const auto& listener : listeners_) ChangeNotifier::addListener(listener);
  }
  std::shared_ptr<ListenerCollection> withListener(toolkit::ListenerRef listener) const {
    std::vector<toolkit::ListenerRef> next = listeners_;
    next.push_back(std::move(listener));
    return std::make_shared<ListenerCollection>(std::move(next));
  }
  std::shared_ptr<ListenerCollection> withoutListener(const toolkit::ListenerRef& listener) const {
    std::vector<toolkit::ListenerRef> next = listeners_;
    for (auto it = next.begin(); it != next.end(); ++it) {
      if (*it == listener) {
        next.erase(it);
        break;
      }
    }
    return std::make_shared<ListenerCollection>(std::move(next));
  }
  bool isEmpty() const { return listeners_.empty(); }
  size_t size() const { return listeners_.size(); }
  void notify() { notifyListeners(); }

 private:
  const std::vector<toolkit::ListenerRef> listeners_;
};

// CompositeValueListenable<T>
template <class T>
class CompositeValueListenable final : public toolkit::ValueListenable<T> {
 public:
  CompositeValueListenable(std::vector<std::shared_ptr<toolkit::Listenable>> sources, std::function<T()> compute)
      : compute_(std::move(compute)),
        sources_(toolkit::Listenable::Merge(std::move(sources))),
        handler_(OwnerHandler(this, alive_, &CompositeValueListenable::onSourceUpdate)) {}
  ~CompositeValueListenable() override {
    if (!listeners_->isEmpty()) sources_->removeListener(handler_);
  }
  CompositeValueListenable(const CompositeValueListenable&) = delete;
  CompositeValueListenable& operator=(const CompositeValueListenable&) = delete;

  T value() const override {
    if (valid_ && !listeners_->isEmpty()) return *cached_;
    return compute_();
  }
  void addListener(toolkit::ListenerRef listener) override {
    if (listeners_->isEmpty()) {
      sources_->addListener(handler_);
      valid_ = false;
    }
    listeners_ = listeners_->withListener(std::move(listener));
    if (valid_) return;
    try {
      cached_ = compute_();
      valid_ = true;
    } catch (...) {
      // Left invalid: the next listener or source update computes again.
    }
  }
  void removeListener(const toolkit::ListenerRef& listener) override {
    bool had = !listeners_->isEmpty();
    listeners_ = listeners_->withoutListener(listener);
    if (had && listeners_->isEmpty()) sources_->removeListener(handler_);
  }

 private:
  void onSourceUpdate() {
    valid_ = false;
    std::shared_ptr<ListenerCollection> listeners = listeners_;
    try {
      T next = compute_();
      valid_ = true;
      if (cached_ && *cached_ == next) return;
      cached_ = std::move(next);
    } catch (...) {
      // Readers compute afresh; listeners learn that something changed.
    }
    listeners->notify();
  }

  std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
  std::function<T()> compute_;
  std::shared_ptr<toolkit::Listenable> sources_;
  toolkit::ListenerRef handler_;
  bool valid_ = false;
  std::shared_ptr<ListenerCollection> listeners_ = ListenerCollection::empty();
  std::optional<T> cached_;
};

// DereferencedValueListenable<T>
template <class T>
class DereferencedValueListenable final : public toolkit::ValueListenable<T> {
 public:
  explicit DereferencedValueListenable(ValueListenableRef<ValueListenableRef<T>> source)
      : source_(std::move(source)), handler_(OwnerHandler(this, alive_, &DereferencedValueListenable::onSourceUpdate)) {
    current_ = currentSources();
  }
  ~DereferencedValueListenable() override {
    if (!listeners_->isEmpty()) current_->removeListener(handler_);
  }
  DereferencedValueListenable(const DereferencedValueListenable&) = delete;
  DereferencedValueListenable& operator=(const DereferencedValueListenable&) = delete;

  T value() const override { return source_->value()->value(); }
  void addListener(toolkit::ListenerRef listener) override {
    if (listeners_->isEmpty()) {
      current_ = currentSources();
      current_->addListener(handler_);
    }
    listeners_ = listeners_->withListener(std::move(listener));
  }
  void removeListener(const toolkit::ListenerRef& listener) override {
    bool had = !listeners_->isEmpty();
    listeners_ = listeners_->withoutListener(listener);
    if (had && listeners_->isEmpty()) current_->removeListener(handler_);
  }

 private:
  std::shared_ptr<toolkit::Listenable> currentSources() const {
    return toolkit::Listenable::Merge({source_, source_->value()});
  }
  void onSourceUpdate() {
    std::shared_ptr<ListenerCollection> listeners = listeners_;
    current_->removeListener(handler_);
    current_ = currentSources();
    if (!listeners_->isEmpty()) current_->addListener(handler_);
    listeners->notify();
  }

  std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
  ValueListenableRef<ValueListenableRef<T>> source_;
  toolkit::ListenerRef handler_;
  std::shared_ptr<toolkit::Listenable> current_;
  std::shared_ptr<ListenerCollection> listeners_ = ListenerCollection::empty();
};

// ---------------------------------------------------------------- extensions

struct ValueListenableTransformExtension {
  template <class T, class R>
  static ValueListenableRef<R> transform(ValueListenableRef<T> self, std::function<R(const T&)> f) {
    toolkit::ValueListenable<T>* raw = self.get();
    return std::make_shared<CompositeValueListenable<R>>(std::vector<std::shared_ptr<toolkit::Listenable>>{self},
                                                         [raw, f = std::move(f)] { return f(raw->value()); });
  }
  template <class T, class U, class R>
  static ValueListenableRef<R> transformWith(ValueListenableRef<T> self, ValueListenableRef<U> other,
                                             std::function<R(const T&, const U&)> f) {
    toolkit::ValueListenable<T>* a = self.get();
    toolkit::ValueListenable<U>* b = other.get();
    return std::make_shared<CompositeValueListenable<R>>(
        std::vector<std::shared_ptr<toolkit::Listenable>>{self, other},
        [a, b, f = std::move(f)] { return f(a->value(), b->value()); });
  }
};

struct ValueListenableTransformNExtension {
  template <class T, class R>
  static ValueListenableRef<R> transformN(std::vector<ValueListenableRef<T>> self,
                                          std::function<R(const std::vector<T>&)> f) {
    std::vector<std::shared_ptr<toolkit::Listenable>> sources(self.begin(), self.end());
    return std::make_shared<CompositeValueListenable<R>>(std::move(sources),
                                                         [self = std::move(self), f = std::move(f)] {
                                                           std::vector<T> values;
                                                           values.reserve(self.size());
                                                           for (const auto& s : self) values.push_back(s->value());
                                                           return f(values);
                                                         });
  }
};

struct ValueListenableDereferenceExtension {
  template <class T>
  static ValueListenableRef<T> dereference(ValueListenableRef<ValueListenableRef<T>> self) {
    return std::make_shared<DereferencedValueListenable<T>>(std::move(self));
  }
};

struct ValueListenableDereferenceIterableExtension {
  template <class T>
  static ValueListenableRef<std::vector<T>> dereferenceIterable(
      ValueListenableRef<std::vector<ValueListenableRef<T>>> self) {
    auto combined = ValueListenableTransformExtension::transform<std::vector<ValueListenableRef<T>>,
                                                                 ValueListenableRef<std::vector<T>>>(
        std::move(self), [](const std::vector<ValueListenableRef<T>>& list) {
          return ValueListenableTransformNExtension::transformN<T, std::vector<T>>(
              list, [](const std::vector<T>& values) { return values; });
        });
    return ValueListenableDereferenceExtension::dereference<std::vector<T>>(std::move(combined));
  }
};

struct ToValueListenableExtension {
  template <class T>
  static ValueListenableRef<T> toValueListenable(std::shared_ptr<toolkit::Listenable> self,
                                                 std::function<T()> getter) {
    return std::make_shared<CompositeValueListenable<T>>(std::vector<std::shared_ptr<toolkit::Listenable>>{self},
                                                         std::move(getter));
  }
};

// ---------------------------------------------------------------- scoped builder

// A projection, keyed by the identity of this shared object.
template <class T, class R>
using Projection = std::shared_ptr<const std::function<R(const T&)>>;

template <class T, class F>
auto MakeProjection(F f) {
  using R = std::invoke_result_t<F, const T&>;
  return std::make_shared<const std::function<R(const T&)>>(std::move(f));
}

// ValueSubscription: each observed projection with the result it gave.
template <class T>
class ValueSubscription {
 public:
  template <class R>
  void record(Projection<T, R> projection, R result) {
    const void* key = projection.get();
    entries_[key] = Entry{projection, [projection, result = std::move(result)](const T& value) {
                            return !((*projection)(value) == result);
                          }};
  }
  // Whether a recorded projection now gives another result or fails.
  bool changed(const T& value) const {
    for (const auto& [key, entry] : entries_) {
      try {
        if (entry.differs(value)) return true;
      } catch (...) {
        return true;
      }
    }
    return false;
  }
  void clear() { entries_.clear(); }
  size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    std::shared_ptr<const void> keepAlive;
    std::function<bool(const T&)> differs;
  };
  std::map<const void*, Entry> entries_;
};

template <class T>
class ScopedValueAccessor {
 public:
  explicit ScopedValueAccessor(ValueListenableRef<T> source)
      : source_(std::move(source)),
        changed_(std::make_shared<toolkit::ValueNotifier<bool>>(false)),
        handler_(OwnerHandler(this, alive_, &ScopedValueAccessor::onSourceUpdate)) {
    source_->addListener(handler_);
  }
  ~ScopedValueAccessor() {
    subscription_.clear();
    source_->removeListener(handler_);
  }
  ScopedValueAccessor(const ScopedValueAccessor&) = delete;
  ScopedValueAccessor& operator=(const ScopedValueAccessor&) = delete;

  // The projection's result for the current value, recorded for the next check.
  template <class R>
  R observe(const Projection<T, R>& projection) {
    R result = (*projection)(source_->value());
    subscription_.record(projection, result);
    return result;
  }
  // The source transformed with the projection; nothing is recorded.
  template <class R>
  ValueListenableRef<R> forward(std::function<R(const T&)> projection) const {
    return ValueListenableTransformExtension::transform<T, R>(source_, std::move(projection));
  }

  const std::shared_ptr<toolkit::ValueNotifier<bool>>& changed() const { return changed_; }
  ValueSubscription<T>& subscription() { return subscription_; }
  const ValueListenableRef<T>& source() const { return source_; }

 private:
  void onSourceUpdate() {
    if (subscription_.changed(source_->value())) changed_->setValue(true);
  }

  std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
  ValueListenableRef<T> source_;
  ValueSubscription<T> subscription_;
  std::shared_ptr<toolkit::ValueNotifier<bool>> changed_;
  toolkit::ListenerRef handler_;
};

template <class T>
class ScopedValueListenableBuilder final : public toolkit::StatefulComponent {
 public:
  using BuildFunction =
      std::function<toolkit::ComponentRef(toolkit::BuildContext&, ScopedValueAccessor<T>&, const toolkit::ComponentRef&)>;
  ScopedValueListenableBuilder(ValueListenableRef<T> source, BuildFunction builder, toolkit::ComponentRef child = nullptr,
                               toolkit::KeyRef key = nullptr)
      : StatefulComponent(std::move(key)),
        source_(std::move(source)),
        builder_(std::move(builder)),
        child_(std::move(child)) {}
  std::unique_ptr<toolkit::State> createState() const override { return std::make_unique<BuilderState>(); }

 private:
  class BuilderState final : public toolkit::StateOf<ScopedValueListenableBuilder<T>> {
   public:
    void didChangeDependencies() override { renew(); }
    void didUpdateComponent(const toolkit::Component& oldComponent) override {
      if (static_cast<const ScopedValueListenableBuilder<T>&>(oldComponent).source_ != this->component().source_) {
        renew();
      }
    }
    void dispose() override { drop(); }
    toolkit::ComponentRef build(toolkit::BuildContext& context) override {
      return this->component().builder_(context, *valueAccessor, this->component().child_);
    }

    std::unique_ptr<ScopedValueAccessor<T>> valueAccessor;

   private:
    void renew() {
      drop();
      valueAccessor = std::make_unique<ScopedValueAccessor<T>>(this->component().source_);
      markForRebuild_ = toolkit::MakeListener([this] {
        if (!valueAccessor->changed()->get()) return;
        this->setState([this] {
          valueAccessor->subscription().clear();
          valueAccessor->changed()->setValue(false);
        });
      });
      valueAccessor->changed()->addListener(markForRebuild_);
    }
    void drop() {
      if (!valueAccessor) return;
      valueAccessor->changed()->removeListener(markForRebuild_);
      valueAccessor.reset();
    }
    toolkit::ListenerRef markForRebuild_;
  };

  ValueListenableRef<T> source_;
  BuildFunction builder_;
  toolkit::ComponentRef child_;
};

}  // namespace ferrane::client
