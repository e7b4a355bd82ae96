#include "dockui/features/answers/knowledge_answers/knowledge_answers_module.h"

#include <utility>

#include "dockui/activities/activity/activity_proxy.h"
#include "dockui/client/zembla/zembla.h"
#include "dockui/features/answers/local_place/map_settings.h"
#include "dockui/presenter/rilk_zembla.h"

namespace dockui::knowledge_answers {

namespace {

immersive_map::ImmersiveMapSettings& MapSettings() {
  static auto* settings = new immersive_map::ImmersiveMapSettings(local_place::MapPageSettingsFromDeployment());
  return *settings;
}

}  // namespace

void SetKnowledgeMapSettings(immersive_map::ImmersiveMapSettings settings) { MapSettings() = std::move(settings); }

const immersive_map::ImmersiveMapSettings& KnowledgeMapSettings() { return MapSettings(); }

std::shared_ptr<KnowledgeAgent> KnowledgeAnswersModule::initKnowledgeAnswersAgent(
    std::shared_ptr<ferrane::Broker> broker, liborrindale::OrrindaleExecutionServiceClient execution,
    liborrindale::AppletInvokeDispatcherServiceClient applets, liborrindale::ClientOpDispatcherServiceClient clientOps,
    ::orrindale::ferrane::tidelantern::system::activity::ActivityManagerServiceClient activityManager,
    std::optional<BrowserWindowClient> browserWindow, theme::ThemeModeServiceClient themeMode,
    AnswerShelvesClient answerShelves, std::shared_ptr<ferrane::client::ViewsService> views) {
  auto controllers = std::make_shared<ferrane::zembla::ZemblaControllerImplFactory>([views] { return views; });
  auto viewFactory = std::make_shared<ferrane::zembla::ZemblaViewFactoryImpl>(std::move(controllers));
  auto commandsFactory = std::make_shared<presenter::RilkZemblaCommandsFactory>(
      [broker] { return liborrindale::TtsServiceClient(broker); },
      [broker] { return liborrindale::OrrindaleExecutionServiceClient(broker); },
      [broker] { return BrowserWindowClient(broker); });
  auto manager = activities::activity::ActivityManagerClientModule::provideActivityManagerProxy(
      broker, std::move(activityManager), views);
  return std::make_shared<KnowledgeAgent>(
      KnowledgeAgent::Services{.broker = broker,
                               .execution = std::move(execution),
                               .applets = std::move(applets),
                               .clientOps = std::move(clientOps),
                               .activityManager = std::move(manager),
                               .browserWindow = std::move(browserWindow),
                               .shelves = ShelfServices{.themeMode = std::move(themeMode),
                                                        .answerShelves = std::move(answerShelves),
                                                        .viewFactory = std::move(viewFactory),
                                                        .commandsFactory = std::move(commandsFactory)},
                               .mapSettings = KnowledgeMapSettings()});
}

}  // namespace dockui::knowledge_answers
