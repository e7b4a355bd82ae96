// dockui/features/answers/local_place/screens/slideshow.h
//
// SlideshowWidget: the first image cell of the place detail page. It shows
// one photo of the place at a time and, every 20 s while the place has more
// than one photo and the platform allows animations, slides the next photo in
// from the right over 250 ms, then reports the index now shown. Opened from
// the carousel, the card's picture (the model's hero URL) stands for the first
// photo until the first slide. A tap logs on the element and runs the tap
// function.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "dockui/framework/ref.h"
#include "orrindale/ferrane/tidelantern/features/local_place/local_place_models.pb.h"
#include "platform/toolkit/animation/animation.h"
#include "platform/toolkit/animation/ticker.h"
#include "platform/toolkit/foundation/listenable.h"
#include "platform/toolkit/runtime/isolate.h"
#include "platform/toolkit/widgets/framework.h"

namespace dockui::features::answers::local_place {

using SlideshowModelRef = ferrane::Ref<::orrindale::ferrane::tidelantern::features::local_place::SlideshowModel>;
using SlideshowModelListenable = toolkit::ValueListenable<SlideshowModelRef>;

class SlideshowWidget final : public toolkit::StatefulComponent {
 public:
  static constexpr int kVeType = 89455;
  using OnTap = std::function<void()>;
  using OnDisplayedImage = std::function<void(int index)>;

  SlideshowWidget(std::shared_ptr<SlideshowModelListenable> model, OnTap onTap, OnDisplayedImage onDisplayedImage,
                  toolkit::KeyRef key = nullptr)
      : toolkit::StatefulComponent(std::move(key)),
        model_(std::move(model)),
        onTap_(std::move(onTap)),
        onDisplayedImage_(std::move(onDisplayedImage)) {}
  const std::shared_ptr<SlideshowModelListenable>& model() const { return model_; }
  const OnTap& onTap() const { return onTap_; }
  const OnDisplayedImage& onDisplayedImage() const { return onDisplayedImage_; }
  std::unique_ptr<toolkit::State> createState() const override;

 private:
  std::shared_ptr<SlideshowModelListenable> model_;
  OnTap onTap_;
  OnDisplayedImage onDisplayedImage_;
};

class SlideshowWidgetState final : public toolkit::SingleTickerProviderState<SlideshowWidget> {
 public:
  static constexpr toolkit::Duration kInterval = toolkit::Seconds(20);
  static constexpr toolkit::Duration kSlideTime = toolkit::Milliseconds(250);

  int currentImageIndex() const { return currentImageIndex_; }
  const std::string& heroUrl() const { return heroUrl_; }
  bool timerRunning() const { return timer_.isActive(); }
  // The photos' addresses now shown and waiting to slide in.
  std::string currentImageUrl() const;
  std::string nextImageUrl() const;

  void initState() override;
  void didUpdateComponent(const toolkit::Component& oldComponent) override;
  void deactivate() override;
  void dispose() override;
  toolkit::ComponentRef build(toolkit::BuildContext& context) override;

 private:
  int photoCount() const;
  void setCurrentImageIndex(int index);
  int nextImageIndex() const;
  bool shouldAnimate();
  void startTimer();
  void timerFired();
  void advanceToNextImage();
  void updateSlideshowWithCurrentImage();
  void imagesChanged();
  void listenTo(const std::shared_ptr<SlideshowModelListenable>& model);
  toolkit::ComponentRef mainImage() const;

  int currentImageIndex_ = 0;
  std::string heroUrl_;
  std::shared_ptr<toolkit::AnimationController> animationController_;
  toolkit::AnimationRef<toolkit::Offset> nextImagePosition_;
  toolkit::Timer timer_;
  std::shared_ptr<const std::function<void()>> modelListener_;
  std::shared_ptr<SlideshowModelListenable> listened_;
  toolkit::StatusListenerRef statusListener_;
};

}  // namespace dockui::features::answers::local_place
