// Read aloud on the browser controller: the header button, the player overlay's
// controls, the preparation for each page and the view's time-out while reading.
// Not built yet: every operation fails with "not available".
#include "dockui/browser/controller/browser_controller_impl.h"

#include "platform/toolkit/errors.h"

namespace dockui::browser {
namespace {

toolkit::UnimplementedError NotAvailable(const char* operation) {
  return toolkit::UnimplementedError(std::string("Read aloud is not available: ") + operation);
}

}  // namespace

toolkit::Future<void> BrowserControllerImpl::toggleReadAloud(::ferrane::CalleeContext&, ::ferrane::Ref<sdweb::ReadAloud>) {
  return toolkit::Future<void>::Failed(NotAvailable("ToggleReadAloud"));
}
toolkit::Future<void> BrowserControllerImpl::pause(::ferrane::CalleeContext&) {
  return toolkit::Future<void>::Failed(NotAvailable("Pause"));
}
toolkit::Future<void> BrowserControllerImpl::resume(::ferrane::CalleeContext&) {
  return toolkit::Future<void>::Failed(NotAvailable("Resume"));
}
toolkit::Future<void> BrowserControllerImpl::rewind(::ferrane::CalleeContext&,
                                                    ::ferrane::Ref<::google::protobuf::Int32Value>) {
  return toolkit::Future<void>::Failed(NotAvailable("Rewind"));
}
toolkit::Future<void> BrowserControllerImpl::fastForward(::ferrane::CalleeContext&,
                                                         ::ferrane::Ref<::google::protobuf::Int32Value>) {
  return toolkit::Future<void>::Failed(NotAvailable("FastForward"));
}
toolkit::Future<::ferrane::Ref<::google::protobuf::DoubleValue>> BrowserControllerImpl::incrementPlaybackRate(
    ::ferrane::CalleeContext&) {
  return toolkit::Future<::ferrane::Ref<::google::protobuf::DoubleValue>>::Failed(
      NotAvailable("IncrementPlaybackRate"));
}
toolkit::Future<void> BrowserControllerImpl::setPlaybackPosition(::ferrane::CalleeContext&,
                                                                 ::ferrane::Ref<::google::protobuf::Int32Value>) {
  return toolkit::Future<void>::Failed(NotAvailable("SetPlaybackPosition"));
}
toolkit::Future<void> BrowserControllerImpl::updateFromPrepareMedia(sdweb::PrepareReadAloud) {
  return toolkit::Future<void>::Failed(NotAvailable("updateFromPrepareMedia"));
}
toolkit::Future<void> BrowserControllerImpl::updateFromReadAloudAppletData(sdweb::ReadAloud) {
  return toolkit::Future<void>::Failed(NotAvailable("updateFromReadAloudAppletData"));
}
toolkit::Future<void> BrowserControllerImpl::onReadAloudDurationUpdate(toolkit::Duration) {
  return toolkit::Future<void>::Failed(NotAvailable("onReadAloudDurationUpdate"));
}
toolkit::Future<void> BrowserControllerImpl::onReadAloudFinishedReading() {
  return toolkit::Future<void>::Failed(NotAvailable("onReadAloudFinishedReading"));
}
toolkit::Future<void> BrowserControllerImpl::onReadAloudPlaybackError(std::string) {
  return toolkit::Future<void>::Failed(NotAvailable("onReadAloudPlaybackError"));
}
toolkit::Future<void> BrowserControllerImpl::onReadAloudPreloaded() {
  return toolkit::Future<void>::Failed(NotAvailable("onReadAloudPreloaded"));
}
toolkit::Future<void> BrowserControllerImpl::onReadAloudTimePositionUpdate(toolkit::Duration) {
  return toolkit::Future<void>::Failed(NotAvailable("onReadAloudTimePositionUpdate"));
}
toolkit::Future<void> BrowserControllerImpl::_clearReadAloudState() {
  return toolkit::Future<void>::Failed(NotAvailable("_clearReadAloudState"));
}
void BrowserControllerImpl::_disableTimeout(activities::activity::proto::ActivityViewAttributes&) {
  throw NotAvailable("_disableTimeout");
}
void BrowserControllerImpl::_enableTimeout(activities::activity::proto::ActivityViewAttributes&) {
  throw NotAvailable("_enableTimeout");
}

}  // namespace dockui::browser
