/*
 * Runs the slideshow from one zero-based photo index, a hero URL and one animation controller. The
 * timer starts the slide; when the controller completes, its status listener moves the index on,
 * clears the hero URL, puts the controller back to its start and reports the index. build() lays
 * the next photo over the current one, a full width to the right while the controller is at its
 * start, so the reset after a slide leaves the same picture in view. The model listener must exist
 * before the state listens to a model, and both listeners come off before the controller is
 * disposed.
 */
#include "dockui/features/answers/local_place/screens/slideshow.h"

#include "dockui/presenter/feature_headers/feature_headers.h"
#include "dockui/presenter/widgets.hero_transition/hero_transition.h"
#include "dockui/presenter/widgets.visual_element/rilk_visual_element.h"
#include "dockui/presenter/widgets.theme/theme.h"
#include "dockui/presenter/widgets.image/tl_image.h"
#include "dockui/visualelements/ve_types.h"
#include "platform/toolkit/animation/curves.h"
#include "platform/toolkit/animation/transitions.h"
#include "platform/toolkit/animation/tween.h"
#include "platform/toolkit/images/image_view.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/binding.h"

namespace dockui::features::answers::local_place {

namespace {

using toolkit::ComponentRef;
using toolkit::Make;

}  // namespace

std::unique_ptr<toolkit::State> SlideshowWidget::createState() const { return std::make_unique<SlideshowWidgetState>(); }

int SlideshowWidgetState::photoCount() const { return component().model()->value()->place().imageitems_size(); }

// Wraps the index into 0 to count - 1, negative values included: of 5 photos, 7 gives 2 and -1
// gives 4. Without photos the index is 0, which also avoids a division by zero.
void SlideshowWidgetState::setCurrentImageIndex(int index) {
  const int count = photoCount();
  currentImageIndex_ = count == 0 ? 0 : ((index % count) + count) % count;
}

// With a single photo the next one is the photo itself: (0 + 1) % 1 is 0.
int SlideshowWidgetState::nextImageIndex() const {
  const int count = photoCount();
  return count == 0 ? 0 : (currentImageIndex_ + 1) % count;
}

// The index must lie within the model's present photos; imagesChanged() wraps it again when a new
// value arrives.
std::string SlideshowWidgetState::currentImageUrl() const {
  if (photoCount() == 0) return "";
  return component().model()->value()->place().imageitems(currentImageIndex_).image().sourceurl();
}

std::string SlideshowWidgetState::nextImageUrl() const {
  if (photoCount() == 0) return "";
  return component().model()->value()->place().imageitems(nextImageIndex()).image().sourceurl();
}

bool SlideshowWidgetState::shouldAnimate() {
  if (photoCount() <= 1) return false;
  // The media query above this widget decides; the window's accessibility setting counts when
  // there is none.
  const toolkit::MediaQueryData* media = toolkit::MediaQuery::MaybeOf(context());
  const bool disabled = media ? media->disableAnimations()
                              : toolkit::Binding::instance().window().accessibilityFeatures().disableAnimations();
  return !disabled;
}

// Moves the one listener from the old model to the new one, so a replaced model no longer calls
// this state. A null model just ends the listening, as dispose() needs.
void SlideshowWidgetState::listenTo(const std::shared_ptr<SlideshowModelListenable>& model) {
  if (listened_ && modelListener_) listened_->removeListener(modelListener_);
  listened_ = model;
  if (listened_) listened_->addListener(modelListener_);
}

void SlideshowWidgetState::initState() {
  const SlideshowModelRef model = component().model()->value();
  setCurrentImageIndex(model->firstshownimageindex());
  heroUrl_ = model->herourl();
  animationController_ = toolkit::AnimationController::Make({.duration = kSlideTime, .vsync = this});
  // The offset runs from (1, 0), one picture width to the right, to (0, 0), eased at both ends:
  // half way through the 250 ms the picture is half in.
  nextImagePosition_ = toolkit::Animate<toolkit::Offset>(
      animationController_,
      toolkit::Chain<toolkit::Offset>(toolkit::MakeTween(toolkit::Offset(1, 0), toolkit::Offset(0, 0)),
                                      std::make_shared<const toolkit::CurveTween>(
                                          std::make_shared<toolkit::Cubic>(0.42, 0.0, 0.58, 1.0))));
  // Kept in a member because removing the listener takes the same pointer that was added.
  modelListener_ = std::make_shared<const std::function<void()>>([this] { imagesChanged(); });
  listenTo(component().model());
  statusListener_ = std::make_shared<const toolkit::StatusListener>([this](toolkit::AnimationStatus status) {
    // Other statuses are ignored, so putting the controller back to its start doesn't move the
    // index.
    if (status == toolkit::AnimationStatus::kCompleted) advanceToNextImage();
  });
  animationController_->addStatusListener(statusListener_);
  if (shouldAnimate()) startTimer();
}

void SlideshowWidgetState::startTimer() {
  // Cancelling first keeps at most one timer pending, however often this is called.
  timer_.cancel();
  timer_ = toolkit::Timer::Run(kInterval, [this] { timerFired(); });
}

void SlideshowWidgetState::timerFired() {
  if (!mounted()) return;
  // The future isn't awaited: the status listener handles the end of the slide. The next interval
  // starts together with the slide, so photos change 20 s apart, not 20.25 s.
  animationController_->forward().detach();
  startTimer();
}

void SlideshowWidgetState::advanceToNextImage() {
  setCurrentImageIndex(currentImageIndex_ + 1);
  // The card's picture stood for the photo shown first only.
  heroUrl_.clear();
  updateSlideshowWithCurrentImage();
}

// The index must be moved before this runs: the reset sends the upper picture back to the right,
// and the lower one must by then show the photo that has just slid in.
void SlideshowWidgetState::updateSlideshowWithCurrentImage() {
  setState([this] {
    animationController_->reset();
    if (const auto& report = component().onDisplayedImage()) report(currentImageIndex_);
  });
}

// Drops a slide under way and keeps the position where it still exists: index 6 wraps to 2 when
// the new value holds 4 photos.
void SlideshowWidgetState::imagesChanged() {
  if (!mounted()) return;
  setState([this] {
    animationController_->reset();
    // The new value may hold fewer photos.
    setCurrentImageIndex(currentImageIndex_);
    // Cancelled before the check, as a value with one photo or none must stop the slideshow.
    // Otherwise a full interval starts again.
    timer_.cancel();
    if (shouldAnimate()) startTimer();
  });
}

void SlideshowWidgetState::didUpdateComponent(const toolkit::Component& oldComponent) {
  const auto& old = static_cast<const SlideshowWidget&>(oldComponent);
  // Compares the listenables, not their values. With the same one, the state goes back to the
  // model's first shown photo and hero URL; another one starts at photo 0.
  if (old.model() == component().model()) {
    const SlideshowModelRef model = component().model()->value();
    setCurrentImageIndex(model->firstshownimageindex());
    heroUrl_ = model->herourl();
    if (heroUrl_.empty()) updateSlideshowWithCurrentImage();
    return;
  }
  listenTo(component().model());
  setCurrentImageIndex(0);
  animationController_->reset();
  if (shouldAnimate()) startTimer();
}

void SlideshowWidgetState::deactivate() {
  // A timer left running would fire on a state taken out of the tree.
  timer_.cancel();
  toolkit::SingleTickerProviderState<SlideshowWidget>::deactivate();
}

void SlideshowWidgetState::dispose() {
  listenTo(nullptr);
  timer_.cancel();
  // Taken off before the reset, so no status reaches this state during teardown. The base class
  // goes last because it supplies the controller's ticker.
  animationController_->removeStatusListener(statusListener_);
  animationController_->reset();
  animationController_->dispose();
  toolkit::SingleTickerProviderState<SlideshowWidget>::dispose();
}

ComponentRef SlideshowWidgetState::mainImage() const {
  if (heroUrl_.empty()) return presenter::TLImage::autoSizeImage(currentImageUrl(), toolkit::BoxFit::kCover);
  return Make<presenter::TLImage>(
      presenter::TLImage::Args{.image = toolkit::ImageView::Network(heroUrl_, {.fit = toolkit::BoxFit::kCover}),
                               .fadeInDuration = toolkit::Milliseconds(350),
                               .placeholder = Make<presenter::TLPulsingAnimationWidget>()});
}

ComponentRef SlideshowWidgetState::build(toolkit::BuildContext& context) {
  const presenter::TLTheme theme = presenter::TLTheme::of(context);
  const SlideshowModelRef model = component().model()->value();
  // The next photo is in the tree during the whole wait, so it can load before its slide. Until it
  // has loaded, its placeholder takes no room and the current photo stays visible.
  ComponentRef next = Make<toolkit::SlideTransition>(
      nextImagePosition_,
      presenter::TLImage::autoSizeImage(nextImageUrl(), toolkit::BoxFit::kCover,
                                        {.placeholder = toolkit::SizedBox::Shrink()}));
  // The clip hides the next photo while it waits beyond the right edge.
  ComponentRef card = presenter::placeImageCard(
      theme, Make<toolkit::ClipRect>(toolkit::Stack::Make({.fit = toolkit::StackFit::kExpand, .children = {mainImage(), next}})));
  ComponentRef hero = Make<presenter::HeroTransition>(presenter::HeroTransition::Args{
      .child = card, .tag = model->place().featureid(), .viewTransition = presenter::ViewTransitionType::none});
  const SlideshowWidget::OnTap onTap = component().onTap();
  return Make<presenter::RilkVisualElement>(
      visualelements::VisualElementType(SlideshowWidget::kVeType),
      presenter::RilkVisualElement::Args{
          .childBuilder = [hero, onTap](const visualelements::VisualElementController& ve) -> ComponentRef {
            return toolkit::GestureDetector::Make({.onTap =
                                                       [ve, onTap] {
                                                         // Logged before the tap function runs, since that
                                                         // may leave the page. Without a function the tap is
                                                         // still logged.
                                                         visualelements::logTap(ve);
                                                         if (onTap) onTap();
                                                       },
                                                   .child = hero});
          }});
}

}  // namespace dockui::features::answers::local_place
