/*
 * Connects the entity page to the controller: picture colours and attribution links go from the
 * page's callbacks through this view's methods to controller calls, which the page does not wait
 * for.
 */
#include <utility>

#include "dockui/features/answers/knowledge_answers/knowledge_entity/knowledge_entity.h"
#include "dockui/features/answers/knowledge_answers/knowledge_views.h"
#include "dockui/features/answers/knowledge_answers/knowledge_views_internal.h"
#include "platform/toolkit/runtime/timeline.h"

namespace dockui::features::answers::knowledge_answers {

toolkit::ComponentRef KnowledgeEntityView::build(toolkit::BuildContext&) {
  toolkit::TimelineInstant("Knowledge - build widget");
  // Both callbacks capture `this`, so the view has to outlive their use. Of the palette only the
  // dark colour's value is passed on.
  toolkit::ComponentRef page = toolkit::Make<KnowledgeEntity>(
      model(), [this](const ColorPalette& palette) { imageChanged(palette.darkColor.value); },
      [this](const std::string& url) { openAttributionsLink(url).detach(); });
  return internal::InKnowledgeVisualElement(model(), std::move(page));
}

void KnowledgeEntityView::imageChanged(uint32_t darkColor) const {
  controller()->onImageChange(internal::PaletteFor(darkColor)).detach();
}

toolkit::Future<void> KnowledgeEntityView::openAttributionsLink(const std::string& url) const {
  return internal::Done(controller()->openAttributionsLink(internal::LinkRequest(url)));
}

}  // namespace dockui::features::answers::knowledge_answers
