// FakeFavorites: the photo-favorite service as the cards that show a photo's
// favorite state see it. It publishes the statuses the test sets on `status`,
// the last one kept for new subscribers, or on `publisher` when that is set (a
// manual publisher whose sends the test completes, say).
//
// Example:
//   auto favorites = std::make_shared<FakeFavorites>();
//   favorites->status->setValue(Ref<ShowPhotoFavoriteStatusArgs>(status));
#pragma once

#include <memory>

#include "dockui/framework/messaging.h"
#include "orrindale/ferrane/tidelantern/features/photo_favorite/photo_favorite_service.ferrane.h"

namespace dockui::features::cards::image_search::testing {

class FakeFavorites final : public ::orrindale::ferrane::tidelantern::features::photo_favorite::PhotoFavoriteService {
 public:
  using Status = ::orrindale::api::client_op::ui::ShowPhotoFavoriteStatusArgs;

  std::shared_ptr<::ferrane::ValuePublisher<Status>> status = ::ferrane::ValuePublisher<Status>::Create();
  // Set: published in place of `status`.
  std::shared_ptr<::ferrane::BasePublisher<Status>> publisher;

  std::shared_ptr<::ferrane::BasePublisher<Status>> getFavoriteStatusChannelPublisher() override {
    if (publisher) return publisher;
    return status;
  }
};

}  // namespace dockui::features::cards::image_search::testing
