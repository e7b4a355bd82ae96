/*
 * Wraps a framework web view in an outer view that can replace the page with an error text or
 * invert its colours. The outer view's model is the meeting point: the controller writes the inner
 * handle, the load error and the inversion flag into it, and TLWebViewContent() turns each model
 * into components. wrap() creates the view with its controller, then subscribes that controller to
 * the loading status, and hands it out only once the subscription is done. From then on status
 * messages pass through onLoadingStatusChanged() into the model and so to the screen.
 */
#include "dockui/browser/web_view/tl_web_view.h"

#include "dockui/browser/web_view/web_view_types.view_types.ferrane.h"
#include "dockui/client/portals.h"
#include "dockui/client/web_view/error_message_localizations.h"
#include "dockui/presenter/widgets.theme/theme.h"
#include "platform/toolkit/runtime/logging.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/painting.h"

namespace dockui::browser::web_view {

using toolkit::ComponentRef;
using toolkit::Make;

namespace {

// A dark grey for the light theme and a pale one for the dark theme; extractFrom(theme) picks
// between them at build time.
constexpr presenter::ThemeResource<toolkit::Color> kReasonColor{.light = toolkit::Color(0xFF3C4043),
                                                                 .dark = toolkit::Color(0xFFE8EAED)};
constexpr presenter::ThemeResource<toolkit::Color> kMessageColor{.light = toolkit::Color(0xFF80868B),
                                                                  .dark = toolkit::Color(0xFF9AA0A6)};

// Each of red, green and blue becomes 255 minus itself; alpha stays.
toolkit::ColorFilter InvertColors() {
  // Each row computes one output channel from red, green, blue, alpha and a constant: red 0x3C
  // (60) gives -1 * 60 + 255 = 195. Applying the filter twice restores the colour.
  return toolkit::ColorFilter::Matrix({-1, 0, 0, 0, 255,  //
                                       0, -1, 0, 0, 255,  //
                                       0, 0, -1, 0, 255,  //
                                       0, 0, 0, 1, 0});
}

class ErrorTexts final : public toolkit::StatelessComponent {
 public:
  explicit ErrorTexts(wv::LoadingError error) : error_(std::move(error)) {}
  ComponentRef build(toolkit::BuildContext& context) const override {
    const presenter::TLTheme theme = presenter::TLTheme::of(context);
    // The reason is an enum value turned into localized text, while error_.message() is displayed
    // exactly as it arrived.
    const std::string reason = ferrane::web_view::ErrorMessageLocalizations::of(context).errorReason(error_.reason());
    return Make<toolkit::Center>(toolkit::Column::Make({
        .mainAxisAlignment = toolkit::MainAxisAlignment::kCenter,
        .children = {toolkit::Text::Make(reason, {.color = kReasonColor.extractFrom(theme), .fontSize = 28}),
                     toolkit::Text::Make(error_.message(),
                                         {.color = kMessageColor.extractFrom(theme), .fontSize = 20})},
    }));
  }

