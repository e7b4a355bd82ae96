#include "platform/toolkit/visibility/visibility_detector.h"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/toolkit/foundation/error_hook.h"
#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/rendering/view.h"
#include "platform/toolkit/widgets/binding.h"

namespace toolkit {

double VisibilityInfo::visibleFraction() const {
  double area = size.width * size.height;
  if (!(area > 0) || visibleBounds.isEmpty()) return 0;
  return std::clamp(visibleBounds.width() * visibleBounds.height() / area, 0.0, 1.0);
}

namespace {

// What the detectors measured after one frame know of the nodes above them:
// each node's transform to the root and where in the root its content can
// be seen (the clips of its ancestors and the window; none: anywhere). The
// tree does not change after a frame until the next one, so the detectors of
// a frame share what they learn: each walked up to the root for itself, and
// asked each clipping ancestor there for its own transform, walking up
// again, which grew with the cube of the depth of nested clips and detectors.
class FramePaths {
 public:
  struct Node {
    Matrix toRoot;
    std::optional<Rect> region;
  };

  // What is known of `node` after the frame of serial `frame` (0: none, so
  // nothing is kept). The ancestors of `node` are kept for the detectors
  // measured after it, `node` itself is not (most detectors have none below).
  Node of(const RenderObject& node, uint64_t frame) {
    if (frame != frame_ || frame == 0) {
      nodes_.clear();
      frame_ = frame;
    }
    const RenderObject* parent = node.parent();
    if (parent == nullptr) return Root(node);
    std::vector<const RenderObject*> unknown;  // the parent first, up to the first known or the root
    for (const RenderObject* at = parent; at && !nodes_.contains(at); at = at->parent()) unknown.push_back(at);
    for (auto it = unknown.rbegin(); it != unknown.rend(); ++it) {
      const RenderObject* above = (*it)->parent();
      nodes_.emplace(*it, above ? Below(nodes_.at(above), *above, **it) : Root(**it));
    }
    return Below(nodes_.at(parent), *parent, node);
  }

 private:
  static Node Root(const RenderObject& root) {
    Node known;
    if (auto* view = dynamic_cast<const RenderView*>(&root)) known.region = Rect::FromOffsetSize({}, view->size());
    return known;
  }
  // `child` of `parent`, whose node is `above`.
  static Node Below(const Node& above, const RenderObject& parent, const RenderObject& child) {
    Node known;
    Matrix step;
    parent.applyPaintTransform(child, step);
    known.toRoot = above.toRoot.multiply(step);
    known.region = above.region;
    if (auto clip = parent.describeApproximatePaintClip(child)) {
      const Rect clipped = above.toRoot.transformBounds(*clip);
      known.region = known.region ? known.region->intersect(clipped) : clipped;
    }
    return known;
  }

 private:
  uint64_t frame_ = 0;
  std::unordered_map<const RenderObject*, Node> nodes_;
};

FramePaths& Paths() {
  thread_local FramePaths paths;
  return paths;
}

// The part of `box` that can be on screen after the frame of serial `frame`,
// in the box's own coordinates: its bounds in the root's coordinates cut by each
// ancestor's clip of the path down to it and by the window, mapped back.
Rect MeasureVisibleBounds(const RenderBox& box, uint64_t frame) {
  const FramePaths::Node path = Paths().of(box, frame);
  Rect local = box.paintBounds();
  Rect visible = path.toRoot.transformBounds(local);
  if (path.region) visible = visible.intersect(*path.region);
  if (visible.isEmpty()) return {};
  auto toLocal = path.toRoot.inverted();
  if (!toLocal) return {};
  Rect result = toLocal->transformBounds(visible).intersect(local);
  return result.isEmpty() ? Rect{} : result;
}

class RenderVisibilityDetector final : public RenderProxyBox {
 public:
  RenderVisibilityDetector(KeyRef key, VisibilityChangedCallback callback, FrameClock* clock)
      : key_(std::move(key)), callback_(std::move(callback)), clock_(clock) {}

  void setCallback(VisibilityChangedCallback callback) {
    callback_ = std::move(callback);
    if (attached()) VisibilityDetectorController::instance().attach(key_, this, callback_);
  }

  void attach(PipelineOwner& owner) override {
    RenderProxyBox::attach(owner);
    VisibilityDetectorController::instance().attach(key_, this, callback_);
    watchNextFrame();
  }

  void detach() override {
    if (Isolate::CurrentOrNull()) {
      auto& controller = VisibilityDetectorController::instance();
      if (last_ && !last_->visibleBounds.isEmpty()) {
        controller.scheduleReport({key_, last_->size, Rect{}}, callback_);
      }
      controller.detach(key_, this);
    }
    last_.reset();
    RenderProxyBox::detach();
  }

