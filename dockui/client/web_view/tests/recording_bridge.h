// RecordingBridge: the test page script's bridge as the page calls it. It
// records each call as text ("OnEdit <text> <position>", "OnFinished").
#pragma once

#include <string>
#include <vector>

#include "notes/page_script/notes_script.ferrane.h"
#include "platform/toolkit/runtime/future.h"

namespace ferrane::web_view::testing {

class RecordingBridge final : public ::notes::page_script::NotesWebViewBridge {
 public:
  std::vector<std::string> calls;

  toolkit::Future<void> onEdit(CalleeContext&, Ref<::notes::page_script::EditData> request) override {
    calls.push_back("OnEdit " + request->text() + " " + std::to_string(request->position()));
    return toolkit::MakeFuture();
  }
  toolkit::Future<void> onFinished(CalleeContext&) override {
    calls.push_back("OnFinished");
    return toolkit::MakeFuture();
  }
};

}  // namespace ferrane::web_view::testing
