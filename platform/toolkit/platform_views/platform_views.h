// platform/toolkit/platform_views/platform_views.h
//
// Platform views: views of the native host shown inside the component tree.
// - PlatformViewsRegistry: the process-wide source of platform view ids;
// - PlatformViewController: one view of the host, made with an id, a view
//   type, a layout direction and creation parameters (bytes of the standard
//   message codec). create() asks the host for it ("create" with id,
//   viewType, direction and params on the channel kChannel); dispose()
//   releases it ("dispose" with id). A failed create is logged and the view
//   stays uncreated: its surface shows nothing;
// - InitExpensivePlatformView(): a hybrid-composition controller;
// - PlatformViewLink: a component that, when it is first built, takes an id
//   from the registry, asks its creation callback for the controller and
//   shows the surface its factory builds for it; when it leaves the tree the
//   controller is disposed;
// - PlatformViewSurface: the area of the view: it fills its constraints, is
//   hit opaquely (nothing below it sees a pointer inside it) and has no
//   gesture recognizers of its own.
//
// Example:
//   auto link = toolkit::Make<toolkit::PlatformViewLink>(toolkit::PlatformViewLink::Args{
//       .viewType = "web_view",
//       .onCreatePlatformView = [](const toolkit::PlatformViewCreationParams& p) {
//         auto c = toolkit::InitExpensivePlatformView({.id = p.id, .viewType = p.viewType,
//             .layoutDirection = toolkit::TextDirection::kRtl,
//             .creationParams = toolkit::EncodableMap{{"web_view_id", 0}}});
//         c->addOnPlatformViewCreatedListener(p.onPlatformViewCreated);
//         c->create().detach();
//         return c;
//       },
//       .surfaceFactory = [](toolkit::BuildContext&, std::shared_ptr<toolkit::PlatformViewController> c) {
//         return toolkit::Make<toolkit::PlatformViewSurface>(c);
//       }});
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/toolkit/channels/encodable_value.h"
#include "platform/toolkit/runtime/future.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/framework.h"

namespace toolkit {

// PlatformViewsRegistry::getNextPlatformViewId()
//
// Ids start at 0 and are never reused within the process (thread-safe).
class PlatformViewsRegistry {
 public:
  static int getNextPlatformViewId();
};

class PlatformViewController {
 public:
  // The host's method channel of platform views.
  static constexpr const char* kChannel = "toolkit/platform_views";

  struct Args {
    int id = 0;
    std::string viewType;
    TextDirection layoutDirection = TextDirection::kLtr;
    // Encoded with the standard message codec; null sends no bytes.
    EncodableValue creationParams{};
  };

  explicit PlatformViewController(Args args);
  virtual ~PlatformViewController() = default;
  PlatformViewController(const PlatformViewController&) = delete;
  PlatformViewController& operator=(const PlatformViewController&) = delete;

  int viewId() const { return args_.id; }
  const std::string& viewType() const { return args_.viewType; }
  TextDirection layoutDirection() const { return args_.layoutDirection; }
  bool isCreated() const { return created_; }
  bool isDisposed() const { return disposed_; }
  // Whether the view takes part in the host's composition of the frame.
  virtual bool isHybridComposition() const { return false; }

  // Called with the id once the host has created the view.
  void addOnPlatformViewCreatedListener(std::function<void(int)> listener);

  // Asks the host for the view. Completes when the host answered; a refusal
  // is logged and leaves the view uncreated (the future still completes).
  // Creating twice, or after dispose(), does nothing.
  [[nodiscard]] Future<void> create();
  // Releases the view at the host (once; a view never created sends nothing).
  [[nodiscard]] Future<void> dispose();

 private:
  Args args_;
  bool creating_ = false;
  bool created_ = false;
  bool disposed_ = false;
  std::vector<std::function<void(int)>> createdListeners_;
};

// A controller of a hybrid-composition view.
std::shared_ptr<PlatformViewController> InitExpensivePlatformView(PlatformViewController::Args args);

struct PlatformViewCreationParams {
  int id = 0;
  std::string viewType;
  // The link's creation callback: hand it to the controller's created listeners.
  std::function<void(int)> onPlatformViewCreated;
};

class PlatformViewLink : public StatefulComponent {
 public:
  using CreateCallback =
      std::function<std::shared_ptr<PlatformViewController>(const PlatformViewCreationParams& params)>;
  using SurfaceFactory =
      std::function<ComponentRef(BuildContext& context, std::shared_ptr<PlatformViewController> controller)>;

  struct Args {
    std::string viewType;
    CreateCallback onCreatePlatformView;
    SurfaceFactory surfaceFactory;
    KeyRef key{};
  };
  explicit PlatformViewLink(Args args) : StatefulComponent(args.key), args_(std::move(args)) {}
  const Args& args() const { return args_; }
  std::unique_ptr<State> createState() const override;

 private:
  Args args_;
};

class PlatformViewSurface : public LeafRenderObjectComponent {
 public:
  explicit PlatformViewSurface(std::shared_ptr<PlatformViewController> controller, KeyRef key = nullptr)
      : LeafRenderObjectComponent(std::move(key)), controller_(std::move(controller)) {}
  const std::shared_ptr<PlatformViewController>& controller() const { return controller_; }
  std::shared_ptr<RenderObject> createRenderObject(BuildContext& context) const override;
  void updateRenderObject(BuildContext& context, RenderObject& renderObject) const override;

 private:
  std::shared_ptr<PlatformViewController> controller_;
};

// The render box of a surface.
class RenderPlatformViewSurface : public RenderBox {
 public:
  explicit RenderPlatformViewSurface(std::shared_ptr<PlatformViewController> controller)
      : controller_(std::move(controller)) {}
  const std::shared_ptr<PlatformViewController>& controller() const { return controller_; }
  void setController(std::shared_ptr<PlatformViewController> controller);
  // The host paints the view; the surface itself paints nothing.
  void paint(PaintingContext&, Offset) override {}

 protected:
  bool sizedByParent() const override { return true; }
  void performResize() override { setSize(constraints().biggest()); }
  void performLayout() override {}
  bool hitTestSelf(Offset) override { return true; }

 private:
  std::shared_ptr<PlatformViewController> controller_;
};

}  // namespace toolkit
