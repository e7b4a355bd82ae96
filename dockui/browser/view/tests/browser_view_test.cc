// The browser view: its view type, the address rules of its header and
// site-details dialog, and its screen through the view harness with a fake
// browser controller that records each call.
#include "dockui/browser/view/browser_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dockui_browser_view_types_gen/browser_view.view_types.ferrane.h"
#include "absl/strings/str_cat.h"
#include "platform/properties.h"
#include "platform/toolkit/errors.h"

namespace dockui::browser {
namespace {

using view::browserViewDescriptor;
using view::browserViewFactory;

TEST(BrowserViewTypeTest, TheViewTypeNamesItsPlaceAndItsControllerInterface) {
  EXPECT_EQ(browserViewDescriptor.id,
            "BrowserView (/orrindale.ferrane.tidelantern.system.services.browser_window/lib/src/browser_view)");
  EXPECT_EQ(browserViewDescriptor.name, "browserViewDescriptor");
  EXPECT_EQ(browserViewDescriptor.controllerDescriptor, &bw::BrowserControllerDescriptor::instance());
  EXPECT_EQ(browserViewFactory.descriptor, &browserViewDescriptor);
  EXPECT_TRUE(browserViewFactory.createControllerClient);
  const auto empty = browserViewFactory.createEmptyModel().as<bw::BrowserModel>();
  EXPECT_EQ(empty->SerializeAsString(), "");
}

TEST(BrowserViewTypeTest, AnUnknownControllerMethodIsRefusedByName) {
  try {
    (void)bw::BrowserControllerDescriptor::instance().createRequest("Navigate");
    ADD_FAILURE() << "accepted";
  } catch (const toolkit::ArgumentError& e) {
    EXPECT_EQ(e.message(), "Unknown method: Navigate");
  }
}

struct AddressCase {
  std::string url;
  bool secure;
  std::string domain;     // as the header shows it
  std::string authority;  // as the favicon request takes it
};

TEST(BrowserAddressTest, SecurityAndDomainFollowTheAddress) {
  const std::vector<AddressCase> cases = {
      {"http://www.example.com/page", false, "example.com", "www.example.com"},
      {"https://www.example.com/page?q=1", true, "example.com", "www.example.com"},
      {"https://news.example.com:8443/a", true, "news.example.com:8443", "news.example.com:8443"},
      {"https://wwwexample.com/", true, "wwwexample.com", "wwwexample.com"},
      {"data:text/html;base64,PGgxPk1hcDwvaDE+", true, "", ""},
      {"data:text/plain;base64,QQ==", false, "", ""},
      {"www.example.com/page", false, "", ""},
      {"HTTPS://example.com/", false, "example.com", "example.com"},
      {"", false, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(isSecureUrl(c.url), c.secure);
    EXPECT_EQ(headerDomain(c.url), c.domain);
    EXPECT_EQ(urlAuthority(c.url), c.authority);
  }
}

TEST(BrowserAddressTest, TheFaviconHostIsASettingThatMustBeAPlainHost) {
  const std::string page = "https://www.example.com/story";
  const std::string defaultService = absl::StrCat("https://", kDefaultFaviconHost, "/");
  platform::properties::Set(kFaviconHostProperty, "");
  EXPECT_EQ(faviconUrl(page), defaultService + "site/icons?sz=64&domain_url=www.example.com");
  platform::properties::Set(kFaviconHostProperty, "127.0.0.1:8443");
  EXPECT_EQ(faviconUrl(page), "https://127.0.0.1:8443/site/icons?sz=64&domain_url=www.example.com");
  for (const char* bad : {"evil.example/path?x=", "user@evil.example", "a b", "host#frag"}) {
    SCOPED_TRACE(bad);
    platform::properties::Set(kFaviconHostProperty, bad);
    EXPECT_EQ(faviconUrl(page).rfind(defaultService, 0), 0u);
  }
  platform::properties::Set(kFaviconHostProperty, "");
}

}  // namespace
}  // namespace dockui::browser
