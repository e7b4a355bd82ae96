// dockui/features/answers/local_place/screens/place_detail_page.h
//
// The place detail page: one place full-screen, over the themed card
// background, set in by 44.
// - PlaceDetailWidget: the page over the view's model. On the left a scrolling
//   information column (PlaceDetailInfo), on the right a grid 444 wide of up to
//   three image cells (DetailsImageLayout): the slideshow, the map image and
//   the street-view picture, each only when the place has it. Every value of
//   the model rebuilds the inside; the page's animation sequence starts when
//   the page is mounted, so rows and cells fade in and slide up in turn.
// - PlaceDetailInfo: the title (its line limit shrinks with the rows the place
//   has), rating with the about-ratings icon, attributes, then opening hours,
//   phone number, address and summary rows with their icons; a phone number or
//   address taps through the place's action when it has one.
// - DetailsImageLayout: the first cell above a row of the second and third;
//   when cells arrive later the second row (or the third cell) grows in over
//   300 ms after what the sequence already runs. A hidden cell stays in the
//   tree at 0 × 0, so a slideshow keeps running.
// - PlaceDetailControllerBridge: where the page's requests go; the page never
//   awaits them, and a failing one is only logged.
//
// Example:
//   Make<PlaceDetailWidget>(model, bridge, std::make_shared<PlaceDetailInfoKeys>(),
//                           std::make_shared<DetailsImageLayoutKeys>(), overlayDriver);
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "dockui/features/answers/local_place/screens/about_ratings_overlay.h"
#include "dockui/features/answers/local_place/screens/slideshow.h"
#include "dockui/presenter/animation/animation_sequence.h"
#include "orrindale/api/client_op/ui.pb.h"
#include "orrindale/api/core_types.pb.h"
#include "orrindale/ferrane/tidelantern/features/local_place/local_place_interfaces.ferrane.h"
#include "platform/toolkit/animation/animation.h"
#include "platform/toolkit/runtime/future.h"
#include "platform/toolkit/widgets/framework.h"

namespace dockui::features::answers::local_place {

class PlaceDetailControllerBridge {
 public:
  using Place = ::orrindale::api::client_op::ui::ShowLocalPlaceArgs;
  explicit PlaceDetailControllerBridge(
      std::shared_ptr<::orrindale::ferrane::tidelantern::features::local_place::PlaceDetailViewControllerClient> client)
      : client_(std::move(client)) {}
  virtual ~PlaceDetailControllerBridge() = default;
  // Each sends its call to the detail controller and completes with the answer.
  virtual toolkit::Future<void> showImmersiveImages(const Place& place);
  virtual toolkit::Future<void> showImmersiveMap(const Place& place);
  virtual toolkit::Future<void> showImmersiveStreetView(const Place& place);
  virtual toolkit::Future<void> onDisplayedImageChange(int index);
  virtual toolkit::Future<void> executeInteractiveElement(const orrindale::api::core_types::InteractiveElement& element);

 private:
  std::shared_ptr<::orrindale::ferrane::tidelantern::features::local_place::PlaceDetailViewControllerClient> client_;
};

// The keys of the information rows, made with the object.
struct PlaceDetailInfoKeys {
  toolkit::KeyRef title = std::make_shared<const toolkit::GlobalKey>("place detail title");
  toolkit::KeyRef rating = std::make_shared<const toolkit::GlobalKey>("place detail rating");
  toolkit::KeyRef attributes = std::make_shared<const toolkit::GlobalKey>("place detail attributes");
  toolkit::KeyRef openingHours = std::make_shared<const toolkit::GlobalKey>("place detail opening hours");
  toolkit::KeyRef phoneNumber = std::make_shared<const toolkit::GlobalKey>("place detail phone number");
  toolkit::KeyRef address = std::make_shared<const toolkit::GlobalKey>("place detail address");
  toolkit::KeyRef description = std::make_shared<const toolkit::GlobalKey>("place detail description");
};

// The keys of the three image cells, made with the object.
struct DetailsImageLayoutKeys {
  toolkit::KeyRef first = std::make_shared<const toolkit::GlobalKey>("place detail first cell");
  toolkit::KeyRef second = std::make_shared<const toolkit::GlobalKey>("place detail second cell");
  toolkit::KeyRef third = std::make_shared<const toolkit::GlobalKey>("place detail third cell");
};

class PlaceDetailInfo final : public toolkit::StatefulComponent {
 public:
  using Place = ::orrindale::api::client_op::ui::ShowLocalPlaceArgs;
  using Execute = std::function<toolkit::Future<void>(const orrindale::api::core_types::InteractiveElement&)>;
  static constexpr int kAboutRatingsVeType = 149762;

