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
#include "dockui/activities/activity/testing/fake_view.h"
#include "dockui/browser/service/testing/fake_browser_window.h"
#include "dockui/client/view_type.h"
#include "dockui/client/zembla/testing/fake_zembla_view.h"
#include "dockui/client/zembla/zembla.h"
#include "dockui/framework/messaging.h"
#include "dockui/shell/bridge/testing/fake_execution.h"
#include "dockui/shell/bridge/testing/fake_tts.h"
#include "dockui/shell/host/testing/fake_applet_dispatcher.h"
#include "dockui/shell/host/testing/fake_client_op_dispatcher.h"
#include "orrindale/ferrane/tidelantern/features/answer_shelves/answer_shelves_service.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/theme/theme.ferrane.h"
#include "platform/toolkit/runtime/errors.h"

namespace dockui::features::answers::knowledge_answers::testing {

namespace liborrindale = ::orrindale::ferrane::tidelantern::system::services::liborrindale;
namespace browser_window = ::orrindale::ferrane::tidelantern::system::browser_window;
namespace theme = ::orrindale::ferrane::tidelantern::system::theme;
namespace shelves = ::orrindale::ferrane::tidelantern::features::answer_shelves;
namespace activity = ::dockui::activities::activity;
using ::dockui::activities::activity::testing::FakeView;
using ::dockui::browser::service::testing::FakeBrowserWindow;
using ::dockui::shell::testing::FakeAppletDispatcher;
using ::dockui::shell::testing::FakeClientOpDispatcher;
using ::dockui::shell::testing::FakeExecution;
using ::dockui::shell::testing::FakeTts;
using ::ferrane::Ref;
using ::ferrane::zembla::testing::FakeZemblaView;
using ::ferrane::zembla::testing::FakeZemblaViewFactory;

// A shared pointer, because the publisher has two users: the service hands it to its subscribers,
// and the test publishes through it.
template <class T>
using Publisher = std::shared_ptr<::ferrane::ManualPublisherImpl<T>>;

// The message type cannot be deduced, as there is no argument, so callers have to name it.
template <class T>
Publisher<T> MakePublisher() {
  return ::ferrane::ManualPublisherImpl<T>::Create();
}

// Serves the theme mode channel from one publisher that lasts as long as the fake. Each call
// returns that same publisher, so one publish by the test reaches all who subscribed through the
// service.
class FakeThemeMode final : public theme::ThemeModeService {
 public:
  std::shared_ptr<::ferrane::BasePublisher<theme::TLThemeMode>> getThemeModeChannelPublisher() override {
    return modes;
  }
  // Public so that tests can publish on it directly. It is created with the fake, so it is ready
  // before the first subscriber asks for it.
  Publisher<theme::TLThemeMode> modes = MakePublisher<theme::TLThemeMode>();
};

// The same arrangement for the shelves channel. An entity and a property controller that both
// listen here each receive every set of shelves and build their own views from it.
class FakeAnswerShelves final : public shelves::AnswerShelvesService {
 public:
  std::shared_ptr<::ferrane::BasePublisher<::orrindale::api::client_op::ui::ShowShelvesArgs>>
  getShelvesChannelPublisher() override {
    return shelves;
  }
  // Inside this class the bare name means this member, while "shelves::" still finds the namespace
  // alias of the same name.
  Publisher<::orrindale::api::client_op::ui::ShowShelvesArgs> shelves =
      MakePublisher<::orrindale::api::client_op::ui::ShowShelvesArgs>();
};

// Makes shelf cards whose handles are named "shelf 1", "shelf 2", ...
inline std::shared_ptr<FakeZemblaViewFactory> MakeShelfFactory() {
  auto factory = std::make_shared<FakeZemblaViewFactory>();
  // The prefix makes the handles differ from one another, which lets a test compare a handle in
  // the model with the handle of a certain view and know that it is the newer shelf and not a
  // replaced one.
  factory->namePrefix = "shelf ";
  return factory;
}

}  // namespace dockui::features::answers::knowledge_answers::testing
