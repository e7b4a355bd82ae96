#include <utility>

#include "dockui/features/answers/knowledge_answers/knowledge_views.h"
#include "knowledge_views_internal.h"
#include "platform/toolkit/timeline.h"

namespace dockui::knowledge_answers {

toolkit::ComponentRef KnowledgeEntityView::build(toolkit::BuildContext&) {
  toolkit::TimelineInstant("Knowledge - build widget");
  // The entity page (over model(), imageChanged and openAttributionsLink)
  // goes here; until it exists the view shows its visual element alone.
  toolkit::ComponentRef page = toolkit::SizedBox::Shrink();
  return internal::InKnowledgeVisualElement(model(), std::move(page));
}

void KnowledgeEntityView::imageChanged(uint32_t darkColor) const {
  controller()->onImageChange(internal::PaletteFor(darkColor)).detach();
}

toolkit::Future<void> KnowledgeEntityView::openAttributionsLink(const std::string& url) const {
  return internal::Done(controller()->openAttributionsLink(internal::LinkRequest(url)));
}

}  // namespace dockui::knowledge_answers
