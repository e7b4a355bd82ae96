/*
 * Turns stored asset names, sizes and flags into toolkit pictures at build time, reading the
 * ambient text style for the tint wherever the component carries no colour of its own.
 */
#include "dockui/presenter/widgets.buttons/button_icons.h"

#include "platform/toolkit/pictures/picture_view.h"
#include "platform/toolkit/semantics/semantics.h"
#include "platform/toolkit/widgets/basic.h"

namespace dockui::presenter {

toolkit::ComponentRef SvgButtonIcon::build(toolkit::BuildContext& context) const {
  // Read at build time, so an icon without its own colour follows the label's colour.
  std::optional<toolkit::Color> tint = color_ ? color_ : toolkit::DefaultTextStyle::Of(context).color;
  return toolkit::SvgPicture::Asset(assetName_, {.width = width_, .height = height_, .color = tint});
}

toolkit::ComponentRef VecButtonIcon::build(toolkit::BuildContext& context) const {
  return toolkit::VecPicture::Asset(
      assetName_, {.width = width_, .height = height_, .color = toolkit::DefaultTextStyle::Of(context).color});
}

toolkit::ComponentRef TLCheckbox::build(toolkit::BuildContext&) const {
  // The state is reported by this wrapper alone; the picture inside is kept out of the semantics
  // tree.
  return toolkit::Semantics::Make(
      {.checked = value_},
      toolkit::VecPicture::Asset(value_ ? kChecked : kUnchecked, {.color = color_, .excludeFromSemantics = true}));
}

}  // namespace dockui::presenter
