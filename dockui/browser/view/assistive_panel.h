// dockui/browser/view/assistive_panel.h
//
// The assistive side panel of the browser window, built anew from every model
// (no state of its own), inside the kit's panel frame
// (presenter::internal::AssistivePanel), which rebuilds it when the theme
// changes.
// - AssistiveLayer: one row, the panel on the left (444 px wide while the user
//   is far, 364 px while near) and the browser screen taking the rest.
// - The panel's top block: while the header is shown, the displayed text and
//   the first two suggestions (never more); while it is hidden, the page's
//   favicon and title. Below it one navigation chip per section; the active
//   chip (its position equals activeNavigationChipIndex; -1 or an index
//   beyond the list marks none) also shows its own suggestions. While the
//   page loads every navigation chip is an empty pulsing box with no action.
// - Taps: a suggestion sends OnSuggestionTap with the whole suggestion; a
//   navigation chip logs a tap on its visual element, then sends
//   OnNavigationTap with its position and CSS selector.
//
// The browser view composes it while the model carries assistive data:
//   AssistiveLayer::forModel(model, controller, browserScreen)
// where browserScreen is the screen with the simplified header (and the
// player overlay over its page).
#pragma once

#include <memory>
#include <string>

#include "dockui/presenter/feature_headers/feature_headers.h"
#include "dockui/presenter/widgets.theme/theme.h"
#include "orrindale/ferrane/tidelantern/system/browser_window/browser_controller.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/browser_window/browser_model.pb.h"
#include "orrindale/quillan/sdweb/proto/assistive_layer.pb.h"
#include "platform/toolkit/widgets/framework.h"

namespace dockui::browser {

inline constexpr int kAssistiveLayerVeType = 134654;
inline constexpr int kNavigationChipVeType = 134655;
inline constexpr char kAssistivePanelKey[] = "assistive_panel";
inline constexpr double kFarPanelWidth = 444;
inline constexpr double kNearPanelWidth = 364;
// How many of the page's suggestions the top block shows.
inline constexpr int kTopSuggestionCount = 2;

using AssistiveLayerModel = ::orrindale::ferrane::tidelantern::system::browser_window::AssistiveLayerModel;
using AssistiveControllerClient = ::orrindale::ferrane::tidelantern::system::browser_window::BrowserControllerClient;

class AssistiveLayer final : public toolkit::StatelessComponent {
 public:
  struct Args {
    AssistiveLayerModel layer;
    std::shared_ptr<AssistiveControllerClient> controller;
    toolkit::ComponentRef browserScreen;
    bool userFar = true;
    bool loading = false;
    bool headerHidden = false;
    toolkit::KeyRef key{};
  };
  explicit AssistiveLayer(Args args) : StatelessComponent(args.key), args_(std::move(args)) {}
  // The layer of a browser model: its assistive layer, userFar, whether it is
  // loading and whether its header is hidden.
  static toolkit::ComponentRef forModel(
      const ::orrindale::ferrane::tidelantern::system::browser_window::BrowserModel& model,
      std::shared_ptr<AssistiveControllerClient> controller, toolkit::ComponentRef browserScreen);
  const Args& args() const { return args_; }
  toolkit::ComponentRef build(toolkit::BuildContext& context) const override;

 private:
  Args args_;
};

// What the kit's panel frame hands the content builder, typed: the layer
// model, the controller, userFar (the wide layout), loading (the value every
// navigation chip gets) and header hidden (the page summary in place of the
// suggestions).
presenter::internal::AssistivePanelValues assistivePanelValues(AssistiveLayerModel layer,
                                                               std::shared_ptr<AssistiveControllerClient> controller,
                                                               bool userFar, bool loading, bool headerHidden);
// The panel's content for the frame's values and the theme.
toolkit::ComponentRef assistivePanelContent(const presenter::internal::AssistivePanelValues& values,
                                            const presenter::TLTheme& theme);

namespace internal {

// A suggestion chip: a hairline button as wide as its content, keyed by the
// suggestion's id, inside a visual element of the suggestion's veId.
toolkit::ComponentRef suggestionChip(const ::orrindale::quillan::sdweb::proto::Suggestion& suggestion,
                                     std::shared_ptr<AssistiveControllerClient> controller, bool near,
                                     const presenter::TLTheme& theme);
// A navigation chip at `position` of the list.
toolkit::ComponentRef navigationChip(const ::orrindale::quillan::sdweb::proto::NavigationChip& chip,
                                     std::shared_ptr<AssistiveControllerClient> controller, bool near, bool active,
                                     bool loading, int position, const presenter::TLTheme& theme);

}  // namespace internal
}  // namespace dockui::browser
