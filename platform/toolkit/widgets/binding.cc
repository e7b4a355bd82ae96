/*
 * Drives a component tree from a window's metrics to a composited image. Dirty components and
 * render objects ask FrameClock for a frame; its timer then runs the transient callbacks, the
 * persistent ones, among them Binding's build, layout and paint pass, and last the post-frame
 * ones. A changed window metric reconfigures the render view and updates the root with fresh
 * MediaQueryData. Around this loop sit pointer input, the process-wide current binding, observers
 * and requests to the host. Scheduling a frame takes both the time and the timer from the current
 * Isolate.
 */
#include "platform/toolkit/widgets/binding.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "platform/toolkit/foundation/error_hook.h"
#include "platform/toolkit/channels/method_channel.h"
#include "platform/toolkit/widgets/basic.h"

namespace toolkit {

// ---------------------------------------------------------------- window

void Window::setPhysicalSize(Size size) {
  // An unchanged value returns before changed(), so a host that repeats its metrics does not cause
  // a root update and a frame. The other setters keep the same rule.
  if (size == physicalSize_) return;
  physicalSize_ = size;
  changed();
}
void Window::setDevicePixelRatio(double ratio) {
  // Written as !(ratio > 0) so that NaN is refused along with zero and negatives; ratio <= 0 would
  // let NaN through. MediaQueryData::FromWindow divides by this value.
  if (ratio == devicePixelRatio_ || !(ratio > 0)) return;
  devicePixelRatio_ = ratio;
  changed();
}
void Window::setPadding(EdgeInsets padding) {
  if (padding == padding_) return;
  padding_ = padding;
  changed();
}
void Window::setViewInsets(EdgeInsets insets) {
  if (insets == viewInsets_) return;
  viewInsets_ = insets;
  changed();
}
void Window::setSystemGestureInsets(EdgeInsets insets) {
  if (insets == systemGestureInsets_) return;
  systemGestureInsets_ = insets;
  changed();
}

void Window::setAccessibilityFeatures(AccessibilityFeatures features) {
  if (features == accessibilityFeatures_) return;
  accessibilityFeatures_ = features;
  changed();
}

void Window::setTextScaleFactor(double factor) {
  // NaN, infinities, zero and negatives are ignored, and the previous factor stays in force.
  if (factor == textScaleFactor_ || !std::isfinite(factor) || !(factor > 0)) return;
  textScaleFactor_ = factor;
  changed();
}

void Window::setPlatformBrightness(Brightness brightness) {
  if (brightness == platformBrightness_) return;
  platformBrightness_ = brightness;
  changed();
}

MediaQueryData MediaQueryData::FromWindow(const Window& w) {
  // The window keeps its insets in physical pixels, and dividing by the ratio makes them logical:
  // a padding of 48 at a ratio of 2 becomes 24.
  double r = w.devicePixelRatio();
  return {w.logicalSize(),         r, w.padding() / r, w.viewInsets() / r, w.systemGestureInsets() / r,
          w.textScaleFactor(),     w.platformBrightness(), w.accessibilityFeatures()};
}

const MediaQueryData* MediaQuery::MaybeOf(BuildContext& context) {
  const MediaQuery* q = context.dependOnInheritedComponentOfExactType<MediaQuery>();
  return q ? &q->data() : nullptr;
}

const MediaQueryData& MediaQuery::Of(BuildContext& context) {
  const MediaQueryData* data = MaybeOf(context);
  // Trees mounted through Binding::attachRoot have a MediaQuery at the top, so this is for
  // contexts outside such a tree. MaybeOf returns null instead of throwing.
  if (!data) throw StateError("No MediaQuery above " + context.component().typeName());
  return *data;
}

// ---------------------------------------------------------------- frame clock

FrameClock::~FrameClock() { timer_.cancel(); }

void FrameClock::scheduleFrame() {
  // Work asked for by the transient callbacks (animations) is done by the
  // persistent callbacks of the same frame; later requests need another one.
  if (scheduled_ || phase_ == Phase::kTransient) return;
  scheduled_ = true;
  Isolate& isolate = Isolate::Current();
  int64_t now = isolate.now().count();
  // At least 1, since the next line divides by it and the interval may be zero.
  int64_t step = std::max<int64_t>(1, interval_.count());
  // Frames fall on multiples of the interval, strictly after now: with a step of 16, a request at
  // 35 gives 48, and one at exactly 48 gives 64.
  Instant next((now / step + 1) * step);
  timer_ = Timer::At(next, [this] {
    // Cleared before runFrame, which would otherwise cancel the timer that is just firing.
    scheduled_ = false;
    runFrame();
  });
}

void FrameClock::runFrame() {
  // A direct call takes the place of the pending frame; without the cancel, the timer would run a
  // second one.
  if (scheduled_) {
    timer_.cancel();
    scheduled_ = false;
  }
  Isolate* isolate = Isolate::CurrentOrNull();
  frameTime_ = isolate ? isolate->now() : frameTime_;
  phase_ = Phase::kTransient;
  // Taken out of the member first, so a callback that registers another one adds it to the emptied
  // list, for the next frame, and does not disturb this loop. The clear() is needed because a
  // moved-from vector has unspecified contents.
  std::vector<std::pair<int, FrameCallback>> transient = std::move(transient_);
  transient_.clear();
  // A failing callback is reported; the frame goes on.
  auto guarded = [this](const FrameCallback& callback, const char* phase) {
    try {
      callback(frameTime_);
    } catch (...) {
      ReportCurrentToolkitError("scheduler library", std::string("during a ") + phase + " frame callback");
    }
  };
  for (auto& [id, cb] : transient) guarded(cb, "transient");
  phase_ = Phase::kPersistent;
  for (size_t i = 0; i < persistent_.size(); ++i) guarded(persistent_[i], "persistent");
  phase_ = Phase::kPostFrame;
  ++frameCount_;
  // Shared by all clocks in the process, so frameSerial_ is unique across bindings and starts at
  // 1, while frameCount_ counts this clock's frames only. Both are raised before the post-frame
  // callbacks run.
  static std::atomic<uint64_t> frames{0};
  frameSerial_ = ++frames;
  // Each post-frame callback runs once; one added while these run waits for the next frame.
  std::vector<FrameCallback> post = std::move(postFrame_);
  postFrame_.clear();
  for (auto& cb : post) guarded(cb, "post-frame");
  phase_ = Phase::kIdle;
  // Callbacks registered during the transient phase wait for the next frame.
  if (!transient_.empty()) scheduleFrame();
}

int FrameClock::scheduleFrameCallback(FrameCallback callback) {
  int id = nextId_++;
  transient_.emplace_back(id, std::move(callback));
  // During the transient phase this call returns without scheduling anything, which is why
  // runFrame checks transient_ again at its end.
  scheduleFrame();
  return id;
}

void FrameClock::cancelFrameCallback(int id) {
  std::erase_if(transient_, [id](const auto& entry) { return entry.first == id; });
}

void FrameClock::addPersistentFrameCallback(FrameCallback callback) { persistent_.push_back(std::move(callback)); }

// Does not ask for a frame: the callback waits until something else causes one.
void FrameClock::addPostFrameCallback(FrameCallback callback) { postFrame_.push_back(std::move(callback)); }

// ---------------------------------------------------------------- root

namespace {

class RootElement;

// Hands out the RenderView that Binding already owns instead of creating one, so the view exists
// before any tree is attached and stays the same across root updates.
class RootComponent : public RenderObjectComponent {
 public:
  RootComponent(std::shared_ptr<RenderView> view, ComponentRef child) : view_(std::move(view)), child_(std::move(child)) {}
  std::shared_ptr<Element> createElement() const override;
  std::shared_ptr<RenderObject> createRenderObject(BuildContext&) const override { return view_; }
  const ComponentRef& child() const { return child_; }

