// dockui/features/cards/image_search/image_models.h
//
// How the image search builds the entries of its models and where an image
// sits in the chain of related images it was reached from.
// - _toModelImage(item, parent): an ImageEntry with the item as its data and
//   an id whose zorvetId is the item's imageId and whose primaryImageId is the
//   parent's id (the default id without a parent).
// - zorvetIdPath(id): the web-image ids from the outermost image down to this
//   one; an id without zorvetId gives the empty list. A top-level result has a
//   path of length 1, each level of related images adds one.
// - _toImageDetailPage(entry): a page about the entry; only entries whose path
//   is shorter than kMaxRelatedDepth get a (present, empty) related list, so
//   deeper pages never load related images.
//
//   auto top = _toModelImage(item);
//   auto related = _toModelImage(other, top.id());
//   zorvetIdPath(related.id()).size();   // 2
#pragma once

#include <optional>
#include <vector>

#include "orrindale/api/client_op/ui.pb.h"
#include "orrindale/ferrane/tidelantern/features/image_search/proto/image_search.pb.h"
#include "zorvet/quarterdek/api/v1/common/images/image_id.pb.h"

namespace dockui::features::cards::image_search {

namespace isproto = ::orrindale::ferrane::tidelantern::features::image_search::proto;

inline constexpr int kMaxRelatedDepth = 5;

isproto::ImageEntry _toModelImage(const ::orrindale::api::client_op::ui::ImageItem& item,
                                  const std::optional<isproto::ImageId>& parent = std::nullopt);

std::vector<::zorvet::quarterdek::api::v1::common::images::ImageId> zorvetIdPath(const isproto::ImageId& id);

isproto::ImageDetailPage _toImageDetailPage(const isproto::ImageEntry& entry);

}  // namespace dockui::features::cards::image_search
