/*
 * Draws a browser window around a web page from a BrowserModel and turns taps into calls on a
 * BrowserControllerClient. A new model makes BrowserView rebuild the screen through
 * buildBrowserScreen, and BrowserWidgetState lays out the page, header, menus and overlays as a
 * stack. The widgets do not change the model themselves: a tap sends a request, and its effect
 * shows when a later model arrives. The state object keeps what must outlive a model, such as the
 * header slide and the focus nodes. The URL helpers feed the header title, the security marks and
 * the favicon.
 */
#include "dockui/browser/view/browser_view.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "absl/strings/str_cat.h"
#include "dockui/browser/read_aloud/player_overlay.h"
#include "dockui/browser/view/assistive_panel.h"
#include "dockui/browser/view/browser_window_localizations.h"
#include "dockui/browser/view/safe_sites_widget.h"
#include "dockui/browser/view/small_controls.h"
#include "dockui/features/shared/card_look.h"
#include "dockui/presenter/widgets.visual_element/rilk_visual_element.h"
#include "dockui/presenter/widgets.theme/theme.h"
#include "dockui/presenter/widgets.image/tl_image.h"
#include "dockui/presenter/utils/utils.h"
#include "dockui/visualelements/ve_types.h"
#include "google/protobuf/empty.pb.h"
#include "google/protobuf/wrappers.pb.h"
#include "logs.pb.h"
#include "logs/proto/visual_element.pb.h"
#include "orrindale/quillan/sdweb/proto.pb.h"
#include "platform/properties/properties.h"
#include "platform/toolkit/animation/animation.h"
#include "platform/toolkit/animation/curves.h"
#include "platform/toolkit/animation/ticker.h"
#include "platform/toolkit/animation/transitions.h"
#include "platform/toolkit/focus/focus.h"
#include "platform/toolkit/images/image_view.h"
#include "platform/toolkit/runtime/logging.h"
#include "platform/toolkit/material/widgets.h"
#include "platform/toolkit/pictures/picture_view.h"
#include "platform/toolkit/runtime/uri.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/text.h"

