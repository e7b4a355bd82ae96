#include "platform/toolkit/visibility/visibility_detector.h"

#include <algorithm>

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

// The part of `box` that can be on screen, in the box's own coordinates: its
// bounds in the root's coordinates cut by each ancestor's clip of the path
// down to it and by the window, mapped back.
Rect MeasureVisibleBounds(const RenderBox& box) {
  Rect local = box.paintBounds();
  Matrix toRoot = box.getTransformTo(nullptr);
  Rect visible = toRoot.transformBounds(local);
  const RenderObject* child = &box;
  for (const RenderObject* node = box.parent(); node; child = node, node = node->parent()) {
    if (auto clip = node->describeApproximatePaintClip(*child)) {
      visible = visible.intersect(node->getTransformTo(nullptr).transformBounds(*clip));
    }
    if (!node->parent()) {
      if (auto* view = dynamic_cast<const RenderView*>(node)) {
        visible = visible.intersect(Rect::FromOffsetSize({}, view->size()));
      }
    }
    if (visible.isEmpty()) return {};
  }
  auto toLocal = toRoot.inverted();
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
    VisibilityInfo info{key_, size(), MeasureVisibleBounds(*this)};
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
