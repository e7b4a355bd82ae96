// platform/toolkit/testing/widget_tester.h
//
// The tree tester: a gtest fixture with an isolate on a virtual clock and a
// binding on a window (400 × 300 physical pixels at ratio 1 unless the test
// sets another), which is Binding::instance() for the test's duration.
// - finders: elements by key, by component type, by the text of a Text;
// - input at an element's centre: tap, long press, drag, fling;
// - an element's rectangle in window coordinates;
// - pumping: Binding::pump() and pumpAndSettle(), and pumpUntilSettled() with
//   a bound on the clock time it may take.
//
// Example:
//   class MyTest : public toolkit::testing::WidgetTest {};
//   TEST_F(MyTest, TapCounts) {
//     show(Make<Counter>());
//     tapAt(ByText("0"));
//     binding_.pump();
//     EXPECT_EQ(find(ByText("1")).size(), 1u);
//   }
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "platform/toolkit/foundation/diagnostics.h"
#include "platform/toolkit/runtime/isolate.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/binding.h"
#include "platform/toolkit/widgets/framework.h"

namespace toolkit::testing {

// What a finder matches: one test over an element, and a description for
// failure messages.
struct Finder {
  std::function<bool(const Element&)> matches;
  std::string description;
};

// Elements whose component carries a key equal to `key`.
Finder ByKey(KeyRef key);
// Whether the element's component has exactly the type C.
template <class C>
bool HasComponentType(const Element& e) {
  const auto& component = e.component();
  return typeid(component) == typeid(C);
}
// Elements whose component has exactly the type C.
template <class C>
Finder ByType() {
  return {[](const Element& e) { return HasComponentType<C>(e); }, "type " + ShortTypeName(typeid(C))};
}
// Text components showing exactly `text`.
Finder ByText(std::string text);

class WidgetTest : public ::testing::Test {
 protected:
  std::shared_ptr<VirtualClock> clock_ = std::make_shared<VirtualClock>();
  Isolate isolate_{clock_};
  Binding binding_{Window({400, 300}, 1.0)};
  Binding::InstanceScope instance_{binding_};

  // Sets the window's physical size and pixel ratio (before or after show()).
  void setWindow(Size physicalSize, double devicePixelRatio = 1.0);
  // Shows `component` and runs its first frame.
  void show(ComponentRef component);

  // Every element the finder matches, in tree order.
  std::vector<Element*> find(const Finder& finder) const;
  // The one element the finder matches; fails the test (and throws a
  // StateError) when there are none or several.
  Element& findOne(const Finder& finder) const;
  // The element's render box's rectangle in window (logical) coordinates.
  Rect globalRect(const Finder& finder) const;
  Rect globalRect(const Element& element) const;

  void tapAt(const Finder& finder);
  // Down at the element's centre, held past the long-press timeout, then up.
  void longPressAt(const Finder& finder);
  void dragAt(const Finder& finder, Offset delta, int steps = 10);
  // A quick drag of `delta` ending at `velocity` pixels per second.
  void flingAt(const Finder& finder, Offset delta, double velocity);

  // Pumps frames until none is scheduled; fails the test when frames are
  // still scheduled after `bound` of clock time. Returns the frames pumped.
  int pumpUntilSettled(Duration bound = Seconds(10));

  RenderBox& renderOf(const std::shared_ptr<const GlobalKey>& key) {
    return *static_cast<RenderBox*>(key->currentRenderObject());
  }
  Offset globalOf(const std::shared_ptr<const GlobalKey>& key) { return renderOf(key).localToGlobal({}); }
};

inline std::shared_ptr<const GlobalKey> Key(std::string label = {}) {
  return std::make_shared<const GlobalKey>(std::move(label));
}

}  // namespace toolkit::testing
