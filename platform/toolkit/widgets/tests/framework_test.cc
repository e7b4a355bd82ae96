#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/toolkit/foundation/listenable.h"
#include "platform/toolkit/testing/widget_tester.h"

namespace toolkit {
namespace {

using Log = std::vector<std::string>;
using testing::Key;

// A stateful component that logs its state's lifecycle and counts its builds.
class Probe : public StatefulComponent {
 public:
  Probe(std::string name, Log* log, ComponentRef child = nullptr, KeyRef key = nullptr, int config = 0)
      : StatefulComponent(std::move(key)), name(std::move(name)), log(log), child(std::move(child)), config(config) {}
  std::string name;
  Log* log;
  ComponentRef child;
  int config;
  std::unique_ptr<State> createState() const override;
};

class ProbeState : public StateOf<Probe> {
 public:
  int counter = 0;
  void note(const std::string& what) {
    if (component().log) component().log->push_back(component().name + " " + what);
  }
  void initState() override { note("initState"); }
  void didChangeDependencies() override { note("didChangeDependencies"); }
  void didUpdateComponent(const Component&) override { note("didUpdateComponent"); }
  void deactivate() override { note("deactivate"); }
  void activate() override { note("activate"); }
  void dispose() override { note("dispose"); }
  ComponentRef build(BuildContext&) override {
    note("build");
    return component().child ? component().child : Make<SizedBox>(10.0, 10.0);
  }
};

std::unique_ptr<State> Probe::createState() const { return std::make_unique<ProbeState>(); }

class FrameworkTest : public testing::WidgetTest {
 protected:
  // The log outlives nothing of the fixture's base: dispose the tree first.
  void TearDown() override { show(Make<SizedBox>(0.0, 0.0)); }
  Log log_;
  ComponentRef probe(std::string name, ComponentRef child = nullptr, KeyRef key = nullptr, int config = 0) {
    return Make<Probe>(std::move(name), &log_, std::move(child), std::move(key), config);
  }
};

TEST_F(FrameworkTest, TheStateLifecycleRunsInOrder) {
  show(probe("outer", probe("inner")));
  EXPECT_EQ(log_, (Log{"outer initState", "outer didChangeDependencies", "outer build", "inner initState",
                       "inner didChangeDependencies", "inner build"}));
  log_.clear();
  show(probe("outer", probe("inner"), nullptr, 1));
  EXPECT_EQ(log_, (Log{"outer didUpdateComponent", "outer build", "inner didUpdateComponent", "inner build"}));
  log_.clear();
  // Replaced by another type: deactivated at once, disposed when the frame ends, children first.
  binding_.attachRoot(Make<SizedBox>(1.0, 1.0));
  EXPECT_EQ(log_, (Log{"outer deactivate", "inner deactivate"}));
  binding_.pump();
  EXPECT_EQ(log_, (Log{"outer deactivate", "inner deactivate", "inner dispose", "outer dispose"}));
}

// A parent whose state change rebuilds it; its child is kept as the same object.
class Holder : public StatefulComponent {
 public:
  explicit Holder(ComponentRef fixedChild, KeyRef key = nullptr) : StatefulComponent(std::move(key)), fixedChild(std::move(fixedChild)) {}
  ComponentRef fixedChild;
  std::unique_ptr<State> createState() const override;
};
class HolderState : public StateOf<Holder> {
 public:
  int value = 0;
  int builds = 0;
  ComponentRef build(BuildContext&) override {
    ++builds;
    return Make<Column>(Column::Args{.children = {Text::Make(std::to_string(value)), component().fixedChild}});
  }
};
std::unique_ptr<State> Holder::createState() const { return std::make_unique<HolderState>(); }

TEST_F(FrameworkTest, SetStateRebuildsOnlyThatStateAtTheNextFrame) {
  auto key = Key("holder");
  show(Make<Holder>(probe("fixed"), key));
  auto* holder = key->currentStateAs<HolderState>();
  ASSERT_NE(holder, nullptr);
  log_.clear();
  binding_.buildOwner().rebuildCount = 0;
  holder->setState([&] { holder->value = 7; });
  EXPECT_EQ(holder->builds, 1);  // not before the frame
  EXPECT_TRUE(binding_.frameClock().hasScheduledFrame());
  binding_.pump();
  EXPECT_EQ(holder->builds, 2);
  EXPECT_TRUE(log_.empty()) << log_[0];  // the unchanged child was not rebuilt
  // The holder and the text it made anew were built; nothing else.
  EXPECT_EQ(binding_.buildOwner().rebuildCount, 2);
  EXPECT_NE(binding_.dumpRenderTree().find("text: \"7\""), std::string::npos);
  // Several changes before a frame make one rebuild.
  holder->setState();
  holder->setState();
  binding_.pump();
  EXPECT_EQ(holder->builds, 3);
}

TEST_F(FrameworkTest, SetStateAfterDisposeIsAnError) {
  auto key = Key();
  show(probe("p", nullptr, key));
  State* state = key->currentState();
  ASSERT_NE(state, nullptr);
  // Keep the element (and its state) alive past its disposal.
  std::shared_ptr<Element> element = key->currentElement()->shared_from_this();
  show(Make<SizedBox>(1.0, 1.0));
  EXPECT_FALSE(state->mounted());
  EXPECT_THROW(state->setState(), StateError);
}

// An inherited value with a rule for when dependents rebuild.
class Shade : public InheritedComponent {
 public:
  Shade(int value, int ignored, ComponentRef child) : InheritedComponent(std::move(child)), value(value), ignored(ignored) {}
  int value;
  int ignored;  // changes of this alone tell nobody
  bool updateShouldNotify(const InheritedComponent& old) const override {
    return static_cast<const Shade&>(old).value != value;
  }
};

class ShadeReader : public StatelessComponent {
 public:
  ShadeReader(bool depend, int* builds, int* seen) : depend(depend), builds(builds), seen(seen) {}
  bool depend;
  int* builds;
  int* seen;
  ComponentRef build(BuildContext& context) const override {
    ++*builds;
    const Shade* shade = depend ? context.dependOnInheritedComponentOfExactType<Shade>()
                                : context.getInheritedComponentOfExactType<Shade>();
    *seen = shade ? shade->value : -1;
    return Make<SizedBox>(1.0, 1.0);
  }
};

TEST_F(FrameworkTest, AnInheritedChangeRebuildsOnlyItsDependents) {
  int dependentBuilds = 0, dependentSeen = 0, readerBuilds = 0, readerSeen = 0, plainBuilds = 0, plainSeen = 0;
  // The subtree is one object reused by every Shade, so only notifications rebuild it.
  ComponentRef subtree = Make<Column>(Column::Args{.children = {
      Make<ShadeReader>(true, &dependentBuilds, &dependentSeen),
      Make<Padding>(EdgeInsets::All(1), Make<ShadeReader>(false, &readerBuilds, &readerSeen)),
      Make<ShadeReader>(false, &plainBuilds, &plainSeen)}});
  show(Make<Shade>(1, 0, subtree));
  EXPECT_EQ(dependentSeen, 1);
  EXPECT_EQ(readerSeen, 1);  // found without depending
  struct Step {
    int value, ignored;
    int dependentBuilds;
    int seen;
  } steps[] = {{2, 0, 2, 2}, {2, 5, 2, 2}, {3, 5, 3, 3}};
  for (const auto& s : steps) {
    show(Make<Shade>(s.value, s.ignored, subtree));
    EXPECT_EQ(dependentBuilds, s.dependentBuilds);
    EXPECT_EQ(dependentSeen, s.seen);
    EXPECT_EQ(readerBuilds, 1);
    EXPECT_EQ(plainBuilds, 1);
  }
  // Without an inherited component above, lookups find nothing.
  int b = 0, seen = 0;
  show(Make<ShadeReader>(true, &b, &seen));
  EXPECT_EQ(seen, -1);
}

TEST_F(FrameworkTest, AncestorLookupsFindStatesAndComponents) {
  ProbeState* foundState = nullptr;
  const Padding* foundPadding = nullptr;
  auto inner = Make<Builder>([&](BuildContext& context) -> ComponentRef {
    foundState = context.findAncestorStateOfType<ProbeState>();
    foundPadding = context.findAncestorComponentOfExactType<Padding>();
    return Make<SizedBox>(1.0, 1.0);
  });
  auto key = Key();
  show(probe("outer", Make<Padding>(EdgeInsets::All(3), inner), key));
  EXPECT_EQ(foundState, key->currentState());
  ASSERT_NE(foundPadding, nullptr);
  // Center derives from Align: an exact-type lookup for Align does not see it.
  const Align* align = nullptr;
  show(Make<Center>(Make<Builder>([&](BuildContext& c) -> ComponentRef {
    align = c.findAncestorComponentOfExactType<Align>();
    return Make<SizedBox>(1.0, 1.0);
  })));
  EXPECT_EQ(align, nullptr);
}

ComponentRef Row3(std::vector<ComponentRef> children) { return Make<Row>(Row::Args{.children = std::move(children)}); }

TEST_F(FrameworkTest, KeyedChildrenKeepTheirStateWhenReordered) {
  for (bool keyed : {true, false}) {
    SCOPED_TRACE(keyed ? "keyed" : "by position");
    auto make = [&](std::vector<std::string> order) {
      std::vector<ComponentRef> kids;
      for (auto& n : order) {
        double width = 10 + (n[0] - 'a');  // a: 10, b: 11, c: 12
        kids.push_back(probe(n, Make<SizedBox>(width, 5.0), keyed ? MakeValueKey(n) : nullptr));
      }
      return Row3(std::move(kids));
    };
    auto states = [&] {
      std::vector<ProbeState*> found;
      std::function<void(Element&)> collect = [&](Element& e) {
        if (auto* s = dynamic_cast<StatefulElement*>(&e)) found.push_back(static_cast<ProbeState*>(&s->state()));
        e.visitChildren(collect);
      };
      collect(*binding_.rootElement());
      return found;
    };
    show(make({"a", "b", "c"}));
    // Tag each state by its first position.
    std::vector<ProbeState*> before = states();
    ASSERT_EQ(before.size(), 3u);
    for (int i = 0; i < 3; ++i) before[i]->counter = i + 1;  // a=1, b=2, c=3
    log_.clear();
    show(make({"c", "a", "b"}));
    std::vector<int> counters;
    for (auto* s : states()) counters.push_back(s->counter);
    // Whether moved or updated in place, the render children follow the new order.
    auto* row = dynamic_cast<RenderFlex*>(static_cast<RenderView&>(binding_.renderView()).child());
    ASSERT_NE(row, nullptr);
    std::vector<double> widths;
    for (RenderBox* child : row->children()) widths.push_back(child->size().width);
    EXPECT_EQ(widths, (std::vector<double>{12, 10, 11}));
    if (keyed) {
      EXPECT_EQ(counters, (std::vector<int>{3, 1, 2}));  // states moved with their keys
      EXPECT_EQ(std::count_if(log_.begin(), log_.end(), [](auto& l) { return l.find("dispose") != std::string::npos; }), 0);
    } else {
      EXPECT_EQ(counters, (std::vector<int>{1, 2, 3}));  // states stayed in place, configurations moved
    }
    show(Make<SizedBox>(1.0, 1.0));
    log_.clear();
  }
}

TEST_F(FrameworkTest, AGlobalKeyCarriesStateAndRenderObjectToANewParent) {
  auto key = Key("moving");
  auto moving = [&] { return probe("moving", nullptr, key); };
  show(Row3({Make<Padding>(EdgeInsets::All(5), moving()), Make<SizedBox>(50.0, 50.0)}));
  auto* state = key->currentStateAs<ProbeState>();
  RenderObject* render = key->currentRenderObject();
  state->counter = 42;
  EXPECT_EQ(globalOf(key), Offset(5, 145));
  log_.clear();
  // Moved from the padding to a column at the end of the row, in one frame.
  show(Row3({Make<Padding>(EdgeInsets::All(5), Make<SizedBox>(1.0, 1.0)), Make<SizedBox>(50.0, 50.0),
             Make<Column>(Column::Args{.children = {Make<SizedBox>(20.0, 20.0), moving()}})}));
  EXPECT_EQ(key->currentStateAs<ProbeState>(), state);
  EXPECT_EQ(state->counter, 42);
  EXPECT_EQ(key->currentRenderObject(), render);
  EXPECT_EQ(log_, (Log{"moving deactivate", "moving activate", "moving didUpdateComponent", "moving build"}));
  EXPECT_EQ(globalOf(key), Offset(66, 20));  // column at x 61, centred in its 20 width, below the 20 box
  // Removed for good: disposed at the end of the frame, and the key is free.
  show(Make<SizedBox>(1.0, 1.0));
  EXPECT_EQ(log_.back(), "moving dispose");
  EXPECT_EQ(key->currentElement(), nullptr);
}

TEST_F(FrameworkTest, AFailingBuildShowsAnErrorAndReportsIt) {
  struct Case {
    Builder::BuildFunction build;
    std::string report;
  } cases[] = {
      {[](BuildContext&) -> ComponentRef { throw ArgumentError("bad handle"); }, "Builder: ArgumentError: bad handle"},
      // An empty result would leave the place of its render object undefined.
      {[](BuildContext&) -> ComponentRef { return nullptr; }, "Builder: StateError: Builder built no component"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.report);
    std::vector<std::string> reports;
    BuildErrorHandler previous = SetBuildErrorHandler(
        [&](const std::string& type, const AsyncError& e) { reports.push_back(type + ": " + e.text()); });
    show(Make<Center>(Make<Builder>(c.build)));
    SetBuildErrorHandler(previous);
    EXPECT_EQ(reports, (std::vector<std::string>{c.report}));
    std::string message = c.report.substr(c.report.find(": ") + 2);
    EXPECT_NE(binding_.dumpElementTree().find("ErrorComponent \"" + message + "\""), std::string::npos)
        << binding_.dumpElementTree();
    EXPECT_EQ(binding_.renderImage().pixel(200, 150), Color(0xFFB00020));
  }
}

TEST_F(FrameworkTest, ValueListenableBuildersRebuildOnChangesOnly) {
  auto counter = std::make_shared<ValueNotifier<int>>(1);
  int builds = 0;
  ComponentRef child = Make<SizedBox>(5.0, 5.0);
  const Component* passedChild = nullptr;
  show(Make<ValueListenableBuilder<int>>(counter, [&](BuildContext&, const int& v, const ComponentRef& c) -> ComponentRef {
    ++builds;
    passedChild = c.get();
    return Text::Make("value " + std::to_string(v));
  }, child));
  EXPECT_EQ(builds, 1);
  EXPECT_EQ(passedChild, child.get());
  counter->setValue(1);
  binding_.pump();
  EXPECT_EQ(builds, 1);
  counter->setValue(2);
  counter->setValue(3);
  binding_.pump();
  EXPECT_EQ(builds, 2);
  EXPECT_NE(binding_.dumpRenderTree().find("\"value 3\""), std::string::npos);
  EXPECT_TRUE(counter->hasListeners());
  show(Make<SizedBox>(1.0, 1.0));
  EXPECT_FALSE(counter->hasListeners());  // the builder's state let go when disposed
}

TEST(ListenableTest, NotificationsFollowRegistrationAtTheirStart) {
  ChangeNotifier notifier;
  std::vector<std::string> calls;
  ListenerRef second;
  ListenerRef added = MakeListener([&] { calls.push_back("added"); });
  ListenerRef first = MakeListener([&] {
    calls.push_back("first");
    notifier.removeListener(second);  // not reached yet: skipped
    notifier.addListener(added);      // added meanwhile: not called now
  });
  second = MakeListener([&] { calls.push_back("second"); });
  notifier.addListener(first);
  notifier.addListener(second);
  notifier.notifyListeners();
  EXPECT_EQ(calls, (std::vector<std::string>{"first"}));
  calls.clear();
  notifier.removeListener(first);
  notifier.notifyListeners();
  EXPECT_EQ(calls, (std::vector<std::string>{"added"}));

  // The same listener twice is called twice; removing takes one away.
  ChangeNotifier twice;
  int n = 0;
  ListenerRef count = MakeListener([&] { ++n; });
  twice.addListener(count);
  twice.addListener(count);
  twice.notifyListeners();
  twice.removeListener(count);
  twice.notifyListeners();
  EXPECT_EQ(n, 3);

  // A merged listenable registers with every source.
  auto a = std::make_shared<ValueNotifier<int>>(0);
  auto b = std::make_shared<ValueNotifier<int>>(0);
  auto merged = Listenable::Merge({a, nullptr, b});
  int m = 0;
  ListenerRef onMerged = MakeListener([&] { ++m; });
  merged->addListener(onMerged);
  a->setValue(1);
  b->setValue(1);
  merged->removeListener(onMerged);
  a->setValue(2);
  EXPECT_EQ(m, 2);
}

}  // namespace
}  // namespace toolkit
