/*
 * Builds the side panel next to the browser screen from one browser model. `forModel` picks the
 * needed values out of the model, and `build` packs them into the untyped slots of the kit's panel
 * frame, together with `assistivePanelContent` as the builder to call. When the frame calls it,
 * the slots are cast back to `Values` and turned into a list: a top block of fixed height, then
 * the navigation chips. Nothing is kept between builds; what outlives one is held by the tap
 * handlers and chip builders, which own their captures.
 */
#include "dockui/browser/view/assistive_panel.h"

#include <string>
#include <utility>
#include <vector>

#include "dockui/browser/view/browser_view.h"
#include "dockui/presenter/widgets.loading_pulser/loading_pulser.h"
#include "dockui/presenter/widgets.image/proto_images.h"
#include "dockui/presenter/widgets.visual_element/rilk_visual_element.h"
#include "dockui/presenter/widgets.buttons/tl_action_button.h"
#include "dockui/presenter/widgets.buttons/tl_action_button_style.h"
#include "dockui/presenter/widgets.image/tl_image.h"
#include "dockui/presenter/widgets.theme/fonts.h"
#include "dockui/visualelements/visual_element.h"
#include "platform/toolkit/images/image_view.h"
#include "platform/toolkit/scrolling/scroll_view.h"
#include "platform/toolkit/semantics/semantics.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/layout.h"
#include "platform/toolkit/widgets/text.h"

