// A small view type for the proxy tests: a model of one text, a controller
// that keeps its view proxy and records its disposal, and the pushing of it.
#pragma once

#include <google/protobuf/wrappers.pb.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dockui/activities/activity/activity_proxy.h"
#include "platform/toolkit/runtime/logging.h"

namespace dockui::activities::activity::testing {

using NoteModel = google::protobuf::StringValue;
using NoteProxy = ActivityViewProxy<NoteModel>;

class NoteController final : public ferrane::LifecycleHost {
 public:
  explicit NoteController(std::shared_ptr<NoteProxy> view) : view(std::move(view)) {
    addDisposeCallback([this] { disposed = true; });
  }
  std::shared_ptr<NoteProxy> view;
  bool disposed = false;
};

inline const ferrane::client::ViewTypeDescriptor& NoteViewDescriptor() {
  static const ferrane::client::ViewTypeDescriptor descriptor = [] {
    ferrane::client::ViewTypeDescriptor d;
    d.id = "NoteView (/orrindale.ferrane.test.notes/lib/note_view)";
    d.name = "noteViewDescriptor";
    d.createEmptyModel = [] { return ferrane::AnyRef(ferrane::Ref<NoteModel>()); };
    return d;
  }();
  return descriptor;
}

// Pushes a note view; `whileBuilding` runs on the new view proxy inside the builder.
inline toolkit::Future<std::shared_ptr<NoteController>> PushNote(
    const std::shared_ptr<ActivityProxy>& activity, OptionalViewAttributes attributes = std::nullopt,
    std::function<void(const std::shared_ptr<NoteProxy>&)> whileBuilding = nullptr) {
  return activity->pushView<NoteModel, NoteController>(
      NoteViewDescriptor(),
      [whileBuilding](std::shared_ptr<NoteProxy> view) {
        if (whileBuilding) whileBuilding(view);
        return std::make_shared<NoteController>(std::move(view));
      },
      std::move(attributes));
}

// The warnings of the proxies' logger, in order.
inline std::vector<std::string> ProxyWarnings(const toolkit::ScopedLogCapture& log) {
  std::vector<std::string> lines;
  for (const auto& record : log.records()) {
    if (record.level == toolkit::Level::kWarning && record.loggerName == "ActivityManagerProxy") {
      lines.push_back(record.message);
    }
  }
  return lines;
}

}  // namespace dockui::activities::activity::testing
