// dockui/features/answers/local_place/screens/place_list_page.h
//
// The place list page: a horizontal carousel of place cards under an "About
// ratings" entry, over the themed card background.
// - PlaceListWidget: the page over the view's model; it follows every value
//   of the model (an empty list shows an empty box until a value with items
//   arrives), fills the view's navigation slots with two-card scrolls and
//   closes an open about-ratings dialog when it goes away;
// - PlaceCarouselItem: one card: the 448 × 250 picture (the map image for
//   directions, else the first photo, else the map image), the reservation
//   badge, the title and the information rows chosen by the place's
//   categorical type and the list's answer type; a tap reports the item with
//   the URL of the picture at the size the card asked for;
// - CarouselItemBadge: the blue reservation badge;
// - PlaceListControllerBridge: where the page reports a selection.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dockui/features/answers/local_place/screens/about_ratings_overlay.h"
#include "dockui/framework/ref.h"
#include "dockui/presenter/utils/carousel_navigation_callbacks.h"
#include "orrindale/api/client_op/ui.pb.h"
#include "orrindale/ferrane/tidelantern/features/local_place/local_place_interfaces.ferrane.h"
#include "orrindale/ferrane/tidelantern/features/local_place/local_place_models.pb.h"
#include "platform/toolkit/foundation/listenable.h"
#include "platform/toolkit/runtime/future.h"
#include "platform/toolkit/widgets/framework.h"

namespace dockui::features::answers::local_place {

namespace lp = ::orrindale::ferrane::tidelantern::features::local_place;
using PlaceListArgs = ::orrindale::api::client_op::ui::ShowLocalPlaceListArgs;
using PlaceArgs = ::orrindale::api::client_op::ui::ShowLocalPlaceArgs;
using PlaceListModel = toolkit::ValueListenable<ferrane::Ref<PlaceListArgs>>;

class PlaceListControllerBridge {
 public:
  explicit PlaceListControllerBridge(std::shared_ptr<lp::PlaceListViewControllerClient> client)
      : client_(std::move(client)) {}
  virtual ~PlaceListControllerBridge() = default;
  // "OnPlaceSelected" to the list's controller; completes with its answer.
  virtual toolkit::Future<void> onPlaceSelected(lp::PlaceItemModel item);

 private:
  std::shared_ptr<lp::PlaceListViewControllerClient> client_;
};

class CarouselItemBadge final : public toolkit::StatelessComponent {
 public:
  explicit CarouselItemBadge(std::string text) : toolkit::StatelessComponent(nullptr), text_(std::move(text)) {}
  toolkit::ComponentRef build(toolkit::BuildContext& context) const override;

 private:
  std::string text_;
};

class PlaceCarouselItem final : public toolkit::StatelessComponent {
 public:
  static constexpr int kVeType = 69612;
  static constexpr double kImageWidth = 448;
  static constexpr double kImageHeight = 250;
  using OnSelected = std::function<toolkit::Future<void>(lp::PlaceItemModel)>;

  PlaceCarouselItem(PlaceListArgs::Item item, PlaceListArgs::AnswerType answerType, OnSelected onSelected,
                    std::optional<int> position = std::nullopt);
  const toolkit::KeyRef& titleKey() const { return titleKey_; }
  const toolkit::KeyRef& addressKey() const { return addressKey_; }
  const PlaceArgs& place() const { return item_.place(); }

  toolkit::ComponentRef build(toolkit::BuildContext& context) const override;
  // The information rows below the title, in display order (absent rows left out).
  std::vector<toolkit::ComponentRef> infoRows(toolkit::BuildContext& context) const;
  // The picture the card shows and asks for; null for none.
  const orrindale::api::core_types::Image* imageForRequest() const;
  // That picture's URL for the card's size at `devicePixelRatio`.
  std::string adjustedImageUrl(double devicePixelRatio) const;

 private:
  toolkit::ComponentRef ratingRow(toolkit::BuildContext& context) const;
  toolkit::ComponentRef openingHoursOrPhoneNumber(toolkit::BuildContext& context) const;
  toolkit::ComponentRef gasPrices(toolkit::BuildContext& context) const;
  std::vector<toolkit::ComponentRef> commodityInfoRows(toolkit::BuildContext& context) const;
  toolkit::ComponentRef imageCard(toolkit::BuildContext& context) const;

  PlaceListArgs::Item item_;
  PlaceListArgs::AnswerType answerType_;
  OnSelected onSelected_;
  toolkit::KeyRef titleKey_;
  toolkit::KeyRef addressKey_;
};

class PlaceListWidget final : public toolkit::StatefulComponent {
 public:
  static constexpr int kVeType = 69614;
  static constexpr int kAboutRatingsVeType = 149763;

  PlaceListWidget(std::shared_ptr<PlaceListModel> model, std::shared_ptr<PlaceListControllerBridge> bridge,
                  std::shared_ptr<presenter::CarouselNavigationCallbacks> navigationCallbacks,
                  std::shared_ptr<AboutRatingsOverlayDriver> overlayDriver)
      : toolkit::StatefulComponent(nullptr),
        model_(std::move(model)),
        bridge_(std::move(bridge)),
        navigationCallbacks_(std::move(navigationCallbacks)),
        overlayDriver_(std::move(overlayDriver)) {}
  const std::shared_ptr<PlaceListModel>& model() const { return model_; }
  const std::shared_ptr<PlaceListControllerBridge>& bridge() const { return bridge_; }
  const std::shared_ptr<presenter::CarouselNavigationCallbacks>& navigationCallbacks() const {
    return navigationCallbacks_;
  }
  const std::shared_ptr<AboutRatingsOverlayDriver>& overlayDriver() const { return overlayDriver_; }
  std::unique_ptr<toolkit::State> createState() const override;

 private:
  std::shared_ptr<PlaceListModel> model_;
  std::shared_ptr<PlaceListControllerBridge> bridge_;
  std::shared_ptr<presenter::CarouselNavigationCallbacks> navigationCallbacks_;
  std::shared_ptr<AboutRatingsOverlayDriver> overlayDriver_;
};

}  // namespace dockui::features::answers::local_place