namespace dockui::browser {

namespace {

namespace sdweb = ::orrindale::quillan::sdweb::proto;
namespace bw = ::orrindale::ferrane::tidelantern::system::browser_window;
using presenter::ThemeResource;
using presenter::TLActionButton;
using presenter::TLActionButtonStyle;
using toolkit::Color;
using toolkit::ComponentRef;
using toolkit::EdgeInsets;
using toolkit::Make;

// Light and dark pairs, resolved with extractFrom on every content build, so a rebuild with
// another theme is enough to recolour the panel.
constexpr ThemeResource<Color> kPanelBackground{.light = Color(0xFFF1F3F4), .dark = Color(0xFF18191A)};
constexpr ThemeResource<Color> kGrey{.light = Color(0xFF80868B), .dark = Color(0xFF9AA0A6)};
constexpr ThemeResource<Color> kDarkGrey{.light = Color(0xFF3C4043), .dark = Color(0xFFE8EAED)};
constexpr ThemeResource<Color> kActiveBlue{.light = Color(0xFF1A73E8), .dark = Color(0xFF8AB4F8)};
constexpr ThemeResource<Color> kPulseFrom{.light = Color(0xFFE8EAED), .dark = Color(0xFF3C4043)};
constexpr ThemeResource<Color> kPulseTo{.light = Color(0xFFDADCE0), .dark = Color(0xFF5F6368)};

// Fixed, so the navigation chips start at the same height whether the top block shows suggestions
// or the favicon and title.
constexpr double kTopBlockHeight = 226;

toolkit::KeyRef Key(const std::string& key) { return toolkit::MakeValueKey(key); }

// Mind the order: the far value comes before the near one, although `near` is the first argument.
// ByDistance(near, 24, 20) gives 24 to a far user and 20 to a near one.
double ByDistance(bool near, double far, double close) { return near ? close : far; }

// The frame's slots under the names this panel uses. The defaults describe a far user, a loaded
// page and a shown header, and `loading` keeps its default when its slot is null.
struct Values {
  AssistiveLayerModel layer;
  std::shared_ptr<AssistiveControllerClient> controller;
  bool userFar = true;
  bool loading = false;
  bool headerHidden = false;
};

// The inverse of `assistivePanelValues`. The casts are unchecked, so each slot must hold exactly
// the type that function stores there; change the two together. A null model leaves an empty
// layer, which gives a panel without chips.
Values Typed(const presenter::internal::AssistivePanelValues& values) {
  Values out;
  if (auto layer = std::static_pointer_cast<const AssistiveLayerModel>(values.model)) out.layer = *layer;
  // The slot is read as pointing to const, while the chips take a non-const client. Dropping const
  // is sound because `assistivePanelValues` was given a non-const pointer.
  out.controller = std::const_pointer_cast<AssistiveControllerClient>(
      std::static_pointer_cast<const AssistiveControllerClient>(values.browserController));
  out.userFar = values.wideLayout;
  if (auto loading = std::static_pointer_cast<const bool>(values.chipValue)) out.loading = *loading;
  out.headerHidden = values.showPageSummary;
  return out;
}

// While the header is shown: the displayed text and the first two suggestions.
ComponentRef TextAndSuggestions(const Values& v, const presenter::TLTheme& theme) {
  const bool near = !v.userFar;
  const auto& data = v.layer.assistivelayerdata();
  std::vector<ComponentRef> children;
  // The text is announced through the label alone; the child's own semantics are excluded, or a
  // screen reader would meet the same words twice.
  children.push_back(toolkit::Semantics::Make(
      {.label = data.displayedtext(), .textDirection = toolkit::TextDirection::kLtr, .excludeSemantics = true},
      toolkit::Text::Make(data.displayedtext(), toolkit::TextStyle{.color = kGrey.extractFrom(theme),
                                                                   .fontSize = ByDistance(near, 24, 20),
                                                                   .letterSpacing = 1})));
  children.push_back(Make<toolkit::SizedBox>(std::nullopt, ByDistance(near, 1, 4)));
  const double space = ByDistance(near, 15, 12);
  // Bounded by both the list and the limit: with five suggestions only 0 and 1 are built, with
  // none the text stands alone.
  for (int i = 0; i < data.suggestions_size() && i < kTopSuggestionCount; ++i) {
    children.push_back(Make<toolkit::Padding>(
        EdgeInsets::Symmetric(0, space), internal::suggestionChip(data.suggestions(i), v.controller, near, theme)));
  }
  return toolkit::Column::Make({.mainAxisSize = toolkit::MainAxisSize::kMin,
                                .crossAxisAlignment = toolkit::CrossAxisAlignment::kStart,
                                .children = std::move(children)});
}

// While the header is hidden: the page's favicon and title.
ComponentRef FaviconAndTitle(const Values& v, const presenter::TLTheme& theme) {
  // Distance changes only the title's font size here, 48 far and 36 near; the favicon and the gap
  // below it stay the same.
  const bool near = !v.userFar;
  // Requested as the site-details dialog requests it, shown at 36 px.
  ComponentRef favicon = Make<toolkit::SizedBox>(
      36.0, 36.0,
      Make<presenter::TLImage>(presenter::TLImage::Args{
          .image = toolkit::ImageView::Network(faviconUrl(v.layer.url()), {.width = 36, .height = 36}),
          .placeholder = Make<presenter::TLPulsingAnimationWidget>()}));
  // Not wrapped, cut with an ellipsis within two lines (the ellipsis still
  // lays the text out to the panel's width).
  ComponentRef title = toolkit::Text::Make({.text = v.layer.title(),
                                            .style = toolkit::TextStyle{.color = kDarkGrey.extractFrom(theme),
                                                                        .fontSize = ByDistance(near, 48, 36)},
                                            .maxLines = 2,
                                            .overflow = toolkit::TextOverflow::kEllipsis,
                                            .softWrap = false});
  return toolkit::Column::Make({.mainAxisSize = toolkit::MainAxisSize::kMin,
                                .crossAxisAlignment = toolkit::CrossAxisAlignment::kStart,
                                .children = {favicon, Make<toolkit::SizedBox>(std::nullopt, 16.0), title}});
}

}  // namespace

// Stores the layer and the loading flag behind shared pointers to const because the frame's slots
// do not know the panel's types. A new value for the panel needs a slot here and the matching read
// in `Typed`.
presenter::internal::AssistivePanelValues assistivePanelValues(AssistiveLayerModel layer,
                                                               std::shared_ptr<AssistiveControllerClient> controller,
                                                               bool userFar, bool loading, bool headerHidden) {
  return {.model = std::make_shared<const AssistiveLayerModel>(std::move(layer)),
          .browserController = std::move(controller),
          .wideLayout = userFar,
          .chipValue = std::make_shared<const bool>(loading),
          .showPageSummary = headerHidden};
}

ComponentRef AssistiveLayer::forModel(const bw::BrowserModel& model, std::shared_ptr<AssistiveControllerClient> controller,
                                      ComponentRef browserScreen) {
  // Two values are derived: only the state LOADING counts as loading, every other state shows the
  // chips' labels, and `headerHidden` is the opposite of the model's showheader.
  return Make<AssistiveLayer>(Args{.layer = model.assistivelayer(),
                                   .controller = std::move(controller),
                                   .browserScreen = std::move(browserScreen),
                                   .userFar = model.userfar(),
                                   .loading = model.loadingstate() == ::orrindale::ferrane::services::web_view::LOADING,
                                   .headerHidden = !model.showheader()});
}

// The content builder is handed over as a function rather than called, so the frame can run it
// again with another theme. The row stretches the panel to full height and gives the screen the
// remaining width: in a row 1280 wide that is 836 for a far user and 916 for a near one. The
// visual element encloses the screen as well as the panel.
ComponentRef AssistiveLayer::build(toolkit::BuildContext&) const {
  ComponentRef panel = Make<presenter::internal::AssistivePanel>(
      assistivePanelValues(args_.layer, args_.controller, args_.userFar, args_.loading, args_.headerHidden),
      assistivePanelContent);
  return Make<presenter::RilkVisualElement>(
      visualelements::VisualElementType(kAssistiveLayerVeType),
      presenter::RilkVisualElement::Args{
          .child = toolkit::Row::Make({.crossAxisAlignment = toolkit::CrossAxisAlignment::kStretch,
                                       .children = {panel, Make<toolkit::Expanded>(args_.browserScreen)}})});
}

ComponentRef assistivePanelContent(const presenter::internal::AssistivePanelValues& values,
                                   const presenter::TLTheme& theme) {
  // This typed copy is local and ends with the call, so what the chips keep for later taps or
  // builds must not refer into it.
  const Values v = Typed(values);
  const bool near = !v.userFar;
  const auto& data = v.layer.assistivelayerdata();
  std::vector<ComponentRef> items;
  ComponentRef top = v.headerHidden ? FaviconAndTitle(v, theme) : TextAndSuggestions(v, theme);
  // Content taller than the block is clipped instead of pushing the chips down. The left inset
  // belongs to this block alone, because a navigation chip draws its bar at its own left edge and
  // insets its content itself.
  items.push_back(Make<toolkit::SizedBox>(
      std::nullopt, kTopBlockHeight,
      Make<toolkit::Padding>(EdgeInsets::LTRB(44, 0, 0, 0),
                             Make<toolkit::Align>(toolkit::Alignment::TopLeft(), Make<toolkit::ClipRect>(top)))));
  const double space = ByDistance(near, 18, 12);
  // The loop index does three jobs: it decides which chip is active, it is sent with the tap and
  // it numbers the visual element. If chips are ever left out, pass the index in the model's list,
  // not the count of chips built.
  for (int i = 0; i < data.navigationchips_size(); ++i) {
    const bool active = i == v.layer.activenavigationchipindex();
    items.push_back(Make<toolkit::Padding>(
        EdgeInsets::Symmetric(0, space),
        internal::navigationChip(data.navigationchips(i), v.controller, near, active, v.loading, i, theme)));
  }
  // Only the width is set, and the row in `build` supplies the height. Since the items sit in a
  // list view, chips beyond that height can be scrolled to.
  return Make<toolkit::SizedBox>(
      v.userFar ? kFarPanelWidth : kNearPanelWidth, std::nullopt,
      toolkit::Container::Make(
          {.padding = EdgeInsets::Symmetric(0, 44),
           .color = kPanelBackground.extractFrom(theme),
           .child = toolkit::ListView::Children(std::move(items), {}),
           .key = Key(kAssistivePanelKey)}));
}

namespace internal {

// Used for the top block and, through `navigationChip`, for the active section's own suggestions,
// so a change here shows in both places.
ComponentRef suggestionChip(const sdweb::Suggestion& suggestion, std::shared_ptr<AssistiveControllerClient> controller,
                            bool near, const presenter::TLTheme& theme) {
  std::vector<ComponentRef> content;
  // The gap is added together with the icon, so a suggestion without one starts directly with its
  // text.
  if (suggestion.has_icon()) {
    content.push_back(presenter::getImageForProto(&suggestion.icon(), {.height = 28, .width = 28}));
    content.push_back(Make<toolkit::SizedBox>(15.0, std::nullopt));
  }
  content.push_back(toolkit::Text::Make(
      suggestion.text(), toolkit::TextStyle{.color = kDarkGrey.extractFrom(theme),
                                            .fontFamily = presenter::kVeltraSansDisplay,
                                            .fontFamilyFallback = presenter::kitFontFallback(),
                                            .fontSize = ByDistance(near, 32, 20)}));
  ferrane::Ref<sdweb::Suggestion> request(suggestion);
  request.freeze();
  // Captures the controller and the frozen request by value. `suggestion` must not be captured by
  // reference, as it can refer into the local values of the content build, which are gone when the
  // tap comes.
  presenter::TLInkWell::OnTap onTap = [controller, request]() -> toolkit::Future<void> {
    // Without a controller the chip still looks the same, and a tap completes at once without
    // sending anything.
    if (!controller) return toolkit::MakeFuture();
    return controller->onSuggestionTap(request).then([](const auto&) {});
  };
  // The button carries the text as its semantics label and the visible row is excluded, so the
  // suggestion is read once and as a button.
  ComponentRef button = TLActionButton::Make(
      Make<toolkit::ExcludeSemantics>(toolkit::Row::Make({.mainAxisSize = toolkit::MainAxisSize::kMin,
                                                          .children = std::move(content)})),
      TLActionButtonStyle::hairline(theme),
      {.padding = near ? EdgeInsets::Symmetric(20, 10) : EdgeInsets::Symmetric(28, 12),
       .onPressed = onTap,
       .semanticsLabel = suggestion.text()});
  // The spacer takes the rest of the row, which keeps the button as wide as its content. The row
  // is 64 high for a far user and 48 for a near one.
  ComponentRef row = Make<toolkit::SizedBox>(
      std::nullopt, ByDistance(near, 64, 48),
      toolkit::Row::Make({.children = {button, Make<toolkit::Spacer>()}}), Key(suggestion.id()));
  return Make<presenter::RilkVisualElement>(visualelements::VisualElementType(suggestion.veid()),
                                            presenter::RilkVisualElement::Args{.child = row});
}

// Puts the chip together in two parts: `box`, the label or its loading state, needs the visual
// element's controller and is therefore built inside the child builder, while the nested
// suggestions and the bar's colour are ready beforehand.
ComponentRef navigationChip(const sdweb::NavigationChip& chip, std::shared_ptr<AssistiveControllerClient> controller,
                            bool near, bool active, bool loading, int position, const presenter::TLTheme& theme) {
  // Text, id and request are taken out of `chip` now because the builder below can run after this
  // function has returned.
  const std::string text = chip.text();
  const std::string id = chip.id();
  ferrane::Ref<bw::OnNavigationTapRequest> request;
  request.mutate()->set_index(position);
  request.mutate()->set_cssselector(chip.htmlelementcssselector());
  request.freeze();
  const Color textColor = (active ? kActiveBlue : kGrey).extractFrom(theme);
  const double fontSize = ByDistance(near, 32, 24);
  const TLActionButtonStyle style = TLActionButtonStyle::textOnlyNoExpand(theme);
  std::vector<ComponentRef> column;
  // Captures by value throughout, and for the reference `theme` that means a copy of the theme
  // itself. Capturing by reference would leave the builder with dangling names.
  auto box = [=](const visualelements::VisualElementController& ve) -> ComponentRef {
    ComponentRef label;
    // While loading, `label` stays null, so there is no button to tap and the pulser gets no
    // child.
    if (!loading) {
      presenter::TLInkWell::OnTap onTap = [ve, controller, request]() -> toolkit::Future<void> {
        // Logged before the controller is checked, so a tap is recorded even when there is nobody
        // to send it to.
        visualelements::logTap(ve);
        if (!controller) return toolkit::MakeFuture();
        return controller->onNavigationTap(request).then([](const auto&) {});
      };
      label = Make<toolkit::Align>(
          toolkit::Alignment::CenterLeft(),
          TLActionButton::Make(Make<toolkit::ExcludeSemantics>(toolkit::Text::Make(
                                   text, toolkit::TextStyle{.color = textColor, .fontSize = fontSize})),
                               style, {.padding = EdgeInsets{}, .onPressed = onTap, .semanticsLabel = text, .key = Key(id)}));
    }
    // The size is the same with and without a label, so the list does not move when loading starts
    // or ends.
    return Make<toolkit::Align>(
        toolkit::Alignment::CenterLeft(),
        Make<toolkit::SizedBox>(230.0, 48.0,
                                Make<presenter::LoadingPulser>(presenter::LoadingPulser::Args{
                                    .borderRadius = toolkit::BorderRadius::Circular(20),
                                    .child = label,
                                    .color1 = kPulseFrom.extractFrom(theme),
                                    .color2 = kPulseTo.extractFrom(theme)})));
  };
  std::vector<ComponentRef> nested;
  // All suggestions of the active chip are shown, without the limit of the top block. The loading
  // flag is not passed on, so they keep their text and action while the label above them pulses.
  if (active && chip.suggestions_size() > 0) {
    nested.push_back(Make<toolkit::SizedBox>(std::nullopt, 4.0));
    for (const auto& suggestion : chip.suggestions()) {
      nested.push_back(Make<toolkit::Padding>(EdgeInsets::LTRB(0, 16, 0, 0),
                                              suggestionChip(suggestion, controller, near, theme)));
    }
  }
  // An inactive chip gets a transparent bar rather than none, so becoming active changes a colour
  // and not the chip's structure.
  const Color bar = active ? kActiveBlue.extractFrom(theme) : Color::Transparent();
  return Make<presenter::RilkVisualElement>(
      visualelements::VisualElementType(kNavigationChipVeType),
      presenter::RilkVisualElement::Args{
          .childBuilder =
              [box, nested, bar](const visualelements::VisualElementController& ve) -> ComponentRef {
                // Starts a new list on each run and copies `nested` into it, so the builder can be
                // called repeatedly with the same result.
                std::vector<ComponentRef> children{box(ve)};
                children.insert(children.end(), nested.begin(), nested.end());
                // The padded column gives the stack its height, and the bar, pinned to top and
                // bottom, follows it down past the nested suggestions. The bar covers 0 to 8 and
                // the content starts at 36, which leaves 28 free between them.
                return toolkit::Stack::Make(
                    {.children = {Make<toolkit::Padding>(
                                      EdgeInsets::LTRB(36, 0, 0, 0),
                                      toolkit::Column::Make({.mainAxisSize = toolkit::MainAxisSize::kMin,
                                                             .crossAxisAlignment = toolkit::CrossAxisAlignment::kStart,
                                                             .children = std::move(children)})),
                                  toolkit::Positioned::Make({.left = 0,
                                                             .top = 0,
                                                             .bottom = 0,
                                                             .width = 8,
                                                             .child = toolkit::Container::Make({.color = bar})})}});
              },
          .elementIndex = position});
}

}  // namespace internal
}  // namespace dockui::browser
