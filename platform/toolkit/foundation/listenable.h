// platform/toolkit/foundation/listenable.h
//
// Observable objects of the toolkit:
// - Listenable: something that tells its listeners when it changes;
// - ChangeNotifier: a Listenable with a list of listeners and notifyListeners();
// - ValueListenable<T>: a Listenable with a current value;
// - ValueNotifier<T>: a ChangeNotifier holding one value, notifying on change;
// - Listenable::Merge(): one Listenable over several.
//
// A listener is a shared function object and is known by its identity: adding
// the same ListenerRef twice registers it twice, removing it removes its first
// registration.
//
// A notification calls the listeners registered when it began, in order of
// registration; a listener removed during the notification is not called if it
// has not been reached yet, and one added during it is not called.
//
// Example:
//   auto counter = std::make_shared<toolkit::ValueNotifier<int>>(0);
//   int seen = 0;
//   auto l = toolkit::MakeListener([&] { seen = counter->value(); });
//   counter->addListener(l);
//   counter->setValue(3);  // seen == 3
//   counter->setValue(3);  // equal value: no notification
#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace toolkit {

using VoidCallback = std::function<void()>;
using ListenerRef = std::shared_ptr<const VoidCallback>;

inline ListenerRef MakeListener(VoidCallback callback) {
  return std::make_shared<const VoidCallback>(std::move(callback));
}

// Listenable
class Listenable {
 public:
  virtual ~Listenable() = default;
  virtual void addListener(ListenerRef listener) = 0;
  virtual void removeListener(const ListenerRef& listener) = 0;

  // Listenable::Merge()
  //
  // A listenable that registers each listener with every non-null source (and
  // removes it from all of them); the sources are kept alive by the result.
  static std::shared_ptr<Listenable> Merge(std::vector<std::shared_ptr<Listenable>> sources);
};

// ValueListenable<T>
template <class T>
class ValueListenable : public virtual Listenable {
 public:
  virtual T value() const = 0;
};

// ChangeNotifier
class ChangeNotifier : public virtual Listenable {
 public:
  ChangeNotifier() = default;
  ChangeNotifier(const ChangeNotifier&) = delete;
  ChangeNotifier& operator=(const ChangeNotifier&) = delete;
  ~ChangeNotifier() override;

  void addListener(ListenerRef listener) override;
  void removeListener(const ListenerRef& listener) override;
  bool hasListeners() const;
  // Calls the listeners (see the header comment for the rules during a call).
  void notifyListeners();
  // After dispose() listeners are dropped and adding one is a StateError.
  void dispose();

 private:
  struct Entry {
    ListenerRef listener;
    bool removed = false;
  };
  std::vector<std::shared_ptr<Entry>> entries_;
  bool disposed_ = false;
  int notifying_ = 0;
};

// ValueNotifier<T>
//
// setValue() notifies only when the new value differs (operator!=) from the old.
template <class T>
class ValueNotifier : public ChangeNotifier, public ValueListenable<T> {
 public:
  explicit ValueNotifier(T value) : value_(std::move(value)) {}
  T value() const override { return value_; }
  const T& get() const { return value_; }
  void setValue(T value) {
    if (value_ == value) return;
    value_ = std::move(value);
    notifyListeners();
  }
  void addListener(ListenerRef listener) override { ChangeNotifier::addListener(std::move(listener)); }
  void removeListener(const ListenerRef& listener) override { ChangeNotifier::removeListener(listener); }

 private:
  T value_;
};

}  // namespace toolkit
