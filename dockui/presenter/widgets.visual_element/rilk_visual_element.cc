/*
 * Builds the metadata entries of a visual-element marker and logs taps under ids that their
 * actions can carry on. During a build, the inherited theme and the operation context pass through
 * extensionsFor, and the result goes to the inner VisualElement. Both tap functions follow one
 * order: make an id, log the tap, start the action. The tap therefore stays logged whatever
 * becomes of the action's future.
 */
#include "dockui/presenter/widgets.visual_element/rilk_visual_element.h"

#include <utility>

#include "dockui/presenter/utils/utils.h"
#include "logs.pb.h"
#include "logs/proto/visual_element/rilk_logging_data.pb.h"
#include "platform/toolkit/runtime/logging.h"

namespace dockui::presenter {

namespace ve_proto = logs::proto::visual_element;

std::vector<visualelements::ExtensionEntry> RilkVisualElement::extensionsFor(
    const std::optional<TLTheme>& theme,
    const std::optional<orrindale::ferrane::tidelantern::system::services::liborrindale::ClientOpContext>&
        clientOpContext,
    const std::vector<visualelements::ExtensionEntry>& extensions) {
  std::vector<visualelements::ExtensionEntry> entries;
  if (theme.has_value()) {
    ve_proto::RilkLoggingData logging;
    // Themes compare by mode number, so a mode other than light is logged as dark, the same split
    // that ThemeResource::extractFrom makes.
    logging.set_thememode(*theme == TLTheme(lightThemeMode())
                              ? orrindale::ferrane::tidelantern::system::theme::TLThemeMode::LIGHT_THEME
                              : orrindale::ferrane::tidelantern::system::theme::TLThemeMode::DARK_THEME);
    entries.push_back(visualelements::veMetadata(ve_proto::rilkLoggingData, logging));
  }
  ve_proto::RilkImpressionLoggingData impression;
  if (clientOpContext.has_value()) {
    if (clientOpContext->has_requestloggingeventid()) {
      impression.set_orrindaleservereventid(clientOpContext->requestloggingeventid());
    }
    if (clientOpContext->has_kelthrequestid()) impression.set_kelthrequestid(clientOpContext->kelthrequestid());
  }
  // A context without either id leaves the message at zero bytes, and no entry is added for it.
  // Other fields of the context, such as its conversation id, do not count.
  if (impression.ByteSizeLong() > 0) {
    entries.push_back(visualelements::veMetadata(logs::rilkImpressionLoggingData, impression));
  }
  entries.insert(entries.end(), extensions.begin(), extensions.end());
  return entries;
}

toolkit::ComponentRef RilkVisualElement::build(toolkit::BuildContext& context) const {
  std::optional<TLTheme> theme;
  // Asks for the InheritedTheme directly because TLTheme::of would answer dark when there is none,
  // and a theme entry would then be logged for an element without a theme. The lookup is also a
  // dependency, so a mode change rebuilds the marker with a new entry.
  if (const auto* inherited = context.dependOnInheritedComponentOfExactType<InheritedTheme>()) {
    theme = inherited->theme();
  }
  // The inner element takes veKey as its key; args_.key already went to this component in the
  // constructor.
  return toolkit::Make<visualelements::VisualElement>(visualelements::VisualElement::Args{
      .veType = veType_,
      .child = args_.child,
      .childBuilder = args_.childBuilder,
      .elementIndex = args_.elementIndex,
      .targetUrl = args_.targetUrl,
      .extensions = extensionsFor(theme, args_.clientOpContext, args_.extensions),
      .key = args_.veKey});
}

namespace {

void logTapWithExtensions(const visualelements::VisualElementController& controller, const std::string& id) {
  ve_proto::RilkInteractionLoggingData data;
  data.set_touchinteractionid(id);
  visualelements::logInteraction(controller, logs::UserAction::TAP, std::nullopt,
                                 {visualelements::interactionMetadata(logs::rilkInteractionLoggingData, data)});
}

}  // namespace

// The id is a local string passed by reference, so an action that goes on after returning its
// future must keep its own copy.
toolkit::Future<void> logTapWithInteractionId(const visualelements::VisualElementController& controller,
                                              const std::function<toolkit::Future<void>(const std::string&)>& action) {
  std::string id = v4();
  logTapWithExtensions(controller, id);
  return action(id);
}

toolkit::Future<void> logInteractiveElementTap(const visualelements::VisualElementController& controller,
                                               const ferrane::Ref<orrindale::api::core_types::InteractiveElement>& element,
                                               const std::function<toolkit::Future<void>()>& action) {
  std::string id = v4();
  // An element that cannot take the id does not stop the tap: it is still logged with the new id
  // and the action still runs, but the action has no way to learn that id.
  if (element.isNull() || element.frozen()) {
    toolkit::Logger::Get(kLoggingWithInteractionIdLogger)
        .warning(
            "A frozen or null InteractiveElement was used with logInteractiveElementTap, so the logging ID was not "
            "attached.");
  } else {
    // Writes into the message the caller's reference shares, before the action starts, so a
    // request the action builds from the element carries the logged id.
    element.mutate()->set_interactionloggingid(id);
  }
  logTapWithExtensions(controller, id);
  return action();
}

}  // namespace dockui::presenter
