// Fakes for the knowledge controller and agent tests: the host's services the
// agent and the shelves' commands call, the theme mode and shelves channels,
// shelf views, and an activity view proxy kept in memory.
#pragma once

#include <google/protobuf/wrappers.pb.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dockui/activities/activity/activity_view_proxy.h"
#include "dockui/client/view_type.h"
#include "dockui/client/zembla/zembla.h"
#include "dockui/framework/messaging.h"
#include "orrindale/ferrane/tidelantern/features/answer_shelves/answer_shelves_service.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/browser_window/browser_window_service.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/applet_invoke_dispatcher.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/client_op_dispatcher.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/orrindale_execution_service.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/tts_service.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/theme/theme.ferrane.h"
#include "platform/toolkit/runtime/errors.h"

namespace dockui::features::answers::knowledge_answers::testing {

namespace liborrindale = ::orrindale::ferrane::tidelantern::system::services::liborrindale;
namespace browser_window = ::orrindale::ferrane::tidelantern::system::browser_window;
namespace theme = ::orrindale::ferrane::tidelantern::system::theme;
namespace shelves = ::orrindale::ferrane::tidelantern::features::answer_shelves;
namespace activity = ::dockui::activities::activity;
using ::ferrane::Ref;

template <class T>
using Publisher = std::shared_ptr<::ferrane::ManualPublisherImpl<T>>;

template <class T>
Publisher<T> MakePublisher() {
  return ::ferrane::ManualPublisherImpl<T>::Create();
}

class FakeThemeMode final : public theme::ThemeModeService {
 public:
  std::shared_ptr<::ferrane::BasePublisher<theme::TLThemeMode>> getThemeModeChannelPublisher() override {
    return modes;
  }
  Publisher<theme::TLThemeMode> modes = MakePublisher<theme::TLThemeMode>();
};

class FakeAnswerShelves final : public shelves::AnswerShelvesService {
 public:
  std::shared_ptr<::ferrane::BasePublisher<::orrindale::api::client_op::ui::ShowShelvesArgs>>
  getShelvesChannelPublisher() override {
    return shelves;
  }
  Publisher<::orrindale::api::client_op::ui::ShowShelvesArgs> shelves =
      MakePublisher<::orrindale::api::client_op::ui::ShowShelvesArgs>();
};

// Records each request; answers an empty response, or fails when told to.
class FakeBrowserWindow final : public browser_window::BrowserWindowService {
 public:
  toolkit::Future<Ref<browser_window::OpenBrowserWindowResponse>> openBrowserWindow(
      ::ferrane::CalleeContext&, Ref<browser_window::OpenBrowserWindowRequest> request) override {
    requests.push_back(*request);
    if (fail) {
      return toolkit::Future<Ref<browser_window::OpenBrowserWindowResponse>>::Failed(
          toolkit::StateError("no browser here"));
    }
    return toolkit::MakeFuture(Ref<browser_window::OpenBrowserWindowResponse>());
  }
  std::vector<browser_window::OpenBrowserWindowRequest> requests;
  bool fail = false;
};

// Records each user query; answers at once, or fails when told to.
class FakeExecution final : public liborrindale::OrrindaleExecutionService {
 public:
  toolkit::Future<void> stopOrrindaleInteraction(::ferrane::CalleeContext&,
                                                 Ref<liborrindale::StopOrrindaleInteractionRequest>) override {
    return toolkit::MakeFuture();
  }
  toolkit::Future<Ref<liborrindale::OrrindaleExecutionResult>> executeUserQuery(
      ::ferrane::CalleeContext&, Ref<liborrindale::ExecuteUserQueryRequest> request) override {
    userQueries.push_back(*request);
    if (fail) {
      return toolkit::Future<Ref<liborrindale::OrrindaleExecutionResult>>::Failed(
          toolkit::StateError("the voice runtime is busy"));
    }
    return toolkit::MakeFuture(Ref<liborrindale::OrrindaleExecutionResult>());
  }
  toolkit::Future<Ref<liborrindale::OrrindaleExecutionResult>> executeMachineQuery(
      ::ferrane::CalleeContext&, Ref<liborrindale::ExecuteMachineQueryRequest>) override {
    return toolkit::MakeFuture(Ref<liborrindale::OrrindaleExecutionResult>());
  }
  std::vector<liborrindale::ExecuteUserQueryRequest> userQueries;
  bool fail = false;
};

// Record the registrations they get, in order.
class FakeAppletDispatcher final : public liborrindale::AppletInvokeDispatcherService {
 public:
  toolkit::Future<void> registerAppletInvokeHandler(
      ::ferrane::CalleeContext&, Ref<liborrindale::RegisterAppletInvokeHandlerRequest> request) override {
    journal->push_back("applet " + request->appletname() + (request->has_appletversion() ? " versioned" : ""));
    return toolkit::MakeFuture();
  }
  std::shared_ptr<std::vector<std::string>> journal = std::make_shared<std::vector<std::string>>();
};

class FakeClientOpDispatcher final : public liborrindale::ClientOpDispatcherService {
 public:
  explicit FakeClientOpDispatcher(std::shared_ptr<std::vector<std::string>> journal) : journal(std::move(journal)) {}
  toolkit::Future<void> registerClientOpHandler(::ferrane::CalleeContext&,
                                                Ref<liborrindale::RegisterClientOpHandlerRequest> request) override {
    journal->push_back(request->supportedclientop().clientopname() + " " +
                       std::to_string(request->supportedclientop().version()));
    return toolkit::MakeFuture();
  }
  toolkit::Future<Ref<::orrindale::api::ClientOpResult>> dispatchClientOpRequest(
      ::ferrane::CalleeContext&, Ref<liborrindale::ClientOpRequest>) override {
    return toolkit::MakeFuture(Ref<::orrindale::api::ClientOpResult>());
  }
  toolkit::Future<void> disableDispatchForWelcomeTutorial(::ferrane::CalleeContext&,
                                                          Ref<google::protobuf::BoolValue>) override {
    return toolkit::MakeFuture();
  }
  std::shared_ptr<std::vector<std::string>> journal;
};

// What the shelves' speech commands subscribe to.
class FakeTts final : public liborrindale::TtsService {
 public:
  toolkit::Future<Ref<liborrindale::PlayTtsResponse>> playTts(::ferrane::CalleeContext&,
                                                              Ref<liborrindale::PlayTtsRequest>) override {
    return toolkit::MakeFuture(Ref<liborrindale::PlayTtsResponse>());
  }
  std::shared_ptr<::ferrane::BasePublisher<liborrindale::TtsState>> getTtsStateListenerChannelPublisher() override {
    return states_;
  }
  std::shared_ptr<::ferrane::BasePublisher<liborrindale::TtsMark>> getTtsMarkListenerChannelPublisher() override {
    return marks_;
  }
  std::shared_ptr<::ferrane::BasePublisher<google::protobuf::StringValue>> getPlayTtsRequestListenerChannelPublisher()
      override {
    return requests_;
  }

