/*
 * Follows a theme mode from the service's publisher through the broker to a subscriber on another
 * agent. The service is registered and exported first, then a client subscribes and records both
 * the mode and the serialized bytes of each value. Later values are pushed directly through the
 * publisher.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dockui/framework/messaging.h"
#include "dockui/presenter/widgets.theme/theme.h"
#include "dockui/shell/services/fixed_state_services.h"
#include "orrindale/ferrane/tidelantern/system/theme/theme.ferrane.h"
#include "platform/toolkit/runtime/isolate.h"

namespace dockui::activities {
namespace {

namespace theme = orrindale::ferrane::tidelantern::system::theme;
using ferrane::Ref;
using presenter::darkThemeMode;
using presenter::lightThemeMode;
using presenter::TLThemeMode;

TEST(ThemeModeTest, ASubscriberGetsTheLightModeAtOnceAndAnEqualValueOnlyOnce) {
  toolkit::Isolate isolate(std::make_shared<toolkit::VirtualClock>());
  auto root = ferrane::IsolateInternalBroker::Create(nullptr);
  auto provider = root->getOrCreateBroker(ferrane::MakeAgentProvider("agent:theme"));
  auto subscriber = root->getOrCreateBroker(ferrane::MakeAgentProvider("agent:knowledge_answers"));
  // The theme agent's own service; its channel is a value publisher.
  auto impl = shell::ThemeServiceAgentModule::provideThemeModeService();
  // The cast gives the test the side that can set values; it yields null if the service's
  // publisher is of another kind, and the assertion then stops the test before it is used.
  auto publisher = std::dynamic_pointer_cast<ferrane::ValuePublisher<TLThemeMode>>(impl->getThemeModeChannelPublisher());
  ASSERT_NE(publisher, nullptr);
  provider->registerAnnotatedInterface(ferrane::AnnotatedInterface{
      &theme::ThemeModeServiceDescriptor::instance(),
      [impl] { return toolkit::MakeFuture(std::shared_ptr<ferrane::Interface>(impl)); }, std::nullopt, true});
  ferrane::Handle handle;
  *handle.mutable_interfaceid() = *theme::ThemeModeServiceClient::unqualifiedInterfaceId();
  *handle.mutable_providerid() = ferrane::MakeAgentProvider("agent:theme");
  root->exportInterface(handle);

  std::vector<TLThemeMode::Mode> received;
  std::vector<std::string> bytes;
  auto host = std::make_shared<ferrane::DefaultLifecycleHost>();
  toolkit::RunUntilComplete(theme::ThemeModeServiceClient(subscriber).subscribeToThemeModeChannel(
      [&received, &bytes](const Ref<TLThemeMode>& mode) {
        received.push_back(mode->mode());
        bytes.push_back(mode->SerializeAsString());
        return toolkit::MakeFuture();
      },
      host));
  // The default (empty) mode, which reads as the light theme.
  EXPECT_EQ(received, std::vector<TLThemeMode::Mode>{TLThemeMode::LIGHT_THEME});
  // A mode equal to the proto3 default is not written, so the light theme serializes to no bytes
  // at all.
  EXPECT_EQ(bytes, std::vector<std::string>{""});
  // The light mode equals the current value and is not delivered, the first dark one is, and the
  // second dark one is again a repeat. Three calls thus add one entry to the one received on
  // subscribing.
  toolkit::RunUntilComplete(publisher->setValue(lightThemeMode()));
  toolkit::RunUntilComplete(publisher->setValue(darkThemeMode()));
  toolkit::RunUntilComplete(publisher->setValue(darkThemeMode()));
  EXPECT_EQ(received, (std::vector<TLThemeMode::Mode>{TLThemeMode::LIGHT_THEME, TLThemeMode::DARK_THEME}));

  // The subscriber's host is disposed before the publisher, so the subscription ends from its own
  // side first.
  toolkit::RunUntilComplete(host->dispose());
  toolkit::RunUntilComplete(publisher->dispose());
  ferrane::IsolateInternalBroker::FrameworkOnlyInternalIsolateBrokerUnset();
}

}  // namespace
}  // namespace dockui::activities
