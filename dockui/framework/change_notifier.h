// dockui/framework/change_notifier.h
//
// The framework's own observables, which work without the UI toolkit:
// - ObserverList: listeners in insertion order (the same one may appear more
//   than once) with a membership test that uses a lookup set from 3 entries on.
// - ChangeNotifier: notifyListeners() calls the listeners present when it
//   starts, skipping any removed meanwhile; one added meanwhile waits for the
//   next pass. A listener that throws is reported through SkeinError and the
//   pass goes on. After dispose(), notifying does nothing and adding or
//   removing a listener is a UsageError.
// - ValueNotifier<T>: notifies when its value changes (an equal value tells
//   nobody); its text form is "ValueNotifier<T>#<hash>(<value>)".
// - describeIdentity() and shortHash(): "<type name>#<5 hex digits>".
// Listeners are toolkit::ListenerRef values, known by identity.
//
// Example:
//   ferrane::ValueNotifier<int> count(0);
//   int seen = 0;
//   auto listener = toolkit::MakeListener([&] { seen = count.value(); });
//   count.addListener(listener);
//   count.setValue(3);  // seen == 3
//   count.setValue(3);  // nobody is told
#pragma once

#include <string>
#include <typeinfo>
#include <unordered_set>
#include <utility>
#include <vector>

#include "dockui/framework/text_form.h"
#include "platform/toolkit/foundation/diagnostics.h"
#include "platform/toolkit/foundation/listenable.h"

namespace ferrane {

using toolkit::ListenerRef;
using toolkit::MakeListener;

class ObserverList {
 public:
  void add(ListenerRef listener);
  // Removes the first equal entry; whether there was one.
  bool remove(const ListenerRef& listener);
  bool contains(const ListenerRef& listener) const;
  const std::vector<ListenerRef>& entries() const { return list_; }
  bool empty() const { return list_.empty(); }

 private:
  std::vector<ListenerRef> list_;
  mutable bool dirty_ = false;
  mutable std::unordered_set<const toolkit::VoidCallback*> lookup_;
};

// The identity hash of an object masked to 20 bits, as 5 lowercase hex digits.
std::string shortHash(const void* object);
// The object's type name, "#" and its shortHash.
template <class T>
std::string describeIdentity(const T& object) {
  return toolkit::ShortTypeName(typeid(object)) + "#" + shortHash(&object);
}

class ChangeNotifier {
 public:
  ChangeNotifier() = default;
  ChangeNotifier(const ChangeNotifier&) = delete;
  ChangeNotifier& operator=(const ChangeNotifier&) = delete;
  virtual ~ChangeNotifier() = default;

  void addListener(ListenerRef listener);
  void removeListener(const ListenerRef& listener);
  bool hasListeners() const { return !disposed_ && !listeners_.empty(); }
  void notifyListeners();
  void dispose();
  bool isDisposed() const { return disposed_; }

  // The type name, e.g. "ValueNotifier<int>".
  std::string typeName() const;
  virtual std::string toString() const { return describeIdentity(*this); }

 private:
  void checkNotDisposed() const;
  ObserverList listeners_;
  bool disposed_ = false;
};

template <class T>
class ValueNotifier : public ChangeNotifier {
 public:
  explicit ValueNotifier(T value) : value_(std::move(value)) {}
  const T& value() const { return value_; }
  void setValue(T value) {
    if (value_ == value) return;
    value_ = std::move(value);
    notifyListeners();
  }
  std::string toString() const override { return describeIdentity(*this) + "(" + TextOf(value_) + ")"; }

 private:
  T value_;
};

}  // namespace ferrane
