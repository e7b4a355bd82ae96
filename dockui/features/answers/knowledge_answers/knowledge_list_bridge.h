// dockui/features/answers/knowledge_answers/knowledge_list_bridge.h
//
// KnowledgeListControllerBridge: what the knowledge list component tells the
// list view's controller. The list view hands its component one bridge over
// its controller client: a selection completes when the controller has
// answered it; hero destinations and the back-override flag are sent without
// waiting.
//
// Example:
//   bridge->setOverrideBackHandler(true);   // the carousel left its first page
//   co_await bridge->handleSelection(item); // the agent has taken the choice
#pragma once

#include "orrindale/ferrane/tidelantern/features/knowledge_answers/knowledge_answers.pb.h"
#include "orrindale/ferrane/tidelantern/features/knowledge_answers/knowledge_answers_requests.pb.h"
#include "platform/toolkit/runtime/future.h"

namespace dockui::features::answers::knowledge_answers {

class KnowledgeListControllerBridge {
 public:
  virtual ~KnowledgeListControllerBridge() = default;
  // "HandleSelection"; completes with its answer.
  virtual toolkit::Future<void> handleSelection(
      ::orrindale::ferrane::tidelantern::features::knowledge_answers::KnowledgeListItem item) = 0;
  // "UpdateHeroDestination", not awaited.
  virtual void updateHeroDestination(
      ::orrindale::ferrane::tidelantern::features::knowledge_answers::UpdateHeroDestinationRequest request) = 0;
  // "SetOverrideBackHandler", not awaited: true while BACK should scroll the
  // carousel back instead of leaving the list.
  virtual void setOverrideBackHandler(bool value) = 0;
};

}  // namespace dockui::features::answers::knowledge_answers
