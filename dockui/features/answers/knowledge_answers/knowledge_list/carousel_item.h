// dockui/features/answers/knowledge_answers/knowledge_list/carousel_item.h
//
// One card of the knowledge carousel and the sizes of its picture:
// - ImageItemInViewPort: the scale at which an item's main picture covers a
//   box, its size there, and that size in physical pixels (the decode size).
// - CarouselItem: the item's picture in a rounded card (240 × 360 for books
//   and films, 296 × 296 otherwise), its title (two lines) and subtitle (two
//   lines, four on a 296-wide card) below, tappable as a whole. Without a
//   picture, or once the picture failed to render, the card shows the default
//   picture of the entity's kind and, after that frame, tells the hero
//   callback (token, false); a picture that fails to load shows the default
//   picture without telling it. Once the default picture was shown, a tap
//   hands on the item without its main image.
//
// Example:
//   Make<CarouselItem>(item, select, heroDestination, CarouselItem::carouselSize(item));
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "dockui/presenter/widgets.image/image_item_fit.h"
#include "orrindale/ferrane/tidelantern/features/knowledge_answers/knowledge_answers.pb.h"
#include "platform/toolkit/runtime/future.h"
#include "platform/toolkit/painting/geometry.h"
#include "platform/toolkit/widgets/framework.h"

namespace dockui::features::answers::knowledge_answers {

using KnowledgeListItem = orrindale::ferrane::tidelantern::features::knowledge_answers::KnowledgeListItem;

struct ImageItemInViewPort {
  static double scaleIn(const presenter::ImageItem& item, toolkit::Size size);
  static toolkit::Size sizeIn(const presenter::ImageItem& item, toolkit::Size size);
  static toolkit::Size cacheSizeIn(const presenter::ImageItem& item, toolkit::BuildContext& context,
                                   toolkit::Size size);
};

class CarouselItem final : public toolkit::StatefulComponent {
 public:
  static constexpr int kVeType = 88468;
  using Selection = std::function<toolkit::Future<void>(const KnowledgeListItem& item)>;
  using HeroDestination = std::function<void(const std::string& entityToken, bool isHeroDestination)>;

  CarouselItem(KnowledgeListItem item, Selection onSelect, HeroDestination onHeroDestination, toolkit::Size size,
               toolkit::KeyRef key = nullptr)
      : StatefulComponent(std::move(key)),
        item_(std::move(item)),
        onSelect_(std::move(onSelect)),
        onHeroDestination_(std::move(onHeroDestination)),
        size_(size) {}

  // 240 × 360 for books and films, 296 × 296 for every other kind.
  static toolkit::Size carouselSize(const KnowledgeListItem& item);
  // The title's and subtitle's length in UTF-16 code units.
  static int snippetTextShown(const KnowledgeListItem& item);

  const KnowledgeListItem& item() const { return item_; }
  const Selection& onSelect() const { return onSelect_; }
  const HeroDestination& onHeroDestination() const { return onHeroDestination_; }
  toolkit::Size size() const { return size_; }
  std::unique_ptr<toolkit::State> createState() const override;

 private:
  KnowledgeListItem item_;
  Selection onSelect_;
  HeroDestination onHeroDestination_;
  toolkit::Size size_;
};

class CarouselItemState final : public toolkit::StateOf<CarouselItem> {
 public:
  bool usedDefaultImage() const { return usedDefaultImage_; }
  bool badImage() const { return badImage_; }
  // What a tap hands on (without the main image once the default showed).
  KnowledgeListItem selectedItem() const;

  void initState() override;
  void dispose() override;
  toolkit::ComponentRef build(toolkit::BuildContext& context) override;

 private:
  toolkit::ComponentRef buildImageArea(toolkit::BuildContext& context);
  toolkit::ComponentRef buildDefaultImage(toolkit::BuildContext& context);
  void signalBadImage();

  bool usedDefaultImage_ = false;
  bool badImage_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace dockui::features::answers::knowledge_answers
