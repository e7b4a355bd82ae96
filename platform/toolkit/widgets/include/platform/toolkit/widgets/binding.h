// platform/toolkit/widgets/binding.h
//
// The window and the frame loop of one view:
// - Window: the physical size, device pixel ratio, padding and view insets
//   (physical pixels), and a callback when any of them changes;
// - FrameClock: frames on the isolate's clock, at the next tick of the frame
//   interval (60 Hz unless set) after one is scheduled. A frame runs the
//   transient callbacks (animations), then the persistent ones (build, layout,
//   paint), then the post-frame callbacks registered for that frame. With a
//   virtual clock, a test moves time and the frames happen on the way;
// - MediaQuery: the window's metrics in logical pixels for the component tree;
// - Binding: one component tree on one window: it owns the build and pipeline
//   owners, the root render view, pointer dispatch with the gesture arena, and
//   renders the last frame into an image.
//
// Example (a test on a virtual clock):
//   toolkit::Isolate isolate(std::make_shared<toolkit::VirtualClock>());
//   toolkit::Binding binding(toolkit::Window({800, 600}, 1.0));
//   binding.attachRoot(toolkit::Make<MyScreen>());
//   binding.pump();                       // the first frame
//   binding.tap({100, 100});
//   binding.renderImage().writePng(path);
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/toolkit/clock.h"
#include "platform/toolkit/gestures/recognizers.h"
#include "platform/toolkit/isolate.h"
#include "platform/toolkit/painting/image.h"
#include "platform/toolkit/rendering/view.h"
#include "platform/toolkit/widgets/framework.h"

namespace toolkit {

// Window
class Window {
 public:
  explicit Window(Size physicalSize = {800, 600}, double devicePixelRatio = 1.0)
      : physicalSize_(physicalSize), devicePixelRatio_(devicePixelRatio) {}

  Size physicalSize() const { return physicalSize_; }
  double devicePixelRatio() const { return devicePixelRatio_; }
  Size logicalSize() const {
    return {physicalSize_.width / devicePixelRatio_, physicalSize_.height / devicePixelRatio_};
  }
  EdgeInsets padding() const { return padding_; }
  EdgeInsets viewInsets() const { return viewInsets_; }
  EdgeInsets systemGestureInsets() const { return systemGestureInsets_; }

  // Each setter tells the metrics-changed callback when the value changes.
  void setPhysicalSize(Size size);
  void setDevicePixelRatio(double ratio);
  void setPadding(EdgeInsets padding);
  void setViewInsets(EdgeInsets insets);
  void setSystemGestureInsets(EdgeInsets insets);
  // Installs the metrics-changed callback and returns the one it replaces, so
  // an observer can chain to the binding's own.
  std::function<void()> setOnMetricsChanged(std::function<void()> callback) {
    std::function<void()> previous = std::move(onMetricsChanged_);
    onMetricsChanged_ = std::move(callback);
    return previous;
  }

 private:
  void changed() {
    if (onMetricsChanged_) onMetricsChanged_();
  }
  Size physicalSize_;
  double devicePixelRatio_;
  EdgeInsets padding_, viewInsets_, systemGestureInsets_;
  std::function<void()> onMetricsChanged_;
};

// FrameClock
class FrameClock {
 public:
  using FrameCallback = std::function<void(Duration timeStamp)>;
  explicit FrameClock(Duration interval = Microseconds(16667)) : interval_(interval) {}
  ~FrameClock();
  FrameClock(const FrameClock&) = delete;
  FrameClock& operator=(const FrameClock&) = delete;

  Duration interval() const { return interval_; }
  // Asks for a frame at the next tick; several requests make one frame.
  void scheduleFrame();
  bool hasScheduledFrame() const { return scheduled_; }
  // Runs a frame now (the pending one, if any, is taken over).
  void runFrame();

  // Called once, in the next frame, before the persistent callbacks. Returns
  // an id for cancelFrameCallback().
  int scheduleFrameCallback(FrameCallback callback);
  void cancelFrameCallback(int id);
  // Called in every frame.
  void addPersistentFrameCallback(FrameCallback callback);
  // Called once after the current frame (or the next one, outside a frame);
  // schedules nothing by itself.
  void addPostFrameCallback(FrameCallback callback);

