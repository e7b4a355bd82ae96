/*
 * Mounts small trees of marked widgets, feeds them made-up visibility reports or controller calls,
 * and compares the exact lines a recording handler writes. A test shows a tree first, since the
 * markers' builders fill the controller map and reports need a mounted detector. Reports are only
 * queued until deliver() flushes them, while taps and swipes are logged during the call. take()
 * hands over the lines so far and empties the list, so each check sees just what happened since
 * the last one.
 */
#include "dockui/visualelements/visual_element.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "absl/strings/str_cat.h"
#include "dockui/visualelements/testing/fake_event_handler.h"
#include "platform/toolkit/testing/widget_tester.h"
#include "platform/toolkit/widgets/basic.h"

namespace dockui::visualelements {
namespace {

using toolkit::ComponentRef;
using toolkit::Make;
using toolkit::testing::ByType;

const char* stateName(VisibilityState state) {
  switch (state) {
    case VisibilityState::kVisible: return "visible";
    case VisibilityState::kHidden: return "hidden";
    case VisibilityState::kDisposed: return "disposed";
  }
  return "?";
}

// Gives "<1" for a node under a parent of type id 1 and an empty string for a root, so a line
// shows which tree a node was recorded in.
std::string parentOf(const NodeRef& node) {
  return node->parent() ? absl::StrCat("<", node->parent()->veData().veType.id()) : "";
}

// Writes every report as one line: "impress 2 visible <1", "tap 2", "dispose 3".
// It shares the lines with the fixture: the tree is unmounted (and reports its
// disposals) when the fixture's base goes, after the fixture's own members.
std::unique_ptr<EventHandler> RecordingHandler(std::shared_ptr<std::vector<std::string>> lines) {
  // The callbacks are, in order, for interactions, impressions and changes. The last one receives
  // both updates and disposals and tells them apart by the node's visibility state.
  return std::make_unique<testing::FakeEventHandler>(
      [lines](const NodeRef& node, const Interaction& interaction) {
        // Whatever is not a tap is written as a swipe, and a direction appears only when it is
        // right.
        lines->push_back(absl::StrCat(interaction.userAction() == logs::TAP ? "tap " : "swipe ",
                                      node->veData().veType.id(),
                                      interaction.cardinalDirection() == logs::RIGHT ? " right" : ""));
      },
      [lines](const NodeRef& node) {
        // The second space is added only with a parent, so that a root's line has no trailing
        // blank to upset the comparisons.
        lines->push_back(absl::StrCat("impress ", node->veData().veType.id(), " ", stateName(node->visibilityState()),
                                      node->parent() ? " " : "", parentOf(node)));
      },
      [lines](const NodeRef& node) {
        lines->push_back(absl::StrCat(node->visibilityState() == VisibilityState::kDisposed ? "dispose " : "update ",
                                      node->veData().veType.id(),
                                      node->visibilityState() == VisibilityState::kDisposed
                                          ? ""
                                          : absl::StrCat(" ", stateName(node->visibilityState()))));
      });
}

class VisualElementTest : public toolkit::testing::WidgetTest {
 protected:
  VisualElementTest() {
    // lines_ already exists here, because default member initializers run before the constructor
    // body.
    std::vector<std::unique_ptr<EventHandler>> handlers;
    handlers.push_back(RecordingHandler(lines_));
    service_ = std::make_shared<VELoggingService>(std::move(handlers));
  }

  // Builds a marker whose type id doubles as its name in the test. Ids should be unique within a
  // tree, since both controllers_ and report() look markers up by id.
  ComponentRef marker(int id, ComponentRef child = nullptr, std::optional<int> index = std::nullopt) {
    // Without area, so that only the reports the test injects count.
    if (child == nullptr) child = Make<toolkit::SizedBox>(0.0, 0.0);
    return Make<VisualElement>(VisualElement::Args{
        .veType = VisualElementType(id),
        .childBuilder = [this, id, child](const VisualElementController& controller) {
          // Each build overwrites the entry, so the map holds the controller of the latest build.
          controllers_[id] = controller;
          return child;
        },
        .elementIndex = index});
  }
  ComponentRef column(std::vector<ComponentRef> children) {
    return toolkit::Column::Make({.mainAxisSize = toolkit::MainAxisSize::kMin, .children = std::move(children)});
  }
  // Loose constraints, so that markers keep the size of their children.
  ComponentRef provided(ComponentRef child) {
    return Make<toolkit::Center>(Make<VELoggingServiceProvider>(service_, std::move(child)));
  }

