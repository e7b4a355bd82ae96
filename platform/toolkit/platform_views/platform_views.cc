/*
 * Creates and disposes platform views over a method channel and ties them to the component tree.
 * PlatformViewLinkState takes a fresh id, lets the caller's factory make the controller and builds
 * the surface from it; the surface's render object repaints when it is given another controller. A
 * controller's create() and dispose() share three flags that decide which messages are sent,
 * because dispose() may be called while create() still awaits its reply.
 */
#include "platform/toolkit/platform_views/platform_views.h"

#include <atomic>

#include "platform/toolkit/runtime/logging.h"
#include "platform/toolkit/channels/method_channel.h"
#include "platform/toolkit/channels/standard_codec.h"

namespace toolkit {

namespace {

const Logger& Log() { return Logger::Get("platform_views"); }

// The arguments are made outside the coroutines: g++ 12 miscompiles braced
// lists of string literals inside a coroutine body.
EncodableValue CreateArguments(const PlatformViewController::Args& args) {
  EncodableMap arguments{
      {"id", args.id},
      {"viewType", args.viewType},
      {"direction", args.layoutDirection == TextDirection::kRtl ? 1 : 0},
  };
  // The params entry is left out when there are none; otherwise it holds the value already encoded
  // by the standard codec, nested within the message.
  if (!args.creationParams.isNull()) {
    arguments.emplace_back("params", StandardMessageCodec::encodeValue(args.creationParams));
  }
  return EncodableValue(std::move(arguments));
}

EncodableValue IdArgument(int id) { return EncodableValue(EncodableMap{{"id", id}}); }

class ExpensivePlatformViewController final : public PlatformViewController {
 public:
  using PlatformViewController::PlatformViewController;
  bool isHybridComposition() const override { return true; }
};

class PlatformViewLinkState final : public StateOf<PlatformViewLink> {
 public:
  void initState() override {
    const auto& args = component().args();
    id_ = PlatformViewsRegistry::getNextPlatformViewId();
    std::weak_ptr<bool> alive = alive_;
    PlatformViewCreationParams params{
        .id = id_,
        .viewType = args.viewType,
        .onPlatformViewCreated = [this, alive](int) {
          // `alive` is tested first: once dispose() has dropped the only strong pointer, `this`
          // may be gone and `created_` must not be read. A repeated call changes nothing.
          if (alive.expired() || created_) return;
          setState([this] { created_ = true; });
        }};
    if (args.onCreatePlatformView) controller_ = args.onCreatePlatformView(params);
  }

  void dispose() override {
    alive_.reset();
    if (controller_) controller_->dispose().detach();
  }

  ComponentRef build(BuildContext& context) override {
    const auto& args = component().args();
    if (!controller_ || !args.surfaceFactory) return SizedBox::Expand();
    return args.surfaceFactory(context, controller_);
  }

 private:
  int id_ = 0;
  bool created_ = false;
  std::shared_ptr<PlatformViewController> controller_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

int PlatformViewsRegistry::getNextPlatformViewId() {
  // Counts up from 0; the atomic step gives concurrent callers different ids.
  static std::atomic<int> next{0};
  return next.fetch_add(1);
}

PlatformViewController::PlatformViewController(Args args) : args_(std::move(args)) {}

void PlatformViewController::addOnPlatformViewCreatedListener(std::function<void(int)> listener) {
  if (listener) createdListeners_.push_back(std::move(listener));
}

Future<void> PlatformViewController::create() {
  if (creating_ || created_ || disposed_) co_return;
  creating_ = true;
  auto outcome = co_await MethodChannel(kChannel).invokeMethod("create", CreateArguments(args_)).outcome();
  // Cleared on failure too, so create() can be called again.
  creating_ = false;
  if (!outcome.ok()) {
    Log().severe("Failed to create platform view " + std::to_string(args_.id) + " of type \"" + args_.viewType + "\"",
                 outcome.error().text());
    co_return;
  }
  // Disposed while the reply was pending: dispose() saw `creating_` and sent its own message, so
  // the view is not marked as created and no listener runs.
  if (disposed_) co_return;
  created_ = true;
  for (const auto& listener : createdListeners_) listener(args_.id);
}

Future<void> PlatformViewController::dispose() {
  if (disposed_) co_return;
  // Set before the await, so a second call returns at once. The message is also sent for a view
  // whose creation is still pending, but not for one that was never requested or whose creation
  // failed.
  disposed_ = true;
  if (!created_ && !creating_) co_return;
  auto outcome = co_await MethodChannel(kChannel).invokeMethod("dispose", IdArgument(args_.id)).outcome();
  if (!outcome.ok()) {
    Log().warning("Failed to dispose platform view " + std::to_string(args_.id) + ": " + outcome.error().text());
  }
}

std::shared_ptr<PlatformViewController> InitExpensivePlatformView(PlatformViewController::Args args) {
  return std::make_shared<ExpensivePlatformViewController>(std::move(args));
}

std::unique_ptr<State> PlatformViewLink::createState() const { return std::make_unique<PlatformViewLinkState>(); }

std::shared_ptr<RenderObject> PlatformViewSurface::createRenderObject(BuildContext&) const {
  return std::make_shared<RenderPlatformViewSurface>(controller_);
}

void PlatformViewSurface::updateRenderObject(BuildContext&, RenderObject& renderObject) const {
  static_cast<RenderPlatformViewSurface&>(renderObject).setController(controller_);
}

void RenderPlatformViewSurface::setController(std::shared_ptr<PlatformViewController> controller) {
  // An update may pass the same controller again, which needs no repaint.
  if (controller == controller_) return;
  controller_ = std::move(controller);
  markNeedsPaint();
}

}  // namespace toolkit
