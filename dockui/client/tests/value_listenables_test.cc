// Derived value listenables: when they compute, cache and notify, how a
// dereferenced listenable follows its outer value, and when a scoped builder
// rebuilds.
#include "dockui/client/value_listenables.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "platform/toolkit/testing/widget_tester.h"
#include "platform/toolkit/widgets/basic.h"

namespace ferrane::client {
namespace {

using IntNotifier = toolkit::ValueNotifier<int>;

// A source that counts its listeners.
class CountingSource final : public toolkit::ValueListenable<int> {
 public:
  int value() const override { return notifier.get(); }
  void addListener(toolkit::ListenerRef l) override {
    // Counts additions minus removals without checking whether the listener is known. A double
    // subscription therefore shows as 2 and a surplus removal as a negative number, which a plain
    // "has listeners" flag would hide.
    ++listeners;
    notifier.addListener(std::move(l));
  }
  void removeListener(const toolkit::ListenerRef& l) override {
    --listeners;
    notifier.removeListener(l);
  }
  IntNotifier notifier{0};
  int listeners = 0;
};

// Runs one derived listenable through a fixed script of steps. The expected numbers are running
// totals and the source values carry over, so a step that is inserted, dropped or moved shifts the
// expectations of those after it.
TEST(CompositeValueListenableTest, ComputeCountsFollowListenersAndChanges) {
  struct Step {
    const char* what;
    // Gets the derived listenable, source a, source b and the shared listener, in that order. A
    // step names just the parameters it uses.
    std::function<void(CompositeValueListenable<int>&, CountingSource&, CountingSource&, toolkit::ListenerRef&)> act;
    int computes;   // total computes after the step
    int notified;   // total notifications after the step
    int subscribed; // listeners each source has after the step
  };
  auto a = std::make_shared<CountingSource>();
  auto b = std::make_shared<CountingSource>();
  int computes = 0;
  int notified = 0;
  // The null entry between the sources is deliberate: subscribing and unsubscribing have to pass
  // over it and still reach b.
  auto derived = std::make_shared<CompositeValueListenable<int>>(
      std::vector<std::shared_ptr<toolkit::Listenable>>{a, nullptr, b}, [&] {
        ++computes;
        // The integer division lets a source change without changing the result. With a = 1 and b
        // = 0 the sum 1 gives 0 as before; b = 3 then gives (1 + 3) / 2 = 2, and a = 5 gives (5 +
        // 3) / 2 = 4.
        return (a->value() + b->value()) / 2;  // 1 + 0 and 0 + 1 give the same value
      });
  auto listener = toolkit::MakeListener([&] { ++notified; });
  std::vector<Step> steps = {
      {"a read without listeners computes", [](auto& d, auto&, auto&, auto&) { EXPECT_EQ(d.value(), 0); }, 1, 0, 0},
      {"and computes again", [](auto& d, auto&, auto&, auto&) { d.value(); }, 2, 0, 0},
      {"a listener subscribes and caches", [](auto& d, auto&, auto&, auto& l) { d.addListener(l); }, 3, 0, 1},
      {"reads come from the cache", [](auto& d, auto&, auto&, auto&) { EXPECT_EQ(d.value(), 0); }, 3, 0, 1},
      {"an equal value tells nobody", [](auto&, auto& sa, auto&, auto&) { sa.notifier.setValue(1); }, 4, 0, 1},
      {"a new value tells the listener", [](auto&, auto&, auto& sb, auto&) { sb.notifier.setValue(3); }, 5, 1, 1},
      {"the cache holds it", [](auto& d, auto&, auto&, auto&) { EXPECT_EQ(d.value(), 2); }, 5, 1, 1},
      {"the last listener leaves every source", [](auto& d, auto&, auto&, auto& l) { d.removeListener(l); }, 5, 1, 0},
      {"unsubscribed reads compute", [](auto& d, auto&, auto&, auto&) { EXPECT_EQ(d.value(), 2); }, 6, 1, 0},
      {"changes while unsubscribed compute nothing", [](auto&, auto& sa, auto&, auto&) { sa.notifier.setValue(5); },
       6, 1, 0},
      {"a new listener recomputes", [](auto& d, auto&, auto&, auto& l) { d.addListener(l); }, 7, 1, 1},
      {"and reads the fresh cache", [](auto& d, auto&, auto&, auto&) { EXPECT_EQ(d.value(), 4); }, 7, 1, 1},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    // The same listener object goes into each step, so the removal step names exactly what the
    // earlier step added.
    step.act(*derived, *a, *b, listener);
    EXPECT_EQ(computes, step.computes);
    EXPECT_EQ(notified, step.notified);
    EXPECT_EQ(a->listeners, step.subscribed);
    EXPECT_EQ(b->listeners, step.subscribed);
  }
  // The last steps left the listener attached, so both sources still count 1 here. Dropping the
  // sole owner makes the destructor do the unsubscribing, with no removeListener call before it.
  derived.reset();
  EXPECT_EQ(a->listeners, 0) << "a listenable released while listened to leaves its sources";
}

TEST(CompositeValueListenableTest, AComputeThatFailsLeavesTheCacheInvalidAndStillNotifies) {
  auto source = std::make_shared<IntNotifier>(-1);
  int notified = 0;
  // Negative input throws, which gives the test a compute it can make fail or succeed just by
  // setting the source.
  auto derived = ValueListenableTransformExtension::transform<int, int>(source, [](const int& v) {
    if (v < 0) throw toolkit::StateError("negative");
    return v * 10;
  });
  derived->addListener(toolkit::MakeListener([&] { ++notified; }));  // compute fails: ignored
  // The failure swallowed while subscribing must not be hidden for good: with no valid cache a
  // read computes again and hands the error to its caller.
  EXPECT_THROW(derived->value(), toolkit::StateError);
  // With no result to compare, the listenable cannot tell whether its value changed, so it
  // notifies rather than let listeners miss a change.
  source->setValue(-2);  // fails again: the listeners are told anyway
  EXPECT_EQ(notified, 1);
  source->setValue(4);  // succeeds with a value unlike the (absent) cache
  EXPECT_EQ(notified, 2);
  EXPECT_EQ(derived->value(), 40);
  // Repeating the 4 changes nothing for listeners: even if a recompute ran, 40 would equal the
  // cached 40, so the count stays at 2.
  source->setValue(4);
  EXPECT_EQ(notified, 2);
}

TEST(CompositeValueListenableTest, TheExtensionsCombineTheirSourcesInOrder) {
  auto a = std::make_shared<IntNotifier>(1);
  auto b = std::make_shared<toolkit::ValueNotifier<std::string>>("x");
  // The two sources have different types, so the result "1x" also shows that each value reaches
  // the parameter of its own type.
  auto with = ValueListenableTransformExtension::transformWith<int, std::string, std::string>(
      a, b, [](const int& n, const std::string& s) { return std::to_string(n) + s; });
  auto c = std::make_shared<IntNotifier>(3);
  // The values arrive as one vector in the order of the source list: a = 1 and c = 3 give "13".
  // Sorting or reversing them would show in the text.
  auto n = ValueListenableTransformNExtension::transformN<int, std::string>(
      {a, c}, [](const std::vector<int>& values) {
        std::string text;
        for (int v : values) text += std::to_string(v);
        return text;
      });
  auto counter = std::make_shared<toolkit::ChangeNotifier>();
  int ticks = 0;
  // A ChangeNotifier carries no value, so the getter supplies one. Since it counts its own calls,
  // the value read later reveals how often it ran.
  auto got = ToValueListenableExtension::toValueListenable<int>(counter, [&] { return ++ticks; });
  EXPECT_EQ(with->value(), "1x");
  EXPECT_EQ(n->value(), "13");
  int notified = 0;
  n->addListener(toolkit::MakeListener([&] { ++notified; }));
  // Changes just one of the two sources; the whole vector is gathered again, so the unchanged 1
  // still leads in "14".
  c->setValue(4);
  EXPECT_EQ(n->value(), "14");
  EXPECT_EQ(notified, 1);
  got->addListener(toolkit::MakeListener([] {}));
  counter->notifyListeners();
  // Subscribing ran the getter once (1) and the notification ran it again (2). The read takes the
  // cached 2; a read that computed would return 3.
  EXPECT_EQ(got->value(), 2);
}

// Adding to or removing from a collection yields another collection and leaves the one being
// notified as it was. That is why "second" is still called after "first" has taken it out, and
// "new" has to wait for a later notification.
TEST(ListenerCollectionTest, ANotificationCallsTheListenersOfItsStart) {
  std::vector<std::string> calls;
  auto second = toolkit::MakeListener([&] { calls.push_back("second"); });
  // Declared before the first listener because that listener's lambda captures it by reference and
  // replaces it while running.
  std::shared_ptr<ListenerCollection> current;
  auto first = toolkit::MakeListener([&] {
    calls.push_back("first");
    current = current->withoutListener(second)->withListener(toolkit::MakeListener([&] { calls.push_back("new"); }));
  });
  current = ListenerCollection::empty()->withListener(first)->withListener(second);
  // Holds its own reference to the collection. The first listener reassigns current in the middle
  // of notify(), which could otherwise release the collection being walked.
  auto notifying = current;
  notifying->notify();
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));
  // The replacement holds first and new: two entries, minus second, plus one.
  EXPECT_EQ(current->size(), 2u);
  // Building on the empty collection must not have added anything to it, since it serves as the
  // starting point of other collections.
  EXPECT_TRUE(ListenerCollection::empty()->isEmpty());
}

