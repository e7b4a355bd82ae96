/*
 * Connects the property answer page to the controller. The view builds the page from its model and
 * hands it callbacks for a changed palette, a tapped map and an opened attribution link. Each ends
 * in a detached controller call, so the page goes on without waiting for the result.
 */
#include <utility>

#include "dockui/features/answers/knowledge_answers/knowledge_views.h"
#include "dockui/features/answers/knowledge_answers/property_answer/property_answer.h"
#include "dockui/features/answers/knowledge_answers/knowledge_views_internal.h"
#include "platform/toolkit/runtime/timeline.h"

namespace dockui::features::answers::knowledge_answers {

toolkit::ComponentRef PropertyAnswerView::build(toolkit::BuildContext&) {
  toolkit::TimelineInstant("Property - build widget");
  // Set on the first build and reused by later ones. The callbacks below capture this, so the view
  // has to outlive the page.
  if (!keys_) keys_ = std::make_shared<const PropertyAnswerLayerKeys>();
  toolkit::ComponentRef page = toolkit::Make<PropertyAnswer>(
      model(), [this](const ColorPalette& palette) { imageChanged(palette.darkColor.value); }, [this] { showMap(); },
      [this](const std::string& url) { openAttributionsLink(url).detach(); }, keys_);
  return internal::InKnowledgeVisualElement(model(), std::move(page));
}

void PropertyAnswerView::imageChanged(uint32_t darkColor) const {
  controller()->onImageChange(internal::PaletteFor(darkColor)).detach();
}

toolkit::Future<void> PropertyAnswerView::openAttributionsLink(const std::string& url) const {
  return internal::Done(controller()->openAttributionsLink(internal::LinkRequest(url)));
}

void PropertyAnswerView::showMap() const {
  // Read when the map is tapped, not when the page is built, so the map opens for the value shown
  // at that moment.
  ferrane::Ref<::orrindale::api::client_op::ui::ShowPropertyAnswerArgs> args =
      ferrane::Ref<::orrindale::api::client_op::ui::ShowPropertyAnswerArgs>::Frozen(
          model()->value()->showpropertyanswerargs());
  controller()->onShowImmersiveMap(args).detach();
}

}  // namespace dockui::features::answers::knowledge_answers
