// dockui/presenter/widgets.image/side_image.h
//
// SideImage: an item's picture in a card at the top right of a slot of
// exactly `size`. The picture is the item's `image` when it has a URL, else
// its `thumbnail` when that has one; without either nothing is shown. A
// picture without a width or height is drawn from the item's `image` at the
// slot size; otherwise a TLImageItem keeps its non-croppable area visible.
// With a hero tag the card cross-fades between two screens.
//
// Example:
//   toolkit::Make<SideImage>(SideImage::Args{.imageItem = item, .size = {120, 120}, .heroTag = "answer-1"});
#pragma once

#include <optional>
#include <string>

#include "dockui/presenter/widgets.image/image_item_fit.h"
#include "platform/toolkit/painting/color.h"
#include "platform/toolkit/painting/geometry.h"
#include "platform/toolkit/widgets/framework.h"

namespace dockui::presenter {

class SideImage final : public toolkit::StatelessComponent {
 public:
  struct Args {
    ImageItem imageItem;
    toolkit::Size size;
    // Empty: no hero.
    std::string heroTag{};
    // The theme's card colour when absent.
    std::optional<toolkit::Color> backgroundColor{};
    toolkit::KeyRef key{};
  };
  explicit SideImage(Args args) : StatelessComponent(args.key), args_(std::move(args)) {}
  const Args& args() const { return args_; }
  double cornerRadius() const { return 16.0; }
  toolkit::ComponentRef build(toolkit::BuildContext& context) const override;

 private:
  Args args_;
};

}  // namespace dockui::presenter