// A listener removed during a notification is still called: one that drops a
// derived listenable, or an accessor, before the derived one's handler is
// reached leaves that handler to run on its destroyed owner, which it must
// then skip. Each case would read freed memory (shown under AddressSanitizer).
TEST(ListenerCollectionTest, AListenerThatDropsADerivedListenableDuringANotificationIsSafe) {
  using Derived = std::shared_ptr<void>;
  struct Chain {
    std::shared_ptr<toolkit::Listenable> notifying;  // a composite: its listener collection is fixed per notification
    // Gets the counter by reference and passes it on to a listener, so the caller's counter must
    // outlive whatever this returns.
    std::function<Derived(int& seen)> derive;        // what listens to it, registered after the dropper
  };
  struct Case {
    const char* name;
    std::function<Chain(const std::shared_ptr<IntNotifier>&)> chain;
  } cases[] = {
      {"a transform of a transform",
       [](const std::shared_ptr<IntNotifier>& source) {
         auto a = ValueListenableTransformExtension::transform<int, int>(source, [](int v) { return v + 1; });
         // The closure keeps its own reference to the inner transform, so the listenable under
         // test stays alive after the derived one is gone.
         return Chain{a, [a](int& seen) -> Derived {
                        auto b = ValueListenableTransformExtension::transform<int, int>(a, [](int v) { return v * 2; });
                        // A composite subscribes to its sources with its first listener. Without
                        // this one, b would have no handler registered on a and the case would
                        // test nothing.
                        b->addListener(toolkit::MakeListener([&seen] { ++seen; }));
                        return b;
                      }};
       }},
      {"a dereference of a transform",
       [](const std::shared_ptr<IntNotifier>& source) {
         // Another inner listenable for every outer value, so that the outer one notifies.
         std::vector<ValueListenableRef<int>> inners = {std::make_shared<IntNotifier>(7),
                                                        std::make_shared<IntNotifier>(8)};
         // The remainder picks the inner listenable: 0 gives the first, 1 the second, 2 the first
         // again. Each change made by the loop below therefore yields another reference, which the
         // transform does not treat as equal.
         auto outer = ValueListenableTransformExtension::transform<int, ValueListenableRef<int>>(
             source, [inners](const int& v) -> ValueListenableRef<int> { return inners[v % 2]; });
         return Chain{outer, [outer](int& seen) -> Derived {
                        auto d = ValueListenableDereferenceExtension::dereference<int>(outer);
                        d->addListener(toolkit::MakeListener([&seen] { ++seen; }));
                        return d;
                      }};
       }},
      {"a scoped accessor of a transform",
       [](const std::shared_ptr<IntNotifier>& source) {
         auto a = ValueListenableTransformExtension::transform<int, int>(source, [](int v) { return v + 1; });
         return Chain{a, [a](int& seen) -> Derived {
                        // The accessor reports changes of observed projections, so it needs one
                        // before its changed() listenable has anything to tell. The identity
                        // projection makes a change of the transform's value a change here too.
                        auto accessor = std::make_shared<ScopedValueAccessor<int>>(a);
                        (void)accessor->observe(MakeProjection<int>([](int v) { return v; }));
                        accessor->changed()->addListener(toolkit::MakeListener([&seen] { ++seen; }));
                        return accessor;
                      }};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto source = std::make_shared<IntNotifier>(0);
    Chain chain = c.chain(source);
    int seen = 0;
    // Must exist before the dropper, which captures it by reference, yet is filled after the
    // dropper is registered. That gap is what puts the dropper ahead of the derived handler in the
    // collection.
    Derived derived;
    // Registered first, so it runs before the derived one's handler.
    auto dropper = toolkit::MakeListener([&derived] { derived.reset(); });
    chain.notifying->addListener(dropper);
    derived = chain.derive(seen);
    // Runs the whole sequence in one call: source notifies the transform, the transform calls the
    // dropper, the dropper destroys the derived object, and then the derived object's handler is
    // still called from the same collection.
    source->setValue(1);
    EXPECT_EQ(derived, nullptr);
    EXPECT_EQ(seen, 0) << "the dropped listenable tells nobody";
    source->setValue(2);  // later notifications reach only the dropper
    chain.notifying->removeListener(dropper);
  }
}

// Follows the listener counts of two inner sources while the outer value changes from one to the
// other, so a subscription left behind or taken twice shows up as a number.
TEST(DereferencedValueListenableTest, SwitchingTheInnerListenableMovesTheSubscriptionAndNotifiesOnce) {
  auto first = std::make_shared<CountingSource>();
  first->notifier.setValue(1);
  auto second = std::make_shared<CountingSource>();
  second->notifier.setValue(2);
  auto outer = std::make_shared<toolkit::ValueNotifier<ValueListenableRef<int>>>(first);
  auto flat = ValueListenableDereferenceExtension::dereference<int>(outer);
  EXPECT_EQ(first->listeners, 0) << "construction subscribes to nothing";
  // Without a listener the read goes through outer to the inner value directly, which is why it
  // works although nothing is subscribed.
  EXPECT_EQ(flat->value(), 1);
  int notified = 0;
  auto listener = toolkit::MakeListener([&] { ++notified; });
  flat->addListener(listener);
  EXPECT_EQ(first->listeners, 1);
  first->notifier.setValue(5);
  EXPECT_EQ(notified, 1);

  outer->setValue(second);
  // One notification for the switch: the move from first to second and the new value 2 must not be
  // reported separately.
  EXPECT_EQ(notified, 2);
  EXPECT_EQ(first->listeners, 0);
  EXPECT_EQ(second->listeners, 1);
  EXPECT_EQ(flat->value(), 2);
  // Nothing may arrive from the old inner source; a leftover subscription would raise the count to
  // 3 here.
  first->notifier.setValue(6);
  EXPECT_EQ(notified, 2);
  second->notifier.setValue(7);
  EXPECT_EQ(notified, 3);

  // The last listener leaves, so the current inner source must be released too, and that is
  // second, not the one present at subscription.
  flat->removeListener(listener);
  EXPECT_EQ(second->listeners, 0);
}

TEST(DereferencedValueListenableTest, DereferenceIterableGivesTheInnerValuesInOrder) {
  auto a = std::make_shared<IntNotifier>(1);
  auto b = std::make_shared<IntNotifier>(2);
  // The list itself is observable, so both a change inside an element and a change of the list's
  // membership have to reach the derived vector.
  auto list = std::make_shared<toolkit::ValueNotifier<std::vector<ValueListenableRef<int>>>>(
      std::vector<ValueListenableRef<int>>{a, b});
  auto values = ValueListenableDereferenceIterableExtension::dereferenceIterable<int>(list);
  int notified = 0;
  values->addListener(toolkit::MakeListener([&] { ++notified; }));
  EXPECT_EQ(values->value(), (std::vector<int>{1, 2}));
  b->setValue(3);
  EXPECT_EQ(values->value(), (std::vector<int>{1, 3}));
  EXPECT_EQ(notified, 1);
  // Drops a from the list. The result goes from {1, 3} to {3}, which is the second notification.
  list->setValue({b});
  EXPECT_EQ(values->value(), (std::vector<int>{3}));
  // a is no longer in the list, so its change must leave the count at 2.
  a->setValue(9);
  EXPECT_EQ(notified, 2);
}

struct Pair {
  int left = 0;
  int right = 0;
  // Lets values be compared member by member, which the notifier needs to tell a new value from an
  // equal one.
  bool operator==(const Pair&) const = default;
};

class ScopedBuilderTest : public toolkit::testing::WidgetTest {
 protected:
  std::shared_ptr<toolkit::ValueNotifier<Pair>> source_ = std::make_shared<toolkit::ValueNotifier<Pair>>(Pair{});
  // Kept in the fixture so that successive builds observe the same projection object. Projections
  // act as keys by identity, so one created inside the builder would be a different key.
  Projection<Pair, int> left_ = MakeProjection<Pair>([](const Pair& p) { return p.left; });
  int builds_ = 0;
};

TEST_F(ScopedBuilderTest, RebuildsOnlyWhenAnObservedProjectionChangedOncePerFrame) {
  show(toolkit::Make<ScopedValueListenableBuilder<Pair>>(
      source_, [this](toolkit::BuildContext&, ScopedValueAccessor<Pair>& accessor, const toolkit::ComponentRef&) {
        ++builds_;
        return toolkit::Text::Make(std::to_string(accessor.observe(left_)));
      }));
  EXPECT_EQ(builds_, 1);
  // left stays 0, so the observed projection gives the same result and the pump finds nothing to
  // build.
  source_->setValue({0, 5});  // only the unobserved half changed
  binding_.pump();
  EXPECT_EQ(builds_, 1);
  // Three changes before a single pump: left goes 1, 2, 3, but the one rebuild reads the latest
  // value, hence the text "3" and a build count of 2.
  source_->setValue({1, 5});
  source_->setValue({2, 5});
  source_->setValue({3, 6});
  binding_.pump();
  EXPECT_EQ(builds_, 2);
  EXPECT_EQ(find(toolkit::testing::ByText("3")).size(), 1u);
  binding_.pump();
  EXPECT_EQ(builds_, 2);
}

TEST_F(ScopedBuilderTest, AProjectionMadeInEveryBuildIsANewKeyEachTime) {
  int projections = 0;
  show(toolkit::Make<ScopedValueListenableBuilder<Pair>>(
      source_, [&](toolkit::BuildContext&, ScopedValueAccessor<Pair>& accessor, const toolkit::ComponentRef&) {
        ++builds_;
        // Same logic as left_, yet a separate key, because keys are told apart by object and not
        // by what they compute.
        auto fresh = MakeProjection<Pair>([&](const Pair& p) {
          ++projections;
          return p.left;
        });
        accessor.observe(fresh);
        accessor.observe(left_);
        accessor.observe(left_);  // the same key records once
        // Two keys: the fresh one and left_. If an earlier build's keys were kept, the second
        // build would count 3.
        EXPECT_EQ(accessor.subscription().size(), 2u);
        return toolkit::Make<toolkit::SizedBox>(1.0, 1.0);
      }));
  // left goes from 0 to 1, which changes the result of both recorded keys, and still costs one
  // rebuild.
  source_->setValue({1, 0});
  binding_.pump();
  EXPECT_EQ(builds_, 2);
  // The rebuild cleared the first build's keys: the fresh projection of the
  // first build is not carried along.
  source_->setValue({1, 3});
  binding_.pump();
  EXPECT_EQ(builds_, 2);
  // A lower bound, since the number of evaluations between builds is left open; the two builds
  // need at least one each.
  EXPECT_GE(projections, 2);
}

TEST_F(ScopedBuilderTest, ForwardRecordsNothingAndANewSourceRenewsTheAccessor) {
  auto other = std::make_shared<toolkit::ValueNotifier<Pair>>(Pair{7, 7});
  ValueListenableRef<int> forwarded;
  auto builder = [&](toolkit::BuildContext&, ScopedValueAccessor<Pair>& accessor, const toolkit::ComponentRef&) {
    ++builds_;
    // Hands out a listenable of right without making the build depend on it, so the code that
    // receives it follows the value on its own.
    forwarded = accessor.forward<int>([](const Pair& p) { return p.right; });
    return toolkit::Text::Make(std::to_string(accessor.observe(left_)));
  };
  show(toolkit::Make<ScopedValueListenableBuilder<Pair>>(source_, builder));
  // Changes right alone. The forwarded listenable must show 9 while the builder, which observes
  // left, stays at one build.
  source_->setValue({0, 9});
  binding_.pump();
  EXPECT_EQ(builds_, 1);
  EXPECT_EQ(forwarded->value(), 9);
  show(toolkit::Make<ScopedValueListenableBuilder<Pair>>(other, builder));
  EXPECT_EQ(find(toolkit::testing::ByText("7")).size(), 1u);
  // Taken after the swap instead of assuming a number, because how many builds the swap itself
  // costs is not what is tested.
  int before = builds_;
  // left would go from 0 to 4 here, so a subscription kept on the old source would cause a build.
  source_->setValue({4, 4});  // the old source is no longer followed
  binding_.pump();
  EXPECT_EQ(builds_, before);
  other->setValue({8, 7});
  binding_.pump();
  EXPECT_EQ(builds_, before + 1);
}

}  // namespace
}  // namespace ferrane::client