namespace dockui::browser {

using features::shared::CardLook;
using toolkit::ComponentRef;
using toolkit::Make;

namespace {

constexpr std::string_view kSecurePrefixes[] = {"https://", "data:text/html;base64,"};

}  // namespace

// Looks at how the URL is written, not at the actual connection. The header title and the site
// details both ask this function, so they agree for a given URL.
bool isSecureUrl(std::string_view url) {
  for (std::string_view prefix : kSecurePrefixes) {
    // substr stops at the end of the URL, so an empty URL or one shorter than the prefix compares
    // unequal without a separate length check.
    if (url.substr(0, prefix.size()) == prefix) return true;
  }
  return false;
}

std::string urlAuthority(std::string_view url) {
  auto uri = toolkit::Uri::TryParse(url);
  if (!uri || !uri->hasAuthority()) return "";
  // Without the user information: a name before "@" would pass for the site
  // in the header, and a password would go to the favicon service.
  std::string authority = uri->isIpv6Host() ? "[" + uri->host() + "]" : uri->host();
  // The brackets put around an IPv6 host above keep the port apart from the colons of the address,
  // as in "[::1]:8080".
  if (uri->explicitPort()) absl::StrAppend(&authority, ":", *uri->explicitPort());
  return authority;
}

std::string headerDomain(std::string_view url) {
  std::string authority = urlAuthority(url);
  if (authority.rfind("www.", 0) == 0) authority.erase(0, 4);
  return authority;
}

// A platform property can replace the host of the icon service; the authority of the page travels
// as a query value.
std::string faviconUrl(std::string_view url) {
  std::string host = platform::properties::Get(kFaviconHostProperty, "");
  const auto parsed = toolkit::Uri::TryParse("https://" + host);
  // Only a plain host[:port] names the service; anything else keeps the default.
  if (host.empty() || !parsed || parsed->authority() != host || !parsed->userInfo().empty() ||
      !parsed->path().empty() || parsed->hasQuery() || parsed->hasFragment()) {
    // An unset property ends here too, since the lookup above then gives an empty string.
    host = kDefaultFaviconHost;
  }
  // Encoding keeps the authority inside its query value: the colon of "example.com:8443" goes out
  // as "%3A". The size of 64 matches the 64 by 64 box that buildSiteDetails draws the icon in.
  return absl::StrCat("https://", host, "/site/icons?sz=64&domain_url=", toolkit::Uri::EncodeComponent(urlAuthority(url)));
}

// Needs both the layer and its data; a layer message without data keeps the full header.
// buildBrowserScreen takes the header form and the choice to add the assistive layer from this one
// answer, so the two stay in step.
bool usesSimplifiedHeader(const bw::BrowserModel& model) {
  return model.has_assistivelayer() && model.assistivelayer().has_assistivelayerdata();
}

namespace {

using presenter::TLActionButtonStyle;
using presenter::ThemeResource;
using toolkit::Color;
using toolkit::EdgeInsets;
using Client = std::shared_ptr<bw::BrowserControllerClient>;
using ReadAloud = bw::ReadAloudSubmodel;

// A code point has to be drawn with its own font: back, forward and warning use this one, and the
// secure glyph uses the security font.
constexpr char kIconFont[] = "ZuridiviZozerEridaruz";
constexpr char kSecurityIconFont[] = "DideruveZiderUvovov";
constexpr int kBackGlyph = 0xE4D1;
constexpr int kForwardGlyph = 0xE154;
constexpr int kWarningGlyph = 0xE002;
constexpr int kSecureGlyph = 0xE897;

constexpr char kReadAloudAsset[] = "assets/ic_read_aloud.svg";
constexpr char kZoomMenuAsset[] = "assets/ic_zoom_menu.svg";
constexpr char kMoreOptionsAsset[] = "assets/ic_more_options.svg";

// Colors are written as alpha, red, green, blue. A light and dark pair is resolved with
// extractFrom(theme) while building; the plain Color constants below are the same in both themes.
constexpr ThemeResource<Color> kHeaderBackground{.light = Color(0xFFFFFFFF), .dark = Color(0xFF303134)};
constexpr ThemeResource<Color> kDisabled{.light = Color(0xFFBDC1C6), .dark = Color(0xFF5F6368)};
constexpr ThemeResource<Color> kBlue{.light = Color(0xFF1A73E8), .dark = Color(0xFF8AB4F8)};
// Alpha 0x33 is 51 of 255, or 20%, so this tints the header background behind a button rather than
// hiding it.
constexpr ThemeResource<Color> kHighlight{.light = Color(0x33000000), .dark = Color(0x33FFFFFF)};
constexpr ThemeResource<Color> kGreen{.light = Color(0xFF1E8E3E), .dark = Color(0xFF81C995)};
constexpr ThemeResource<Color> kRed{.light = Color(0xFFEA4335), .dark = Color(0xFFF28B82)};
constexpr Color kLoadingTrack = Color(0xFFD2E3FC);
// Alpha 0x8A is 138 of 255, about 54%, so the screen stays dimly visible behind the site details.
constexpr Color kBackdrop = Color(0x8A000000);
constexpr Color kWhite = Color(0xFFFFFFFF);

// The loading bar hangs below the header bar and is not counted in headerHeight(). The page is not
// moved down for it, so with the header shown it covers the top 6 units of the page area.
constexpr double kLoadingBarHeight = 6;
// The zoom card's right edge: 24 + 1.5 × (40 + 30) − 1.5 × (30 + 55) + (40 + 30).
constexpr double kZoomMenuRight = 71.5;
// Measured from the top of the screen and not from the header, so the menu stays in place while
// the header slides.
constexpr double kMoreOptionsTop = 116;
constexpr double kMoreOptionsRight = 23;
constexpr double kMoreOptionsWidth = 300;
constexpr double kDialogMargin = 44;

// The factor is both the value sent by ChooseZoom and the one the model's zoom level is compared
// with. The label is an untranslated text that goes through BrowserWindowText when the menu is
// built.
struct ZoomOption {
  double factor;
  const char* asset;
  const char* label;
  const char* key;
};
// The menu shows the options in this order. The card position counts on three entries: 1.5 option
// widths in kZoomMenuRight is half of the card, so adding or removing one means working out that
// constant again.
constexpr ZoomOption kZoomOptions[] = {
    {1.0, "assets/ic_zoom_small.svg", "Zoom Small", kZoomMenuSmallOptionKey},
    {1.25, "assets/ic_zoom_medium.svg", "Zoom Medium", kZoomMenuMediumOptionKey},
    {1.5, "assets/ic_zoom_large.svg", "Zoom Large", kZoomMenuLargeOptionKey},
};

const toolkit::Logger& Log() { return toolkit::Logger::Get("browser_view"); }

// Wraps the text itself and not the pointer, so that two keys made from equal names are equal
// across rebuilds.
toolkit::KeyRef Key(const char* key) { return toolkit::MakeValueKey(std::string(key)); }

toolkit::BoxShadow SoftShadow() {
  return toolkit::BoxShadow{.color = Color(0x33000000), .offset = toolkit::Offset(0, 2), .blurRadius = 6};
}

// ---------------------------------------------------------------- taps
//
// A tap's steps run one after another, each waiting for the answer to the
// one before; a failed call ends the tap (the screen keeps its last model).

toolkit::Future<void> Announce(std::string text, toolkit::TextDirection direction) {
  // The text is taken by value because the coroutine can still be running when the caller's string
  // is gone. After a failure the function returns normally, so callers go on to their request as
  // if the sentence had been spoken.
  try {
    auto announced = presenter::Announcer::instance().announce(text, direction);
    co_await announced;
  } catch (const std::exception& e) {
    // The screen reader missing a sentence must not stop the tap.
    Log().warning(std::string("Announcement failed: ") + e.what());
  }
}

// The request names a menu but carries no wanted state. A caller that means to close one must
// therefore know that it is open, which is why CloseMenus takes a flag for each menu.
toolkit::Future<void> ToggleMenu(Client controller, bw::SettingsMenu menu) {
  ferrane::Ref<bw::ToggleMenuRequest> request;
  request.mutate()->set_menu(menu);
  auto answered = controller->toggleMenu(request);
  co_await answered;
}

// What the more-options button does, and every path that closes the menu.
toolkit::Future<void> ToggleMoreOptions(Client controller, std::string announcement,
                                        toolkit::TextDirection direction) {
  // The request goes out after the announcement has finished or failed. The text must fit the
  // state before the tap: "Dismissing" if the menu is open at that moment.
  auto announced = Announce(std::move(announcement), direction);
  co_await announced;
  auto toggled = ToggleMenu(controller, bw::MORE_OPTIONS);
  co_await toggled;
}

// The request is sent empty, with no wanted state, so the spoken text is not derived from it:
// readAloudTap picks the text from the playback status at build time.
toolkit::Future<void> ToggleReadAloud(Client controller, std::string announcement, toolkit::TextDirection direction) {
  auto announced = Announce(std::move(announcement), direction);
  co_await announced;
  ferrane::Ref<::orrindale::quillan::sdweb::proto::ReadAloud> request;
  auto answered = controller->toggleReadAloud(request);
  co_await answered;
}

// Zooms, closes the menu, then speaks. With the announcement last, it is made once both calls have
// succeeded: if setZoom fails, the menu stays open and nothing is spoken; if the closing fails,
// the zoom has been requested but is not announced.
toolkit::Future<void> ChooseZoom(Client controller, double factor, std::string announcement,
                                 toolkit::TextDirection direction) {
  ferrane::Ref<google::protobuf::FloatValue> request;
  request.mutate()->set_value(static_cast<float>(factor));
  auto zoomed = controller->setZoom(request);
  co_await zoomed;
  auto closed = ToggleMenu(controller, bw::ZOOM);
  co_await closed;
  auto announced = Announce(std::move(announcement), direction);
  co_await announced;
}

// A new item also needs a case in ChooseMenuItem, which dereferences the call that its switch
// fills in.
enum class MenuItem { kRefresh, kSendToPhone, kReport };

toolkit::Future<void> ChooseMenuItem(Client controller, MenuItem item, std::string announcement,
                                     toolkit::TextDirection direction) {
  // The menu is closed before the page reloads or another view is pushed. If closing fails, the
  // exception leaves the function here and the item's own call is not made.
  auto closed = ToggleMoreOptions(controller, std::move(announcement), direction);
  co_await closed;
  // Empty at first because the call must not be made before the menu has closed, and which call it
  // is depends on the item. The three cases cover the three enumerators, which the dereference
  // after the switch relies on.
  std::optional<toolkit::Future<ferrane::Ref<google::protobuf::Empty>>> call;
  switch (item) {
    case MenuItem::kRefresh:
      call = controller->reload();
      break;
    case MenuItem::kSendToPhone:
      call = controller->pushSendToPhonePromptView();
      break;
    case MenuItem::kReport:
      call = controller->pushReportMenuView();
      break;
  }
  co_await *call;
}

// A tap on the page (or on the header bar, which has no more-options step)
// closes the menus that are open.
toolkit::Future<void> CloseMenus(Client controller, bool zoomMenuShown, bool moreOptionsShown,
                                 std::string announcement, toolkit::TextDirection direction) {
  // The flags tell what was open when the tapped widget was built. The menus close one after the
  // other, zoom first, and a failure there skips the second. With both flags false no request is
  // sent.
  if (zoomMenuShown) {
    auto closed = ToggleMenu(controller, bw::ZOOM);
    co_await closed;
  }
  if (moreOptionsShown) {
    auto closed = ToggleMoreOptions(controller, std::move(announcement), direction);
    co_await closed;
  }
}

// Runs a tap's steps for a caller that does not wait: a failure is logged.
toolkit::Future<void> Quietly(toolkit::Future<void> steps, std::string what) {
  // Awaiting rethrows what failed inside the steps, so exceptions derived from std::exception end
  // here. The label names the tap in the log, as in "GoBack failed: ...".
  try {
    co_await steps;
  } catch (const std::exception& e) {
    Log().warning(what + " failed: " + e.what());
  }
}

// The tap of a control: nothing while the view is not connected.
presenter::TLInkWell::OnTap OnTap(const Client& controller, std::function<toolkit::Future<void>(Client)> steps,
                                  std::string what) {
  // Gives a tap that does nothing rather than a null one. Null stands for a disabled control here,
  // and buildMoreOptionsMenu grays out a row because of it, so a view without a controller keeps
  // the look of a connected one.
  if (controller == nullptr) return [] { return toolkit::MakeFuture(); };
  return [controller, steps = std::move(steps), what = std::move(what)] { return Quietly(steps(controller), what); };
}

void RunTap(const Client& controller, const std::function<toolkit::Future<void>(Client)>& steps,
            const std::string& what) {
  // For gesture callbacks, which return nothing. Buttons take the future itself and use OnTap
  // instead.
  if (controller == nullptr) return;
  // The steps object may be destroyed as soon as this returns, while the detached work goes on.
  // That holds up because the step lambdas are plain functions that pass copies to a coroutine. A
  // lambda that was itself a coroutine would keep reading captures that are gone.
  Quietly(steps(controller), what).detach();
}

// ---------------------------------------------------------------- screen state

class BrowserWidgetState final : public toolkit::SingleTickerProviderState<BrowserWidget> {
 public:
  void initState() override {
    toolkit::SingleTickerProviderState<BrowserWidget>::initState();
    // Starts at 0: the header shows when the screen is first built, whatever
    // the model says.
    header_ = toolkit::AnimationController::Make(
        {.duration = toolkit::Milliseconds(kHeaderSlideMillis), .vsync = this, .debugLabel = "browserHeader"});
    // These are the control points known from CSS as "ease". The curve is applied to the
    // controller's value in build, the same in both directions, so the position depends on the
    // value alone and does not jump when the slide turns midway.
    curve_ = std::make_shared<const toolkit::Cubic>(0.25, 0.1, 0.25, 1.0);
  }

