// A browser controller that records each call (name and argument as text) and
// answers at once, or fails the calls a test names; with a way to export it on
// a fresh isolate broker with a generated client for the screens under test.
// It is the one double of the interface: screens' tests use it as it is, and a
// stand-in for the service's controller derives from it for the calls it does
// not care about.
#pragma once

#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "dockui/framework/broker.h"
#include "orrindale/ferrane/tidelantern/system/browser_window/browser_controller.ferrane.h"
#include "platform/toolkit/runtime/errors.h"

namespace dockui::browser::testing {

namespace bwt = ::orrindale::ferrane::tidelantern::system::browser_window;

// What a RecordingBrowserController writes, and which calls fail. A test may
// give several recorders one journal, so that one list shows the order of all.
struct BrowserControllerJournal {
  std::vector<std::string> calls;
  // Calls, as recorded, that fail with the StateError "refused: <call>".
  std::set<std::string> failing;
};

class RecordingBrowserController : public bwt::BrowserController {
 public:
  explicit RecordingBrowserController(
      std::shared_ptr<BrowserControllerJournal> journal = std::make_shared<BrowserControllerJournal>())
      : journal(std::move(journal)) {}

  std::shared_ptr<BrowserControllerJournal> journal;
  std::vector<std::string>& calls = journal->calls;
  std::vector<::orrindale::quillan::sdweb::proto::Suggestion> suggestions;
  double nextRate = 1.25;

  toolkit::Future<void> close(ferrane::CalleeContext&) override { return record("Close"); }
  toolkit::Future<void> goBack(ferrane::CalleeContext&) override { return record("GoBack"); }
  toolkit::Future<void> goForward(ferrane::CalleeContext&) override { return record("GoForward"); }
  toolkit::Future<void> reload(ferrane::CalleeContext&) override { return record("Reload"); }
  toolkit::Future<void> toggleMenu(ferrane::CalleeContext&, ferrane::Ref<bwt::ToggleMenuRequest> request) override {
    return record("ToggleMenu " + bwt::SettingsMenu_Name(request->menu()));
  }
  toolkit::Future<void> pushReportMenuView(ferrane::CalleeContext&) override { return record("PushReportMenuView"); }
  toolkit::Future<void> pushSendToPhonePromptView(ferrane::CalleeContext&) override {
    return record("PushSendToPhonePromptView");
  }
  toolkit::Future<void> setZoom(ferrane::CalleeContext&, ferrane::Ref<google::protobuf::FloatValue> zoom) override {
    std::ostringstream text;
    text << "SetZoom " << zoom->value();  // "SetZoom 1.25", "SetZoom 1"
    return record(text.str());
  }
  toolkit::Future<void> toggleReadAloud(ferrane::CalleeContext&,
                                        ferrane::Ref<::orrindale::quillan::sdweb::proto::ReadAloud> request) override {
    return record(request->ByteSizeLong() == 0 ? "ToggleReadAloud" : "ToggleReadAloud with content");
  }
  toolkit::Future<void> pause(ferrane::CalleeContext&) override { return record("Pause"); }
  toolkit::Future<void> resume(ferrane::CalleeContext&) override { return record("Resume"); }
  toolkit::Future<void> rewind(ferrane::CalleeContext&, ferrane::Ref<google::protobuf::Int32Value> by) override {
    return record("Rewind " + std::to_string(by->value()));
  }
  toolkit::Future<void> fastForward(ferrane::CalleeContext&, ferrane::Ref<google::protobuf::Int32Value> by) override {
    return record("FastForward " + std::to_string(by->value()));
  }
  toolkit::Future<ferrane::Ref<google::protobuf::DoubleValue>> incrementPlaybackRate(
      ferrane::CalleeContext&) override {
    calls.push_back("IncrementPlaybackRate");
    ferrane::Ref<google::protobuf::DoubleValue> rate;
    rate.mutate()->set_value(nextRate);
    return toolkit::MakeFuture(rate);
  }
  toolkit::Future<void> setPlaybackPosition(ferrane::CalleeContext&,
                                            ferrane::Ref<google::protobuf::Int32Value> at) override {
    return record("SetPlaybackPosition " + std::to_string(at->value()));
  }
  toolkit::Future<void> dismissKeyboard(ferrane::CalleeContext&) override { return record("DismissKeyboard"); }
  toolkit::Future<void> onNavigationTap(ferrane::CalleeContext&,
                                        ferrane::Ref<bwt::OnNavigationTapRequest> request) override {
    return record("OnNavigationTap " + std::to_string(request->index()) + " " + request->cssselector());
  }
  toolkit::Future<void> onSuggestionTap(ferrane::CalleeContext&,
                                        ferrane::Ref<::orrindale::quillan::sdweb::proto::Suggestion> request) override {
    suggestions.push_back(*request);
    return record("OnSuggestionTap " + request->id());
  }

 private:
  toolkit::Future<void> record(std::string call) {
    calls.push_back(call);
    if (journal->failing.count(call) > 0) return toolkit::Future<void>::Failed(toolkit::StateError("refused: " + call));
    return toolkit::MakeFuture();
  }
};

// Exports `controller` from an agent of `root` and returns a client of it
// from the agent "agent:browser_view".
inline std::shared_ptr<bwt::BrowserControllerClient> ExportBrowserController(
    const std::shared_ptr<ferrane::IsolateInternalBroker>& root, std::shared_ptr<RecordingBrowserController> controller) {
  const char* agent = "agent:browser_controller_test";
  auto broker = root->getOrCreateBroker(ferrane::MakeAgentProvider(agent));
  broker->registerAnnotatedInterface(ferrane::AnnotatedInterface{
      &bwt::BrowserControllerDescriptor::instance(),
      [controller] { return toolkit::MakeFuture(std::static_pointer_cast<ferrane::Interface>(controller)); },
      std::nullopt, true});
  ferrane::Handle handle;
  *handle.mutable_interfaceid() = *bwt::BrowserControllerDescriptor::instance().interfaceId();
  *handle.mutable_providerid() = ferrane::MakeAgentProvider(agent);
  root->exportInterface(handle);
  return std::make_shared<bwt::BrowserControllerClient>(
      root->getOrCreateBroker(ferrane::MakeAgentProvider("agent:browser_view")));
}

}  // namespace dockui::browser::testing
