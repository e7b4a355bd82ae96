// dockui/features/cards/image_search/search_results_view.h
//
// SearchResultsView: the host side of the first screen of a web image search.
// Under the identity key "ImageSearchResults" it shows, inside a logged visual
// element of type 65573 (with the model's featureTreeRef), the cards'
// background gradient and over it the image carousel of the model's image
// list (top padding 44). A tapped card sends OpenImageDetail with its index
// to the controller; the controller's ScrollLeft / ScrollRight commands run
// the carousel's scrolls once the carousel has set them, else do nothing, and
// answer at once. The view type (descriptor, factory, handle) is generated
// from search_results_views.inject.
#pragma once

#include <memory>

#include "dockui/client/view_host.h"
#include "dockui/features/cards/image_search/image_carousel.h"
#include "orrindale/ferrane/tidelantern/features/image_search/proto/image_search.pb.h"
#include "orrindale/ferrane/tidelantern/features/image_search/proto/image_search_interfaces.ferrane.h"
#include "platform/toolkit/widgets/framework.h"

namespace dockui::features::cards::image_search {

inline constexpr int kSearchResultsVeType = 65573;

class SearchResultsView final
    : public ferrane::client::SkeinView<isproto::SearchResultsModel, isproto::SearchResultsControllerClient>,
      public isproto::SearchResultsCommands {
 public:
  toolkit::Future<void> init() override;
  toolkit::ComponentRef build(toolkit::BuildContext& context) override;

  // SearchResultsCommands
  toolkit::Future<void> scrollLeft(ferrane::CalleeContext& context) override;
  toolkit::Future<void> scrollRight(ferrane::CalleeContext& context) override;

  const std::shared_ptr<ImageSearchCarouselCallbacks>& callbacks() const { return callbacks_; }

 private:
  std::shared_ptr<ImageSearchCarouselCallbacks> callbacks_ = std::make_shared<ImageSearchCarouselCallbacks>();
};

}  // namespace dockui::features::cards::image_search
