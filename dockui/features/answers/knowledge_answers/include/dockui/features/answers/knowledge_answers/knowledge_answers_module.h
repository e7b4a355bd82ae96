// dockui/features/answers/knowledge_answers/knowledge_answers_module.h
//
// KnowledgeAnswersModule: how the knowledge agent's generated injection makes
// the one KnowledgeAgent that serves both of its exports (the lifecycle
// callback and KnowledgeAnswersService). The search-UI-kit factories of the
// shelves are made over the agent's own views service and clients.
//
// The map page's hosts and key are the deployment's settings (see
// local_place/map_settings.h) unless SetKnowledgeMapSettings() replaces them;
// the key has no built-in value.
#pragma once

#include <memory>
#include <optional>

#include "dockui/client/views.h"
#include "dockui/features/answers/knowledge_answers/knowledge_agent.h"
#include "orrindale/ferrane/tidelantern/system/activity/activity.ferrane.h"

namespace dockui::knowledge_answers {

void SetKnowledgeMapSettings(immersive_map::ImmersiveMapSettings settings);
const immersive_map::ImmersiveMapSettings& KnowledgeMapSettings();

struct KnowledgeAnswersModule {
  static std::shared_ptr<KnowledgeAgent> initKnowledgeAnswersAgent(
      std::shared_ptr<ferrane::Broker> broker, liborrindale::OrrindaleExecutionServiceClient execution,
      liborrindale::AppletInvokeDispatcherServiceClient applets,
      liborrindale::ClientOpDispatcherServiceClient clientOps,
      ::orrindale::ferrane::tidelantern::system::activity::ActivityManagerServiceClient activityManager,
      std::optional<BrowserWindowClient> browserWindow, theme::ThemeModeServiceClient themeMode,
      AnswerShelvesClient answerShelves, std::shared_ptr<ferrane::client::ViewsService> views);
};

}  // namespace dockui::knowledge_answers