  void debugDescribe(std::vector<std::string>& properties) const override {
    RenderProxyBox::debugDescribe(properties);
    properties.push_back("key: " + (key_ ? key_->toString() : std::string("none")));
  }

 private:
  // Measures after every frame while attached: frames that only move an
  // ancestor (a scroll, a retained layer) do not repaint this box.
  void watchNextFrame() {
    if (!clock_ || watching_) return;
    watching_ = true;
    std::weak_ptr<RenderObject> weak = weak_from_this();
    clock_->addPostFrameCallback([weak](Duration) {
      auto self = std::static_pointer_cast<RenderVisibilityDetector>(weak.lock());
      if (!self) return;
      self->watching_ = false;
      if (!self->attached()) return;
      self->measure();
      self->watchNextFrame();
    });
  }

  void measure() {
    if (!hasSize() || needsLayout()) return;
    VisibilityInfo info{key_, size(), MeasureVisibleBounds(*this, clock_ ? clock_->frameSerial() : 0)};
    if (last_ && last_->sameMeasure(info)) return;
    last_ = info;
    VisibilityDetectorController::instance().scheduleReport(info, callback_);
  }

  KeyRef key_;
  VisibilityChangedCallback callback_;
  FrameClock* clock_;
  bool watching_ = false;
  std::optional<VisibilityInfo> last_;
};

}  // namespace

std::shared_ptr<RenderObject> VisibilityDetector::createRenderObject(BuildContext&) const {
  Binding* binding = Binding::instanceOrNull();
  return std::make_shared<RenderVisibilityDetector>(key(), onVisibilityChanged_,
                                                    binding ? &binding->frameClock() : nullptr);
}

void VisibilityDetector::updateRenderObject(BuildContext&, RenderObject& renderObject) const {
  static_cast<RenderVisibilityDetector&>(renderObject).setCallback(onVisibilityChanged_);
}

// ---------------------------------------------------------------- controller

VisibilityDetectorController& VisibilityDetectorController::instance() {
  return Isolate::Current().attachment<VisibilityDetectorController>();
}

void VisibilityDetectorController::setUpdateInterval(Duration interval) {
  updateInterval_ = std::max(interval, Duration::zero());
}

void VisibilityDetectorController::scheduleReport(const VisibilityInfo& info, VisibilityChangedCallback callback) {
  auto [at, added] = pendingAt_.try_emplace(info.key, pending_.size());
  if (added) {
    pending_.push_back({info, std::move(callback)});
  } else {
    pending_[at->second] = {info, std::move(callback)};
  }
  if (!timer_.isActive()) timer_ = Timer::Run(updateInterval_, [this] { deliver(); });
}

void VisibilityDetectorController::attach(const KeyRef& key, const void* detector, VisibilityChangedCallback callback) {
  attached_[key] = {detector, std::move(callback)};
}

void VisibilityDetectorController::detach(const KeyRef& key, const void* detector) {
  auto it = attached_.find(key);
  if (it != attached_.end() && it->second.detector == detector) attached_.erase(it);
}

void VisibilityDetectorController::forget(const KeyRef& key) {
  if (auto at = pendingAt_.find(key); at != pendingAt_.end()) {
    pending_[at->second] = {.forgotten = true};
    pendingAt_.erase(at);
  }
  delivered_.erase(key);
  if (pendingAt_.empty()) {
    pending_.clear();
    timer_.cancel();
  }
}

void VisibilityDetectorController::injectReport(const VisibilityInfo& info) {
  auto it = attached_.find(info.key);
  if (it == attached_.end()) return;
  scheduleReport(info, it->second.callback);
}

void VisibilityDetectorController::notifyNow() { deliver(); }

void VisibilityDetectorController::deliver() {
  timer_.cancel();
  std::vector<Pending> reports = std::move(pending_);
  pending_.clear();
  pendingAt_.clear();
  for (Pending& report : reports) {
    if (report.forgotten) continue;
    auto last = delivered_.find(report.info.key);
    if (last != delivered_.end() && last->second.sameMeasure(report.info)) continue;
    // A key whose detector is gone is remembered no longer once it was
    // reported hidden, so the table does not grow with departed keys.
    if (!attached_.count(report.info.key) && report.info.visibleBounds.isEmpty()) {
      delivered_.erase(report.info.key);
    } else {
      delivered_[report.info.key] = report.info;
    }
    if (!report.callback) continue;
    try {
      report.callback(report.info);
    } catch (...) {
      ReportCurrentToolkitError("widgets library", "while reporting the visibility of " +
                                                       (report.info.key ? report.info.key->toString() : "a detector"));
    }
  }
}

}  // namespace toolkit
