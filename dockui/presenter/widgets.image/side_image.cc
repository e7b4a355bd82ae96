/*
 * Builds the card by picking one of two pictures, choosing how to draw it, and wrapping the result
 * from the inside out: content, card, optional hero, top-right alignment, slot-sized box. The
 * choice is made from `args_` alone, so nothing is kept between builds. An item with neither URL
 * returns early with a shrunken box instead of the slot.
 */
#include "dockui/presenter/widgets.image/side_image.h"

#include "dockui/presenter/widgets.hero_transition/hero_transition.h"
#include "dockui/presenter/widgets.image/proto_images.h"
#include "dockui/presenter/widgets.card/tl_card.h"
#include "dockui/presenter/widgets.image/tl_image_item.h"
#include "platform/toolkit/widgets/basic.h"

namespace dockui::presenter {

toolkit::ComponentRef SideImage::build(toolkit::BuildContext&) const {
  const ImageItem& item = args_.imageItem;
  const ProtoImage* main = nullptr;
  // The text decides, not field presence: a message that is set but has an empty URL is passed
  // over.
  if (!item.image().sourceurl().empty()) {
    main = &item.image();
  } else if (!item.thumbnail().sourceurl().empty()) {
    main = &item.thumbnail();
  }
  if (!main) return toolkit::SizedBox::Shrink();
  toolkit::ComponentRef content;
  // One missing dimension is enough, so 0 × 80 also takes this branch.
  if (main->width() == 0 || main->height() == 0) {
    content = getImageForProto(&item.image(), {.height = args_.size.height, .width = args_.size.width});
  } else {
    content = toolkit::Make<TLImageItem>(item, args_.size,
                                         TLImageItem::Args{.fit = ImageItemFit::containNonCroppableArea});
  }
  toolkit::ComponentRef card = toolkit::Make<TLThemedCard>(TLThemedCard::Args{.child = std::move(content),
                                                                             .color = args_.backgroundColor,
                                                                             .hasShadow = true,
                                                                             .borderRadius = cornerRadius(),
                                                                             .clipChild = false,
                                                                             .useMaterial = false});
  // The hero goes inside the alignment, so the card flies, not the whole slot.
  if (!args_.heroTag.empty()) {
    card = toolkit::Make<HeroTransition>(HeroTransition::Args{
        .child = std::move(card), .tag = args_.heroTag, .viewTransition = ViewTransitionType::crossfade});
  }
  auto aligned = toolkit::Make<toolkit::Align>(toolkit::Alignment::TopRight(), std::move(card));
  return toolkit::Make<toolkit::SizedBox>(args_.size.width, args_.size.height, std::move(aligned));
}

}  // namespace dockui::presenter
