// A tree-tester fixture for the note list pages: notes of a fixed time in
// the tests' zone, a recording list controller behind a real generated
// client, a recording visual-element log, and the two themes.
#pragma once

#include <gtest/gtest.h>

#include <google/protobuf/text_format.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dockui/features/notes/communal_notes/tests/note_test_time.h"

#include "dockui/framework/broker.h"
#include "dockui/presenter/widgets.buttons/button_icons.h"
#include "dockui/presenter/widgets.theme/theme.h"
#include "dockui/presenter/utils/utils.h"
#include "dockui/app_assets/testing/app_assets.h"
#include "dockui/visualelements/logging_service.h"
#include "dockui/visualelements/testing/fake_event_handler.h"
#include "dockui/visualelements/visual_element.h"
#include "orrindale/ferrane/tidelantern/features/communal_notes/proto/note_interfaces.ferrane.h"
#include "orrindale/ferrane/tidelantern/features/communal_notes/proto/note_models.pb.h"
#include "platform/toolkit/localization/asset_bundle.h"
#include "platform/toolkit/painting/image.h"
#include "platform/toolkit/pictures/picture_view.h"
#include "platform/toolkit/testing/widget_tester.h"
#include "platform/toolkit/widgets/basic.h"

namespace dockui::features::notes::communal_notes::testing {

namespace notes_proto = orrindale::ferrane::tidelantern::features::communal_notes::proto;
using orrindale::api::core_types::productivity::CommunalNoteProperties;
using orrindale::api::core_types::productivity::CommunalNotesArgs;
using orrindale::api::core_types::productivity::Note;

// Sets up what a note list page needs to run in a test and records what the page does in return.
// Notes get their last update counted back from the same fixed instant that the fixture installs
// as the clock, so their age on screen is known. The fixture registers the recording controller on
// one broker and gives pages a client on another, so a tap becomes a call that arrives later and
// has to be waited for. Logged interactions go to a separate list, and the drawn checkboxes are
// checked from the rendered pixels.
inline std::chrono::system_clock::time_point ListNow() { return Local(2026, 3, 10, 9, 15); }

// The default age of 90 minutes puts the last update at 07:45 against the clock's 09:15. The
// family flag decides two fields together: a family note is communal and has a user name, while a
// private one has an empty name.
inline Note MakeListNote(std::string id, bool family, std::string content,
                         std::chrono::minutes age = std::chrono::minutes(90)) {
  Note note;
  note.mutable_metadata()->set_id(std::move(id));
  note.mutable_metadata()->set_lastupdatetimemicros(
      std::chrono::duration_cast<std::chrono::microseconds>((ListNow() - age).time_since_epoch()).count());
  auto* props = note.mutable_metadata()->mutable_privatemetadata()->mutable_communalprops();
  props->set_visibility(family ? CommunalNoteProperties::COMMUNAL : CommunalNoteProperties::PRIVATE);
  props->set_username(family ? "Ann" : "");
  note.set_content(std::move(content));
  return note;
}

// Every call of the pages, as the method name and the request's text form.
class RecordingListController final : public notes_proto::NoteListController {
 public:
  std::vector<std::pair<std::string, std::string>> calls;

  // Stores the request as protobuf text, so a test compares strings: an Int32Value of 2 becomes
  // "value: 2" and a line break. A field at its proto3 default is not printed, so an Int32Value of
  // 0 gives an empty text, the same as a call without a request.
  template <class M>
  toolkit::Future<void> record(const std::string& method, const M& request) {
    std::string text;
    google::protobuf::TextFormat::PrintToString(request, &text);
    calls.emplace_back(method, text);
    return toolkit::MakeFuture();
  }
  toolkit::Future<void> record(const std::string& method) {
    calls.emplace_back(method, "");
    return toolkit::MakeFuture();
  }
  // The calls of one method, in order.
  std::vector<std::string> of(const std::string& method) const {
    std::vector<std::string> requests;
    // The name must match in full, so asking for "OnTap" does not bring in "OnTapCancel" or
    // "OnTapDeleteMode".
    for (const auto& [name, request] : calls) {
      if (name == method) requests.push_back(request);
    }
    return requests;
  }

