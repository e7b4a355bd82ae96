#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dockui/framework/messaging.h"
#include "dockui/presenter/theme.h"
#include "orrindale/ferrane/tidelantern/system/theme/theme.ferrane.h"
#include "platform/toolkit/isolate.h"

namespace dockui::activities {
namespace {

namespace theme = orrindale::ferrane::tidelantern::system::theme;
using ferrane::Ref;
using presenter::darkThemeMode;
using presenter::lightThemeMode;
using presenter::TLThemeMode;

// The theme agent's service: the default mode on a value publisher.
class ThemeModeServiceImpl final : public theme::ThemeModeService {
 public:
  std::shared_ptr<ferrane::ValuePublisher<TLThemeMode>> publisher = [] {
    auto created = ferrane::ValuePublisher<TLThemeMode>::Create();
    created->setValue(Ref<TLThemeMode>()).detach();
    return created;
  }();
  std::shared_ptr<ferrane::BasePublisher<TLThemeMode>> getThemeModeChannelPublisher() override { return publisher; }
};

TEST(ThemeModeTest, ASubscriberGetsTheLightModeAtOnceAndAnEqualValueOnlyOnce) {
  toolkit::Isolate isolate(std::make_shared<toolkit::VirtualClock>());
  auto root = ferrane::IsolateInternalBroker::Create(nullptr);
  auto provider = root->getOrCreateBroker(ferrane::MakeAgentProvider("agent:theme"));
  auto subscriber = root->getOrCreateBroker(ferrane::MakeAgentProvider("agent:knowledge_answers"));
  auto impl = std::make_shared<ThemeModeServiceImpl>();
  provider->registerAnnotatedInterface(ferrane::AnnotatedInterface{
      &theme::ThemeModeServiceDescriptor::instance(),
      [impl] { return toolkit::MakeFuture(std::shared_ptr<ferrane::Interface>(impl)); }, std::nullopt, true});
  ferrane::Handle handle;
  *handle.mutable_interfaceid() = *theme::ThemeModeServiceClient::unqualifiedInterfaceId();
  *handle.mutable_providerid() = ferrane::MakeAgentProvider("agent:theme");
  root->exportInterface(handle);

  std::vector<TLThemeMode::Mode> received;
  auto host = std::make_shared<ferrane::DefaultLifecycleHost>();
  toolkit::RunUntilComplete(theme::ThemeModeServiceClient(subscriber).subscribeToThemeModeChannel(
      [&received](const Ref<TLThemeMode>& mode) {
        received.push_back(mode->mode());
        return toolkit::MakeFuture();
      },
      host));
  EXPECT_EQ(received, std::vector<TLThemeMode::Mode>{TLThemeMode::LIGHT_THEME});
  toolkit::RunUntilComplete(impl->publisher->setValue(lightThemeMode()));
  toolkit::RunUntilComplete(impl->publisher->setValue(darkThemeMode()));
  toolkit::RunUntilComplete(impl->publisher->setValue(darkThemeMode()));
  EXPECT_EQ(received, (std::vector<TLThemeMode::Mode>{TLThemeMode::LIGHT_THEME, TLThemeMode::DARK_THEME}));

  toolkit::RunUntilComplete(host->dispose());
  toolkit::RunUntilComplete(impl->publisher->dispose());
  ferrane::IsolateInternalBroker::FrameworkOnlyInternalIsolateBrokerUnset();
}

}  // namespace
}  // namespace dockui::activities
