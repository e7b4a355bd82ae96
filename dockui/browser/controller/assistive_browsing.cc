// Assistive browsing on the browser controller: the layer of help beside the
// page, its navigation chips and suggestions, and the listen labels.
#include "dockui/browser/controller/assistive_rules.h"

#include <functional>
#include <utility>

#include "dockui/browser/controller/browser_controller_impl.h"
#include "dockui/browser/view/browser_window_localizations.h"
#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/runtime/logging.h"

namespace dockui::browser {

namespace activity = ::dockui::activities::activity;
using ::ferrane::Ref;

namespace {

const toolkit::Logger& Log() { return toolkit::Logger::Get(kBrowserControllerLogger); }

// Drops the view's response, so callers can await or return a plain void future. The updates
// passed in capture what they need by value, since they may run after the caller's locals are
// gone.
toolkit::Future<void> ChangeModel(BrowserViewProxy& view, std::function<void(BrowserModel&)> update) {
  return view.setModel(std::move(update)).then([](activity::ActivityProxyResponse) {});
}

}  // namespace

// ---------------------------------------------------------------------------
// The layer.

toolkit::Future<void> BrowserControllerImpl::updateFromPrepareAssistiveBrowsingAppletData(
    sdweb::PrepareAssistiveBrowsing prepare) {
  // Held in the coroutine's frame, this keeps the controller alive across each co_await below.
  auto self = shared_from_this();
  if (prepare.has_displaycontext()) {
    const ::knowledge_context::Display display = prepare.displaycontext();
    toolkit::Future<activity::ActivityProxyResponse> shown = self->_viewProxy->setAttributes(
        [display](activity::proto::ActivityViewAttributes& a) { *a.mutable_display() = display; });
    co_await shown;
  }
  if (prepare.has_assistivelayerdata()) {
    // Built afresh and assigned whole, so the old layer's active chip index goes with it and does
    // not point into the new chips.
    bw::AssistiveLayerModel layer;
    *layer.mutable_assistivelayerdata() = prepare.assistivelayerdata();
    toolkit::Future<void> installed =
        ChangeModel(*self->_viewProxy, [layer](BrowserModel& m) { *m.mutable_assistivelayer() = layer; });
    co_await installed;
    // A label a reading of the old layer left waiting belongs to that layer.
    self->_listenActionText = BrowserWindowText("Stop listening", self->viewLocale());
  }
  if (prepare.has_preparereadaloud()) {
    toolkit::Future<bool> prepared = self->_prepareReadAloud(prepare.preparereadaloud());
    // Reading times come from the page's read-aloud script: without it there
    // is nothing to ask, and the service would wait for it for good.
    if (!co_await prepared) co_return;
    // Has to follow the installation of the layer, because it reads the chips back from the view's
    // model.
    toolkit::Future<void> labelled = self->updateDurationForReadAloudSnippets();
    co_await labelled;
  }
}

// Asks for the reading time of each chip's first listen suggestion, one after another, and appends
// it to the label: "Listen" with 42.7 seconds becomes "Listen (42s)". The labels gather in a local
// copy and reach the model in a single change at the end. Text is appended and not replaced, so a
// second run over the same layer would add a second time.
toolkit::Future<void> BrowserControllerImpl::updateDurationForReadAloudSnippets() {
  auto self = shared_from_this();
  Log().info("Update read aloud snippets durations.");
  // A copy, because the model may change while the durations are awaited and the loop holds
  // references into this data.
  sdweb::AssistiveLayerData data = self->_viewProxy->model()->assistivelayer().assistivelayerdata();
  bool labelled = false;
  for (sdweb::NavigationChip& chip : *data.mutable_navigationchips()) {
    const int listen = FirstListenSuggestion(chip);
    if (listen < 0) continue;
    sdweb::Suggestion& suggestion = *chip.mutable_suggestions(listen);
    // ListenSnippet() throws when the suggestion's operation cannot be unpacked. That ends the
    // whole run before the model is changed, so no chip gets a time.
    toolkit::Future<toolkit::Duration> timed = self->_readAloudService->getDuration(ListenSnippet(suggestion));
    const toolkit::Duration duration = co_await timed;
    suggestion.set_text(suggestion.text() + ReadingTimeSuffix(duration));
    labelled = true;
  }
  // With no listen suggestion the data is unchanged, and the model update is spared.
  if (!labelled) co_return;
  toolkit::Future<void> shown = ChangeModel(*self->_viewProxy, [data](BrowserModel& m) {
    // A page that started meanwhile has dropped the layer; it stays dropped.
    if (!m.has_assistivelayer()) return;
    *m.mutable_assistivelayer()->mutable_assistivelayerdata() = data;
  });
  co_await shown;
}

// Swaps the active chip's listen label with the text in _listenActionText. If the chip shows
// "Listen (42s)" and "Stop listening" is waiting, one call exchanges them and the next call
// changes them back, reading time included.
toolkit::Future<void> BrowserControllerImpl::_updateCurrentListenActionText() {
  const Ref<BrowserModel> model = _viewProxy->model();
  const bw::AssistiveLayerModel& layer = model->assistivelayer();
  const int active = layer.activenavigationchipindex();
  // -1 means that no chip is selected, which is a normal state and not an error.
  if (active == -1) return toolkit::MakeFuture();
  const auto& chips = layer.assistivelayerdata().navigationchips();
  if (active < 0 || active >= chips.size()) {
    // This is no coroutine, so the error is put into the returned future; a throw would reach the
    // caller directly.
    return toolkit::Future<void>::Failed(toolkit::IndexError(active, chips.size(), "activeNavigationChipIndex"));
  }
  const int listen = FirstListenSuggestion(chips.Get(active));
  if (listen < 0) return toolkit::MakeFuture();
  // The exchange happens on the current model, so two swaps never see the same
  // label.
  auto self = shared_from_this();
  return ChangeModel(*_viewProxy, [self, active, listen](BrowserModel& m) {
    auto& chips = *m.mutable_assistivelayer()->mutable_assistivelayerdata()->mutable_navigationchips();
    // The indexes were found on an earlier snapshot, so they are checked again on the model being
    // changed.
    if (active >= chips.size() || listen >= chips.Get(active).suggestions_size()) return;
    sdweb::Suggestion& suggestion = *chips.Mutable(active)->mutable_suggestions(listen);
    std::string shown = suggestion.text();
    suggestion.set_text(self->_listenActionText);
    self->_listenActionText = std::move(shown);
  });
}

// ---------------------------------------------------------------------------
// Taps.

toolkit::Future<void> BrowserControllerImpl::onNavigationTap(::ferrane::CalleeContext&,
                                                             Ref<bw::OnNavigationTapRequest> request) {
  // Toggles the tapped chip if there is an assistive layer, then scrolls the page to the selector.
  // Without a layer the index is not looked at and only the scroll takes place.
  auto self = shared_from_this();
  Log().info("User-initiated scroll to " + request->cssselector());
  const int index = request->index();
  const Ref<BrowserModel> model = self->_viewProxy->model();
  if (model->has_assistivelayer()) {
    const int chips = model->assistivelayer().assistivelayerdata().navigationchips_size();
    // Checked before anything changes, so a bad index leaves the selection as it was and does not
    // scroll.
    if (index < 0 || index >= chips) throw toolkit::IndexError(index, chips, "index");
    toolkit::Future<void> selected = ChangeModel(*self->_viewProxy, [index](BrowserModel& m) {
      // The layer may have gone since the check above, and mutable_assistivelayer() would create
      // an empty one in its place.
      if (!m.has_assistivelayer()) return;
      bw::AssistiveLayerModel& layer = *m.mutable_assistivelayer();
      // Tapping the active chip clears the selection: with chip 2 active, a tap on 2 gives -1 and
      // a tap on 3 gives 3.
      layer.set_activenavigationchipindex(layer.activenavigationchipindex() == index ? -1 : index);
    });
    co_await selected;
  }
  // Fetched after the selection has been awaited, so it is the accessor of that moment. If there
  // is none the call fails, but the chip stays selected.
  std::shared_ptr<bw::BrowserWindowUtilsEmbeddedJsServiceAccessor> page = self->_webViewProxy->serviceAccessor();
  if (!page) throw toolkit::StateError("The page has no utilities script to scroll with");
  Ref<::google::protobuf::StringValue> selector;
  selector.mutate()->set_value(request->cssselector());
  toolkit::Future<Ref<::google::protobuf::Empty>> scrolled = page->client().scrollToElement(selector);
  co_await scrolled;
}

toolkit::Future<void> BrowserControllerImpl::onSuggestionTap(::ferrane::CalleeContext&,
                                                             Ref<sdweb::Suggestion> request) {
  return _onSuggestionTap(*request);
}

// Takes the suggestion by value, so the coroutine owns its copy while it waits and does not depend
// on the caller's request. The action is a oneof, so at most one of the branches applies.
toolkit::Future<void> BrowserControllerImpl::_onSuggestionTap(sdweb::Suggestion suggestion) {
  auto self = shared_from_this();
  switch (suggestion.action_case()) {
    case sdweb::Suggestion::kClientInput: {
      Ref<liborrindale::ExecuteUserQueryRequest> query;
      *query.mutate()->mutable_clientinput() = suggestion.clientinput();
      toolkit::Future<Ref<liborrindale::OrrindaleExecutionResult>> executed =
          self->_executionService.executeUserQuery(query);
      co_await executed;
      break;
    }
    case sdweb::Suggestion::kClientOp: {
      // The dispatcher is optional. Without it the tap is logged and completes normally, so the
      // caller sees no error.
      if (!self->_clientOpDispatcher) {
        Log().warning("ClientOpDispatcherService is not available.");
        break;
      }
      Ref<liborrindale::ClientOpRequest> op;
      *op.mutate()->mutable_clientop() = suggestion.clientop();
      toolkit::Future<Ref<::orrindale::api::ClientOpResult>> dispatched =
          self->_clientOpDispatcher->dispatchClientOpRequest(op);
      co_await dispatched;
      break;
    }
    // The protobuf case for a oneof with nothing set; such a tap does nothing beyond the warning.
    case sdweb::Suggestion::ACTION_NOT_SET:
      Log().warning("Suggestion " + suggestion.text() + " did not set up client input/op.");
      break;
  }
}

}  // namespace dockui::browser