  void didUpdateComponent(const toolkit::Component& old) override {
    toolkit::SingleTickerProviderState<BrowserWidget>::didUpdateComponent(old);
    // Runs from wherever the slide stands, so a quick change of mind turns it midway.
    auto running = component().model()->showheader() ? header_->reverse() : header_->forward();
    // Nothing here waits for the slide to end, so its future is let go. The old component is not
    // compared: an update that leaves showheader as it was asks for the same direction again.
    running.detach();
  }

  void dispose() override {
    // Goes before the base class, because the controller was given this object as its vsync.
    header_->dispose();
    toolkit::SingleTickerProviderState<BrowserWidget>::dispose();
  }

  toolkit::ComponentRef build(toolkit::BuildContext& context) override;

 private:
  ComponentRef buildHeader(toolkit::BuildContext& context, const bw::BrowserModel& model);
  ComponentRef buildDomainTitle(toolkit::BuildContext& context, const bw::BrowserModel& model);
  ComponentRef buildZoomButton(toolkit::BuildContext& context, const bw::BrowserModel& model);
  ComponentRef buildPageArea(toolkit::BuildContext& context, const bw::BrowserModel& model);
  ComponentRef buildZoomMenu(toolkit::BuildContext& context, const bw::BrowserModel& model);
  ComponentRef buildMoreOptionsMenu(toolkit::BuildContext& context, const bw::BrowserModel& model);
  ComponentRef buildSiteDetails(toolkit::BuildContext& context, const bw::BrowserModel& model);
  // The read-aloud tap of the header button and of the menu item; none while grayed out.
  presenter::TLInkWell::OnTap readAloudTap(toolkit::BuildContext& context, const bw::BrowserModel& model);
  ComponentRef buildReadAloudButton(toolkit::BuildContext& context, const bw::BrowserModel& model);

  // The flag is the state before the tap, so true gives the dismissing text. Callers whose tap can
  // do nothing but close the menu pass true.
  std::string moreOptionsAnnouncement(toolkit::BuildContext& context, bool shown) const {
    return BrowserWindowText(shown ? "Dismissing More Options menu" : "Showing More Options menu", context);
  }

