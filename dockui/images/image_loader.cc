/*
 * Runs one image load as a small state machine: loading, then transitioning and done, or error. A
 * dependency change or a new provider leads to loadImage(), which attaches one long-lived listener
 * to the resolved stream; the stream's answer moves the phase on, and build() turns the phase into
 * components. The first frame drops the stream and starts a fade whose completion ends the
 * transition. The stream, the fade objects and the phase belong together, so they are cleared
 * together in resetState() before another load begins.
 */
#include "dockui/images/image_loader.h"

#include <algorithm>
#include <utility>

#include "platform/toolkit/animation/transitions.h"
#include "platform/toolkit/runtime/isolate.h"
#include "platform/toolkit/widgets/basic.h"

namespace dockui::images {

// One function shared by all loaders. The start and the end of a load both go through it, so
// replacing it while a load runs measures between two clocks.
std::function<toolkit::Instant()> ImageLoader::now = [] { return toolkit::Isolate::Current().now(); };

// The base class reads args.key before args is moved into the member, as bases are initialised
// first. After that the checks must read args_, since args is moved from.
ImageLoader::ImageLoader(Args args) : StatefulComponent(args.key), args_(std::move(args)) {
  if (!args_.image) throw toolkit::ArgumentError::NotNull("image");
  if (!args_.fadeCurve) throw toolkit::ArgumentError::NotNull("fadeCurve");
  if (args_.maxFadeDuration < toolkit::Duration::zero()) {
    throw toolkit::ArgumentError("Must not be negative", "maxFadeDuration");
  }
}

std::unique_ptr<toolkit::State> ImageLoader::createState() const {
  return std::make_unique<internal::ImageLoaderState>();
}

namespace internal {

// The return after the switch serves a value outside the enumerators, which a cast can produce.
std::string ToString(ImageLoadingState state) {
  switch (state) {
    case ImageLoadingState::kLoading:
      return "loading";
    case ImageLoadingState::kTransitioning:
      return "transitioning";
    case ImageLoadingState::kDone:
      return "done";
    case ImageLoadingState::kError:
      return "error";
  }
  return "unknown";
}

// The message is built for the base class before original_ exists, so it reads the parameter and
// not the member.
ImageLoaderError::ImageLoaderError(const toolkit::AsyncError& original)
    : toolkit::Error(toolkit::ErrorKind::kOther,
                     "ImageLoader caught this issue " + original.text() + ".\nThis was the originating stack " +
                         original.stackTrace.toString() + ".\nIgnore the current stack given below."),
      original_(original) {}

// The listener is created once and kept for the whole life of the state, because the same object
// has to be handed to addListener and later to removeListener. The frame itself is ignored: the
// image view draws it, and only its arrival matters here.
void ImageLoaderState::initState() {
  imageStreamListener_.emplace([this](const toolkit::ImageInfo&, bool) { onImageUpdated(); },
                               [this](const toolkit::AsyncError& error) { onError(error); });
  resetState();
}

void ImageLoaderState::didChangeDependencies() {
  toolkit::TickerProviderState<ImageLoader>::didChangeDependencies();
  loadImage();
}

// Only the providers are compared, so a new width, height, curve or error builder alone does not
// restart the load; build() reads those from the current component.
void ImageLoaderState::didUpdateComponent(const toolkit::Component& oldComponent) {
  const auto& old = static_cast<const ImageLoader&>(oldComponent);
  if (!toolkit::ProvidersEqual(old.args().image->image(), component().args().image->image())) loadImage();
}

// The listener and the fade go first, because both call back into this state and the controller
// uses it as its ticker source.
void ImageLoaderState::dispose() {
  resetState();
  toolkit::TickerProviderState<ImageLoader>::dispose();
}

// Can be called with no fade running, and again after a release. The status listener comes off
// before the controller is disposed, while the controller still exists.
void ImageLoaderState::releaseFade() {
  if (fadeController_) {
    fadeController_->removeStatusListener(transitionListener_);
    fadeController_->dispose();
  }
  fadeController_.reset();
  fadeAnimation_.reset();
  transitionListener_.reset();
}

// Also restarts the loading clock, so it has to run right before a load begins. Dereferencing the
// listener is fine here because a stream is only stored after initState() has created it.
void ImageLoaderState::resetState() {
  loadingStartTime_ = ImageLoader::now();
  loadingDuration_.reset();
  if (imageStream_) imageStream_->removeListener(*imageStreamListener_);
  imageStream_.reset();
  state_ = ImageLoadingState::kLoading;
  releaseFade();
}

void ImageLoaderState::loadImage() {
  const toolkit::ImageView& view = *component().args().image;
  const toolkit::ImageDrawing& drawing = view.args().drawing;
  std::optional<toolkit::Size> size;
  // A size is passed on only when both sides are known; one side alone leaves it unset.
  if (drawing.width && drawing.height) size = toolkit::Size{*drawing.width, *drawing.height};
  toolkit::ImageStream stream = view.image()->resolve(toolkit::CreateLocalImageConfiguration(context(), size));
  // The same load: keep waiting for it, or keep showing its failure.
  if (imageStream_ && imageStream_->key() == stream.key()) return;
  // Must come before the new stream is stored: it takes the listener off the stream that
  // imageStream_ still holds.
  resetState();
  // Stored before the listener is added, since onImageUpdated() may run inside addListener and
  // needs imageStream_ to detach itself.
  imageStream_ = stream;
  // A load that is already done answers inside addListener.
  imageStream_->addListener(*imageStreamListener_);
}

void ImageLoaderState::change(const std::function<void()>& update) {
  if (mounted()) {
    setState(update);
  } else {
    update();
  }
}

void ImageLoaderState::onImageUpdated() {
  change([this] {
    // Later frames are the shown image view's own business.
    if (imageStream_) imageStream_->removeListener(*imageStreamListener_);
    imageStream_.reset();
    // A clock that went back counts as no time at all.
    loadingDuration_ = std::max(toolkit::Duration::zero(), ImageLoader::now() - loadingStartTime_);
    state_ = ImageLoadingState::kTransitioning;
    releaseFade();
    // The shorter of the two times wins: with a maximum of 300 ms, a load of 120 ms fades for 120
    // ms and one of 2 s for 300 ms. A maximum of zero gives a fade of no length.
    fadeController_ = toolkit::AnimationController::Make(
        {.duration = std::min(component().args().maxFadeDuration, *loadingDuration_), .vsync = this});
    fadeAnimation_ = std::make_shared<toolkit::CurvedAnimation>(fadeController_, component().args().fadeCurve);
    transitionListener_ =
        toolkit::MakeStatusListener([this](toolkit::AnimationStatus status) { onImageTransition(status); });
    // Added before forward(), so that even a fade that completes at once is noticed.
    fadeController_->addStatusListener(transitionListener_);
    fadeController_->forward(0.0).detach();
  });
}

// Completion is the only status that matters. Releasing the fade together with the phase change is
// possible because build() no longer uses fadeAnimation_ once the phase is kDone.
void ImageLoaderState::onImageTransition(toolkit::AnimationStatus status) {
  if (status != toolkit::AnimationStatus::kCompleted) return;
  change([this] {
    state_ = ImageLoadingState::kDone;
    releaseFade();
  });
}

void ImageLoaderState::onError(const toolkit::AsyncError& error) {
  const auto* fault = toolkit::ErrorAs<toolkit::Error>(error.error);
  // Only a toolkit error that is not a programming error counts as a failed load. Anything else,
  // including a thrown object of a foreign type, is thrown on with its original stack in the text.
  if (fault == nullptr || fault->isProgrammingError()) throw ImageLoaderError(error);
  change([this] { state_ = ImageLoadingState::kError; });
}

toolkit::ComponentRef ImageLoaderState::emptyBox(toolkit::ComponentRef child) const {
  const toolkit::ImageDrawing& drawing = component().args().image->args().drawing;
  return toolkit::Make<toolkit::SizedBox>(drawing.width, drawing.height, std::move(child));
}

// The transitioning branch relies on onImageUpdated() having set fadeAnimation_ in the same update
// as the phase. Without an error builder the failure box simply has no child.
toolkit::ComponentRef ImageLoaderState::build(toolkit::BuildContext& context) {
  const ImageLoader::Args& args = component().args();
  switch (state_) {
    case ImageLoadingState::kLoading:
      return emptyBox();
    case ImageLoadingState::kTransitioning:
      return toolkit::Stack::Make({.alignment = toolkit::Alignment::Center(),
                                   .clipBehavior = toolkit::Clip::kHardEdge,
                                   .children = {emptyBox(), toolkit::Make<toolkit::FadeTransition>(fadeAnimation_,
                                                                                                   args.image)}});
    case ImageLoadingState::kDone:
      return args.image;
    case ImageLoadingState::kError:
      return emptyBox(args.errorBuilder ? args.errorBuilder(context) : nullptr);
  }
  return emptyBox();
}

}  // namespace internal

}  // namespace dockui::images
