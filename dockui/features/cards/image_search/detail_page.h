// dockui/features/cards/image_search/detail_page.h
//
// One page of the image detail list: the image large on the right with the
// copyright notice under it, its title, visit link and typed annotations
// (recipe, video or product, else the source's summary) on the left, and the
// related images below when the page may have them.
// - ScrollingStatus / ListenableScrollController: the detail list's page
//   controller, which keeps its attached positions in an observable list and
//   derives from their is-scrolling flags whether the pages move (unknown
//   with no position attached, else scrolling when one moves, else idle);
// - relativeHeight(H): (H - 44) × 0.8 clamped to [1, 10000], the height the
//   page's image and annotations are laid out against;
// - isHugeImage(image): width × height ≥ 2304000 pixels;
// - primaryImagePlan(item, h, d): whether the thumbnail alone is shown (the
//   item has one and it is at least 500 × d wide and h × d high, or the full
//   image is huge) and, when it is not, the full image's decode size
//   c = min(500 d, min(height, h d) × ratio) wide and c / ratio high;
// - textWithMargin(text, ...): a text in a style (20 px secondary grey by
//   default) with ellipsis after `maxLines`, inside optional top and right
//   margins;
// - relatedImageTitleTextStyle(theme): 24 px on 32 px lines, 0xFF3C4043
//   (light) / 0xFFE8EAED (dark);
// - ImageSearchAnnotationsWidget: the title, visit link and typed
//   annotations of an item, faded in one after another (from 600 ms, 100 ms
//   apart) when it animates;
// - RelatedImages: the related carousel of a page; it takes a new list only
//   while the pages stand still, so a carousel never changes under a swipe;
// - ImageSearchDetailPage: the page itself.
//
// Example (a 4000 × 3000 image without thumbnail on an 800 high screen):
//   auto plan = primaryImagePlan(item, relativeHeight(800), 1.0);
//   plan.thumbnailAlone;                   // false
//   plan.cacheWidth, plan.cacheHeight;     // 500, 375
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dockui/features/cards/image_search/image_models.h"
#include "dockui/presenter/animation/animation_sequence.h"
#include "dockui/presenter/widgets.theme/theme.h"
#include "platform/toolkit/foundation/listenable.h"
#include "platform/toolkit/runtime/future.h"
#include "platform/toolkit/painting/text.h"
#include "platform/toolkit/scrolling/lists.h"
#include "platform/toolkit/widgets/framework.h"

namespace dockui::features::cards::image_search {

enum class ScrollingStatus { unknown, idle, scrolling };

class ListenableScrollController final : public toolkit::PageController {
 public:
  explicit ListenableScrollController(int initialPage = 0) : toolkit::PageController(initialPage) {}
  ~ListenableScrollController() override;

  std::unique_ptr<toolkit::ScrollPosition> createScrollPosition(toolkit::ScrollPhysicsRef physics,
                                                                toolkit::AxisDirection direction) override;
  std::shared_ptr<toolkit::ValueListenable<ScrollingStatus>> scrollingStatus() const { return status_; }

 private:
  struct Watched {
    const toolkit::ScrollPosition* position;
    std::shared_ptr<toolkit::ValueNotifier<bool>> isScrolling;
    toolkit::ListenerRef listener;
  };
  // Drops the positions that are no longer attached and derives the status
  // from the rest (`justCreated` counts as attached).
  void updateStatus(const toolkit::ScrollPosition* justCreated = nullptr);

