// dockui/features/cards/image_search/image_carousel.h
//
// The image carousel: a horizontal list of image cards, shown by the search
// results and, for related images, by every detail page.
// - ImageSearchCarouselCallbacks: openImageDetail(k) is set by the carousel's
//   owner; scrollLeft / scrollRight are set by the carousel when it starts.
//   A call whose function is not set yet does nothing.
// - ImageSearchCarouselWidget: the cards of an ImageList, 24 apart, padded 44
//   left and right and `topPadding` above. When the screen width changes it
//   makes a new scroll controller that starts at the first-shown offset of
//   the list's firstShownImageIndex; when a rebuild brings another first-shown
//   index it jumps (no animation) to that card's offset. scrollRight /
//   scrollLeft animate by ±0.9 × the screen width over 200 ms (cubic 0, 0,
//   0.58, 1); the list's bounds stop it at either end.
// - ImageSearchItemWidget: one card (identity key "ImageSearchItem<k>"): a
//   logged visual element of type 65575 with the card's index and its preview
//   size, one button for accessibility, the thumbnail in a rounded themed card
//   (a hero tagged with the entry's id; a badge for a video, product or recipe
//   over its bottom-left corner), the source name and the source title.
// - relatedImagesCarouselOf(): the carousel as a detail page's related images.
// - renderedPreviewSize(): the visual-element metadata of a shown result.
//
// Example:
//   auto callbacks = std::make_shared<ImageSearchCarouselCallbacks>();
//   callbacks->openImageDetail = [](int k) { ... };
//   toolkit::Make<ImageSearchCarouselWidget>(ImageSearchCarouselWidget::Args{
//       .list = model->imagelist(), .callbacks = callbacks, .topPadding = 44});
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "dockui/features/cards/image_search/detail_page.h"
#include "dockui/framework/ref.h"
#include "logs.pb.h"
#include "orrindale/api/client_op/ui.pb.h"
#include "orrindale/ferrane/tidelantern/features/image_search/proto/image_search.pb.h"
#include "platform/toolkit/widgets/framework.h"

namespace dockui::features::cards::image_search {

namespace isproto = ::orrindale::ferrane::tidelantern::features::image_search::proto;

inline constexpr int kImageCardVeType = 65575;

// The same functions the detail pages keep per page for their related images.
using ImageSearchCarouselCallbacks = RelatedCarouselCallbacks;

class ImageSearchCarouselWidget final : public toolkit::StatefulComponent {
 public:
  struct Args {
    ferrane::Ref<isproto::ImageList> list;
    std::shared_ptr<ImageSearchCarouselCallbacks> callbacks;
    double topPadding = 44;
    toolkit::KeyRef key{};
  };
  explicit ImageSearchCarouselWidget(Args args) : StatefulComponent(args.key), args_(std::move(args)) {}
  const Args& args() const { return args_; }
  std::unique_ptr<toolkit::State> createState() const override;

 private:
  Args args_;
};

class ImageSearchItemWidget final : public toolkit::StatelessComponent {
 public:
  ImageSearchItemWidget(int index, isproto::ImageEntry entry, std::function<void()> onTap);
  toolkit::ComponentRef build(toolkit::BuildContext& context) const override;

 private:
  int index_;
  isproto::ImageEntry entry_;
  std::function<void()> onTap_;
};

// The related images' carousel of a detail page (a RelatedCarouselBuilder):
// the carousel over the list's current value, top padding 24.
toolkit::ComponentRef relatedImagesCarouselOf(
    const std::shared_ptr<toolkit::ValueListenable<isproto::ImageList>>& list,
    const std::shared_ptr<ImageSearchCarouselCallbacks>& callbacks);

// The preview size of `item` shown `height` × `width` at `devicePixelRatio`:
// the trimmed source name and title lengths when `countSnippet`, and LARGE
// above 50000 device pixels, STANDARD above 0, else NONE.
logs::RenderedResultPreviewSize renderedPreviewSize(const ::orrindale::api::client_op::ui::ImageItem& item,
                                                    double height, double width, bool countSnippet,
                                                    double devicePixelRatio);

}  // namespace dockui::features::cards::image_search
