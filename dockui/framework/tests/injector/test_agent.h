// Objects of the injector test agent: each records how often it was made.
#pragma once

#include <memory>
#include <optional>
#include <stdexcept>

#include "ferrane_test/test_service.ferrane.h"

namespace ferrane::testing::injector {

inline int& Made() {
  static int made = 0;
  return made;
}

// A shared dependency.
struct Counter {
  Counter() { ++Made(); }
};

// An Echo that answers nothing; the test only looks at which objects it gets.
class NullEcho : public ferrane_test::Echo {
 public:
  toolkit::Future<Ref<ferrane_test::EchoResponse>> echo(CalleeContext&, Ref<ferrane_test::EchoRequest>) override {
    return toolkit::Future<Ref<ferrane_test::EchoResponse>>::Value(Ref<ferrane_test::EchoResponse>());
  }
  toolkit::Future<void> ping(CalleeContext&) override { return toolkit::Delayed(toolkit::Duration::zero()); }
  toolkit::Future<void> record(CalleeContext& c, Ref<ferrane_test::EchoRequest>) override { return ping(c); }
  toolkit::Future<Ref<ferrane_test::EchoResponse>> shared(CalleeContext& c) override { return echo(c, nullptr); }
  toolkit::Future<void> delete_(CalleeContext& c) override { return ping(c); }
};

struct Service : NullEcho {
  Service(std::shared_ptr<Counter> counter, std::optional<ferrane_test::EchoClient> echo)
      : counter(std::move(counter)), echo(std::move(echo)) {}
  std::shared_ptr<Counter> counter;
  std::optional<ferrane_test::EchoClient> echo;
};

struct Fresh : NullEcho {
  explicit Fresh(std::shared_ptr<Counter> counter) : counter(std::move(counter)) {}
  std::shared_ptr<Counter> counter;
};

struct Needy : NullEcho {
  explicit Needy(ferrane_test::EchoClient echo) : echo(std::move(echo)) {}
  ferrane_test::EchoClient echo;
};

// Made through a provider function: each call of `make` makes a Fresh.
struct Maker {
  Maker(std::function<std::shared_ptr<Fresh>()> make, std::function<std::shared_ptr<Counter>()> counter,
        std::function<ferrane_test::EchoClient()> echo)
      : make(std::move(make)), counter(std::move(counter)), echo(std::move(echo)) {}
  std::function<std::shared_ptr<Fresh>()> make;
  std::function<std::shared_ptr<Counter>()> counter;
  std::function<ferrane_test::EchoClient()> echo;  // a new required client per call
};

struct Async : NullEcho {};

struct Workshop : NullEcho {
  explicit Workshop(std::shared_ptr<Maker> maker) : maker(std::move(maker)) {}
  std::shared_ptr<Maker> maker;
};

// Dependencies taken by name.
struct NamedDeps {
  std::shared_ptr<Counter> counter;
  std::optional<ferrane_test::EchoClient> echo;
};
struct Named : NullEcho {
  explicit Named(NamedDeps deps) : deps(std::move(deps)) {}
  NamedDeps deps;
};
struct FreshDeps {
  std::shared_ptr<Counter> counter;
};

// The agent module: its providers, with a switch to make one fail.
struct TestModule {
  static bool& failNext() {
    static bool fail = false;
    return fail;
  }
  static toolkit::Completer<std::shared_ptr<Async>>& pending() {
    static toolkit::Completer<std::shared_ptr<Async>> c;
    return c;
  }
  std::shared_ptr<Fresh> provideFresh(std::shared_ptr<Counter> counter) {
    if (failNext()) {
      failNext() = false;
      throw std::runtime_error("provider failed");
    }
    return std::make_shared<Fresh>(std::move(counter));
  }
  std::shared_ptr<Fresh> provideNamedFresh(FreshDeps deps) { return std::make_shared<Fresh>(std::move(deps.counter)); }
  toolkit::Future<std::shared_ptr<Async>> provideAsync() {
    ++Made();
    return pending().future();
  }
};

}  // namespace ferrane::testing::injector