  // Queues a report of `height` × `width` visible pixels for the marker `id`.
  void report(int id, double width, double height) {
    for (toolkit::Element* element : find(ByType<toolkit::VisibilityDetector>())) {
      int owner = -1;
      // Walks up to the nearest marker and stops there by returning false. With marker 2 inside
      // marker 1, the detector of 2 therefore resolves to 2 and not to 1.
      element->visitAncestorElements([&owner](toolkit::Element& e) {
        if (auto* m = dynamic_cast<const VisualElement*>(&e.component())) {
          owner = m->args().veType.id();
          return false;
        }
        return true;
      });
      if (owner != id) continue;
      // Size and visible bounds are given the same extent, so the report describes a wholly
      // visible widget of that size.
      toolkit::VisibilityDetectorController::instance().injectReport(
          toolkit::VisibilityInfo{element->component().key(), {width, height}, {0, 0, width, height}});
      return;
    }
    // FAIL leaves only this helper; the calling test goes on with the failure noted.
    FAIL() << "no marker " << id;
  }
  void deliver() { toolkit::VisibilityDetectorController::instance().notifyNow(); }
  // Empties the vector in place instead of replacing it, because the handlers hold a pointer to
  // this same vector.
  std::vector<std::string> take() { return std::exchange(*lines_, {}); }

