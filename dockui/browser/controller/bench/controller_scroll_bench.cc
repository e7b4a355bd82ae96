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
#include "dockui/client/web_view/testing/fake_web_views.h"
#include "dockui/activities/activity/testing/idle_activity.h"
#include "dockui/browser/controller/tests/model_only_view_proxy.h"
#include "platform/toolkit/runtime/isolate.h"

namespace dockui::browser {
namespace {

namespace activity = ::dockui::activities::activity;
using ::ferrane::Ref;
using activity::testing::IdleActivity;
using testing::ModelOnlyViewProxy;

constexpr toolkit::Duration kReportInterval = toolkit::Microseconds(1000000 / 60);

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
    view->setModel([](BrowserModel& model) { model = *PageModel(); }).detach();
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