 private:
  Publisher<liborrindale::TtsState> states_ = MakePublisher<liborrindale::TtsState>();
  Publisher<liborrindale::TtsMark> marks_ = MakePublisher<liborrindale::TtsMark>();
  Publisher<google::protobuf::StringValue> requests_ = MakePublisher<google::protobuf::StringValue>();
};

// A shelf card that records the themes it is given; its handle names it.
class FakeShelfView final : public ::ferrane::zembla::ZemblaViewProxy {
 public:
  explicit FakeShelfView(const std::string& name)
      : handle_(::ferrane::client::newSkeinViewHandle(
            name, Ref<::orrindale::ferrane::client::core::impl::ViewHostInterfaceHandle>())) {}
  toolkit::Future<void> setElementsOutput(Ref<::ferrane::zembla::ze::ElementsOutput>) override {
    return toolkit::MakeFuture();
  }
  toolkit::Future<void> setTheme(::ferrane::zembla::zi::ThemeKey key) override {
    themes.push_back(key);
    return toolkit::MakeFuture();
  }
  toolkit::Future<std::string> getData(const std::string&) override { return toolkit::MakeFuture(std::string()); }
  const Ref<::ferrane::client::portals::ViewHandle>& viewHandle() const override { return handle_; }
  std::vector<::ferrane::zembla::zi::ThemeKey> themes;

