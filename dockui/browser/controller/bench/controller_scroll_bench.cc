// The scroll road of a started browser controller: one scroll report as the
// page posts it, at 60 reports a second of the virtual clock, through the
// channel dispatcher, the broker and the bridge to onNewPageYOffset and the
// model copy it makes, against copying the same BrowserModel alone (the
// baseline in the same run).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "dockui/browser/controller/browser_controller_impl.h"
#include "dockui/client/views.h"
#include "fake_web_views.h"
#include "platform/toolkit/isolate.h"

namespace dockui::browser {
namespace {

namespace activity = ::dockui::activities::activity;
using ::ferrane::Ref;

constexpr toolkit::Duration kReportInterval = toolkit::Microseconds(1000000 / 60);

// The browser view's proxy without a view: each model change edits a copy of
// the current model, as the view proxy does.
class ModelOnlyViewProxy final : public BrowserViewProxy, public ::ferrane::LifecycleHost {
 public:
  ModelOnlyViewProxy() {
    Ref<activity::proto::ActivityViewState> state;
    state.mutate()->set_isbottomofactivity(true);
    state_.setValue(state);
  }
  toolkit::Future<activity::ActivityProxyResponse> setModel(std::function<void(BrowserModel&)> update) override {
    Ref<BrowserModel> copy(*model_);
    update(*copy.mutate());
    model_ = std::move(copy);
    return toolkit::MakeFuture(activity::ActivityProxyResponse::SUCCEED);
  }
  Ref<BrowserModel> model() const override { return model_; }
  toolkit::Future<std::shared_ptr<::ferrane::InterfaceClientBase>> commandsClient() const override {
    return toolkit::MakeFuture(std::shared_ptr<::ferrane::InterfaceClientBase>());
  }
  toolkit::Future<activity::ActivityProxyResponse> setAttributes(activity::ViewAttributesUpdate update) override {
    activity::proto::ActivityViewAttributes attributes;
    update(attributes);
    return toolkit::MakeFuture(activity::ActivityProxyResponse::SUCCEED);
  }
  toolkit::Future<activity::ActivityProxyResponse> requestFocus() override {
    return toolkit::MakeFuture(activity::ActivityProxyResponse::SUCCEED);
  }
  void setScreenNavigationCallback(activity::ScreenNavigationCallback) override {}
  toolkit::ValueListenable<activity::proto::ActivityViewState::Lifecycle>& viewLifecycle() override {
    return lifecycle_;
  }
  toolkit::ValueListenable<Ref<activity::proto::ActivityViewState>>& activityViewState() override { return state_; }
  toolkit::Future<void> dispose() override { return ::ferrane::LifecycleHost::dispose(); }

 private:
  Ref<BrowserModel> model_;
  toolkit::ValueNotifier<activity::proto::ActivityViewState::Lifecycle> lifecycle_{
      activity::proto::ActivityViewState::SHOWN};
  activity::MessageNotifier<activity::proto::ActivityViewState> state_{
      Ref<activity::proto::ActivityViewState>::DefaultInstance()};
};

// An activity that nothing is pushed onto.
class IdleActivity final : public activity::ActivityProxy {
 public:
  toolkit::Future<void> requestFocus() override { return toolkit::MakeFuture(); }
  toolkit::Future<void> requestDiscard() override { return toolkit::MakeFuture(); }
  toolkit::Future<Ref<activity::proto::ActivityAttributes>> activityAttributes() override {
    return toolkit::MakeFuture(Ref<activity::proto::ActivityAttributes>());
  }
  toolkit::Future<void> setAttributes(activity::ActivityAttributesUpdate) override { return toolkit::MakeFuture(); }
  toolkit::ValueListenable<activity::proto::ActivityState::Lifecycle>& lifecycle() override { return lifecycle_; }
  bool isDisposed() const override { return false; }

 protected:
  void beginPush(const activity::OptionalViewAttributes&) override {
    throw toolkit::StateError("Nothing is pushed in this benchmark");
  }
  const std::shared_ptr<::ferrane::client::ViewsService>& viewsService() const override { return views_; }
  toolkit::Future<void> sendPush(std::shared_ptr<activity::internal::ActivityViewProxyCore>, std::string,
                                 activity::OptionalViewAttributes, std::shared_ptr<::ferrane::LifecycleHost>) override {
    return toolkit::MakeFuture();
  }
  toolkit::Future<void> pushController(toolkit::Future<std::shared_ptr<activity::internal::ActivityViewControllerBase>>,
                                       activity::OptionalViewAttributes) override {
    return toolkit::MakeFuture();
  }

