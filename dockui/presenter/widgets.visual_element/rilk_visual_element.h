// dockui/presenter/widgets.visual_element/rilk_visual_element.h
//
// RilkVisualElement: a visual-element marker with the app's own metadata in
// front of the caller's extensions: the theme mode the element is shown in
// (when a theme is above it) and the server event and request ids of the
// client operation whose result it shows (when those are set).
//
// The tap operations log a TAP with a fresh interaction id before the action
// starts and hand that id on, so a tap's record and the request it causes can
// be joined:
// - logTapWithInteractionId(controller, action): action(id) is awaited;
// - logInteractiveElementTap(controller, element, action): the id is also
//   written into the element's interactionLoggingId (a frozen or null element
//   keeps its own, with a warning on "logging_with_interaction_id").
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "dockui/framework/ref.h"
#include "dockui/presenter/widgets.theme/theme.h"
#include "dockui/visualelements/visual_element.h"
#include "orrindale/api/core_types.pb.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/client_op_dispatcher.pb.h"
#include "platform/toolkit/runtime/future.h"

namespace dockui::presenter {

class RilkVisualElement final : public toolkit::StatelessComponent {
 public:
  struct Args {
    toolkit::KeyRef veKey{};
    toolkit::ComponentRef child{};
    visualelements::VisualElement::ChildBuilder childBuilder{};
    std::optional<orrindale::ferrane::tidelantern::system::services::liborrindale::ClientOpContext>
        clientOpContext{};
    std::optional<int> elementIndex{};
    std::vector<visualelements::ExtensionEntry> extensions{};
    std::optional<std::string> targetUrl{};
    toolkit::KeyRef key{};
  };
  RilkVisualElement(visualelements::VisualElementType veType, Args args)
      : StatelessComponent(args.key), veType_(std::move(veType)), args_(std::move(args)) {}

  // The kit's entries for a theme (none without one) and a client operation,
  // then `extensions`.
  static std::vector<visualelements::ExtensionEntry> extensionsFor(
      const std::optional<TLTheme>& theme,
      const std::optional<orrindale::ferrane::tidelantern::system::services::liborrindale::ClientOpContext>&
          clientOpContext,
      const std::vector<visualelements::ExtensionEntry>& extensions);

  toolkit::ComponentRef build(toolkit::BuildContext& context) const override;

 private:
  visualelements::VisualElementType veType_;
  Args args_;
};

inline constexpr char kLoggingWithInteractionIdLogger[] = "logging_with_interaction_id";

toolkit::Future<void> logTapWithInteractionId(const visualelements::VisualElementController& controller,
                                              const std::function<toolkit::Future<void>(const std::string&)>& action);

toolkit::Future<void> logInteractiveElementTap(const visualelements::VisualElementController& controller,
                                               const ferrane::Ref<orrindale::api::core_types::InteractiveElement>& element,
                                               const std::function<toolkit::Future<void>()>& action);

}  // namespace dockui::presenter