  // 0 means the header is fully shown and 1 that it has moved up by its whole height. initState
  // creates the controller, and didUpdateComponent is what sets it moving.
  std::shared_ptr<toolkit::AnimationController> header_;
  toolkit::CurveRef curve_;
  // The focus nodes belong to the state so that a rebuild with a new model keeps the focus where
  // it is. Tap handlers copy the shared pointer and so do not depend on this object.
  std::shared_ptr<toolkit::FocusScopeNode> scope_ = std::make_shared<toolkit::FocusScopeNode>("browserScreen");
  // Takes the focus when the header bar is tapped, so that the page gives it up.
  std::shared_ptr<toolkit::FocusNode> headerFocus_ = std::make_shared<toolkit::FocusNode>("browserHeader");
};

// In any other state the header leaves the button out altogether. A grayed-out icon keeps its
// place but gets a null tap.
bool ShownIcon(bw::MenuIconState state) { return state == bw::ICON_GRAYED_OUT || state == bw::ICON_READY; }

// The callers pass true while the button's own menu is open; the tint then marks which button it
// belongs to.
TLActionButtonStyle HeaderButtonStyle(const presenter::TLTheme& theme, bool highlighted) {
  TLActionButtonStyle style = BrowserWindowButton::defaultIconStyle(theme);
  if (!highlighted) return style;
  return style.copyWith({.backgroundColor = kHighlight.extractFrom(theme)});
}

presenter::TLInkWell::OnTap BrowserWidgetState::readAloudTap(toolkit::BuildContext& context,
                                                             const bw::BrowserModel& model) {
  const ReadAloud& readAloud = model.readaloud();
  if (readAloud.readaloudiconstate() == bw::ICON_GRAYED_OUT) return nullptr;
  // The text and direction are looked up now and captured as values. The tap comes later, when the
  // context and model references passed to this method can no longer be relied on.
  std::string announcement = BrowserWindowText(
      readAloud.playbackstatus() == ReadAloud::IDLE ? "Showing playback controls" : "Dismissing playback controls",
      context);
  const toolkit::TextDirection direction = toolkit::Directionality::Of(context);
  return OnTap(
      component().controller(),
      [announcement, direction](Client c) { return ToggleReadAloud(std::move(c), announcement, direction); },
      "ToggleReadAloud");
}

// Two separate states show in one button: the overlay status sets the colors and the playback
// status sets the label. While playback is not idle but the player is not expanded, the label is
// "Stop reading aloud" without the blue background.
ComponentRef BrowserWidgetState::buildReadAloudButton(toolkit::BuildContext& context, const bw::BrowserModel& model) {
  const auto theme = presenter::TLTheme::of(context);
  const ReadAloud& readAloud = model.readaloud();
  const bool expanded = readAloud.playeroverlaystatus() == ReadAloud::EXPANDED;
  Color iconColor = CardLook::kPrimaryText.extractFrom(theme);
  // Graying out is tested first, so it decides the icon color even when the player is expanded.
  // White is meant to stand out against the blue background set below.
  if (readAloud.readaloudiconstate() == bw::ICON_GRAYED_OUT) {
    iconColor = kDisabled.extractFrom(theme);
  } else if (expanded) {
    iconColor = kWhite;
  }
  TLActionButtonStyle style = BrowserWindowButton::defaultIconStyle(theme);
  if (expanded) style = style.copyWith({.backgroundColor = kBlue.extractFrom(theme)});
  return BrowserWindowButton::image(
      kReadAloudAsset, Key(kReadAloudOptionKey), readAloudTap(context, model),
      BrowserWindowText(readAloud.playbackstatus() == ReadAloud::IDLE ? "Read Aloud" : "Stop reading aloud", context),
      kReadAloudVeType, {.color = iconColor, .style = style});
}

ComponentRef BrowserWidgetState::buildDomainTitle(toolkit::BuildContext& context, const bw::BrowserModel& model) {
  const auto theme = presenter::TLTheme::of(context);
  const bool secure = isSecureUrl(model.url());
  // Large sizes with the full header and, in the simplified form, while the user is far.
  const bool large = !component().simplifiedHeader() || model.userfar();
  // A simplified header with the user near gets 24 for the domain and 20 for the prefix; the other
  // combinations get 32 and 28. The warning icon follows the domain size.
  const double domainSize = large ? 32 : 24;
  const double prefixSize = large ? 28 : 20;
  const Color grey = CardLook::kSecondaryText.extractFrom(theme);
  const std::string prefix = secure ? "" : BrowserWindowText("Not secure | ", context);
  const std::string domain = headerDomain(model.url());
  std::vector<toolkit::InlineSpanRef> spans;
  if (!secure) {
    spans.push_back(toolkit::TextSpan::Make({.text = prefix, .style = {.color = grey, .fontSize = prefixSize}}));
  }
  spans.push_back(toolkit::TextSpan::Make(
      {.text = domain, .style = {.color = CardLook::kPrimaryText.extractFrom(theme), .fontSize = domainSize}}));
  std::vector<ComponentRef> parts;
  if (!secure) {
    parts.push_back(toolkit::Icon::Make(
        {.icon = {.codePoint = kWarningGlyph, .fontFamily = kIconFont}, .size = domainSize, .color = grey}));
    parts.push_back(Make<toolkit::SizedBox>(5.0, std::nullopt));
  }
  // Lets the text give way when room is short: a long domain ends in an ellipsis on its single
  // line, while the warning icon keeps its size.
  parts.push_back(Make<toolkit::Flexible>(toolkit::Text::Rich(
      toolkit::TextSpan::Make({.children = std::move(spans)}),
      {.text = prefix + domain, .maxLines = 1, .overflow = toolkit::TextOverflow::kEllipsis, .softWrap = false})));
  ComponentRef title = toolkit::Row::Make({.mainAxisSize = toolkit::MainAxisSize::kMin,
                                           .crossAxisAlignment = toolkit::CrossAxisAlignment::kCenter,
                                           .children = std::move(parts)});
  presenter::TLInkWell::OnTap onTap = OnTap(
      component().controller(), [](Client c) { return ToggleMenu(std::move(c), bw::SITE_DETAILS); }, "ToggleMenu");
  // Takes up the width that the buttons leave free, which holds back and forward at one end of the
  // bar and the remaining buttons at the other.
  return Make<toolkit::Expanded>(Make<toolkit::Padding>(
      EdgeInsets::Symmetric(20, 0),
      Make<toolkit::Center>(BrowserWindowButton::Make({.child = std::move(title),
                                                       .key = Key(kDomainButtonKey),
                                                       .onPressed = std::move(onTap),
                                                       .rippleMode = presenter::TLInkWellMode::noRipple,
                                                       .padding = EdgeInsets::Zero()}))));
}

ComponentRef BrowserWidgetState::buildZoomButton(toolkit::BuildContext& context, const bw::BrowserModel& model) {
  const auto theme = presenter::TLTheme::of(context);
  const Color darkGrey = CardLook::kPrimaryText.extractFrom(theme);
  // Stays null unless the icon is ready, so a grayed-out button is shown but takes no tap.
  presenter::TLInkWell::OnTap onTap;
  if (model.zoomiconstate() == bw::ICON_READY) {
    onTap = OnTap(
        component().controller(), [](Client c) { return ToggleMenu(std::move(c), bw::ZOOM); }, "ToggleMenu");
  }
  const TLActionButtonStyle style = HeaderButtonStyle(theme, model.showzoommenu());
  const std::string label = BrowserWindowText("Zoom Menu", context);
  // Level 1 shows the plain icon, and any other level puts its text below it. The exact comparison
  // works because 1 has an exact float value.
  if (model.zoomlevel() == 1.0f) {
    return BrowserWindowButton::image(kZoomMenuAsset, Key(kZoomMenuIconKey), std::move(onTap), label,
                                      kZoomButtonVeType, {.color = darkGrey, .style = style});
  }
  const std::string level = BrowserWindowLocalizations::of(context).formatZoom(model.zoomlevel());
  // The height adds up from the column: 30 for the icon, 10 for the gap and 4 for the text line,
  // which is font size 12 times a line height of one third.
  ComponentRef content = Make<toolkit::SizedBox>(
      30.0, 44.0,
      toolkit::Column::Make(
          {.mainAxisSize = toolkit::MainAxisSize::kMin,
           .children = {toolkit::SvgPicture::Asset(kZoomMenuAsset, {.width = 30, .height = 30, .color = darkGrey}),
                        Make<toolkit::Padding>(
                            EdgeInsets::LTRB(0, 10, 0, 0),
                            toolkit::Text::Make({.text = level,
                                                 .style = {.color = darkGrey, .fontSize = 12, .height = 1.0 / 3},
                                                 .maxLines = 1,
                                                 .softWrap = false}))}}));
  return BrowserWindowButton::Make({.child = std::move(content),
                                    .key = Key(kZoomMenuIconKey),
                                    .onPressed = std::move(onTap),
                                    .style = style,
                                    .semanticsLabel = label,
                                    .veType = kZoomButtonVeType});
}

ComponentRef BrowserWidgetState::buildHeader(toolkit::BuildContext& context, const bw::BrowserModel& model) {
  const auto theme = presenter::TLTheme::of(context);
  const Client& controller = component().controller();
  std::vector<ComponentRef> buttons;
  // A null tap disables the button when there is no page to go back to; forward works the same
  // way. The empty continuation drops the reply, which turns the call's future into the
  // Future<void> that a tap's steps must return.
  buttons.push_back(BrowserWindowButton::glyph(
      {.codePoint = kBackGlyph, .fontFamily = kIconFont}, Key(kBackIconKey),
      model.cangoback() ? OnTap(
                              controller, [](Client c) { return c->goBack().then([](const auto&) {}); }, "GoBack")
                        : nullptr,
      BrowserWindowText("Go back", context), kBackButtonVeType));
  buttons.push_back(BrowserWindowButton::glyph(
      {.codePoint = kForwardGlyph, .fontFamily = kIconFont}, Key(kForwardIconKey),
      model.cangoforward()
          ? OnTap(
                controller, [](Client c) { return c->goForward().then([](const auto&) {}); }, "GoForward")
          : nullptr,
      BrowserWindowText("Go forward", context), kForwardButtonVeType));
  buttons.push_back(buildDomainTitle(context, model));
  // In the simplified form this control moves into the more-options menu, where
  // buildMoreOptionsMenu adds it on the same simplifiedHeader() test.
  if (!component().simplifiedHeader() && ShownIcon(model.readaloud().readaloudiconstate())) {
    buttons.push_back(buildReadAloudButton(context, model));
  }
  if (ShownIcon(model.zoomiconstate())) buttons.push_back(buildZoomButton(context, model));
  const bool moreShown = model.showmoreoptionsmenu();
  std::string announcement = moreOptionsAnnouncement(context, moreShown);
  const toolkit::TextDirection direction = toolkit::Directionality::Of(context);
  buttons.push_back(BrowserWindowButton::image(
      kMoreOptionsAsset, Key(kSettingsMenuIconKey),
      OnTap(
          controller,
          [announcement, direction](Client c) { return ToggleMoreOptions(std::move(c), announcement, direction); },
          "ToggleMenu"),
      BrowserWindowText("More Options", context), kMoreOptionsButtonVeType,
      {.color = CardLook::kPrimaryText.extractFrom(theme), .style = HeaderButtonStyle(theme, moreShown)}));

  // build uses the same headerHeight() to place the page and to slide the header, so the bar must
  // be exactly this high for the page to meet its lower edge.
  ComponentRef bar = toolkit::Container::Make(
      {.padding = EdgeInsets::LTRB(24, 12, 24, 12),
       .decoration = toolkit::BoxDecoration{.color = kHeaderBackground.extractFrom(theme), .boxShadow = {SoftShadow()}},
       .height = component().headerHeight(),
       .child = toolkit::Row::Make(
           {.crossAxisAlignment = toolkit::CrossAxisAlignment::kCenter, .children = std::move(buttons)})});
  // A tap on the bar outside its buttons takes the focus from the page and
  // closes the zoom menu.
  const bool zoomShown = model.showzoommenu();
  auto headerFocus = headerFocus_;
  ComponentRef tappable = toolkit::GestureDetector::Make(
      {.onTap =
           [controller, headerFocus, zoomShown] {
             // The focus moves at once and even without a controller; closing the zoom menu then
             // runs on its own. The empty announcement and default direction passed below go
             // unused, because the more-options flag is false.
             headerFocus->requestFocus();
             RunTap(
                 controller,
                 [zoomShown](Client c) { return CloseMenus(std::move(c), zoomShown, false, "", {}); },
                 "Header tap");
           },
       .behavior = toolkit::HitTestBehavior::kOpaque,
       .child = toolkit::Focus::Make({.child = std::move(bar), .focusNode = headerFocus_, .includeSemantics = false}),
       .key = Key(kHeaderBarKey)});
  std::vector<ComponentRef> rows = {std::move(tappable)};
  // Sits under the bar in the same column. When the header has slid up by its full height, this
  // row lands at 0 to 6 from the top of the screen, so loading stays visible with the header
  // hidden.
  if (model.loadingstate() == ::orrindale::ferrane::services::web_view::LOADING) {
    rows.push_back(toolkit::LinearProgressBar::Make({.height = kLoadingBarHeight,
                                                     .color = kBlue.extractFrom(theme),
                                                     .backgroundColor = kLoadingTrack,
                                                     .key = Key(kHeaderLoadingIndicatorKey)}));
  }
  return toolkit::Column::Make({.mainAxisSize = toolkit::MainAxisSize::kMin,
                                .crossAxisAlignment = toolkit::CrossAxisAlignment::kStretch,
                                .children = std::move(rows)});
}

ComponentRef BrowserWidgetState::buildPageArea(toolkit::BuildContext& context, const bw::BrowserModel& model) {
  const Client& controller = component().controller();
  ComponentRef area;
  // Left empty for the web view, so the detector's own default applies there; the safe-sites page
  // sets it.
  std::optional<toolkit::HitTestBehavior> behavior;
  // Tested before the handle, so the safe-sites page shows even when the model also has a web
  // view. A load that failed for another reason falls through to the cases below.
  if (model.loadingstate() == ::orrindale::ferrane::services::web_view::FAILED &&
      model.loadingerrorreason() == ::orrindale::ferrane::services::web_view::UNSAFE_RESOURCE) {
    area = Make<SafeSitesWidget>();
    // The page's blank parts count too: it fills the area as the page would.
    behavior = toolkit::HitTestBehavior::kTranslucent;
  } else if (!model.has_webviewhandle()) {
    // With no web view to show, a hidden filler takes its place. It is returned without the
    // gesture detector, so a tap on this area closes no menu.
    return Make<toolkit::Offstage>(true, toolkit::SizedBox::Expand());
  } else {
    ferrane::Ref<::orrindale::ferrane::client::core::portals::ViewHandle> handle(model.webviewhandle());
    area = Make<FocusablePortal>(
        handle,
        [controller](bool focused) {
          // Gaining the focus needs no action. Losing it, for instance to the header bar after a
          // tap there, dismisses the keyboard.
          if (focused) return;
          RunTap(
              controller, [](Client c) { return c->dismissKeyboard().then([](const auto&) {}); }, "DismissKeyboard");
        },
        Key(kWebViewPortalKey));
  }
  // The safe-sites page as the page view: a tap reaches it and also closes
  // an open menu.
  const bool zoomShown = model.showzoommenu();
  const bool moreShown = model.showmoreoptionsmenu();
  // Passing true is right even while the menu is closed: CloseMenus uses the text when it closes
  // an open menu and ignores it otherwise.
  std::string announcement = moreOptionsAnnouncement(context, true);
  const toolkit::TextDirection direction = toolkit::Directionality::Of(context);
  return PassthroughGestureDetector::Make(
      {.child = std::move(area),
       .onTap =
           [controller, zoomShown, moreShown, announcement, direction] {
             RunTap(
                 controller,
                 [=](Client c) { return CloseMenus(std::move(c), zoomShown, moreShown, announcement, direction); },
                 "Page tap");
           },
       .behavior = behavior,
       .key = Key(kPortalGestureDetectorKey)});
}

ComponentRef BrowserWidgetState::buildZoomMenu(toolkit::BuildContext& context, const bw::BrowserModel& model) {
  const auto theme = presenter::TLTheme::of(context);
  const auto texts = BrowserWindowLocalizations::of(context);
  const toolkit::TextDirection direction = toolkit::Directionality::Of(context);
  const Color grey = CardLook::kSecondaryText.extractFrom(theme);
  std::vector<ComponentRef> options;
  for (const ZoomOption& option : kZoomOptions) {
    // A divider goes in front of each option except the first, so three options give two lines.
    if (!options.empty()) options.push_back(Make<toolkit::Container>(toolkit::Container::Args{.color = grey, .width = 1}));
    // Both sides are floats, rounded the same way as the value ChooseZoom sends, so a level of
    // 1.25 selects the middle option. A level such as 1.1 equals none of them, and no option is
    // marked.
    const bool selected = model.zoomlevel() == static_cast<float>(option.factor);
    const Color textColor = selected ? kWhite : CardLook::kPrimaryText.extractFrom(theme);
    const std::string formatted = texts.formatZoom(option.factor);
    std::string announcement = texts.zoomValueTtsForScreenReader(formatted);
    ::logs::proto::visual_element::TidelanternBrowserWindowVisualElementMetadata metadata;
    metadata.set_zoomlevel(option.factor);
    const double factor = option.factor;
    // Content of 55 plus 15 of padding on both sides makes an option 85 wide. That is the 30 + 55
    // in the sum for kZoomMenuRight, so these numbers have to change together.
    ComponentRef content = Make<toolkit::SizedBox>(
        55.0, std::nullopt,
        toolkit::Column::Make(
            {.mainAxisSize = toolkit::MainAxisSize::kMin,
             .children = {toolkit::SvgPicture::Asset(option.asset, {.width = 32, .height = 32, .color = textColor}),
                          toolkit::Text::Make(formatted, {.color = textColor, .fontSize = 16, .height = 1.25})}}));
    // The selected option keeps its tap: choosing it again sends the same factor and closes the
    // menu.
    options.push_back(BrowserWindowButton::Make(
        {.child = std::move(content),
         .key = Key(option.key),
         .onPressed = OnTap(
             component().controller(),
             [factor, announcement, direction](Client c) {
               return ChooseZoom(std::move(c), factor, announcement, direction);
             },
             "SetZoom"),
         .style = BrowserWindowButton::defaultIconStyle(theme).copyWith(
             {.backgroundColor = selected ? kBlue.extractFrom(theme) : kHeaderBackground.extractFrom(theme),
              .borderRadius = toolkit::BorderRadius::Zero(),
              .textColor = textColor}),
         .semanticsLabel = BrowserWindowText(option.label, context),
         .padding = EdgeInsets::LTRB(15, 6, 15, 6),
         .veType = kZoomOptionVeType,
         .veExtensions = {visualelements::veMetadata(::logs::tidelanternBrowserWindowVeMetadata, metadata)}}));
  }
  // The row stretches its options and dividers to the height of the card, which is not set here:
  // build places the card with the header height less 4.
  return toolkit::Container::Make(
      {.padding = EdgeInsets::All(4),
       .decoration = toolkit::BoxDecoration{.color = kHeaderBackground.extractFrom(theme),
                                            .border = toolkit::Border::All(grey, 1),
                                            .boxShadow = {SoftShadow()}},
       .child = toolkit::Row::Make({.mainAxisSize = toolkit::MainAxisSize::kMin,
                                    .crossAxisAlignment = toolkit::CrossAxisAlignment::kStretch,
                                    .children = std::move(options)}),
       .key = Key(kZoomMenuKey)});
}

ComponentRef BrowserWidgetState::buildMoreOptionsMenu(toolkit::BuildContext& context, const bw::BrowserModel& model) {
  const auto theme = presenter::TLTheme::of(context);
  const toolkit::TextDirection direction = toolkit::Directionality::Of(context);
  const Color grey = CardLook::kSecondaryText.extractFrom(theme);
  std::string announcement = moreOptionsAnnouncement(context, true);
  const Client& controller = component().controller();
  // One row of the menu before it is built. A null onTap grays the row out, and the text is
  // translated later, in the loop.
  struct Item {
    const char* text;
    const char* asset;
    const char* key;
    int veType;
    presenter::TLInkWell::OnTap onTap;
  };
  // Captures by reference because it runs within this method and nowhere later. The inner lambda
  // outlives the method, so it holds copies of the item, the announcement and the direction.
  auto choose = [&](MenuItem item, const char* what) {
    return OnTap(
        controller,
        [item, announcement, direction](Client c) {
          return ChooseMenuItem(std::move(c), item, announcement, direction);
        },
        what);
  };
  std::vector<Item> items = {
      {"Refresh", "assets/ic_reload.svg", kReloadOptionKey, kRefreshItemVeType, choose(MenuItem::kRefresh, "Reload")},
      {"Send to phone", "assets/ic_send_to_phone.svg", kSendToPhoneOptionKey, kSendToPhoneItemVeType,
       choose(MenuItem::kSendToPhone, "PushSendToPhonePromptView")},
  };
  // Shares its tap with the header button, so it is null while read aloud is grayed out. It also
  // differs from the rows built with choose: it sends no request to close this menu.
  if (component().simplifiedHeader()) {
    items.push_back({"Read Aloud", kReadAloudAsset, kReadAloudOptionKey, kReadAloudVeType, readAloudTap(context, model)});
  }
  items.push_back({"Report", "assets/ic_report.svg", kReportMenuOptionKey, kReportItemVeType,
                   choose(MenuItem::kReport, "PushReportMenuView")});
  std::vector<ComponentRef> rows;
  for (Item& item : items) {
    if (!rows.empty()) {
      rows.push_back(Make<toolkit::Container>(
          toolkit::Container::Args{.color = grey, .height = 0.5, .margin = EdgeInsets::Symmetric(20, 0)}));
    }
    // Must be read before the tap is moved into the button below, since a moved-from function no
    // longer tells whether there was one.
    const Color color = item.onTap ? CardLook::kPrimaryText.extractFrom(theme) : kDisabled.extractFrom(theme);
    const std::string text = BrowserWindowText(item.text, context);
    // The button adds 24 of padding on both sides, so 300 less 48 leaves 252 for the text and icon
    // and the row comes out at the full menu width.
    ComponentRef content = Make<toolkit::SizedBox>(
        kMoreOptionsWidth - 48, std::nullopt,
        toolkit::Row::Make(
            {.crossAxisAlignment = toolkit::CrossAxisAlignment::kCenter,
             .children = {Make<toolkit::Expanded>(toolkit::Text::Make(text, {.color = color, .fontSize = 24})),
                          toolkit::SvgPicture::Asset(item.asset, {.width = 24, .height = 24, .color = color})}}));
    rows.push_back(BrowserWindowButton::Make(
        {.child = std::move(content),
         .key = Key(item.key),
         .onPressed = std::move(item.onTap),
         .style = BrowserWindowButton::defaultIconStyle(theme).copyWith(
             {.borderRadius = toolkit::BorderRadius::Zero(), .textColor = color}),
         .semanticsLabel = text,
         .padding = EdgeInsets::All(24),
         .veType = item.veType}));
  }
  return toolkit::Container::Make(
      {.decoration = toolkit::BoxDecoration{.color = kHeaderBackground.extractFrom(theme), .boxShadow = {SoftShadow()}},
       .width = kMoreOptionsWidth,
       .child = toolkit::Column::Make({.mainAxisSize = toolkit::MainAxisSize::kMin,
                                       .crossAxisAlignment = toolkit::CrossAxisAlignment::kStretch,
                                       .children = std::move(rows)}),
       .key = Key(kMoreOptionsMenuKey)});
}

ComponentRef BrowserWidgetState::buildSiteDetails(toolkit::BuildContext& context, const bw::BrowserModel& model) {
  const auto theme = presenter::TLTheme::of(context);
  const Color darkGrey = CardLook::kPrimaryText.extractFrom(theme);
  const Color grey = CardLook::kSecondaryText.extractFrom(theme);
  // One answer picks the glyph with its font, the colors and the sentence, so they cannot
  // contradict each other within the dialog.
  const bool secure = isSecureUrl(model.url());
  // The fixed box holds the place while the icon is being fetched, so the title does not shift
  // when the image replaces the placeholder.
  ComponentRef favicon = Make<toolkit::SizedBox>(
      64.0, 64.0,
      Make<presenter::TLImage>(presenter::TLImage::Args{
          .image = toolkit::ImageView::Network(faviconUrl(model.url()), {.width = 64, .height = 64}),
          .placeholder = Make<presenter::TLPulsingAnimationWidget>()}));
  ComponentRef titleRow = toolkit::Row::Make(
      {.crossAxisAlignment = toolkit::CrossAxisAlignment::kCenter,
       .children = {std::move(favicon), Make<toolkit::SizedBox>(24.0, std::nullopt),
                    Make<toolkit::Expanded>(toolkit::Text::Make({.text = model.title(),
                                                                 .style = {.color = darkGrey, .fontSize = 32},
                                                                 .maxLines = 2,
                                                                 .overflow = toolkit::TextOverflow::kEllipsis}))}});
  ComponentRef glyph = toolkit::Icon::Make(
      secure ? toolkit::Icon::Args{.icon = {.codePoint = kSecureGlyph, .fontFamily = kSecurityIconFont},
                                   .size = 64,
                                   .color = kGreen.extractFrom(theme),
                                   .semanticLabel = BrowserWindowText("Connection is secure", context)}
             : toolkit::Icon::Args{.icon = {.codePoint = kWarningGlyph, .fontFamily = kIconFont},
                                   .size = 64,
                                   .color = darkGrey,
                                   .semanticLabel =
                                       BrowserWindowText("Your connection to this site is notsecure", context)});
  // The two visible texts read the same in every locale.
  ComponentRef state = toolkit::Text::Make(
      secure ? "Connection is secure" : "Your connection to this site is not secure",
      {.color = secure ? kGreen.extractFrom(theme) : kRed.extractFrom(theme), .fontSize = 24});
  ComponentRef connection = toolkit::Row::Make(
      {.crossAxisAlignment = toolkit::CrossAxisAlignment::kStart,
       .children = {std::move(glyph), Make<toolkit::SizedBox>(24.0, std::nullopt),
                    Make<toolkit::Expanded>(toolkit::Column::Make(
                        {.mainAxisSize = toolkit::MainAxisSize::kMin,
                         .crossAxisAlignment = toolkit::CrossAxisAlignment::kStart,
                         .children = {std::move(state), Make<toolkit::SizedBox>(std::nullopt, 8.0),
                                      toolkit::Text::Make(model.url(), {.color = darkGrey, .fontSize = 32})}}))}});
  ComponentRef card = toolkit::Container::Make(
      {.padding = EdgeInsets::All(32),
       .color = kHeaderBackground.extractFrom(theme),
       .child = toolkit::Column::Make(
           {.mainAxisSize = toolkit::MainAxisSize::kMin,
            .crossAxisAlignment = toolkit::CrossAxisAlignment::kStretch,
            .children = {std::move(titleRow), Make<toolkit::SizedBox>(std::nullopt, 24.0),
                         Make<toolkit::Container>(toolkit::Container::Args{.color = grey, .height = 1}),
                         Make<toolkit::SizedBox>(std::nullopt, 24.0), std::move(connection)}}),
       .key = Key(kSiteDetailsDialogKey)});
  const Client& controller = component().controller();
  // Fills the screen below the card, and its opaque hit test keeps taps from going through to the
  // page and header. The toggle request closes the dialog here, because build adds this backdrop
  // while the dialog is shown.
  ComponentRef backdrop = toolkit::GestureDetector::Make(
      {.onTap =
           [controller] {
             RunTap(
                 controller, [](Client c) { return ToggleMenu(std::move(c), bw::SITE_DETAILS); }, "ToggleMenu");
           },
       .behavior = toolkit::HitTestBehavior::kOpaque,
       .child = toolkit::Container::Make({.color = kBackdrop}),
       .key = Key(kSiteDetailsBackdropKey)});
  // The backdrop comes first, so the card lies on top of it. Left, top and right are fixed but no
  // bottom is given, which lets the content decide the height of the card.
  return toolkit::Stack::Make(
      {.fit = toolkit::StackFit::kExpand,
       .children = {std::move(backdrop), toolkit::Positioned::Make({.left = kDialogMargin,
                                                                     .top = kDialogMargin,
                                                                     .right = kDialogMargin,
                                                                     .child = std::move(card)})}});
}

ComponentRef BrowserWidgetState::build(toolkit::BuildContext& context) {
  const auto theme = presenter::TLTheme::of(context);
  const ferrane::Ref<bw::BrowserModel>& modelRef = component().model();
  const bw::BrowserModel& model = *modelRef;
  const double height = component().headerHeight();

  // The page, header and zoom menu are built once per build and captured by the animation builder
  // below. A step of the slide then changes their positions without building their contents again.
  ComponentRef pageArea = buildPageArea(context, model);
  ComponentRef header = buildHeader(context, model);
  ComponentRef zoomMenu = model.showzoommenu() ? buildZoomMenu(context, model) : nullptr;
  auto curve = curve_;
  ComponentRef sliding = Make<toolkit::AnimatedBuilder>(
      header_,
      [this, curve, height, pageArea, header, zoomMenu](toolkit::BuildContext&, const ComponentRef&) -> ComponentRef {
        const double t = curve->transform(header_->value());
        // With a height of 100, the header is at 0 and the page at 100 when t is 0, at -25 and 75
        // when t is 0.25, and at -100 and 0 when t is 1. The page top equals this offset plus the
        // height, so no gap opens, and its bottom of 0 lets it grow into the freed room.
        const double offset = -height * t;
        std::vector<ComponentRef> layers = {
            toolkit::Positioned::Make({.left = 0, .top = height * (1 - t), .right = 0, .bottom = 0, .child = pageArea}),
            toolkit::Positioned::Make({.left = 0, .top = offset, .right = 0, .child = header})};
        // Starting 2 below the top of the bar and being 4 shorter leaves a margin of 2 at both
        // edges: 2 to 98 for a bar of 100. Using the offset makes the card slide away with the
        // header.
        if (zoomMenu) {
          layers.push_back(toolkit::Positioned::Make(
              {.top = offset + 2, .right = kZoomMenuRight, .height = height - 4, .child = zoomMenu}));
        }
        return toolkit::Stack::Make({.fit = toolkit::StackFit::kExpand, .children = std::move(layers)});
      });

  // Later layers lie on top of earlier ones, so the order here decides what covers what, starting
  // with the background.
  std::vector<ComponentRef> layers = {toolkit::Container::Make({.decoration = CardLook::backgroundDecoration(theme)}),
                                      std::move(sliding)};
  // The read-aloud player overlay, over the page and under the menus.
  layers.push_back(toolkit::Positioned::Fill(Make<read_aloud::PlayerOverlayWidget>(modelRef, component().controller())));
  if (model.showmoreoptionsmenu()) {
    layers.push_back(toolkit::Positioned::Make(
        {.top = kMoreOptionsTop, .right = kMoreOptionsRight, .child = buildMoreOptionsMenu(context, model)}));
  }
  // Added last, so that the dialog and its backdrop cover an open menu and the player as well.
  if (model.showsitedetailsoverlay()) layers.push_back(buildSiteDetails(context, model));

  ::logs::proto::visual_element::TidelanternBrowserWindowVisualElementMetadata metadata;
  metadata.set_source(model.source());
  // The target given to the visual element is the initial URL, while the title and site details
  // use the current one.
  ComponentRef screen = Make<presenter::RilkVisualElement>(
      visualelements::VisualElementType(kBrowserScreenVeType),
      presenter::RilkVisualElement::Args{
          .child = toolkit::Stack::Make({.fit = toolkit::StackFit::kExpand, .children = std::move(layers)}),
          .extensions = {visualelements::veMetadata(::logs::tidelanternBrowserWindowVeMetadata, metadata)},
          .targetUrl = model.initialurl()});
  // A tap that no control takes clears the screen's keyboard focus.
  auto scope = scope_;
  return toolkit::FocusScope::Make(
      {.child = toolkit::GestureDetector::Make({.onTap =
                                                    [scope] {
                                                      // If the scope itself holds the primary focus, no
                                                      // control inside it does, and there is nothing to
                                                      // clear.
                                                      if (!scope->hasPrimaryFocus()) scope->unfocus();
                                                    },
                                                .behavior = toolkit::HitTestBehavior::kTranslucent,
                                                .child = std::move(screen)}),
       .focusNode = scope_,
       .includeSemantics = false});
}

}  // namespace

std::unique_ptr<toolkit::State> BrowserWidget::createState() const { return std::make_unique<BrowserWidgetState>(); }

// The model is dereferenced at once and must not be null. A null controller is accepted by the tap
// helpers of this screen: its controls are then drawn but do nothing.
ComponentRef buildBrowserScreen(const ferrane::Ref<bw::BrowserModel>& model,
                                const std::shared_ptr<bw::BrowserControllerClient>& controller) {
  const bool simplified = usesSimplifiedHeader(*model);
  // A switch between the two forms starts the screen afresh (a new header
  // slide at 0, the page inset of the new header height).
  ComponentRef screen = Make<BrowserWidget>(model, controller, simplified,
                                            toolkit::MakeValueKey(std::string(simplified ? "simplified" : "full")));
  // With assistive data the screen stands to the right of the assistive panel.
  if (!simplified) return screen;
  return AssistiveLayer::forModel(*model, controller, std::move(screen));
}

// The client is read once per build of this view and reused for the models that follow. A client
// that is set later therefore reaches the screen when the view itself is built again. Inside the
// lambda, "model" is the new value and hides the method of that name.
ComponentRef BrowserView::build(toolkit::BuildContext&) {
  auto controllerClient = controller();
  return Make<toolkit::ValueListenableBuilder<ferrane::Ref<bw::BrowserModel>>>(
      model(), [controllerClient](toolkit::BuildContext&, const ferrane::Ref<bw::BrowserModel>& model,
                                  const ComponentRef&) -> ComponentRef {
        return buildBrowserScreen(model, controllerClient);
      });
}

}  // namespace dockui::browser
