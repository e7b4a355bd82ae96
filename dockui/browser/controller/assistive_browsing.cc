// Assistive browsing on the browser controller: the layer of help beside the
// page, its navigation chips and suggestions, and the listen labels.
// Not built yet: every operation fails with "not available".
#include "dockui/browser/controller/browser_controller_impl.h"

#include "platform/toolkit/errors.h"

namespace dockui::browser {
namespace {

toolkit::UnimplementedError NotAvailable(const char* operation) {
  return toolkit::UnimplementedError(std::string("Assistive browsing is not available: ") + operation);
}

}  // namespace

toolkit::Future<void> BrowserControllerImpl::onNavigationTap(::ferrane::CalleeContext&,
                                                             ::ferrane::Ref<bw::OnNavigationTapRequest>) {
  return toolkit::Future<void>::Failed(NotAvailable("OnNavigationTap"));
}
toolkit::Future<void> BrowserControllerImpl::onSuggestionTap(::ferrane::CalleeContext&,
                                                             ::ferrane::Ref<sdweb::Suggestion>) {
  return toolkit::Future<void>::Failed(NotAvailable("OnSuggestionTap"));
}
toolkit::Future<void> BrowserControllerImpl::updateFromPrepareAssistiveBrowsingAppletData(
    sdweb::PrepareAssistiveBrowsing) {
  return toolkit::Future<void>::Failed(NotAvailable("updateFromPrepareAssistiveBrowsingAppletData"));
}
toolkit::Future<void> BrowserControllerImpl::updateDurationForReadAloudSnippets() {
  return toolkit::Future<void>::Failed(NotAvailable("updateDurationForReadAloudSnippets"));
}
toolkit::Future<void> BrowserControllerImpl::_updateCurrentListenActionText() {
  return toolkit::Future<void>::Failed(NotAvailable("_updateCurrentListenActionText"));
}

}  // namespace dockui::browser
