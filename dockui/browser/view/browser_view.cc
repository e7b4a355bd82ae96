#include "dockui/browser/view/browser_view.h"

#include <string>
#include <utility>

#include "absl/strings/str_cat.h"
#include "dockui/features/shared/card_look.h"
#include "dockui/presenter/theme.h"
#include "platform/properties.h"
#include "platform/toolkit/uri.h"
#include "platform/toolkit/widgets/basic.h"

namespace dockui::browser {

using features::shared::CardLook;
using toolkit::ComponentRef;
using toolkit::Make;

namespace {

constexpr std::string_view kSecurePrefixes[] = {"https://", "data:text/html;base64,"};

}  // namespace

bool isSecureUrl(std::string_view url) {
  for (std::string_view prefix : kSecurePrefixes) {
    if (url.substr(0, prefix.size()) == prefix) return true;
  }
  return false;
}

std::string urlAuthority(std::string_view url) {
  auto uri = toolkit::Uri::TryParse(url);
  if (!uri || !uri->hasAuthority()) return "";
  return uri->authority();
}

std::string headerDomain(std::string_view url) {
  std::string authority = urlAuthority(url);
  if (authority.rfind("www.", 0) == 0) authority.erase(0, 4);
  return authority;
}

std::string faviconUrl(std::string_view url) {
  std::string host = platform::properties::Get(kFaviconHostProperty, "");
  const auto parsed = toolkit::Uri::TryParse("https://" + host);
  // Only a plain host[:port] names the service; anything else keeps the default.
  if (host.empty() || !parsed || parsed->authority() != host || !parsed->userInfo().empty() ||
      !parsed->path().empty() || parsed->hasQuery() || parsed->hasFragment()) {
    host = kDefaultFaviconHost;
  }
  return absl::StrCat("https://", host, "/site/icons?sz=64&domain_url=", toolkit::Uri::EncodeComponent(urlAuthority(url)));
}

bool usesSimplifiedHeader(const bw::BrowserModel& model) {
  return model.has_assistivelayer() && model.assistivelayer().has_assistivelayerdata();
}

namespace {

class BrowserWidgetState final : public toolkit::StateOf<BrowserWidget> {
 public:
  ComponentRef build(toolkit::BuildContext& context) override {
    const auto theme = presenter::TLTheme::of(context);
    return toolkit::Container::Make({.decoration = CardLook::backgroundDecoration(theme)});
  }
};

}  // namespace

std::unique_ptr<toolkit::State> BrowserWidget::createState() const { return std::make_unique<BrowserWidgetState>(); }

ComponentRef buildBrowserScreen(const ferrane::Ref<bw::BrowserModel>& model,
                                const std::shared_ptr<bw::BrowserControllerClient>& controller) {
  const bool simplified = usesSimplifiedHeader(*model);
  return Make<BrowserWidget>(model, controller, simplified,
                             toolkit::MakeValueKey(std::string(simplified ? "simplified" : "full")));
}

ComponentRef BrowserView::build(toolkit::BuildContext&) {
  auto controllerClient = controller();
  return Make<toolkit::ValueListenableBuilder<ferrane::Ref<bw::BrowserModel>>>(
      model(), [controllerClient](toolkit::BuildContext&, const ferrane::Ref<bw::BrowserModel>& model,
                                  const ComponentRef&) -> ComponentRef {
        return buildBrowserScreen(model, controllerClient);
      });
}

}  // namespace dockui::browser
