/*
 * Supplies constants and note conversions that features share. Colours and the initial list status
 * are built in function-local statics, frozen and returned by reference, which gives callers one
 * common instance. The conversions instead build a new value per call, with both overloads of each
 * going through one template so that they cannot drift apart.
 */
#include "dockui/protocol/shared_values.h"

#include <utility>

namespace dockui::protocol {
namespace {

using orrindale::api::core_types::productivity::Note;
using orrindale::api::core_types::productivity::Resultset;
using orrindale::api::ui::cml::internal::primitives::Color;

// Channels are fractions from 0 to 1, not 8-bit numbers: 113 is passed as 113 / 255, about 0.443.
ferrane::Ref<Color> frozenColor(float red, float green, float blue) {
  Color color;
  color.set_red(red);
  color.set_green(green);
  color.set_blue(blue);
  color.set_alpha(1.0f);
  return ferrane::Ref<Color>::Frozen(std::move(color));
}

template <class Range>
Resultset toResultset(const Range& notes) {
  Resultset resultset;
  for (const Note& note : notes) *resultset.add_result()->mutable_note() = note;
  return resultset;
}

template <class Range>
FunctionCallArgs toFunctionCallArgs(const Range& notes) {
  FunctionCallArgs args;
  // Arguments repeat the same name, so only their order tells them apart: ids "a" and "b" give
  // note_id = "a", then note_id = "b". A note without an id still adds an entry, keeping positions
  // aligned with the list.
  for (const Note& note : notes) {
    auto* arg = args.Add();
    arg->set_name("note_id");
    arg->mutable_value()->mutable_simplevalue()->set_stringvalue(note.metadata().encodedid());
  }
  return args;
}

}  // namespace

const ferrane::Ref<Color>& _foregroundColor() {
  // 232/255, 113/255, 10/255.
  static const ferrane::Ref<Color> color =
      frozenColor(0.9098039215686274f, 0.44313725490196076f, 0.0392156862745098f);
  return color;
}

const ferrane::Ref<Color>& _backgroundColor() {
  // 255/255, 251/255, 225/255.
  static const ferrane::Ref<Color> color = frozenColor(1.0f, 0.984313725490196f, 0.8823529411764706f);
  return color;
}

const ferrane::Ref<knowledge_context::MediaListStatus>& initMediaListStatus() {
  static const ferrane::Ref<knowledge_context::MediaListStatus> status = [] {
    knowledge_context::MediaListStatus value;
    value.set_firstindex(0);
    // The last index is inclusive, so 0 to 2 covers three items.
    value.set_lastindex(2);
    return ferrane::Ref<knowledge_context::MediaListStatus>::Frozen(std::move(value));
  }();
  return status;
}

Resultset _convertNoteListToResultset(const Notes& notes) { return toResultset(notes); }
Resultset _convertNoteListToResultset(const std::vector<Note>& notes) { return toResultset(notes); }

FunctionCallArgs _populateFunctionCallArgs(const Notes& notes) { return toFunctionCallArgs(notes); }
FunctionCallArgs _populateFunctionCallArgs(const std::vector<Note>& notes) { return toFunctionCallArgs(notes); }

}  // namespace dockui::protocol
