// dockui/client/skein_service.h
//
// The toolkit service: the app's default locale (also as a channel), locale
// parsing, the window's metrics (also as a channel) and the app's assets, for
// every agent. One SkeinServiceImpl serves SkeinService and the agent's
// LifecycleCallback; skein_service.inject makes it through
// SkeinServiceModule::provideSkeinService().
// - Construction takes over the window's metrics-changed callback (the one it
//   replaces is called first on every change, in the zone that was current at
//   construction) and follows the default locale.
// - Init publishes the default locale (after loading its messages) and the
//   window's metrics; subscribers joining later get the current values first.
// - Dispose reinstalls the replaced callback, stops following the locale and
//   disposes both publishers.
#pragma once

#include <functional>
#include <memory>

#include "dockui/framework/disposable.h"
#include "dockui/framework/lifecycle.h"
#include "dockui/framework/messaging.h"
#include "orrindale/ferrane/services/skein_service/proto/skein_service.ferrane.h"
#include "platform/toolkit/foundation/listenable.h"
#include "platform/toolkit/localization/asset_bundle.h"
#include "platform/toolkit/widgets/binding.h"

namespace ferrane::client {

namespace skein_proto = ::orrindale::ferrane::services::skein_service::proto;

class SkeinServiceImpl final : public skein_proto::SkeinService,
                               public LifecycleCallback,
                               public std::enable_shared_from_this<SkeinServiceImpl> {
 public:
  // `window` must outlive the service's disposal.
  static std::shared_ptr<SkeinServiceImpl> create(std::shared_ptr<toolkit::AssetBundle> assets,
                                                  toolkit::Window& window);

  toolkit::Future<Ref<google::protobuf::StringValue>> getDefaultLocale(CalleeContext& context) override;
  toolkit::Future<Ref<google::protobuf::StringValue>> parseLocale(CalleeContext& context,
                                                                 Ref<google::protobuf::StringValue> request) override;
  toolkit::Future<Ref<skein_proto::WindowDimensionsResponse>> getWindowDimensions(CalleeContext& context) override;
  toolkit::Future<Ref<google::protobuf::BytesValue>> loadAsset(CalleeContext& context,
                                                              Ref<google::protobuf::StringValue> request) override;
  std::shared_ptr<BasePublisher<google::protobuf::StringValue>> getDefaultLocaleChannelPublisher() override;
  std::shared_ptr<BasePublisher<skein_proto::WindowDimensionsResponse>> getWindowDimensionsChannelPublisher() override;

  toolkit::Future<void> init(CalleeContext& context) override;
  toolkit::Future<void> dispose(CalleeContext& context) override;

  // The current window metrics, each length cut toward zero.
  Ref<skein_proto::WindowDimensionsResponse> windowDimensions() const;
  // The default locale's language tag; a StateError when none is set.
  static std::string defaultLocaleTag();
  const std::shared_ptr<DefaultLifecycleHost>& lifecycleHost() const { return host_; }

 private:
  SkeinServiceImpl(std::shared_ptr<toolkit::AssetBundle> assets, toolkit::Window& window)
      : assets_(std::move(assets)), window_(window) {}
  static toolkit::Future<void> DefaultLocaleChanged(std::shared_ptr<SkeinServiceImpl> self);
  static toolkit::Future<void> MetricsChanged(std::shared_ptr<SkeinServiceImpl> self);

  std::shared_ptr<toolkit::AssetBundle> assets_;
  toolkit::Window& window_;
  std::function<void()> savedCallback_;
  std::shared_ptr<ValuePublisher<google::protobuf::StringValue>> localePublisher_ =
      ValuePublisher<google::protobuf::StringValue>::Create();
  std::shared_ptr<ValuePublisher<skein_proto::WindowDimensionsResponse>> dimensionsPublisher_ =
      ValuePublisher<skein_proto::WindowDimensionsResponse>::Create();
  std::shared_ptr<DefaultLifecycleHost> host_ = LifecycleHost::manualLifecycle();
  toolkit::ListenerRef localeListener_;
};

class SkeinServiceModule {
 public:
  // A service over the root asset bundle and the app binding's window.
  std::shared_ptr<SkeinServiceImpl> provideSkeinService();
};

}  // namespace ferrane::client
