// ImageLoader: shows an image that has to be loaded (as a rule from the
// network) without making the layout jump. While the image loads it takes an
// empty box of the image's width and height; when the first frame arrives it
// fades the image in over that box, for as long as the load took but never
// longer than `maxFadeDuration`; when the load fails it shows what
// `errorBuilder` builds (or nothing) in a box of the same size. It never
// retries by itself: only a reconfiguration or a dependency change that
// resolves to another load starts a new one.
//
// Example:
//   dockui::images::ImageLoader::Make({
//       .image = toolkit::ImageView::Network(url, {.width = 48, .height = 48}),
//       .errorBuilder = [](toolkit::BuildContext&) { return toolkit::ImageView::Asset("icon.png"); },
//       .maxFadeDuration = toolkit::Milliseconds(300)});
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/toolkit/animation/animation.h"
#include "platform/toolkit/animation/curves.h"
#include "platform/toolkit/animation/ticker.h"
#include "platform/toolkit/runtime/clock.h"
#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/images/image_stream.h"
#include "platform/toolkit/images/image_view.h"
#include "platform/toolkit/widgets/framework.h"

namespace dockui::images {

class ImageLoader : public toolkit::StatefulComponent {
 public:
  using ErrorBuilder = std::function<toolkit::ComponentRef(toolkit::BuildContext& context)>;
  struct Args {
    // The image to show, with its provider, width and height.
    std::shared_ptr<const toolkit::ImageView> image{};
    ErrorBuilder errorBuilder{};
    toolkit::Duration maxFadeDuration{};
    toolkit::CurveRef fadeCurve = toolkit::Curves::Linear();
    toolkit::KeyRef key{};
  };
  // An ArgumentError without an image or with a negative maximum fade.
  explicit ImageLoader(Args args);
  static std::shared_ptr<const ImageLoader> Make(Args args) {
    return std::make_shared<const ImageLoader>(std::move(args));
  }
  const Args& args() const { return args_; }
  std::unique_ptr<toolkit::State> createState() const override;

  // The clock every loading time is measured with: the current isolate's
  // clock unless replaced.
  static std::function<toolkit::Instant()> now;

 private:
  Args args_;
};

namespace internal {

enum class ImageLoadingState { kLoading, kTransitioning, kDone, kError };
std::string ToString(ImageLoadingState state);

// A fault of the image stream that is not a load failure (a programming
// error): it carries the original fault and the stack it was raised on.
class ImageLoaderError : public toolkit::Error {
 public:
  explicit ImageLoaderError(const toolkit::AsyncError& original);
  const toolkit::AsyncError& original() const { return original_; }
  std::string typeName() const override { return "ImageLoaderError"; }
  bool isProgrammingError() const override { return true; }
  // "ImageLoader caught this issue <fault>.\nThis was the originating stack
  // <stack>.\nIgnore the current stack given below."
  std::string toString() const override { return message(); }

 private:
  toolkit::AsyncError original_;
};

class ImageLoaderState : public toolkit::TickerProviderState<ImageLoader> {
 public:
  void initState() override;
  void didChangeDependencies() override;
  void didUpdateComponent(const toolkit::Component& oldComponent) override;
  void dispose() override;
  toolkit::ComponentRef build(toolkit::BuildContext& context) override;

  ImageLoadingState phase() const { return state_; }
  std::optional<toolkit::Duration> loadingDuration() const { return loadingDuration_; }
  const std::shared_ptr<toolkit::AnimationController>& fadeController() const { return fadeController_; }

 private:
  void resetState();
  void loadImage();
  void onImageUpdated();
  void onImageTransition(toolkit::AnimationStatus status);
  void onError(const toolkit::AsyncError& error);
  void releaseFade();
  // Applies `change` and asks for a rebuild; before the state is mounted
  // the coming first build shows it anyway.
  void change(const std::function<void()>& update);
  toolkit::ComponentRef emptyBox(toolkit::ComponentRef child = nullptr) const;

  ImageLoadingState state_ = ImageLoadingState::kLoading;
  toolkit::Instant loadingStartTime_{};
  std::optional<toolkit::Duration> loadingDuration_;
  std::optional<toolkit::ImageStream> imageStream_;
  std::optional<toolkit::ImageStreamListener> imageStreamListener_;
  std::shared_ptr<toolkit::AnimationController> fadeController_;
  toolkit::AnimationRef<double> fadeAnimation_;
  toolkit::StatusListenerRef transitionListener_;
};

}  // namespace internal

}  // namespace dockui::images
