// Fakes for the place controller and agent tests: the host's services the
// agent calls and an activity view proxy kept in memory.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dockui/activities/activity/activity_view_proxy.h"
#include "dockui/activities/activity/testing/fake_view.h"
#include "dockui/browser/service/testing/fake_browser_window.h"
#include "dockui/features/answers/local_place/place_agent.h"
#include "dockui/shell/bridge/testing/fake_execution.h"
#include "dockui/shell/host/testing/fake_applet_dispatcher.h"
#include "dockui/shell/host/testing/fake_client_op_dispatcher.h"
#include "platform/toolkit/runtime/errors.h"

namespace dockui::features::answers::local_place::testing {

namespace liborrindale = ::orrindale::ferrane::tidelantern::system::services::liborrindale;
namespace browser_window = ::orrindale::ferrane::tidelantern::system::browser_window;
namespace geo = ::orrindale::ferrane::tidelantern::widgets::geo_attributions;
namespace ka = ::orrindale::ferrane::tidelantern::features::knowledge_answers;
namespace activity = ::dockui::activities::activity;
using ::dockui::activities::activity::testing::FakeView;
using ::dockui::browser::service::testing::FakeBrowserWindow;
using ::dockui::shell::testing::FakeAppletDispatcher;
using ::dockui::shell::testing::FakeClientOpDispatcher;
using ::dockui::shell::testing::FakeExecution;
using ::ferrane::Ref;

// Records each packed answer; answers when the test completes `pending`, or
// fails when told to.
class FakeKnowledgeAnswers final : public ka::KnowledgeAnswersService {
 public:
  // The request is copied before the outcome is chosen, so a test can still inspect `answers`
  // after the call returns, whether the call failed or is waiting.
  toolkit::Future<Ref<::orrindale::api::ClientOpResult>> invokeFeature(
      ::ferrane::CalleeContext&, Ref<::orrindale::api::Protobuf> request) override {
    answers.push_back(*request);
    if (fail) {
      // A failed call returns before `pending` is touched, so a completer left from an earlier
      // call stays in place.
      return toolkit::Future<Ref<::orrindale::api::ClientOpResult>>::Failed(toolkit::StateError("no answer"));
    }
    // Each call that does not fail puts a new completer here. With two calls open, this field
    // reaches only the second, so complete the first before the next call is made.
    pending = toolkit::Completer<Ref<::orrindale::api::ClientOpResult>>();
    return pending.future();
  }
  std::vector<::orrindale::api::Protobuf> answers;
  bool fail = false;
  // Until the first call that does not fail, no caller holds this completer's future, so
  // completing it earlier answers nobody.
  toolkit::Completer<Ref<::orrindale::api::ClientOpResult>> pending;
};

// Answers each fetch when the test completes its completer, or fails.
class FakeGeoMetadata final : public geo::GeoMetadataService {
 public:
  toolkit::Future<Ref<geo::FetchGeoMetadataResponse>> fetchGeoMetadata(
      ::ferrane::CalleeContext&, Ref<geo::FetchGeoMetadataRequest> request) override {
    requests.push_back(*request);
    if (fail) return toolkit::Future<Ref<geo::FetchGeoMetadataResponse>>::Failed(toolkit::StateError("offline"));
    // Only a fetch that does not fail adds a completer, so the indexes of `requests` and `answers`
    // part after a failure: if the first fetch fails and the second waits, the second is
    // requests[1] but answers[0].
    answers.emplace_back();
    return answers.back().future();
  }
  std::vector<geo::FetchGeoMetadataRequest> requests;
  // Unlike the single `pending` above, this keeps a completer for each waiting fetch, so a test
  // can answer them in any order. Another fetch may reallocate the vector, so index it anew rather
  // than hold a reference to an element.
  std::vector<toolkit::Completer<Ref<geo::FetchGeoMetadataResponse>>> answers;
  bool fail = false;
};

}  // namespace dockui::features::answers::local_place::testing