 private:
  std::shared_ptr<RenderView> view_;
  ComponentRef child_;
};

class RootElement : public RenderObjectElement {
 public:
  using RenderObjectElement::RenderObjectElement;
  void mount(Element* parent, Slot slot) override {
    RenderObjectElement::mount(parent, slot);
    child_ = updateChild(child_, static_cast<const RootComponent&>(component()).child(), nullptr);
  }
  void update(ComponentRef newComponent) override {
    RenderObjectElement::update(std::move(newComponent));
    child_ = updateChild(child_, static_cast<const RootComponent&>(component()).child(), nullptr);
  }
  void visitChildren(const std::function<void(Element&)>& visitor) const override {
    if (child_) visitor(*child_);
  }
  void insertRenderObjectChild(const std::shared_ptr<RenderObject>& child, Slot) override {
    // Only a box can be the view's child; a root component that yields another kind of render
    // object throws here.
    auto box = std::dynamic_pointer_cast<RenderBox>(child);
    if (!box) throw StateError("The root of a component tree must be a box");
    static_cast<RenderView*>(renderObject())->setChild(std::move(box));
  }
  void removeRenderObjectChild(RenderObject& child, Slot) override {
    auto* view = static_cast<RenderView*>(renderObject());
    // The check matters when a root is replaced: if the new box is already set, removing the old
    // one must not clear it.
    if (view->child() == &child) view->setChild(nullptr);
  }

