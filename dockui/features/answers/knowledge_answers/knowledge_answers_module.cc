/*
 * Builds the knowledge agent from the services handed in and keeps the process-wide map settings
 * that go into it. The settings start from the deployment's values on first use and can be
 * replaced as a whole. The agent takes a copy when it is built, so a replacement has to come
 * before that call to reach it.
 */
#include "dockui/features/answers/knowledge_answers/knowledge_answers_module.h"

#include <utility>

#include "dockui/features/answers/local_place/map_settings.h"

namespace dockui::features::answers::knowledge_answers {

namespace {

immersive_map::ImmersiveMapSettings& MapSettings() {
  // Made on the first call and not deleted, so a reference from KnowledgeMapSettings() stays valid
  // until the process ends, static destruction included.
  static auto* settings = new immersive_map::ImmersiveMapSettings(local_place::MapPageSettingsFromDeployment());
  return *settings;
}

}  // namespace

// Assigns into the one shared object: a reference taken earlier from KnowledgeMapSettings() shows
// the new values, while an agent already built keeps its copy.
void SetKnowledgeMapSettings(immersive_map::ImmersiveMapSettings settings) { MapSettings() = std::move(settings); }

const immersive_map::ImmersiveMapSettings& KnowledgeMapSettings() { return MapSettings(); }

std::shared_ptr<KnowledgeAgent> KnowledgeAnswersModule::initKnowledgeAnswersAgent(
    std::shared_ptr<ferrane::Broker> broker, liborrindale::OrrindaleExecutionServiceClient execution,
    liborrindale::AppletInvokeDispatcherServiceClient applets, liborrindale::ClientOpDispatcherServiceClient clientOps,
    std::shared_ptr<activities::activity::ActivityManagerProxy> activityManager, BrowserWindowClient browserWindow,
    theme::ThemeModeServiceClient themeMode, AnswerShelvesClient answerShelves,
    std::shared_ptr<ferrane::zembla::ZemblaViewFactoryImpl> viewFactory,
    std::shared_ptr<presenter::RilkZemblaCommandsFactory> commandsFactory) {
  return std::make_shared<KnowledgeAgent>(
      KnowledgeAgent::Services{.broker = broker,
                               .execution = std::move(execution),
                               .applets = std::move(applets),
                               .clientOps = std::move(clientOps),
                               .activityManager = std::move(activityManager),
                               .browserWindow = std::move(browserWindow),
                               .shelves = ShelfServices{.themeMode = std::move(themeMode),
                                                        .answerShelves = std::move(answerShelves),
                                                        .viewFactory = std::move(viewFactory),
                                                        .commandsFactory = std::move(commandsFactory)},
                               .mapSettings = KnowledgeMapSettings()});
}

}  // namespace dockui::features::answers::knowledge_answers
