// platform/toolkit/runtime/zone.h
//
// Zones: an asynchronous execution context. Code runs in a zone; every microtask,
// timer, future continuation and stream callback scheduled inside it later runs
// in the same zone, so the zone's ambient values follow asynchronous work. A
// guarded zone also catches the uncaught errors of that work in its error hook.
//
// Example:
//   static const toolkit::ZoneKey<std::string> kUser("user");
//   toolkit::RunZoned(toolkit::ZoneValues().set(kUser, std::string("ana")), [] {
//     toolkit::Timer::Run(toolkit::Seconds(1), [] {
//       *toolkit::Zone::Current().get(kUser);  // "ana", one second later
//     });
//   });
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/toolkit/runtime/errors.h"

namespace toolkit {

class Isolate;

// A key of an ambient value; keys are compared by identity.
class ZoneKeyBase {
 public:
  explicit ZoneKeyBase(std::string name) : name_(std::move(name)) {}
  ZoneKeyBase(const ZoneKeyBase&) = delete;
  ZoneKeyBase& operator=(const ZoneKeyBase&) = delete;
  const std::string& name() const { return name_; }

 private:
  std::string name_;
};

template <class T>
class ZoneKey : public ZoneKeyBase {
 public:
  using ZoneKeyBase::ZoneKeyBase;
};

// The ambient values of a new zone.
class ZoneValues {
 public:
  template <class T>
  ZoneValues& set(const ZoneKey<T>& key, T value) {
    entries_.emplace_back(&key, std::make_shared<const T>(std::move(value)));
    return *this;
  }

 private:
  friend class Zone;
  std::vector<std::pair<const ZoneKeyBase*, std::shared_ptr<const void>>> entries_;
};

class Zone : public std::enable_shared_from_this<Zone> {
 public:
  using ErrorHandler = std::function<void(const AsyncError&)>;

  // The zone of the running code (the isolate's root zone outside any other).
  // Fails with a StateError when this thread has no isolate.
  static Zone& Current();
  static std::shared_ptr<Zone> CurrentPtr() { return Current().shared_from_this(); }

  Zone(Isolate* isolate, std::shared_ptr<Zone> parent, ZoneValues values, ErrorHandler handler);
  Zone(const Zone&) = delete;
  Zone& operator=(const Zone&) = delete;

  Zone* parent() const { return parent_.get(); }
  Isolate* isolate() const { return isolate_; }
  bool isRoot() const { return parent_ == nullptr; }
  // Whether this zone has an error hook of its own.
  bool handlesErrors() const { return static_cast<bool>(handler_); }

  // The ambient value of `key` in this zone or the nearest enclosing zone that
  // has one; null when none has.
  template <class T>
  const T* get(const ZoneKey<T>& key) const {
    return static_cast<const T*>(find(&key));
  }

  // A child zone with more ambient values and, optionally, an error hook.
  std::shared_ptr<Zone> fork(ZoneValues values, ErrorHandler handler = {});

  // Runs `body` now with this zone as the current zone.
  template <class F>
  decltype(auto) run(F&& body) {
    Scope scope(this);
    return std::forward<F>(body)();
  }

  // Passes an error that nothing handled to the nearest error hook: this zone's,
  // an enclosing zone's, or at the root the isolate's uncaught-error handler.
  // A hook runs in the parent of its zone; an error thrown by the hook goes on
  // to the next hook outwards. Never throws.
  void handleUncaughtError(const AsyncError& error);

  // Makes a zone current for a scope.
  class Scope {
   public:
    explicit Scope(Zone* zone);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    std::shared_ptr<Zone> zone_;
    Zone* previous_;
  };

 private:
  const void* find(const ZoneKeyBase* key) const;

  Isolate* isolate_;
  std::shared_ptr<Zone> parent_;
  ZoneValues values_;
  ErrorHandler handler_;
};

// RunZoned()
//
// Runs `body` now in a new child zone of the current zone with `values`, and
// returns what it returns.
template <class F>
decltype(auto) RunZoned(ZoneValues values, F&& body) {
  return Zone::Current().fork(std::move(values))->run(std::forward<F>(body));
}

// RunGuarded()
//
// Runs `body` now in a new child zone whose uncaught errors (thrown by `body`
// itself or by any asynchronous work it starts) go to `onError`.
template <class F>
void RunGuarded(F&& body, Zone::ErrorHandler onError, ZoneValues values = {}) {
  auto zone = Zone::Current().fork(std::move(values), std::move(onError));
  try {
    zone->run(std::forward<F>(body));
  } catch (...) {
    zone->handleUncaughtError(AsyncError::Current());
  }
}

}  // namespace toolkit