  PlaceDetailInfo(Place place, std::shared_ptr<PlaceDetailInfoKeys> keys, Execute execute,
                  std::shared_ptr<AboutRatingsOverlayDriver> overlayDriver)
      : toolkit::StatefulComponent(nullptr),
        place_(std::move(place)),
        keys_(std::move(keys)),
        execute_(std::move(execute)),
        overlayDriver_(std::move(overlayDriver)) {}
  const Place& place() const { return place_; }
  const std::shared_ptr<PlaceDetailInfoKeys>& keys() const { return keys_; }
  const Execute& execute() const { return execute_; }
  const std::shared_ptr<AboutRatingsOverlayDriver>& overlayDriver() const { return overlayDriver_; }
  std::unique_ptr<toolkit::State> createState() const override;

  // 9 − 2 × (attributes, opening hours, phone number, address, description
  // set), one less with a rating, within 2..8.
  static int titleMaxLines(const Place& place);

 private:
  Place place_;
  std::shared_ptr<PlaceDetailInfoKeys> keys_;
  Execute execute_;
  std::shared_ptr<AboutRatingsOverlayDriver> overlayDriver_;
};

class DetailsImageLayout final : public toolkit::StatefulComponent {
 public:
  static constexpr double kWidth = 444;
  static constexpr toolkit::Duration kCellSizeChangeDuration = toolkit::Milliseconds(300);

  DetailsImageLayout(std::vector<toolkit::ComponentRef> cells, std::shared_ptr<DetailsImageLayoutKeys> keys, bool hero)
      : toolkit::StatefulComponent(nullptr), cells_(std::move(cells)), keys_(std::move(keys)), hero_(hero) {}
  const std::vector<toolkit::ComponentRef>& cells() const { return cells_; }
  const std::shared_ptr<DetailsImageLayoutKeys>& keys() const { return keys_; }
  bool hero() const { return hero_; }
  std::unique_ptr<toolkit::State> createState() const override;

 private:
  std::vector<toolkit::ComponentRef> cells_;
  std::shared_ptr<DetailsImageLayoutKeys> keys_;
  bool hero_;
};

class DetailsImageLayoutState final : public toolkit::StateOf<DetailsImageLayout> {
 public:
  // The share of the second row (0 hidden, 1 as tall as the first) and of the
  // third cell in it (0 hidden, 1 as wide as the second).
  const toolkit::AnimationRef<double>& columnAnimation() const { return column_; }
  const toolkit::AnimationRef<double>& rowAnimation() const { return row_; }
  // The sequence's length at the last update; none before the first.
  const std::optional<toolkit::Duration>& delay() const { return delay_; }
  bool animateFirstChild() const { return animateFirstChild_; }

  void initState() override;
  void didUpdateComponent(const toolkit::Component& oldComponent) override;
  toolkit::ComponentRef build(toolkit::BuildContext& context) override;

 private:
  toolkit::ComponentRef firstChild() const;
  toolkit::ComponentRef secondRowChild(presenter::FadeInSlideUpAnimationSequencer& sequencer,
                                       const toolkit::KeyRef& key, size_t index) const;

  toolkit::AnimationRef<double> column_;
  toolkit::AnimationRef<double> row_;
  std::optional<toolkit::Duration> delay_;
  bool animateFirstChild_ = false;
};

// A flex child that takes `flex` shares of the space; at flex 0 its child stays
// in the tree, laid out at 0 × 0 and not painted.
class VanishingExpanded final : public toolkit::StatelessComponent {
 public:
  VanishingExpanded(int flex, toolkit::ComponentRef child)
      : toolkit::StatelessComponent(nullptr), flex_(flex), child_(std::move(child)) {}
  int flex() const { return flex_; }
  toolkit::ComponentRef build(toolkit::BuildContext& context) const override;