 private:
  // Held by value, so the component does not depend on the model it was built from.
  wv::LoadingError error_;
};

}  // namespace

// ---------------------------------------------------------------- controller

TLWebViewControllerImpl::TLWebViewControllerImpl(std::shared_ptr<TLWebViewViewProxy> proxy,
                                                 ferrane::Ref<ViewHandle> webViewHandle,
                                                 std::optional<AccessibilityClient> accessibility,
                                                 std::optional<DisplayConnectionClient> displayConnection)
    : proxy_(std::move(proxy)) {
  // A constructor cannot co_await, so the update is detached and nothing here waits for it to
  // finish.
  proxy_->setModel([&webViewHandle](twv::TLWebViewModel& model) {
    *model.mutable_ferranewebviewhandle() = *webViewHandle;
  }).detach();
  // With either client absent, inversion_ stays null, watchesColorInversion() answers false and
  // this controller never sets the model's invert flag.
  if (accessibility && displayConnection) {
    // The callback holds the proxy weakly so that the helper does not keep the view's proxy alive;
    // a change reported after the proxy is gone is ignored.
    std::weak_ptr<TLWebViewViewProxy> view = proxy_;
    inversion_ = presenter::ManualColorInversionHelper::create(*accessibility, *displayConnection, [view](bool invert) {
      if (auto proxy = view.lock()) {
        proxy->setModel([invert](twv::TLWebViewModel& model) { model.set_invertcolor(invert); }).detach();
      }
    });
    addChildDisposable(inversion_);
  }
}

void TLWebViewControllerImpl::onLoadingStatusChanged(const ferrane::Ref<wv::LoadingStatus>& status) {
  switch (status->state()) {
    case wv::FAILED: {
      toolkit::Logger::Get("web_view")
          .severe("WebView encountered error, reason: " + wv::LoadingErrorReason_Name(status->error().reason()) +
                  "; message: " + status->error().message());
      // The update gets its own copy of the error and so does not rely on the status message
      // outliving this call.
      const wv::LoadingError error = status->error();
      proxy_->setModel([error](twv::TLWebViewModel& model) { *model.mutable_error() = error; }).detach();
      break;
    }
    // A status in these states that still carries an error leaves the model alone: after FAILED, a
    // FINISHED with an error keeps the texts up, and a later LOADING without one removes them.
    case wv::LOADING:
    case wv::FINISHED:
      // A new load, or one that finished without error, shows the page again:
      // one failed page does not hide every later one.
      if (status->has_error()) break;
      proxy_->setModel([](twv::TLWebViewModel& model) { model.clear_error(); }).detach();
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------- view

ComponentRef TLWebViewContent(const twv::TLWebViewModel& model) {
  // The web view stays in the tree behind the error (only offstage): taking
  // it out would close its page, and no later load could report itself and
  // bring the page back.
  const auto webView = ferrane::Ref<ViewHandle>::Frozen(model.ferranewebviewhandle());
  // A model whose handle has not been filled in yet yields an empty box, since there is no view
  // for a Portal to show.
  std::vector<ComponentRef> layers{Make<toolkit::Offstage>(
      model.has_error(), ferrane::client::isEmptyViewHandle(webView) ? toolkit::SizedBox::Shrink()
                                                                      : Make<ferrane::client::Portal>(webView))};
  // The texts are appended, so the web view keeps index 0 whether or not there is an error.
  if (model.has_error()) layers.push_back(Make<ErrorTexts>(model.error()));
  ComponentRef content = toolkit::Stack::Make({.fit = toolkit::StackFit::kExpand, .children = std::move(layers)});
  // The filter wraps the whole stack, so error texts are inverted along with the page: 0xFF3C4043
  // comes out as 0xFFC3BFBC.
  if (model.invertcolor()) content = Make<toolkit::ColorFiltered>(InvertColors(), content);
  return content;
}

ComponentRef TLWebViewView::build(toolkit::BuildContext&) {
  return Make<toolkit::ValueListenableBuilder<ferrane::Ref<twv::TLWebViewModel>>>(
      model(), [](toolkit::BuildContext&, const ferrane::Ref<twv::TLWebViewModel>& model, const ComponentRef&) {
        return TLWebViewContent(*model);
      });
}

// ---------------------------------------------------------------- factory

toolkit::Future<std::shared_ptr<TLWebViewControllerImpl>> TLWebViewFactory::wrap(
    std::shared_ptr<ferrane::web_view::WebViewProxy> webView) const {
  const ferrane::Ref<ViewHandle> webViewHandle = webView->viewHandle();
  auto accessibility = accessibility_;
  auto displayConnection = displayConnection_;
  // Members are read only before the first co_await. createTrustedWebView() calls wrap() on a
  // factory copy held by its continuation, so the later steps use just locals and the by-value
  // webView parameter.
  auto creating = views_->createViewController<twv::TLWebViewModel, TLWebViewControllerImpl,
                                               twv::TLWebViewControllerClient>(
      tLWebViewViewDescriptor, [webViewHandle, accessibility, displayConnection](std::shared_ptr<TLWebViewViewProxy> proxy) {
        return std::make_shared<TLWebViewControllerImpl>(std::move(proxy), webViewHandle, accessibility,
                                                         displayConnection);
      });
  std::shared_ptr<TLWebViewControllerImpl> controller = co_await creating;
  // A strong pointer in the callback would let the subscription keep the controller alive. With a
  // weak one, a status that arrives after the controller is gone is dropped.
  std::weak_ptr<TLWebViewControllerImpl> weak = controller;
  ferrane::OnMessage<wv::LoadingStatus> onStatus = [weak](const ferrane::Ref<wv::LoadingStatus>& status) {
    if (auto alive = weak.lock()) alive->onLoadingStatusChanged(status);
    return toolkit::MakeFuture();
  };
  auto subscribing = webView->subscribeToLoadingStatusChannel(std::move(onStatus), controller);
  // Waiting here means the caller has no wrapped proxy to load content with until the subscription
  // is in place, so the first load's status is not missed.
  co_await subscribing;
  co_return controller;
}

std::shared_ptr<TLWebViewFactory> TLWebViewFactoryModule::provideTLWebViewFactory(
    std::shared_ptr<ferrane::Broker> broker, std::shared_ptr<ferrane::client::ViewsService> views,
    std::optional<AccessibilityClient> accessibility, std::optional<DisplayConnectionClient> displayConnection,
    wv::WebViewsServiceClient webViewsService) {
  return std::make_shared<TLWebViewFactory>(ferrane::web_view::WebViewFactory(std::move(broker), std::move(webViewsService)),
                                            std::move(views), std::move(accessibility), std::move(displayConnection));
}

}  // namespace dockui::browser::web_view