  std::vector<Watched> watched_;
  std::shared_ptr<toolkit::ValueNotifier<ScrollingStatus>> status_ =
      std::make_shared<toolkit::ValueNotifier<ScrollingStatus>>(ScrollingStatus::unknown);
};

inline constexpr int kPrimaryImageVisualElement = 65575;
inline constexpr double kHugeImagePixels = 2304000;
inline constexpr double kPrimaryImageMaxWidth = 500;
inline constexpr double kPrimaryImageMinSide = 215;
inline constexpr double kRelatedImagesHeight = 500;
inline constexpr double kRelatedCarouselTopPadding = 24;

double relativeHeight(double screenHeight);
bool isHugeImage(const ::orrindale::api::core_types::Image& image);

struct PrimaryImagePlan {
  bool thumbnailAlone = false;
  // The full image's decode size; unset when the thumbnail is shown alone.
  std::optional<int> cacheWidth;
  std::optional<int> cacheHeight;
};
PrimaryImagePlan primaryImagePlan(const ::orrindale::api::client_op::ui::ImageItem& item, double h,
                                  double devicePixelRatio);

struct TextWithMarginArgs {
  int maxLines = 1;
  double rightMargin = 0;
  std::optional<toolkit::TextStyle> textStyle{};
  double topMargin = 0;
};
toolkit::ComponentRef textWithMargin(const std::string& text, TextWithMarginArgs args = {});

toolkit::TextStyle relatedImageTitleTextStyle(const presenter::TLTheme& theme);

class ImageSearchAnnotationsWidget final
    : public presenter::OnMountAnimationSequenceControllerMixin<toolkit::StatelessComponent> {
 public:
  using OnTap = std::function<toolkit::Future<void>()>;
  ImageSearchAnnotationsWidget(::orrindale::api::client_op::ui::ImageItem item, bool animate, OnTap onAttributionTap,
                               toolkit::KeyRef key = nullptr);
  std::shared_ptr<presenter::AnimationSequenceController> animationSequenceController() const override {
    return controller_;
  }
  bool animate() const { return animate_; }
  toolkit::ComponentRef build(toolkit::BuildContext& context) const override;

 private:
  ::orrindale::api::client_op::ui::ImageItem item_;
  bool animate_;
  OnTap onAttributionTap_;
  std::shared_ptr<presenter::AnimationSequenceController> controller_ =
      std::make_shared<presenter::AnimationSequenceController>();
};

// What a page's related carousel shares with the detail list: the list sets
// what a tapped card opens, the carousel its two scrolls once it runs. A
// scroll that is not set yet does nothing.
struct RelatedCarouselCallbacks {
  std::function<void(int index)> openImageDetail;
  std::function<void()> scrollLeft;
  std::function<void()> scrollRight;
};

// Builds the related-images carousel over the list it is given.
using RelatedCarouselBuilder = std::function<toolkit::ComponentRef(
    const std::shared_ptr<toolkit::ValueListenable<isproto::ImageList>>& list,
    const std::shared_ptr<RelatedCarouselCallbacks>& callbacks)>;

class RelatedImages final : public toolkit::StatefulComponent {
 public:
  struct Args {
    isproto::ImageList list;
    std::shared_ptr<toolkit::ValueListenable<ScrollingStatus>> scrollingStatus;
    std::shared_ptr<RelatedCarouselCallbacks> callbacks{};
    RelatedCarouselBuilder carousel{};
    toolkit::KeyRef key{};
  };
  explicit RelatedImages(Args args) : toolkit::StatefulComponent(args.key), args_(std::move(args)) {}
  const Args& args() const { return args_; }
  std::unique_ptr<toolkit::State> createState() const override;

 private:
  Args args_;
};

class ImageSearchDetailPage final : public toolkit::StatelessComponent {
 public:
  struct Args {
    isproto::ImageDetailPage page;
    std::shared_ptr<toolkit::ScrollController> scrollController{};
    std::shared_ptr<toolkit::ValueListenable<ScrollingStatus>> scrollingStatus{};
    bool firstPage = false;
    ImageSearchAnnotationsWidget::OnTap onAttributionTap{};
    std::shared_ptr<RelatedCarouselCallbacks> carouselCallbacks{};
    RelatedCarouselBuilder relatedCarousel{};
    toolkit::KeyRef key{};
  };
  explicit ImageSearchDetailPage(Args args) : toolkit::StatelessComponent(args.key), args_(std::move(args)) {}
  const Args& args() const { return args_; }
  toolkit::ComponentRef build(toolkit::BuildContext& context) const override;

 private:
  Args args_;
};

}  // namespace dockui::features::cards::image_search
