// dockui/features/answers/local_place/views/place_views.h
//
// The host side of the four place views.
// - PlaceListView: the carousel of places; answers its controller's scroll
//   commands through the CarouselNavigationCallbacks its carousel fills.
// - PlaceDetailView: one place's details.
// - ImmersiveImageView: the place's photos full-screen.
// - HtmlView: a map or street-view page: the web view of the model's
//   webViewHandle through a portal, inside a logged visual element of the
//   model's visualElementTag when it has one.
// Each view shows its page (the carousel page, the detail page, the
// full-screen photos) and forwards what it reports to its controller. The view types
// (descriptors, factories, handles) are generated from place_views.inject.
#pragma once

#include <memory>

#include "dockui/client/view_host.h"
#include "dockui/presenter/utils/carousel_navigation_callbacks.h"
#include "orrindale/ferrane/tidelantern/features/local_place/html_model.pb.h"
#include "orrindale/ferrane/tidelantern/features/local_place/local_place_interfaces.ferrane.h"
#include "orrindale/ferrane/tidelantern/features/local_place/local_place_models.pb.h"
#include "platform/toolkit/widgets/framework.h"

namespace dockui::features::answers::local_place {

class AboutRatingsOverlayDriver;
class ImmersiveImageControllerBridge;
class PlaceDetailControllerBridge;
class PlaceListControllerBridge;

namespace lp = ::orrindale::ferrane::tidelantern::features::local_place;
using ShowLocalPlaceArgs = ::orrindale::api::client_op::ui::ShowLocalPlaceArgs;
using ShowLocalPlaceListArgs = ::orrindale::api::client_op::ui::ShowLocalPlaceListArgs;

class PlaceListView final : public ferrane::client::SkeinView<ShowLocalPlaceListArgs, lp::PlaceListViewControllerClient>,
                            public lp::PlaceListCommands {
 public:
  // Makes the page's controller bridge and its about-ratings dialog driver
  // (whose "Learn more" sends viewContributionPolicy()).
  toolkit::Future<void> init() override;
  // The carousel page over model(), the bridge, navigationCallbacks() and the driver.
  toolkit::ComponentRef build(toolkit::BuildContext& context) override;

  // PlaceListCommands: runs the carousel's scroll when it has set one, else
  // nothing; answers at once.
  toolkit::Future<void> scrollLeft(ferrane::CalleeContext& context) override;
  toolkit::Future<void> scrollRight(ferrane::CalleeContext& context) override;

  // Filled in by the carousel.
  const std::shared_ptr<presenter::CarouselNavigationCallbacks>& navigationCallbacks() const {
    return navigationCallbacks_;
  }

  // The carousel's reports, to the controller; each completes with its answer.
  [[nodiscard]] toolkit::Future<void> placeSelected(lp::PlaceItemModel item) const;
  [[nodiscard]] toolkit::Future<void> viewContributionPolicy() const;

 private:
  std::shared_ptr<presenter::CarouselNavigationCallbacks> navigationCallbacks_ =
      std::make_shared<presenter::CarouselNavigationCallbacks>();
  std::shared_ptr<PlaceListControllerBridge> bridge_;
  std::shared_ptr<AboutRatingsOverlayDriver> overlayDriver_;
};

class PlaceDetailView final : public ferrane::client::SkeinView<lp::SlideshowModel, lp::PlaceDetailViewControllerClient> {
 public:
  // Makes the page's controller bridge and its about-ratings dialog driver
  // (whose "Learn more" sends "OnViewContributionPolicy").
  toolkit::Future<void> init() override;
  // The detail page over model(), the bridge, its row and cell keys and the
  // driver. The page is made once: its entrance starts when it is mounted, so a
  // later build of the view keeps the same page instead of one whose entrance
  // would never start.
  toolkit::ComponentRef build(toolkit::BuildContext& context) override;

 private:
  std::shared_ptr<PlaceDetailControllerBridge> bridge_;
  std::shared_ptr<AboutRatingsOverlayDriver> overlayDriver_;
  toolkit::ComponentRef page_;
};

class ImmersiveImageView final
    : public ferrane::client::SkeinView<lp::SlideshowModel, lp::ImmersiveImageViewControllerClient> {
 public:
  // The full-screen photos over model(), reporting through a bridge over controller().
  toolkit::ComponentRef build(toolkit::BuildContext& context) override;

  // The photo now shown, to the controller; not awaited.
  void displayedImageChanged(int index) const;

 private:
  std::shared_ptr<ImmersiveImageControllerBridge> bridge_;
};

class HtmlView final : public ferrane::client::SkeinView<lp::HtmlModel> {
 public:
  toolkit::ComponentRef build(toolkit::BuildContext& context) override;
};

}  // namespace dockui::features::answers::local_place
