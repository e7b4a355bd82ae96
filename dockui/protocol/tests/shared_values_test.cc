/*
 * Checks the protocol values that callers share, namely two colours and the first media list
 * status, and the two conversions that turn a list of notes into results and into function call
 * arguments. The shared values are frozen single instances, so a change has to go through copy()
 * first. The conversions keep the order of the list and leave out no note, even one without an id.
 * Wire forms are compared with what protoc prints or encodes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "dockui/protocol/shared_values.h"
#include "platform/toolkit/runtime/errors.h"
#include "dockui/protocol/tests/protoc_fixture.h"

namespace {

using dockui::protocol::_backgroundColor;
using dockui::protocol::_convertNoteListToResultset;
using dockui::protocol::_foregroundColor;
using dockui::protocol::_populateFunctionCallArgs;
using dockui::protocol::initMediaListStatus;
using orrindale::api::core_types::productivity::Note;

// Rounds to the nearest step, since a float such as 0.44313726 times 255 may land just beside 113
// and a plain cast could then give 112.
int channel(float component) { return static_cast<int>(std::lround(component * 255.0f)); }

TEST(SharedValuesTest, FamilyNoteColoursHoldTheirComponents) {
  struct Case {
    const char* name;
    const ferrane::Ref<orrindale::api::ui::cml::internal::primitives::Color>& color;
    double red, green, blue;
    int r, g, b;
  };
  const Case cases[] = {
      {"foreground", _foregroundColor(), 0.9098039215686274, 0.44313725490196076, 0.0392156862745098, 232, 113, 10},
      {"background", _backgroundColor(), 1.0, 0.984313725490196, 0.8823529411764706, 255, 251, 225},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The field holds a float, so the expected double is narrowed first; 0.9098039215686274 has no
    // exact float and would never compare equal as a double.
    EXPECT_EQ(c.color->red(), static_cast<float>(c.red));
    EXPECT_EQ(c.color->green(), static_cast<float>(c.green));
    EXPECT_EQ(c.color->blue(), static_cast<float>(c.blue));
    EXPECT_EQ(c.color->alpha(), 1.0f);
    // An alpha of 1 must be set explicitly, not merely read as 1.
    EXPECT_TRUE(c.color->has_alpha());
    EXPECT_EQ(channel(c.color->red()), c.r);
    EXPECT_EQ(channel(c.color->green()), c.g);
    EXPECT_EQ(channel(c.color->blue()), c.b);
  }
}

TEST(SharedValuesTest, SharedValuesAreOneFrozenInstance) {
  // sameAs compares identity, not content, so a getter that built an equal colour on each call
  // would fail.
  EXPECT_TRUE(_foregroundColor().sameAs(_foregroundColor()));
  EXPECT_TRUE(_backgroundColor().sameAs(_backgroundColor()));
  EXPECT_FALSE(_foregroundColor().sameAs(_backgroundColor()));
  EXPECT_TRUE(initMediaListStatus().sameAs(initMediaListStatus()));
  // A copy of a shared handle is still the same message.
  const auto held = _foregroundColor();
  EXPECT_TRUE(held.sameAs(_foregroundColor()));

  // Callers everywhere hold the same message, so writing through one handle would change it for
  // the rest; freezing turns that into a StateError.
  EXPECT_THROW(_foregroundColor().mutate(), toolkit::StateError);
  EXPECT_THROW(_backgroundColor().mutate(), toolkit::StateError);
  EXPECT_THROW(initMediaListStatus().mutate(), toolkit::StateError);

  // A changed colour is made on a copy; the shared one stays as it was.
  auto changed = _foregroundColor().copy();
  changed.mutate()->set_alpha(0.5f);
  EXPECT_EQ(_foregroundColor()->alpha(), 1.0f);
}

TEST(SharedValuesTest, InitialMediaListStatusShowsTheFirstThreeItems) {
  const auto& status = *initMediaListStatus();
  // The index 0 must be set and not left to its default, so that it appears on the wire as field 5
  // below. The last index is inclusive: 0 to 2 covers three items.
  EXPECT_TRUE(status.has_firstindex());
  EXPECT_EQ(status.firstindex(), 0);
  EXPECT_EQ(status.lastindex(), 2);
  protocol_test::WireProtoc protoc;
  EXPECT_EQ(protoc.decodeRaw(status.SerializeAsString()), "5: 0\n6: 2\n");
}

Note noteWithId(const std::string& encodedId) {
  Note note;
  note.mutable_metadata()->set_encodedid(encodedId);
  note.set_content("content of " + encodedId);
  return note;
}

TEST(SharedValuesTest, NotesBecomeResultsAndArgumentsInListOrder) {
  // The ids "b" and "a" are out of alphabetical order to reveal any sorting, and the last note is
  // wholly empty.
  const std::vector<Note> notes = {noteWithId("b"), noteWithId("a"), Note()};
  const auto resultset = _convertNoteListToResultset(notes);
  ASSERT_EQ(resultset.result_size(), 3);
  EXPECT_EQ(resultset.result(0).note().metadata().encodedid(), "b");
  EXPECT_EQ(resultset.result(1).note().content(), "content of a");
  // An empty note still takes its place, so results and arguments stay aligned by index with the
  // list.
  EXPECT_TRUE(resultset.result(2).has_note());
  EXPECT_EQ(resultset.communaltab_size(), 0);

  const auto args = _populateFunctionCallArgs(notes);
  ASSERT_EQ(args.size(), 3);
  for (const auto& arg : args) EXPECT_EQ(arg.name(), "note_id");
  EXPECT_EQ(args.Get(0).value().simplevalue().stringvalue(), "b");
  EXPECT_EQ(args.Get(1).value().simplevalue().stringvalue(), "a");
  // No metadata: the string value is set, and empty.
  const auto& empty = args.Get(2).value().simplevalue();
  EXPECT_TRUE(empty.has_stringvalue());
  EXPECT_EQ(empty.stringvalue(), "");

  // The repeated field of a list gives the same.
  orrindale::api::core_types::productivity::List list;
  *list.add_itemlist() = noteWithId("x");
  EXPECT_EQ(_convertNoteListToResultset(list.itemlist()).result(0).note().metadata().encodedid(), "x");
  EXPECT_EQ(_populateFunctionCallArgs(list.itemlist()).Get(0).value().simplevalue().stringvalue(), "x");
}

// The result set has no bytes at all, so not even an empty submessage may be set for an empty
// list.
TEST(SharedValuesTest, AnEmptyNoteListGivesNothing) {
  const std::vector<Note> none;
  const auto resultset = _convertNoteListToResultset(none);
  EXPECT_EQ(resultset.result_size(), 0);
  EXPECT_EQ(resultset.ByteSizeLong(), 0u);
  EXPECT_TRUE(_populateFunctionCallArgs(none).empty());
}

TEST(SharedValuesTest, NoteMetadataTravelsInTheDisplayResultExtension) {
  knowledge_context::Result result;
  result.set_type(knowledge_context::Result::NOTES_AND_LISTS_RESULT);
  result.MutableExtension(orrindale::api::core_types::productivity::notesAndListsResultData)
      ->set_encodedid("note-1");
  protocol_test::WireProtoc protoc;
  // The metadata sits under the extension's number 322628738, with the encoded id as field 23
  // inside it.
  EXPECT_EQ(protoc.decodeRaw(result.SerializeAsString()), "1: 10\n322628738 {\n  23: \"note-1\"\n}\n");

  // protoc reads the extension by name from the same bytes.
  const std::string encoded = protoc.encode(
      "knowledge_context.Result",
      R"(type: NOTES_AND_LISTS_RESULT [orrindale.api.core_types.productivity.notesAndListsResultData] { encodedId: "note-1" })");
  // Matching bytes show that the generated extension and the schema protoc reads agree on number
  // and type.
  EXPECT_EQ(encoded, result.SerializeAsString());
}

}  // namespace