 protected:
  void forgetChild(Element& child) override {
    if (child_.get() == &child) child_.reset();
  }

 private:
  std::shared_ptr<Element> child_;
};

std::shared_ptr<Element> RootComponent::createElement() const { return std::make_shared<RootElement>(ref()); }

// Depth first, so children are unmounted before their parent.
void UnmountTree(Element& e) {
  e.visitChildren([](Element& child) { UnmountTree(child); });
  e.unmount();
}

}  // namespace

// ---------------------------------------------------------------- binding

Binding::Binding(Window window, Duration frameInterval)
    : window_(std::move(window)),
      frameClock_(frameInterval),
      renderView_(std::make_shared<RenderView>(window_.logicalSize(), window_.devicePixelRatio())) {
  // The hooks set here capture this, so the binding has to stay at one address for as long as they
  // can be called.
  buildOwner_.setOnBuildScheduled([this] { frameClock_.scheduleFrame(); });
  pipelineOwner_.setOnNeedVisualUpdate([this] {
    // A visual update requested while a frame is running does not schedule another one.
    if (!frameClock_.inFrame()) frameClock_.scheduleFrame();
  });
  renderView_->attach(pipelineOwner_);
  renderView_->scheduleInitialLayout();
  window_.setOnMetricsChanged([this] { handleMetricsChanged(); });
  // Registered in the constructor, so drawFrame runs ahead of persistent callbacks added later.
  frameClock_.addPersistentFrameCallback([this](Duration ts) { drawFrame(ts); });
  gestures_.setHitTester([this](HitTestResult& result, Offset position) { renderView_->hitTest(result, position); });
}

Binding::~Binding() {
  // The tree goes first and the view is detached last, so elements are unmounted while their
  // render objects still have a pipeline owner.
  if (root_) UnmountTree(*root_);
  buildOwner_.finalizeTree();
  root_.reset();
  renderView_->detach();
}

Element* Binding::rootElement() const { return root_.get(); }

void Binding::attachRoot(ComponentRef component) {
  rootComponent_ = std::move(component);
  // The wrapping is rebuilt on every call, which is how new window metrics reach the tree. The
  // first call mounts the root; later ones update the existing element, so the tree is not thrown
  // away.
  auto root = Make<RootComponent>(
      renderView_, Make<MediaQuery>(MediaQueryData::FromWindow(window_), Make<GestureScope>(gestures_, rootComponent_)));
  if (!root_) {
    root_ = root->createElement();
    root_->mountAsRoot(buildOwner_);
  } else {
    root_->update(root);
  }
  frameClock_.scheduleFrame();
}

void Binding::handleMetricsChanged() {
  renderView_->setConfiguration(window_.logicalSize(), window_.devicePixelRatio());
  // The argument is passed by value, so attachRoot moves a copy back into rootComponent_. Before
  // the first attachRoot there is nothing to update, and only the view is reconfigured.
  if (rootComponent_) attachRoot(rootComponent_);
  frameClock_.scheduleFrame();
}

void Binding::drawFrame(Duration) {
  // Reset here, so a reader between frames sees the counts of the latest frame alone.
  pipelineOwner_.layoutCount = pipelineOwner_.paintCount = 0;
  // The order is fixed: building changes the render tree, layout sizes it, and painting needs
  // those sizes. Elements dropped by the build are finalized last.
  buildOwner_.buildScope();
  pipelineOwner_.flushLayout();
  pipelineOwner_.flushCompositingBits();
  pipelineOwner_.flushPaint();
  buildOwner_.finalizeTree();
}

void Binding::pump(std::optional<Duration> duration) {
  Isolate& isolate = Isolate::Current();
  if (!isolate.clock()->isVirtual()) throw StateError("Binding::pump needs a virtual clock");
  // One interval is enough to reach the next tick from any point: with an interval of 16 and now
  // at 35, the clock moves to 51, past the tick at 48.
  isolate.advance(duration.value_or(frameClock_.interval()));
}

int Binding::pumpAndSettle(int maxFrames) {
  int frames = 0;
  // Pumps at least once, even if nothing is scheduled. A result equal to maxFrames can mean that
  // frames are still being requested, as with an endless animation.
  do {
    pump();
    ++frames;
  } while (frameClock_.hasScheduledFrame() && frames < maxFrames);
  return frames;
}

void Binding::dispatchPointerEvent(const PointerEvent& event) { gestures_.dispatch(event); }

void Binding::tap(Offset position, int pointer) {
  // Down and up share one timestamp, so the press lasts no time at all.
  Duration now = Isolate::Current().now();
  dispatchPointerEvent(PointerEvent::Down(pointer, position, now));
  dispatchPointerEvent(PointerEvent::Up(pointer, position, now));
}

void Binding::drag(Offset from, Offset delta, int steps, Duration stepInterval, int pointer) {
  Isolate& isolate = Isolate::Current();
  bool isVirtual = isolate.clock()->isVirtual();
  dispatchPointerEvent(PointerEvent::Down(pointer, from, isolate.now()));
  // Zero or negative steps become one, which also keeps the division below defined.
  steps = std::max(1, steps);
  for (int i = 1; i <= steps; ++i) {
    if (isVirtual) isolate.advance(stepInterval);
    // Computed from the start point rather than summed, so rounding does not build up: a delta of
    // 100 in 4 steps gives 25, 50, 75 and 100, and the last move lands where the pointer goes up.
    Offset at = from + delta * (double(i) / steps);
    dispatchPointerEvent(PointerEvent::Move(pointer, at, {}, isolate.now()));
  }
  dispatchPointerEvent(PointerEvent::Up(pointer, from + delta, isolate.now()));
}

Image Binding::renderImage(Color background) const { return renderView_->compositeFrame(background); }

std::string Binding::dumpElementTree() const { return root_ ? root_->toStringDeep() : std::string(); }

std::string Binding::dumpRenderTree() const { return renderView_->toStringDeep(); }

// ---------------------------------------------------------------- the app's binding

namespace {

// Returns a reference to the pointer so that callers can replace it; it is null until a binding is
// made current.
Binding*& CurrentBinding() {
  static Binding* current = nullptr;
  return current;
}

std::string& OperatingSystemName() {
  static std::string name;
  return name;
}

// A request to the host; a host that does not implement it leaves nothing to do.
Future<void> SendPlatformRequest(std::string method, EncodableValue arguments) {
  try {
    // Awaited inside the try, so a failure that arrives with the reply is caught too. Errors other
    // than a missing plugin go on to whoever awaits the future.
    co_await MethodChannel(Binding::kPlatformChannel).invokeMethod(method, std::move(arguments));
  } catch (const MissingPluginException&) {
  }
}

// Both parameters are by value because the coroutine keeps its own copies: observers added or
// removed during an await do not disturb the loop. The first observer to return true ends the
// request, then rootPop gets its turn, and only if nobody handled it is the host asked to pop.
Future<void> PopObservers(std::vector<BindingObserver*> observers, std::function<Future<bool>()> rootPop) {
  for (BindingObserver* observer : observers) {
    if (co_await observer->didPopRoute()) co_return;
  }
  if (rootPop && co_await rootPop()) co_return;
  co_await SendPlatformRequest("SystemNavigator.pop", {});
}

}  // namespace

std::string ToString(AppLifecycleState state) {
  switch (state) {
    case AppLifecycleState::kResumed: return "AppLifecycleState.resumed";
    case AppLifecycleState::kInactive: return "AppLifecycleState.inactive";
    case AppLifecycleState::kPaused: return "AppLifecycleState.paused";
    case AppLifecycleState::kDetached: return "AppLifecycleState.detached";
  }
  return "AppLifecycleState.unknown";
}

Binding& Binding::ensureInitialized() {
  // A binding made current by an InstanceScope is returned as it is, and no app binding is
  // created.
  if (CurrentBinding()) return *CurrentBinding();
  // The app's binding lives until the process ends: callbacks of the app may
  // reach it up to then.
  static Binding* app = new Binding(Window());
  CurrentBinding() = app;
  return *app;
}

Binding& Binding::instance() {
  if (!CurrentBinding()) throw StateError("No binding: call Binding::ensureInitialized() first");
  return *CurrentBinding();
}

Binding* Binding::instanceOrNull() { return CurrentBinding(); }

// Scopes nest by each remembering the binding it replaced, so they must end in the reverse order
// of their creation.
Binding::InstanceScope::InstanceScope(Binding& binding) : previous_(CurrentBinding()) { CurrentBinding() = &binding; }

Binding::InstanceScope::~InstanceScope() { CurrentBinding() = previous_; }

std::string Binding::operatingSystem() {
  // An empty name stands for the default, so setting an empty name goes back to "linux".
  return OperatingSystemName().empty() ? std::string("linux") : OperatingSystemName();
}

void Binding::setOperatingSystem(std::string name) { OperatingSystemName() = std::move(name); }

void Binding::scheduleForcedFrame() {
  // Marking the view dirty gives the frame something to paint even when nothing in the tree has
  // changed.
  renderView_->markNeedsPaint();
  frameClock_.scheduleFrame();
}

void Binding::addObserver(BindingObserver* observer) {
  // Adding an observer twice keeps one entry, so it is told once and a single removal is enough.
  if (std::find(observers_.begin(), observers_.end(), observer) == observers_.end()) observers_.push_back(observer);
}

void Binding::removeObserver(BindingObserver* observer) { std::erase(observers_, observer); }

void Binding::handleAppLifecycleStateChanged(AppLifecycleState state) {
  if (state == lifecycleState_) return;
  // Stored before the observers are told, so one that reads the binding's state sees the new
  // value.
  lifecycleState_ = state;
  // A copy: an observer may remove itself while being told.
  for (BindingObserver* observer : std::vector<BindingObserver*>(observers_)) observer->didChangeAppLifecycleState(state);
}

void Binding::handleMemoryPressure() {
  for (BindingObserver* observer : std::vector<BindingObserver*>(observers_)) observer->didHaveMemoryPressure();
}

void Binding::handleLocalesChanged(std::vector<std::string> locales) {
  locales_ = std::move(locales);
  // There is no check for equal locales: every call notifies the observers, unlike a repeated
  // lifecycle state.
  for (BindingObserver* observer : std::vector<BindingObserver*>(observers_)) observer->didChangeLocales(locales_);
}

Future<void> Binding::handlePopRoute() { return PopObservers(observers_, rootPopHandler_); }

Future<void> Binding::setSystemUIMode(std::string mode) {
  // Copied here because the next line moves mode away. The mode is recorded before the request is
  // sent, so it stays recorded even if the host does not implement the call.
  systemUIMode_ = mode;
  return SendPlatformRequest("SystemChrome.setEnabledSystemUIMode", EncodableValue(std::move(mode)));
}

}  // namespace toolkit
