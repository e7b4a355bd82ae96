/*
 * Searches the element tree the binding holds and turns a match into window coordinates for
 * simulated input. Taps, long presses, drags and flings all take their position from globalRect(),
 * which for a finder goes through findOne(), so input needs exactly one match and a tree that has
 * been laid out by show() or a pump. Time is read from the isolate's virtual clock, which the
 * binding's frames are bounded by as well.
 */
#include "platform/toolkit/testing/widget_tester.h"

#include <cmath>

#include "platform/toolkit/foundation/diagnostics.h"

namespace toolkit::testing {

Finder ByKey(KeyRef key) {
  // Built before the return, because the lambda there moves `key` away. A null key gives a finder
  // that matches nothing.
  std::string description = "key " + (key ? key->toString() : std::string("(none)"));
  return {[key = std::move(key)](const Element& e) { return key && KeysEqual(e.component().key(), key); },
          std::move(description)};
}

Finder ByText(std::string text) {
  std::string description = "text \"" + text + "\"";
  return {[text = std::move(text)](const Element& e) {
            const auto* t = dynamic_cast<const Text*>(&e.component());
            return t && t->text() == text;
          },
          std::move(description)};
}

void WidgetTest::setWindow(Size physicalSize, double devicePixelRatio) {
  binding_.window().setDevicePixelRatio(devicePixelRatio);
  binding_.window().setPhysicalSize(physicalSize);
}

void WidgetTest::show(ComponentRef component) {
  binding_.attachRoot(std::move(component));
  binding_.pump();
}

std::vector<Element*> WidgetTest::find(const Finder& finder) const {
  std::vector<Element*> found;
  std::function<void(Element&)> visit = [&](Element& e) {
    // The parent is recorded before its children are visited, which gives the tree order.
    if (finder.matches(e)) found.push_back(&e);
    e.visitChildren(visit);
  };
  if (Element* root = binding_.rootElement()) visit(*root);
  return found;
}

Element& WidgetTest::findOne(const Finder& finder) const {
  std::vector<Element*> found = find(finder);
  if (found.size() != 1) {
    std::string message = "Expected one element with " + finder.description + ", found " + std::to_string(found.size());
    ADD_FAILURE() << message;
    // ADD_FAILURE() only records the failure and carries on; the throw is needed because there is
    // no element to return a reference to.
    throw StateError(message);
  }
  return *found.front();
}

Rect WidgetTest::globalRect(const Element& element) const {
  auto* box = dynamic_cast<RenderBox*>(element.findRenderObject());
  // Reached both for an element without a render object and for one whose render object is not a
  // box.
  if (!box) throw StateError("The element " + element.component().typeName() + " has no render box");
  Offset origin = box->localToGlobal({});
  return Rect::FromLTWH(origin.dx, origin.dy, box->size().width, box->size().height);
}

Rect WidgetTest::globalRect(const Finder& finder) const { return globalRect(findOne(finder)); }

void WidgetTest::tapAt(const Finder& finder) { binding_.tap(globalRect(finder).center()); }

void WidgetTest::longPressAt(const Finder& finder) {
  Offset at = globalRect(finder).center();
  binding_.dispatchPointerEvent(PointerEvent::Down(1, at, isolate_.now()));
  // The extra 10 ms carry the clock past the timeout while the pointer is still down.
  isolate_.advance(kLongPressTimeout + Milliseconds(10));
  binding_.dispatchPointerEvent(PointerEvent::Up(1, at, isolate_.now()));
}

void WidgetTest::dragAt(const Finder& finder, Offset delta, int steps) {
  binding_.drag(globalRect(finder).center(), delta, steps);
}

void WidgetTest::flingAt(const Finder& finder, Offset delta, double velocity) {
  // Equal steps of 8 ms whose speed is `velocity`.
  double distance = delta.distance();
  double stepMs = 8;
  // For 100 pixels at 1000 pixels per second a step covers 8 pixels, so 12.5 rounds up to 13
  // steps.
  int steps = std::max(2, int(std::ceil(distance / (velocity * stepMs / 1000.0))));
  binding_.drag(globalRect(finder).center(), delta, steps, Milliseconds(int64_t(stepMs)));
}

int WidgetTest::pumpUntilSettled(Duration bound) {
  Instant end = isolate_.now() + bound;
  int frames = 0;
  // At least one frame is pumped, even when none is scheduled or `bound` is zero.
  do {
    binding_.pump();
    ++frames;
  } while (binding_.frameClock().hasScheduledFrame() && isolate_.now() < end);
  if (binding_.frameClock().hasScheduledFrame()) {
    ADD_FAILURE() << "Frames were still scheduled after " << bound.count() << " µs";
  }
  return frames;
}

}  // namespace toolkit::testing