  std::shared_ptr<std::vector<std::string>> lines_ = std::make_shared<std::vector<std::string>>();
  std::shared_ptr<VELoggingService> service_;
  std::map<int, VisualElementController> controllers_;
};

TEST_F(VisualElementTest, TooSmallIsNeverRecordedUnlessAnInteractionForcesIt) {
  show(provided(marker(1)));
  // The area of 990 is far above that of a visible 10 × 10, but the height is under 10, so each
  // side must pass by itself.
  report(1, 100, 9.9);
  deliver();
  // Gives any delayed recording time to fire before the list is checked for being empty.
  isolate_.advance(toolkit::Seconds(2));
  EXPECT_TRUE(take().empty());
  // An interaction needs a recorded element, so the impression is written first, as hidden because
  // the marker never counted as visible.
  logTap(controllers_[1]);
  EXPECT_EQ(take(), (std::vector<std::string>{"impress 1 hidden", "tap 1"}));
  // NaN counts as not visible; 10 × 10 is visible.
  EXPECT_FALSE(defaultVisibilityCondition({nullptr, {NAN, NAN}, {0, 0, NAN, NAN}}));
  EXPECT_TRUE(defaultVisibilityCondition({nullptr, {10, 10}, {0, 0, 10, 10}}));
  EXPECT_FALSE(defaultVisibilityCondition({nullptr, {10, 9.9}, {0, 0, 10, 9.9}}));
}

TEST_F(VisualElementTest, ParentsAreRecordedBeforeTheirChildren) {
  show(provided(marker(1, column({marker(2), marker(3)}))));
  // Children reported first wait for their parent, then follow it in attach order.
  report(3, 50, 50);
  report(2, 50, 50);
  deliver();
  EXPECT_TRUE(take().empty());
  // The parent's own report releases both waiting children within the same delivery.
  report(1, 100, 100);
  deliver();
  EXPECT_EQ(take(), (std::vector<std::string>{"impress 1 visible", "impress 2 visible <1", "impress 3 visible <1"}));
  // An element already recorded gets an update when it disappears, not a second impression.
  report(2, 0, 0);
  deliver();
  EXPECT_EQ(take(), (std::vector<std::string>{"update 2 hidden"}));
}

TEST_F(VisualElementTest, ParentAndChildVisibleInOneFrameAreRecordedParentFirst) {
  show(provided(marker(1, marker(2))));
  // The child is queued first on purpose, so that the expected order cannot come from the order of
  // the reports.
  report(2, 50, 50);
  report(1, 50, 50);
  deliver();
  EXPECT_EQ(take(), (std::vector<std::string>{"impress 1 visible", "impress 2 visible <1"}));
}

TEST_F(VisualElementTest, ATapRecordsTheUnrecordedAncestorsTopDown) {
  show(provided(marker(1, marker(2, marker(3)))));
  // No visibility was reported, so the whole chain from the root down is recorded as hidden before
  // the tap.
  auto ids = logTap(controllers_[3]);
  EXPECT_EQ(take(), (std::vector<std::string>{"impress 1 hidden", "impress 2 hidden <1", "impress 3 hidden <2",
                                              "tap 3"}));
  EXPECT_EQ(ids.size(), 1u);
  // Marker 2 was recorded by the tap on its child, so only the swipe itself is written.
  logSwipe(controllers_[2]);
  EXPECT_EQ(take(), (std::vector<std::string>{"swipe 2 right"}));
}

TEST_F(VisualElementTest, NewDataDisposesTheSubtreeAndRecordsAgainAfterTheRefresh) {
  auto value = std::make_shared<toolkit::ValueNotifier<int>>(0);
  show(provided(std::make_shared<const toolkit::ValueListenableBuilder<int>>(
      value, [this](toolkit::BuildContext&, const int& v, const ComponentRef&) {
        // Values 0 and 1 give equal data.
        return marker(1, marker(2), v / 2);
      })));
  report(1, 50, 50);
  report(2, 50, 50);
  deliver();
  EXPECT_EQ(take().size(), 2u);

  // The rebuild brings equal data, so the recorded nodes stay as they are.
  value->setValue(1);
  binding_.pump();
  EXPECT_TRUE(take().empty());

  value->setValue(2);
  binding_.pump();
  // Children are disposed before their parent, the reverse of the recording order.
  EXPECT_EQ(take(), (std::vector<std::string>{"dispose 2", "dispose 1"}));
  // The refresh is due 550 ms after the change: nothing at 549, then the record one millisecond
  // later.
  isolate_.advance(toolkit::Milliseconds(549));
  EXPECT_TRUE(take().empty());
  isolate_.advance(toolkit::Milliseconds(1));
  auto again = take();
  ASSERT_FALSE(again.empty());
  // No report is injected after the change, yet the element returns as visible. Only the first
  // line is checked.
  EXPECT_EQ(again[0], "impress 1 visible");
}

TEST_F(VisualElementTest, AProviderInsideAMarkedSubtreeStartsANewTree) {
  // Both providers carry the same service, so it is the inner provider alone that cuts marker 2
  // off from marker 1.
  show(provided(marker(1, Make<VELoggingServiceProvider>(service_, marker(2)))));
  report(1, 50, 50);
  report(2, 50, 50);
  deliver();
  EXPECT_EQ(take(), (std::vector<std::string>{"impress 1 visible", "impress 2 visible"}));
}

TEST_F(VisualElementTest, AControllerKeptAfterItsMarkerLeftOrChangedServiceLogsNothing) {
  // A tap callback may hold a copy of the controller after its manager went.
  show(provided(marker(1)));
  const VisualElementController kept = controllers_[1];
  // Marker 1 was never recorded, so its removal writes no disposal line either.
  show(Make<toolkit::Center>(Make<toolkit::SizedBox>(0.0, 0.0)));  // the marker leaves
  EXPECT_TRUE(logTap(kept).empty());
  EXPECT_TRUE(take().empty());

  show(provided(marker(2)));
  const VisualElementController old = controllers_[2];
  std::vector<std::unique_ptr<EventHandler>> handlers;
  // The new service writes to the same lines, so a stray record from either service would show up.
  handlers.push_back(RecordingHandler(lines_));
  service_ = std::make_shared<VELoggingService>(std::move(handlers));
  show(provided(marker(2)));  // a new service: a new manager
  EXPECT_TRUE(logTap(old).empty());
  EXPECT_TRUE(take().empty());
  logTap(controllers_[2]);
  EXPECT_EQ(take(), (std::vector<std::string>{"impress 2 hidden", "tap 2"}));
}

TEST_F(VisualElementTest, WithoutAProviderNothingIsRecorded) {
  show(Make<toolkit::Center>(marker(1)));
  // The marker has a visibility detector even without a provider; otherwise report() would fail
  // here.
  report(1, 50, 50);
  deliver();
  EXPECT_TRUE(logTap(controllers_[1]).empty());
  EXPECT_TRUE(take().empty());
}

TEST(VELoggingService, RefusesTwoHandlersOfOneClass) {
  auto lines = std::make_shared<std::vector<std::string>>();
  std::vector<std::unique_ptr<EventHandler>> handlers;
  handlers.push_back(RecordingHandler(lines));
  // A handler of another class stands between the two equal ones, so comparing neighbours alone
  // would not find the pair.
  handlers.push_back(std::make_unique<ConsoleEventHandler>([](const std::string&) {}));
  handlers.push_back(RecordingHandler(lines));
  try {
    VELoggingService service(std::move(handlers));
    FAIL() << "two handlers of one class were taken";
  } catch (const toolkit::ArgumentError& e) {
    EXPECT_EQ(e.message(), "Multiple EventHandlers of the same type were added to a single VELoggingService.");
  }
}

}  // namespace
}  // namespace dockui::visualelements
