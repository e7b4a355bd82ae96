/*
 * Answers locale, window metrics and asset requests, and pushes locale and metrics changes to two
 * publishers. create() hooks the default locale's listener and the window's callback; both lead to
 * the static coroutines DefaultLocaleChanged() and MetricsChanged(), which init() also awaits to
 * publish the first values. Cleanup is registered on the lifecycle host during create(), so
 * dispose() only has to dispose that host. Messages are filled first and frozen before they are
 * handed out.
 */
#include "dockui/client/skein_service.h"

#include <cmath>
#include <limits>

#include "dockui/framework/localization.h"
#include "dockui/framework/status.h"
#include "platform/toolkit/runtime/logging.h"
#include "platform/toolkit/runtime/zone.h"

namespace ferrane::client {
namespace {

const toolkit::Logger& Log() { return toolkit::Logger::Get("client/skein_service"); }

// A length in whole pixels, cut toward zero (and kept within int32).
int32_t Whole(double value) {
  // NaN and the infinities become 0, since converting them to an integer is undefined behaviour.
  if (!std::isfinite(value)) return 0;
  double cut = std::trunc(value);
  // The range is checked before the cast for the same reason: 3e9 yields 2147483647, while -2.7 is
  // simply cut to -2.
  if (cut > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (cut < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(cut);
}

void Fill(skein_proto::Padding& out, const toolkit::EdgeInsets& insets) {
  out.set_left(Whole(insets.left));
  out.set_top(Whole(insets.top));
  out.set_right(Whole(insets.right));
  out.set_bottom(Whole(insets.bottom));
}

Ref<google::protobuf::StringValue> Text(const std::string& value) {
  Ref<google::protobuf::StringValue> out;
  out.mutate()->set_value(value);
  out.freeze();
  return out;
}

}  // namespace

std::shared_ptr<SkeinServiceImpl> SkeinServiceImpl::create(std::shared_ptr<toolkit::AssetBundle> assets,
                                                           toolkit::Window& window) {
  // The constructor is private, which rules out std::make_shared here. The object must be owned by
  // a shared_ptr before the weak reference below can be taken.
  std::shared_ptr<SkeinServiceImpl> self(new SkeinServiceImpl(std::move(assets), window));
  // The callbacks hold the service weakly. The service owns its locale listener and its lifecycle
  // host, so a strong capture in either would form a cycle and keep it alive forever.
  std::weak_ptr<SkeinServiceImpl> weak = self;
  self->localeListener_ = toolkit::MakeListener([weak] {
    if (auto s = weak.lock()) {
      // Nobody awaits this future, so a failure is logged here instead of being lost.
      DefaultLocaleChanged(s).onComplete([](const toolkit::Future<void>& done) {
        if (done.hasError()) Log().warning("The default locale was not published: " + done.error().text());
      });
    }
  });
  I18n::defaultLocale()->addListener(self->localeListener_);
  // Metrics changes arrive from the window; they are handled in the zone the
  // service was made in, so its values and error hook apply.
  std::shared_ptr<toolkit::Zone> zone = toolkit::Zone::CurrentPtr();
  // The setter returns the callback it replaces. It is kept so that MetricsChanged() can still
  // call it and disposal can put it back.
  self->savedCallback_ = window.setOnMetricsChanged([weak, zone] {
    zone->run([&weak] {
      if (auto s = weak.lock()) {
        MetricsChanged(s).onComplete([](const toolkit::Future<void>& done) {
          if (done.hasError()) Log().warning("The window metrics were not published: " + done.error().text());
        });
      }
    });
  });
  self->host_->addDisposeCallback([weak] {
    if (auto s = weak.lock()) s->window_.setOnMetricsChanged(s->savedCallback_);
  });
  self->host_->addDisposeCallback([weak] {
    if (auto s = weak.lock()) I18n::defaultLocale()->removeListener(s->localeListener_);
  });
  self->host_->addChildDisposable(self->localePublisher_);
  self->host_->addChildDisposable(self->dimensionsPublisher_);
  return self;
}

std::string SkeinServiceImpl::defaultLocaleTag() {
  LocaleTag tag = I18n::defaultLocale()->value();
  if (!tag) throw toolkit::StateError("The app has no default locale");
  return I18n::parseLocale(*tag).toLanguageTag();
}

toolkit::Future<void> SkeinServiceImpl::DefaultLocaleChanged(std::shared_ptr<SkeinServiceImpl> self) {
  // The tag is read once, before any suspension, so the messages loaded and the value published
  // belong to the same locale even if the default changes meanwhile.
  std::string tag = defaultLocaleTag();
  // Loading comes before publishing, so subscribers hear of a locale only once its messages are
  // loaded. If loading fails, the publisher keeps its earlier value.
  co_await loadMessagesForLocale(tag);
  co_await self->localePublisher_->setValue(Text(tag));
}

toolkit::Future<void> SkeinServiceImpl::MetricsChanged(std::shared_ptr<SkeinServiceImpl> self) {
  // The replaced callback may be empty, hence the test. Because init() also comes through here,
  // that callback runs once at initialization without any metrics change.
  if (self->savedCallback_) self->savedCallback_();
  co_await self->dimensionsPublisher_->setValue(self->windowDimensions());
}

Ref<skein_proto::WindowDimensionsResponse> SkeinServiceImpl::windowDimensions() const {
  Ref<skein_proto::WindowDimensionsResponse> out;
  auto* d = out.mutate();
  d->mutable_physicalsize()->set_width(Whole(window_.physicalSize().width));
  d->mutable_physicalsize()->set_height(Whole(window_.physicalSize().height));
  // The pixel ratio is passed on uncut, unlike the lengths: a width of 1080.9 is sent as 1080, but
  // a ratio of 2.625 keeps its fraction.
  d->set_devicepixelratio(window_.devicePixelRatio());
  Fill(*d->mutable_padding(), window_.padding());
  Fill(*d->mutable_viewinsets(), window_.viewInsets());
  Fill(*d->mutable_systemgestureinsets(), window_.systemGestureInsets());
  out.freeze();
  return out;
}

toolkit::Future<void> SkeinServiceImpl::init(CalleeContext&) {
  // The strong reference keeps the service alive across both awaits. The steps run in sequence, so
  // with no default locale the first one fails and the metrics are not published.
  std::shared_ptr<SkeinServiceImpl> self = shared_from_this();
  co_await DefaultLocaleChanged(self);
  co_await MetricsChanged(self);
}

toolkit::Future<void> SkeinServiceImpl::dispose(CalleeContext&) { return host_->dispose(); }

toolkit::Future<Ref<google::protobuf::StringValue>> SkeinServiceImpl::getDefaultLocale(CalleeContext&) {
  // This is not a coroutine, so an exception would escape to the caller directly; catching it
  // delivers the missing-locale error through the future instead.
  try {
    return toolkit::MakeFuture(Text(defaultLocaleTag()));
  } catch (...) {
    return toolkit::Future<Ref<google::protobuf::StringValue>>::Failed(toolkit::AsyncError::Current());
  }
}

toolkit::Future<Ref<google::protobuf::StringValue>> SkeinServiceImpl::parseLocale(
    CalleeContext&, Ref<google::protobuf::StringValue> request) {
  try {
    return toolkit::MakeFuture(Text(I18n::parseLocale(request->value()).toLanguageTag()));
  } catch (const toolkit::Error& e) {
    // These three kinds are treated as the caller's bad input and reported with a fixed text. Any
    // other toolkit error is passed on unchanged.
    if (e.kind() == toolkit::ErrorKind::kFormat || e.kind() == toolkit::ErrorKind::kArgument ||
        e.kind() == toolkit::ErrorKind::kRange) {
      return toolkit::Future<Ref<google::protobuf::StringValue>>::Failed(
          StatusException::FromStatusCode(util::task::INVALID_ARGUMENT, "The locale provided is invalid."));
    }
    return toolkit::Future<Ref<google::protobuf::StringValue>>::Failed(toolkit::AsyncError::Current());
  }
}

toolkit::Future<Ref<skein_proto::WindowDimensionsResponse>> SkeinServiceImpl::getWindowDimensions(CalleeContext&) {
  return toolkit::MakeFuture(windowDimensions());
}

toolkit::Future<Ref<google::protobuf::BytesValue>> SkeinServiceImpl::loadAsset(
    CalleeContext&, Ref<google::protobuf::StringValue> request) {
  // The local copy keeps the bundle alive while the load is suspended, and no member is touched
  // after that point, so the service itself need not survive the wait.
  std::shared_ptr<toolkit::AssetBundle> assets = assets_;
  auto outcome = co_await assets->load(request->value()).outcome();
  if (!outcome.ok()) {
    // Only a failed asset load becomes NOT_FOUND, keeping its message; other errors are rethrown
    // as they were.
    if (const auto* missing = toolkit::ErrorAs<toolkit::AssetLoadError>(outcome.error().error)) {
      throw StatusException::FromStatusCode(util::task::NOT_FOUND, missing->message());
    }
    outcome.error().rethrow();
  }
  const auto& bytes = *outcome.value();
  Ref<google::protobuf::BytesValue> out;
  out.mutate()->set_value(std::string(bytes.begin(), bytes.end()));
  out.freeze();
  co_return out;
}

std::shared_ptr<BasePublisher<google::protobuf::StringValue>> SkeinServiceImpl::getDefaultLocaleChannelPublisher() {
  return localePublisher_;
}

std::shared_ptr<BasePublisher<skein_proto::WindowDimensionsResponse>>
SkeinServiceImpl::getWindowDimensionsChannelPublisher() {
  return dimensionsPublisher_;
}

// Each call creates another service, which takes over the window's metrics callback from whichever
// holder came before it.
std::shared_ptr<SkeinServiceImpl> SkeinServiceModule::provideSkeinService() {
  return SkeinServiceImpl::create(toolkit::RootAssetBundle::Instance(), toolkit::Binding::instance().window());
}

}  // namespace ferrane::client