  using Ctx = ferrane::CalleeContext;
  template <class M>
  using R = ferrane::Ref<M>;
  // The recorded names begin with a capital, unlike the methods here, and tests must use that
  // spelling. The request is turned into text at once, so nothing of it is held after the call.
  toolkit::Future<void> onTap(Ctx&, R<google::protobuf::Int32Value> r) override { return record("OnTap", *r); }
  toolkit::Future<void> onTabbedNoteTap(Ctx&, R<Note> r) override { return record("OnTabbedNoteTap", *r); }
  toolkit::Future<void> onTapDeleteMode(Ctx&) override { return record("OnTapDeleteMode"); }
  // False is the default of BoolValue and prints as an empty text, while true prints as "value:
  // true" and a line break.
  toolkit::Future<void> onTapShowStickyNotes(Ctx&, R<google::protobuf::BoolValue> r) override {
    return record("OnTapShowStickyNotes", *r);
  }
  toolkit::Future<void> onTapCancel(Ctx&, R<notes_proto::NotesResultsetRequest> r) override {
    return record("OnTapCancel", *r);
  }
  toolkit::Future<void> onTapCreateNote(Ctx&, R<google::protobuf::StringValue> r) override {
    return record("OnTapCreateNote", *r);
  }
  toolkit::Future<void> onTapDeleteNote(Ctx&, R<notes_proto::NoteRequest> r) override {
    return record("OnTapDeleteNote", *r);
  }
  toolkit::Future<void> onTapAddTimeToNote(Ctx&, R<notes_proto::NoteRequest> r) override {
    return record("OnTapAddTimeToNote", *r);
  }
  toolkit::Future<void> onTapDeleteNotes(Ctx&, R<notes_proto::BatchDeleteNotesRequest> r) override {
    return record("OnTapDeleteNotes", *r);
  }
  toolkit::Future<void> onTapCancelDeleteMode(Ctx&) override { return record("OnTapCancelDeleteMode"); }
  toolkit::Future<void> onUndoDeleteTap(Ctx&) override { return record("OnUndoDeleteTap"); }
  toolkit::Future<void> onTapDeleteNoteListView(Ctx&, R<Note> r) override {
    return record("OnTapDeleteNoteListView", *r);
  }
  toolkit::Future<void> onDeprecationBannerAck(Ctx&) override { return record("OnDeprecationBannerAck"); }
};

class NoteListFixture : public toolkit::testing::WidgetTest {
 protected:
  void SetUp() override {
    // Must come before the replacement below, as TearDown restores whatever was saved here.
    saved_ = presenter::currentTimeProvider;
    presenter::currentTimeProvider = [] { return ListNow(); };
    setWindow({1280, 800});
    root_ = ferrane::IsolateInternalBroker::Create(nullptr);
    // The same name is used to get the broker that holds the controller and to fill the provider
    // id of the exported handle. If the two differed, the handle would name a provider on which
    // nothing was registered.
    const char* agent = "agent:notes_list_test";
    auto broker = root_->getOrCreateBroker(ferrane::MakeAgentProvider(agent));
    // A local copy lets the factory below capture the controller itself and not the fixture. Each
    // request to the factory gets this same object, so the calls of a test all end up in one list.
    auto implementation = controller_;
    broker->registerAnnotatedInterface(ferrane::AnnotatedInterface{
        &notes_proto::NoteListControllerDescriptor::instance(),
        [implementation] { return toolkit::MakeFuture(std::static_pointer_cast<ferrane::Interface>(implementation)); },
        std::nullopt, true});
    ferrane::Handle handle;
    *handle.mutable_interfaceid() = *notes_proto::NoteListControllerDescriptor::instance().interfaceId();
    *handle.mutable_providerid() = ferrane::MakeAgentProvider(agent);
    // The handle joins the interface id with the provider id, and both must be filled before the
    // export.
    root_->exportInterface(handle);
    // The client sits on the broker of another agent, so the calls of a page go through the
    // brokers and not straight to the C++ object.
    client_ = std::make_shared<notes_proto::NoteListControllerClient>(
        root_->getOrCreateBroker(ferrane::MakeAgentProvider("agent:notes_list_page")));
    // Filled with push_back because unique pointers cannot be copied out of an initializer list.
    std::vector<std::unique_ptr<visualelements::EventHandler>> handlers;
    // The visual-element types of the logged interactions, in order.
    handlers.push_back(std::make_unique<visualelements::testing::FakeEventHandler>(
        [taps = taps_](const visualelements::NodeRef& node, const visualelements::Interaction&) {
          // Only the type id is kept, not the kind of interaction. The list is captured as a
          // shared pointer, so the handler does not depend on the fixture object.
          taps->push_back(node->veData().veType.id());
        }));
    logging_ = std::make_shared<visualelements::VELoggingService>(std::move(handlers));
  }
  void TearDown() override {
    presenter::currentTimeProvider = saved_;
    // Belongs to the Create in SetUp: each test runs both once, so a change to one has to consider
    // the other.
    ferrane::IsolateInternalBroker::FrameworkOnlyInternalIsolateBrokerUnset();
  }

