/*
 * Builds image entries whose ids link back to the entry they were reached from, and measures that
 * chain to decide whether a page gets a related list.
 */
#include "dockui/features/cards/image_search/image_models.h"

#include <algorithm>

namespace dockui::features::cards::image_search {

isproto::ImageEntry _toModelImage(const ::orrindale::api::client_op::ui::ImageItem& item,
                                  const std::optional<isproto::ImageId>& parent) {
  isproto::ImageEntry entry;
  *entry.mutable_data() = item;
  isproto::ImageId* id = entry.mutable_id();
  *id->mutable_zorvetid() = item.imageid();
  *id->mutable_primaryimageid() = parent.value_or(isproto::ImageId());
  return entry;
}

std::vector<::zorvet::quarterdek::api::v1::common::images::ImageId> zorvetIdPath(const isproto::ImageId& id) {
  // Walked iteratively from the innermost id outwards, then reversed, so a
  // deep chain from a peer cannot exhaust the stack.
  std::vector<::zorvet::quarterdek::api::v1::common::images::ImageId> path;
  // A top-level entry has a primaryImageId that is present but has no zorvetId, so the loop
  // condition ends its walk after one step; the break covers an id without that field.
  for (const isproto::ImageId* at = &id; at->has_zorvetid(); at = &at->primaryimageid()) {
    path.push_back(at->zorvetid());
    if (!at->has_primaryimageid()) break;
  }
  std::reverse(path.begin(), path.end());
  return path;
}

isproto::ImageDetailPage _toImageDetailPage(const isproto::ImageEntry& entry) {
  isproto::ImageDetailPage page;
  *page.mutable_primaryimage() = entry;
  // Calling the mutable accessor is enough to mark the empty list as present. With the limit of 5,
  // a path of 4 gets a list and a path of 5 does not.
  if (zorvetIdPath(entry.id()).size() < static_cast<size_t>(kMaxRelatedDepth)) page.mutable_relatedimagelist();
  return page;
}

}  // namespace dockui::features::cards::image_search