 private:
  int flex_;
  toolkit::ComponentRef child_;
};

namespace internal {

// The first child over the second (LayoutColumn) or beside it (LayoutRow),
// the second's share and the 24 gap following the animation from 0 to 1.
class LayoutColumn final : public toolkit::StatelessComponent {
 public:
  LayoutColumn(toolkit::ComponentRef first, toolkit::ComponentRef second, toolkit::AnimationRef<double> animation,
               toolkit::Axis axis = toolkit::Axis::kVertical)
      : toolkit::StatelessComponent(nullptr),
        first_(std::move(first)),
        second_(std::move(second)),
        animation_(std::move(animation)),
        axis_(axis) {}
  const toolkit::AnimationRef<double>& animation() const { return animation_; }
  toolkit::ComponentRef build(toolkit::BuildContext& context) const override;

 private:
  toolkit::ComponentRef first_, second_;
  toolkit::AnimationRef<double> animation_;
  toolkit::Axis axis_;
};

inline toolkit::ComponentRef LayoutRow(toolkit::ComponentRef first, toolkit::ComponentRef second,
                                       toolkit::AnimationRef<double> animation) {
  return toolkit::Make<LayoutColumn>(std::move(first), std::move(second), std::move(animation),
                                     toolkit::Axis::kHorizontal);
}

}  // namespace internal

class PlaceDetailWidget final
    : public presenter::OnMountAnimationSequenceControllerMixin<toolkit::StatelessComponent> {
 public:
  static constexpr int kVeType = 69613;
  static constexpr int kMapVeType = 89455;
  static constexpr int kStreetViewVeType = 89457;

  PlaceDetailWidget(std::shared_ptr<SlideshowModelListenable> model, std::shared_ptr<PlaceDetailControllerBridge> bridge,
                    std::shared_ptr<PlaceDetailInfoKeys> infoKeys, std::shared_ptr<DetailsImageLayoutKeys> imageKeys,
                    std::shared_ptr<AboutRatingsOverlayDriver> overlayDriver)
      : presenter::OnMountAnimationSequenceControllerMixin<toolkit::StatelessComponent>(nullptr),
        model_(std::move(model)),
        bridge_(std::move(bridge)),
        infoKeys_(std::move(infoKeys)),
        imageKeys_(std::move(imageKeys)),
        overlayDriver_(std::move(overlayDriver)) {}
  std::shared_ptr<presenter::AnimationSequenceController> animationSequenceController() const override {
    return sequence_;
  }
  const std::shared_ptr<SlideshowModelListenable>& model() const { return model_; }
  const std::shared_ptr<PlaceDetailControllerBridge>& bridge() const { return bridge_; }
  const std::shared_ptr<PlaceDetailInfoKeys>& infoKeys() const { return infoKeys_; }
  const std::shared_ptr<DetailsImageLayoutKeys>& imageKeys() const { return imageKeys_; }
  const std::shared_ptr<AboutRatingsOverlayDriver>& overlayDriver() const { return overlayDriver_; }
  toolkit::ComponentRef build(toolkit::BuildContext& context) const override;

 private:
  toolkit::ComponentRef page(toolkit::BuildContext& context, const SlideshowModelRef& model) const;
  toolkit::ComponentRef rightColumn(toolkit::BuildContext& context, const SlideshowModelRef& model) const;

  std::shared_ptr<presenter::AnimationSequenceController> sequence_ =
      std::make_shared<presenter::AnimationSequenceController>();
  std::shared_ptr<SlideshowModelListenable> model_;
  std::shared_ptr<PlaceDetailControllerBridge> bridge_;
  std::shared_ptr<PlaceDetailInfoKeys> infoKeys_;
  std::shared_ptr<DetailsImageLayoutKeys> imageKeys_;
  std::shared_ptr<AboutRatingsOverlayDriver> overlayDriver_;
};

}  // namespace dockui::features::answers::local_place