  // The theme and the logging service are placed above the component, so it can find both in the
  // tree. Returns once the pages have settled, so a test can search the tree at once.
  void showThemed(const presenter::TLTheme& theme, toolkit::ComponentRef component) {
    show(toolkit::Make<presenter::InheritedTheme>(
        theme, toolkit::Make<visualelements::VELoggingServiceProvider>(logging_, std::move(component))));
    pumpUntilSettled();
  }
  // Taps and lets the controller's call arrive.
  void tapAndSettle(const toolkit::testing::Finder& finder) {
    tapAt(finder);
    pumpUntilSettled();
    // The tap reaches the controller through the brokers, so pumping frames is not enough; the
    // work queued on the isolate has to run too before the recorded calls are read.
    isolate_.runUntilIdle();
  }

  static notes_proto::NoteListModel Model(std::vector<Note> notes, notes_proto::NoteListModel::State state,
                                          CommunalNotesArgs::ShowOnly showOnly = CommunalNotesArgs::COMMUNAL) {
    notes_proto::NoteListModel model;
    // Keeps the order of the given notes, so the index of a note in the argument is its index in
    // the model. The notes were taken by value and are moved from here.
    for (Note& note : notes) *model.mutable_notes()->add_result()->mutable_note() = std::move(note);
    model.set_viewstate(state);
    model.set_showonly(showOnly);
    // Set for every model; a test that wants the toggle has to clear this on the returned model.
    model.set_hidetoggle(true);
    return model;
  }

