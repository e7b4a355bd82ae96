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
//   renders the last frame into an image;
// - the app's binding: Binding::ensureInitialized() makes the one binding of
//   the app (the same one on every later call) and Binding::instance() finds
//   it; while a tree tester runs, its binding is the instance. The binding
//   keeps the app's lifecycle state (resumed from the start), tells its
//   observers of lifecycle changes, memory pressure, locale changes and the
//   back action, sends the system UI mode to the host, and names the platform.
//
// Example (a test on a virtual clock):
//   toolkit::Isolate isolate(std::make_shared<toolkit::VirtualClock>());
//   toolkit::Binding binding(toolkit::Window({800, 600}, 1.0));
//   binding.attachRoot(toolkit::Make<MyScreen>());
//   binding.pump();                       // the first frame
//   binding.tap({100, 100});
//   binding.renderImage().writePng(path);
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/toolkit/runtime/clock.h"
#include "platform/toolkit/gestures/recognizers.h"
#include "platform/toolkit/runtime/future.h"
#include "platform/toolkit/runtime/isolate.h"
#include "platform/toolkit/painting/image.h"
#include "platform/toolkit/rendering/view.h"
#include "platform/toolkit/widgets/framework.h"

namespace toolkit {

// The platform's accessibility flags, one bit each.
struct AccessibilityFeatures {
  static constexpr int kDisableAnimations = 4;
  int flags = 0;
  bool disableAnimations() const { return (flags & kDisableAnimations) != 0; }
  bool operator==(const AccessibilityFeatures&) const = default;
};

// The platform's light or dark appearance.
enum class Brightness { kLight, kDark };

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
  AccessibilityFeatures accessibilityFeatures() const { return accessibilityFeatures_; }
  double textScaleFactor() const { return textScaleFactor_; }
  Brightness platformBrightness() const { return platformBrightness_; }

  // Each setter tells the metrics-changed callback when the value changes.
  void setPhysicalSize(Size size);
  void setDevicePixelRatio(double ratio);
  void setPadding(EdgeInsets padding);
  void setViewInsets(EdgeInsets insets);
  void setSystemGestureInsets(EdgeInsets insets);
  // Host to app: the accessibility flags changed.
  void setAccessibilityFeatures(AccessibilityFeatures features);
  // Host to app: the user's text scale (a factor that is not finite and
  // above 0 is ignored) and the platform's brightness changed.
  void setTextScaleFactor(double factor);
  void setPlatformBrightness(Brightness brightness);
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
  AccessibilityFeatures accessibilityFeatures_;
  double textScaleFactor_ = 1.0;
  Brightness platformBrightness_ = Brightness::kLight;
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
  // A number that names the frame in progress or the last one among every
  // frame of every clock of the process (0 before the first).
  uint64_t frameSerial() const { return frameSerial_; }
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
  uint64_t frameSerial_ = 0;
  int nextId_ = 1;
  std::vector<std::pair<int, FrameCallback>> transient_;
  std::vector<FrameCallback> persistent_;
  std::vector<FrameCallback> postFrame_;
};

// MediaQueryData: the window's metrics in logical pixels, the text scale, the
// platform's brightness and its accessibility flags.
struct MediaQueryData {
  Size size;
  double devicePixelRatio = 1.0;
  EdgeInsets padding;
  EdgeInsets viewInsets;
  EdgeInsets systemGestureInsets;
  double textScaleFactor = 1.0;
  Brightness platformBrightness = Brightness::kLight;
  AccessibilityFeatures accessibilityFeatures{};
  bool disableAnimations() const { return accessibilityFeatures.disableAnimations(); }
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

// The app's lifecycle state as the host reports it.
enum class AppLifecycleState { kResumed, kInactive, kPaused, kDetached };
std::string ToString(AppLifecycleState state);

// BindingObserver: told of the app's lifecycle changes, memory pressure,
// locale-list changes and the back action. Observers are called in the order
// they were added.
class BindingObserver {
 public:
  virtual ~BindingObserver() = default;
  virtual void didChangeAppLifecycleState(AppLifecycleState /*state*/) {}
  virtual void didHaveMemoryPressure() {}
  virtual void didChangeLocales(const std::vector<std::string>& /*locales*/) {}
  // Whether the observer handled the back action (later observers and the
  // navigator are then not asked).
  virtual Future<bool> didPopRoute() { return Future<bool>::Value(false); }
};

// Binding
class Binding {
 public:
  // The platform channel of the app's requests to its host ("SystemNavigator.pop",
  // "SystemChrome.setEnabledSystemUIMode").
  static constexpr const char* kPlatformChannel = "toolkit/platform";

  // The app's binding: made on the first call, the same one later. While
  // another binding is the instance (a tree tester's), that one.
  static Binding& ensureInitialized();
  // The current binding; a StateError before ensureInitialized().
  static Binding& instance();
  static Binding* instanceOrNull();
  // Makes a binding the instance for the scope's lifetime (tree testers), then
  // puts the previous one back.
  class InstanceScope {
   public:
    explicit InstanceScope(Binding& binding);
    ~InstanceScope();
    InstanceScope(const InstanceScope&) = delete;
    InstanceScope& operator=(const InstanceScope&) = delete;

   private:
    Binding* previous_;
  };

  // The name of the operating system the app runs on ("linux" unless set).
  static std::string operatingSystem();
  // Replaces the name (tests); an empty name puts the default back.
  static void setOperatingSystem(std::string name);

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

  // Asks for a frame even when nothing is dirty (e.g. after the app comes
  // back to the screen).
  void scheduleForcedFrame();

  // Lifecycle and observers.
  AppLifecycleState lifecycleState() const { return lifecycleState_; }
  void addObserver(BindingObserver* observer);
  void removeObserver(BindingObserver* observer);
  // Host to app: the lifecycle changed (observers hear of it once per change).
  void handleAppLifecycleStateChanged(AppLifecycleState state);
  void handleMemoryPressure();
  void handleLocalesChanged(std::vector<std::string> locales);
  const std::vector<std::string>& locales() const { return locales_; }
  // Host to app: the back action. The observers are asked in order until one
  // handles it; else the root navigator (see setRootPopHandler) pops; with
  // nothing to pop, the app asks its host to close the window
  // ("SystemNavigator.pop"). Completes when that is done.
  Future<void> handlePopRoute();
  // Installed by the root navigator: pops a route, false when it has none.
  void setRootPopHandler(std::function<Future<bool>()> handler) { rootPopHandler_ = std::move(handler); }
  // Sends the system UI mode to the host (e.g. "SystemUiMode.immersiveSticky")
  // and remembers it.
  Future<void> setSystemUIMode(std::string mode);
  const std::string& systemUIMode() const { return systemUIMode_; }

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
  AppLifecycleState lifecycleState_ = AppLifecycleState::kResumed;
  std::vector<BindingObserver*> observers_;
  std::vector<std::string> locales_;
  std::function<Future<bool>()> rootPopHandler_;
  std::string systemUIMode_;
};

}  // namespace toolkit
