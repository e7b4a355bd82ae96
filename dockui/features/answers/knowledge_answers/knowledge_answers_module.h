// dockui/features/answers/knowledge_answers/knowledge_answers_module.h
//
// KnowledgeAnswersModule: how the knowledge agent's generated injection makes
// the one KnowledgeAgent that serves both of its exports (the lifecycle
// callback and KnowledgeAnswersService), over the agent's activity manager
// proxy and the search-UI-kit factories its injection makes.
//
// The map page's hosts and key are the deployment's settings (see
// local_place/map_settings.h) unless SetKnowledgeMapSettings() replaces them;
// the key has no built-in value.
#pragma once

#include <memory>

#include "dockui/activities/activity/activity_proxy.h"
#include "dockui/client/zembla/zembla.h"
#include "dockui/features/answers/knowledge_answers/knowledge_agent.h"
#include "dockui/presenter/system.zembla/rilk_zembla.h"
#include "orrindale/ferrane/tidelantern/system/activity/activity.ferrane.h"

namespace dockui::features::answers::knowledge_answers {

void SetKnowledgeMapSettings(immersive_map::ImmersiveMapSettings settings);
const immersive_map::ImmersiveMapSettings& KnowledgeMapSettings();

struct KnowledgeAnswersModule {
  static std::shared_ptr<KnowledgeAgent> initKnowledgeAnswersAgent(
      std::shared_ptr<ferrane::Broker> broker, liborrindale::OrrindaleExecutionServiceClient execution,
      liborrindale::AppletInvokeDispatcherServiceClient applets,
      liborrindale::ClientOpDispatcherServiceClient clientOps,
      std::shared_ptr<activities::activity::ActivityManagerProxy> activityManager, BrowserWindowClient browserWindow,
      theme::ThemeModeServiceClient themeMode, AnswerShelvesClient answerShelves,
      std::shared_ptr<ferrane::zembla::ZemblaViewFactoryImpl> viewFactory,
      std::shared_ptr<presenter::RilkZemblaCommandsFactory> commandsFactory);
};

}  // namespace dockui::features::answers::knowledge_answers
