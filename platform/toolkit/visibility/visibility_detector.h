// platform/toolkit/visibility/visibility_detector.h
//
// The visibility detector: a keyed component around a child that reports how
// much of the child can be seen.
// - VisibilityInfo: the key, the child's size, the part of its bounds that is
//   visible (in the child's own coordinates, after the clips of its
//   ancestors, scroll viewports and the window) and the visible fraction;
// - VisibilityDetector: measures its child after every frame; a change is
//   reported at most once per update interval of the controller, with the
//   latest measurement; a detector taken out of the tree reports itself
//   hidden (unless its key is forgotten first);
// - VisibilityDetectorController: one per isolate; the update interval
//   (500 ms unless set; zero reports after the frame), forgetting a key, and
//   the test hooks that inject a report for a key and deliver pending
//   reports at once.
// A report equal to the last one delivered for the key is not delivered
// again.
//
// Example:
//   Make<VisibilityDetector>(MakeValueKey("card"), [](const VisibilityInfo& info) {
//     if (info.visibleFraction() > 0) ...;
//   }, child);
#pragma once

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/toolkit/runtime/clock.h"
#include "platform/toolkit/runtime/isolate.h"
#include "platform/toolkit/widgets/framework.h"

namespace toolkit {

struct VisibilityInfo {
  KeyRef key;
  Size size;
  // The visible part of the child, in its own coordinates (empty: hidden).
  Rect visibleBounds;

  // The visible area over the child's area (0 for a child without area).
  double visibleFraction() const;
  // Same size and bounds (the key is not compared).
  bool sameMeasure(const VisibilityInfo& other) const {
    return size == other.size && visibleBounds == other.visibleBounds;
  }
};

using VisibilityChangedCallback = std::function<void(const VisibilityInfo& info)>;

class VisibilityDetector : public SingleChildRenderObjectComponent {
 public:
  // `key` names the detector at the controller and is the component's key.
  VisibilityDetector(KeyRef key, VisibilityChangedCallback onVisibilityChanged, ComponentRef child)
      : SingleChildRenderObjectComponent(std::move(child), std::move(key)),
        onVisibilityChanged_(std::move(onVisibilityChanged)) {}
  std::shared_ptr<RenderObject> createRenderObject(BuildContext& context) const override;
  void updateRenderObject(BuildContext& context, RenderObject& renderObject) const override;

 private:
  VisibilityChangedCallback onVisibilityChanged_;
};

class VisibilityDetectorController {
 public:
  static constexpr Duration kDefaultUpdateInterval = Milliseconds(500);

  // The controller of the current isolate.
  static VisibilityDetectorController& instance();

  Duration updateInterval() const { return updateInterval_; }
  // A negative interval counts as zero.
  void setUpdateInterval(Duration interval);

  // Drops the key's pending report and what was last reported for it; a
  // detector still showing under the key reports afresh at its next change.
  void forget(const KeyRef& key);
  // Test hook: queues `info` as the report of its key, as if the detector had
  // measured it; it goes to the callback of the detector showing under that
  // key (dropped without one).
  void injectReport(const VisibilityInfo& info);
  // Test hook: delivers every pending report now.
  void notifyNow();
  bool hasPendingReports() const { return !pendingAt_.empty(); }

  // Used by the detectors: the latest measurement of `key`, reported to
  // `callback` when the interval allows.
  void scheduleReport(const VisibilityInfo& info, VisibilityChangedCallback callback);
  void attach(const KeyRef& key, const void* detector, VisibilityChangedCallback callback);
  void detach(const KeyRef& key, const void* detector);

 private:
  struct KeyHash {
    size_t operator()(const KeyRef& k) const { return k ? k->hash() : 0; }
  };
  struct KeyEqual {
    bool operator()(const KeyRef& a, const KeyRef& b) const { return KeysEqual(a, b); }
  };
  struct Pending {
    VisibilityInfo info;
    VisibilityChangedCallback callback;
    bool forgotten = false;
  };
  struct Attached {
    const void* detector;
    VisibilityChangedCallback callback;
  };
  void deliver();

  Duration updateInterval_ = kDefaultUpdateInterval;
  Timer timer_;
  // One per key, in the order of their first change; a key forgotten since
  // stays as a forgotten entry until the reports are delivered.
  std::vector<Pending> pending_;
  // Where each key's entry is in pending_: a screen may hold thousands of
  // detectors, which all report in one frame.
  std::unordered_map<KeyRef, size_t, KeyHash, KeyEqual> pendingAt_;
  std::unordered_map<KeyRef, VisibilityInfo, KeyHash, KeyEqual> delivered_;
  std::unordered_map<KeyRef, Attached, KeyHash, KeyEqual> attached_;
};

}  // namespace toolkit