  // The checkboxes on screen (left of the window's right edge) in tree
  // order, each as whether it shows the checked picture. A checkbox whose
  // picture did not load, that left under a tenth of its box in its colour,
  // or a checked one with no tick showing through its middle, fails the test.
  std::vector<bool> drawnCheckboxes() {
    // Rendered once before the loop, so the boxes are all measured against the same frame.
    const toolkit::Image shot = binding_.renderImage();
    std::vector<bool> shown;
    for (toolkit::Element* element : find(toolkit::testing::ByType<toolkit::PictureView>())) {
      const auto& view = static_cast<const toolkit::PictureView&>(element->component());
      const std::string& asset = view.source().value();
      // Other pictures, such as icons, are passed over by their asset name.
      if (asset != presenter::TLCheckbox::kChecked && asset != presenter::TLCheckbox::kUnchecked) continue;
      const toolkit::Rect box = globalRect(*element);
      if (box.left >= shot.width()) continue;
      // Added before the checks below, which do not end the function. A box that fails them still
      // has its entry, so the positions in the result stay in step with the boxes on screen.
      shown.push_back(asset == presenter::TLCheckbox::kChecked);
      const auto* render = static_cast<const toolkit::RenderVectorPicture*>(element->findRenderObject());
      EXPECT_NE(render->picture(), nullptr) << asset << " did not load from " << toolkit::RootAssetBundle::AssetFolder();
      if (!view.args().color) {
        // Without a colour there is nothing to compare the pixels with, so this box is marked as
        // failed and the loop goes on to the next.
        ADD_FAILURE() << asset << " has no colour";
        continue;
      }
      const toolkit::Color ink = *view.args().color;
      // Allows a difference of 8 per channel: for an ink value of 100, pixels from 92 to 108
      // match. The channels are converted to int before subtracting so that a negative difference
      // stays negative for std::abs.
      const auto inked = [&](int x, int y) {
        const toolkit::Color pixel = shot.pixel(x, y);
        return std::abs(int(pixel.red()) - int(ink.red())) <= 8 &&
               std::abs(int(pixel.green()) - int(ink.green())) <= 8 &&
               std::abs(int(pixel.blue()) - int(ink.blue())) <= 8;
      };
      int inkedPixels = 0, pixels = 0;
      for (int y = int(box.top); y < int(box.bottom); ++y) {
        for (int x = int(box.left); x < int(box.right); ++x) {
          ++pixels;
          inkedPixels += inked(x, y);
        }
      }
      // Multiplying avoids the rounding of an integer division. A 24 by 24 box has 576 pixels and
      // needs 58 in its colour, as 57 gives only 570.
      EXPECT_GE(inkedPixels * 10, pixels) << asset << " at (" << box.left << ", " << box.top << "): " << inkedPixels
                                         << " of " << pixels << " pixels in its colour";
      if (asset != presenter::TLCheckbox::kChecked) continue;
      // The tick is a hole in the filled box, so the box's middle half must
      // show some of what lies behind it; a box tinted solid has no tick.
      const double insetX = box.width() / 4, insetY = box.height() / 4;
      // Here the pixels that are not in the colour are counted. For a 24 by 24 box the inset is 6,
      // so the middle runs from 6 to 17 each way and has 144 pixels, of which a twentieth, 8, must
      // show through.
      int tick = 0, middle = 0;
      for (int y = int(box.top + insetY); y < int(box.bottom - insetY); ++y) {
        for (int x = int(box.left + insetX); x < int(box.right - insetX); ++x) {
          ++middle;
          tick += !inked(x, y);
        }
      }
      EXPECT_GE(tick * 20, middle) << asset << " at (" << box.left << ", " << box.top << ") shows no tick: " << tick
                                   << " of the " << middle << " pixels in its middle are not in its colour";
    }
    return shown;
  }

  // Elements of one visual-element type.
  static toolkit::testing::Finder ByVisualElement(int type) {
    // The finder tries this on elements of any component type, so the cast is a dynamic one, and a
    // component that is no visual element gives null and does not match.
    return {[type](const toolkit::Element& e) {
              const auto* ve = dynamic_cast<const visualelements::VisualElement*>(&e.component());
              return ve && ve->args().veType.id() == type;
            },
            "visual element " + std::to_string(type)};
  }

  presenter::CurrentTimeProvider saved_;
  // The app's whole asset set: the notes icons and the kit's checkbox.
  dockui::testing::ScopedAppAssets assets_;
  std::shared_ptr<ferrane::IsolateInternalBroker> root_;
  // Created with the fixture, before SetUp runs, because SetUp registers this object and the tests
  // later read its calls.
  std::shared_ptr<RecordingListController> controller_ = std::make_shared<RecordingListController>();
  std::shared_ptr<notes_proto::NoteListControllerClient> client_;
  std::shared_ptr<std::vector<int>> taps_ = std::make_shared<std::vector<int>>();
  std::shared_ptr<visualelements::VELoggingService> logging_;
  const presenter::TLTheme light_{presenter::lightThemeMode()};
  const presenter::TLTheme dark_{presenter::darkThemeMode()};
};

}  // namespace dockui::features::notes::communal_notes::testing
