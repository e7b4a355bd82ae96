/*
 * Lays out the property rows of an answer and sends taps on their attribution links back to the
 * answer. Properties cuts its list to the rows allowed by the hide-shelves notifier and makes a
 * PropertyContainer for each of those, passing on the entity token and the callback. The state of
 * a row keeps three global keys and hands its parts to FadeInSlideUpTimeline under them; the keys
 * last until the entity token changes.
 */
#include "dockui/features/answers/knowledge_answers/properties.h"

#include <algorithm>

#include <unicode/unistr.h>

#include "dockui/features/answers/knowledge_answers/entity_elements.h"
#include "platform/toolkit/material/theme.h"
#include "platform/toolkit/semantics/semantics.h"

namespace dockui::features::answers::knowledge_answers {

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

namespace {

// The name as it is shown: upper-cased by the full Unicode rules.
std::string UpperCased(const std::string& text) {
  std::string out;
  // The result can be longer than the input, as "straße" becomes "STRASSE", so the whole string is
  // converted at once rather than byte by byte. toUpper() without an argument follows ICU's
  // default locale, and toUTF8String() appends, which is why out starts empty.
  icu::UnicodeString::fromUTF8(text).toUpper().toUTF8String(out);
  return out;
}

}  // namespace

std::unique_ptr<toolkit::State> PropertyContainer::createState() const {
  return std::make_unique<PropertyContainerState>();
}

// The keys must exist before build() uses them.
void PropertyContainerState::initState() { renewKeys(); }

void PropertyContainerState::didUpdateComponent(const toolkit::Component& old) {
  // Compares only the token, so a new name, text or list of attributions for the same entity keeps
  // the present keys.
  if (static_cast<const PropertyContainer&>(old).entityToken() != component().entityToken()) renewKeys();
}

// Reads the token from component(), which must already be the new one: token "t1" gives "property
// title(t1)". The three keys are replaced together so that none is left over from the former
// entity.
void PropertyContainerState::renewKeys() {
  const std::string& token = component().entityToken();
  titleKey_ = std::make_shared<const toolkit::GlobalKey>("property title(" + token + ")");
  textKey_ = std::make_shared<const toolkit::GlobalKey>("property text(" + token + ")");
  attributionsKey_ = std::make_shared<const toolkit::GlobalKey>("property attributions(" + token + ")");
}

// The upper-cased name 8 pixels above the text (one accessibility node), then
// the attributions on one line 8 pixels below, in the layout's text theme.
ComponentRef PropertyContainerState::build(toolkit::BuildContext& context) {
  const PropertyContainer& row = component();
  const toolkit::TextTheme& theme = toolkit::Theme::Of(context).textTheme;
  std::vector<ComponentRef> nameAndText;
  nameAndText.push_back(FadeInSlideUpTimeline::addTo(
      context,
      toolkit::Make<toolkit::Padding>(toolkit::EdgeInsets::LTRB(0, 0, 0, 8),
                                      toolkit::Text::Make(UpperCased(row.name()), theme.headlineSmall)),
      titleKey_));
  nameAndText.push_back(FadeInSlideUpTimeline::addTo(
      context,
      toolkit::Text::Make(toolkit::Text::Args{.text = row.text(),
                                              .style = theme.titleSmall,
                                              .maxLines = row.maxLines(),
                                              .overflow = toolkit::TextOverflow::kEllipsis}),
      textKey_));
  std::vector<ComponentRef> children;
  // Only name and text are merged; the attributions go into the outer column, so their links stay
  // out of that node.
  children.push_back(toolkit::Make<toolkit::MergeSemantics>(
      toolkit::Column::Make({.mainAxisSize = toolkit::MainAxisSize::kMin,
                             .crossAxisAlignment = toolkit::CrossAxisAlignment::kStart,
                             .children = std::move(nameAndText)})));
  if (!row.attributions().empty()) {
    // Copies, because the link callback and the child builder may run after this component has
    // been replaced.
    auto attributions = row.attributions();
    auto open = row.openAttributionsLink();
    auto token = row.entityToken();
    // A tapped link opens through the row's callback with its attribution.
    AttributionLinkCallback onLink = [attributions, open, token](const std::string& url) {
      // Calling an empty std::function would throw, so without a callback a tap does nothing.
      if (!open) return;
      auto it = std::find_if(attributions.begin(), attributions.end(),
                             [&url](const AttributionViewModel& a) { return a.url == url; });
      // With the same URL listed twice the first attribution is reported; a URL that is not in the
      // list is still passed on, with an empty name.
      open(it != attributions.end() ? *it : AttributionViewModel{.name = "", .url = url}, token);
    };
    children.push_back(FadeInSlideUpTimeline::addTo(context, toolkit::Make<toolkit::Padding>(
        toolkit::EdgeInsets::LTRB(0, 8, 0, 0),
        toolkit::Make<visualelements::VisualElement>(visualelements::VisualElement::Args{
            .veType = visualelements::VisualElementType(PropertyContainer::kAttributionsVeType),
            .childBuilder = [attributions, onLink, style = theme.bodySmall](
                                const visualelements::VisualElementController& controller) {
              return toolkit::Make<Attributions>(
                  Attributions::Args{.attributions = attributions,
                                     .orientation = Attributions::Orientation::kLandscape,
                                     .textStyle = style,
                                     .linkCallback = onLink,
                                     .interactionListener = controller});
            }})), attributionsKey_));
  }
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
  // A null notifier is treated like an empty list, since the builder below needs one to listen to.
  if (rows_->properties.empty() || hideShelvesNotifier_ == nullptr) return toolkit::SizedBox::Shrink();
  return std::make_shared<const toolkit::ValueListenableBuilder<bool>>(
      hideShelvesNotifier_,
      [rows = rows_](toolkit::BuildContext&, const bool& hideShelves, const ComponentRef&) {
        return buildRows(*rows, hideShelves);
      });
}

ComponentRef Properties::buildRows(const Rows& rows, bool hideShelves) {
  // The limit of two or one is capped by the list: one property with the notifier at true gives 1,
  // three give 2.
  const size_t shown = std::min<size_t>(hideShelves ? 2 : 1, rows.properties.size());
  std::vector<ComponentRef> children;
  for (size_t i = 0; i < shown; ++i) {
    const PropertyViewModel& property = rows.properties[i];
    // Gaps stand only between rows.
    if (i > 0) children.push_back(std::make_shared<const toolkit::SizedBox>(std::nullopt, kRowGap));
    // No line count is passed, so the text of these rows is cut after kMaxLines lines.
    children.push_back(std::make_shared<const PropertyContainer>(property.name, property.text, rows.entityToken,
                                                                 rows.openAttributionsLink, property.attributions));
  }
  return toolkit::Column::Make({.mainAxisSize = toolkit::MainAxisSize::kMin,
                                .crossAxisAlignment = toolkit::CrossAxisAlignment::kStart,
                                .children = std::move(children)});
}

}  // namespace dockui::features::answers::knowledge_answers