 private:
  Ref<::ferrane::client::portals::ViewHandle> handle_;
};

// Makes FakeShelfViews named "shelf 1", "shelf 2", ... and keeps them.
class FakeShelfFactory final : public ::ferrane::zembla::ZemblaViewFactory {
 public:
  toolkit::Future<std::shared_ptr<::ferrane::zembla::ZemblaViewProxy>> createZemblaViewProxy(
      std::vector<::ferrane::zembla::ZemblaCommandHandlerRef>, std::shared_ptr<::ferrane::LifecycleHost>) override {
    made.push_back(std::make_shared<FakeShelfView>("shelf " + std::to_string(made.size() + 1)));
    return toolkit::MakeFuture(std::shared_ptr<::ferrane::zembla::ZemblaViewProxy>(made.back()));
  }
  std::vector<std::shared_ptr<FakeShelfView>> made;
};

// A view proxy that keeps its model and attributes in memory, hands out the
// commands client given by the test and keeps the navigation callback.
template <class M, class C = ::ferrane::InterfaceClientBase>
class FakeView final : public activity::ActivityViewProxy<M, C>, public ::ferrane::LifecycleHost {
 public:
  explicit FakeView(std::shared_ptr<C> commands = nullptr) : commands_(std::move(commands)) {}

  toolkit::Future<activity::ActivityProxyResponse> setModel(std::function<void(M&)> update) override {
    Ref<M> next;
    *next.mutate() = *model_;
    update(*next.mutate());
    next.freeze();
    model_ = next;
    ++modelSets;
    return toolkit::MakeFuture(activity::ActivityProxyResponse::SUCCEED);
  }
  Ref<M> model() const override { return model_; }
  toolkit::Future<std::shared_ptr<C>> commandsClient() const override { return toolkit::MakeFuture(commands_); }
  toolkit::Future<activity::ActivityProxyResponse> setAttributes(activity::ViewAttributesUpdate update) override {
    update(attributes);
    if (failAttributes) {
      return toolkit::Future<activity::ActivityProxyResponse>::Failed(toolkit::StateError("the view is gone"));
    }
    return toolkit::MakeFuture(activity::ActivityProxyResponse::SUCCEED);
  }
  toolkit::Future<activity::ActivityProxyResponse> requestFocus() override {
    return toolkit::MakeFuture(activity::ActivityProxyResponse::SUCCEED);
  }
  void setScreenNavigationCallback(activity::ScreenNavigationCallback callback) override {
    navigation = std::move(callback);
  }
  toolkit::ValueListenable<activity::proto::ActivityViewState::Lifecycle>& viewLifecycle() override {
    return lifecycle;
  }
  toolkit::ValueListenable<Ref<activity::proto::ActivityViewState>>& activityViewState() override { return state_; }
  toolkit::Future<void> dispose() override { return LifecycleHost::dispose(); }

  activity::proto::ActivityViewAttributes attributes;
  activity::ScreenNavigationCallback navigation;
  toolkit::ValueNotifier<activity::proto::ActivityViewState::Lifecycle> lifecycle{
      activity::proto::ActivityViewState::SHOWN};
  bool failAttributes = false;
  int modelSets = 0;

 private:
  std::shared_ptr<C> commands_;
  Ref<M> model_;
  activity::MessageNotifier<activity::proto::ActivityViewState> state_{
      Ref<activity::proto::ActivityViewState>::DefaultInstance()};
};

}  // namespace dockui::features::answers::knowledge_answers::testing