  // The time stamp of the frame in progress or of the last one.
  Duration currentFrameTimeStamp() const { return frameTime_; }
  int frameCount() const { return frameCount_; }
  // Whether the transient or persistent callbacks of a frame are running.
  bool inFrame() const { return phase_ == Phase::kTransient || phase_ == Phase::kPersistent; }

 private:
  enum class Phase { kIdle, kTransient, kPersistent, kPostFrame };
  Duration interval_;
  bool scheduled_ = false;
  Phase phase_ = Phase::kIdle;
  Timer timer_;
  Duration frameTime_{0};
  int frameCount_ = 0;
  int nextId_ = 1;
  std::vector<std::pair<int, FrameCallback>> transient_;
  std::vector<FrameCallback> persistent_;
  std::vector<FrameCallback> postFrame_;
};

// MediaQueryData: the window's metrics in logical pixels.
struct MediaQueryData {
  Size size;
  double devicePixelRatio = 1.0;
  EdgeInsets padding;
  EdgeInsets viewInsets;
  EdgeInsets systemGestureInsets;
  bool operator==(const MediaQueryData&) const = default;
  static MediaQueryData FromWindow(const Window& window);
};

class MediaQuery : public InheritedComponent {
 public:
  MediaQuery(MediaQueryData data, ComponentRef child, KeyRef key = nullptr)
      : InheritedComponent(std::move(child), std::move(key)), data_(data) {}
  const MediaQueryData& data() const { return data_; }
  // The nearest data above `context` (with a dependency); a StateError without one.
  static const MediaQueryData& Of(BuildContext& context);
  static const MediaQueryData* MaybeOf(BuildContext& context);
  bool updateShouldNotify(const InheritedComponent& old) const override {
    return static_cast<const MediaQuery&>(old).data_ != data_;
  }

 private:
  MediaQueryData data_;
};

// Binding
class Binding {
 public:
  explicit Binding(Window window = Window(), Duration frameInterval = Microseconds(16667));
  ~Binding();
  Binding(const Binding&) = delete;
  Binding& operator=(const Binding&) = delete;

  Window& window() { return window_; }
  FrameClock& frameClock() { return frameClock_; }
  BuildOwner& buildOwner() { return buildOwner_; }
  PipelineOwner& pipelineOwner() { return pipelineOwner_; }
  GestureContext& gestures() { return gestures_; }
  RenderView& renderView() { return *renderView_; }
  Element* rootElement() const;

  // Shows `component` (wrapped in a MediaQuery of the window) at the next frame.
  void attachRoot(ComponentRef component);
  // One frame: builds dirty elements, lays out, composites, paints, then
  // finalizes the element tree and runs the post-frame callbacks.
  void drawFrame(Duration timeStamp);
  // Moves the isolate's clock by `duration` (at least to the next frame tick),
  // running timers and frames on the way, then runs until idle. Virtual clock only.
  void pump(std::optional<Duration> duration = std::nullopt);
  // Pumps frames until nothing is scheduled (at most `maxFrames`).
  int pumpAndSettle(int maxFrames = 100);

  // Pointer input in logical window coordinates.
  void dispatchPointerEvent(const PointerEvent& event);
  // A pointer goes down and up at `position` (no frame in between).
  void tap(Offset position, int pointer = 1);
  // Down at `from`, `steps` moves of equal size `stepInterval` apart to
  // `from + delta`, then up; the clock moves with the events.
  void drag(Offset from, Offset delta, int steps = 10, Duration stepInterval = Milliseconds(16), int pointer = 1);

  // The last painted frame as an image of the window's physical size.
  Image renderImage(Color background = Color::Transparent()) const;
  std::string dumpElementTree() const;
  std::string dumpRenderTree() const;

 private:
  void handleMetricsChanged();
  Window window_;
  FrameClock frameClock_;
  BuildOwner buildOwner_;
  PipelineOwner pipelineOwner_;
  GestureContext gestures_;
  std::shared_ptr<RenderView> renderView_;
  std::shared_ptr<Element> root_;
  ComponentRef rootComponent_;
};

}  // namespace toolkit