 private:
  toolkit::ValueNotifier<activity::proto::ActivityState::Lifecycle> lifecycle_{
      activity::proto::ActivityState::SHOWN};
  std::shared_ptr<::ferrane::client::ViewsService> views_;
};

// A client of a service the scroll road never calls: no service needs to exist.
template <class Client>
Client Unused(const std::shared_ptr<::ferrane::Broker>& broker) {
  return Client::fromHandleFrameworkInternalOnlyDoNotUseOrElse(broker, ::ferrane::Handle());
}

// A model as a page leaves it: header shown, a few fields set.
Ref<BrowserModel> PageModel() {
  Ref<BrowserModel> model;
  auto* m = model.mutate();
  m->set_url("https://news.example.com/story?id=7");
  m->set_initialurl("https://news.example.com/story?id=7");
  m->set_title("A story of some length, as page titles go");
  m->set_showheader(true);
  m->set_zoomlevel(1.0f);
  m->set_loadingstate(::orrindale::ferrane::services::web_view::FINISHED);
  m->mutable_readaloud()->set_readaloudiconstate(bw::ICON_GRAYED_OUT);
  return model;
}

void BM_ScrollRoad_ModelCopyBaseline(benchmark::State& state) {
  toolkit::Isolate isolate(std::make_shared<toolkit::VirtualClock>());
  Ref<BrowserModel> current = PageModel();
  for (auto _ : state) {
    Ref<BrowserModel> copy(*current);
    copy.mutate()->set_showmoreoptionsmenu(false);
    current = std::move(copy);
    benchmark::DoNotOptimize(current->showheader());
    isolate.advance(kReportInterval);
  }
}
BENCHMARK(BM_ScrollRoad_ModelCopyBaseline);

void BM_ScrollRoad_Controller(benchmark::State& state) {
  toolkit::Isolate isolate(std::make_shared<toolkit::VirtualClock>());
  auto root = ::ferrane::IsolateInternalBroker::Create(nullptr);
  auto broker = root->getOrCreateBroker(::ferrane::MakeAgentProvider("agent:browser_window"));
  {
    ::ferrane::web_view::testing::FakeWebViews webViews(root);
    auto views = std::make_shared<::ferrane::client::ViewsServiceImpl>(broker, std::nullopt);
    auto factory = std::make_shared<web_view::TLWebViewFactory>(
        ::ferrane::web_view::WebViewFactory(broker, webViews.client(broker)), views, std::nullopt, std::nullopt);
    auto activityProxy = std::make_shared<IdleActivity>();
    auto view = std::make_shared<ModelOnlyViewProxy>();
    auto execution = Unused<ExecutionClient>(broker);
    auto helper = std::make_shared<send_to_phone::SendToPhoneHelper>(
        activityProxy, execution, Unused<send_to_phone::UserServiceClient>(broker));
    auto controller = std::make_shared<BrowserControllerImpl>(
        broker, activityProxy, view, factory, std::nullopt, std::nullopt, execution, std::nullopt,
        Unused<LoggingClient>(broker), nullptr, std::nullopt, helper, Interceptor::createDefaultInterceptor(execution));
    auto started = controller->start(nullptr, {}, "https://news.example.com/story?id=7");
    isolate.runUntilIdle();
    if (!started.hasValue()) {
      state.SkipWithError("the controller did not start");
      return;
    }
    (void)view->setModel([](BrowserModel& model) { model = *PageModel(); });
    auto script = createEmbeddedJs(
        bw::BrowserWindowUtilsWebViewBridgeClient::fromHandle(broker, controller->webViewBridge()->handle()));
    const std::string channel = script->channelDispatcher()->allChannels().front();
    int counter = 0;
    for (auto _ : state) {
      state.PauseTiming();
      // Small steps down: the header stays, every report copies the model.
      const std::string number = std::to_string(counter++);
      const std::string message = R"({"resolvePromiseName":"__ferrane_)" + number + R"(","payload":{"pageYOffset":)" +
                                  std::to_string(counter % 2) + "}}";
      state.ResumeTiming();
      auto answered = script->channelDispatcher()->callMethod(channel, message);
      isolate.advance(kReportInterval);
      if (!answered.hasValue()) {
        state.SkipWithError("the report was not answered");
        break;
      }
    }
    auto disposed = controller->dispose();
    isolate.runUntilIdle();
  }
  ::ferrane::IsolateInternalBroker::FrameworkOnlyInternalIsolateBrokerUnset();
}
BENCHMARK(BM_ScrollRoad_Controller);

}  // namespace
}  // namespace dockui::browser
