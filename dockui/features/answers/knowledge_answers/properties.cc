#include "dockui/features/answers/knowledge_answers/properties.h"

#include <algorithm>

namespace dockui::knowledge_answers {

using toolkit::ComponentRef;

PropertyContainer::PropertyContainer(std::string name, std::string text, std::string entityToken,
                                     OpenAttributionsLink openAttributionsLink,
                                     std::vector<AttributionViewModel> attributions, int maxLines)
    : name_(std::move(name)),
      text_(std::move(text)),
      entityToken_(std::move(entityToken)),
      openAttributionsLink_(std::move(openAttributionsLink)),
      attributions_(std::move(attributions)),
      maxLines_(maxLines) {}

// The name above the text; the attribution views of the answers complete the row.
ComponentRef PropertyContainer::build(toolkit::BuildContext&) const {
  std::vector<ComponentRef> children;
  children.push_back(toolkit::Text::Make(name_));
  children.push_back(toolkit::Text::Make(toolkit::Text::Args{
      .text = text_, .maxLines = maxLines_, .overflow = toolkit::TextOverflow::kEllipsis}));
  return toolkit::Column::Make({.mainAxisSize = toolkit::MainAxisSize::kMin,
                                .crossAxisAlignment = toolkit::CrossAxisAlignment::kStart,
                                .children = std::move(children)});
}

Properties::Properties(std::vector<PropertyViewModel> properties, std::string entityToken,
                       OpenAttributionsLink openAttributionsLink,
                       std::shared_ptr<toolkit::ValueListenable<bool>> hideShelvesNotifier)
    : rows_(std::make_shared<const Rows>(
          Rows{std::move(properties), std::move(entityToken), std::move(openAttributionsLink)})),
      hideShelvesNotifier_(std::move(hideShelvesNotifier)) {}

ComponentRef Properties::build(toolkit::BuildContext&) const {
  if (rows_->properties.empty() || hideShelvesNotifier_ == nullptr) return toolkit::SizedBox::Shrink();
  return std::make_shared<const toolkit::ValueListenableBuilder<bool>>(
      hideShelvesNotifier_,
      [rows = rows_](toolkit::BuildContext&, const bool& hideShelves, const ComponentRef&) {
        return buildRows(*rows, hideShelves);
      });
}

ComponentRef Properties::buildRows(const Rows& rows, bool hideShelves) {
  const size_t shown = std::min<size_t>(hideShelves ? 2 : 1, rows.properties.size());
  std::vector<ComponentRef> children;
  for (size_t i = 0; i < shown; ++i) {
    const PropertyViewModel& property = rows.properties[i];
    // Gaps stand only between rows.
    if (i > 0) children.push_back(std::make_shared<const toolkit::SizedBox>(std::nullopt, kRowGap));
    children.push_back(std::make_shared<const PropertyContainer>(property.name, property.text, rows.entityToken,
                                                                 rows.openAttributionsLink, property.attributions));
  }
  return toolkit::Column::Make({.mainAxisSize = toolkit::MainAxisSize::kMin,
                                .crossAxisAlignment = toolkit::CrossAxisAlignment::kStart,
                                .children = std::move(children)});
}

}  // namespace dockui::knowledge_answers
