// dockui/features/notes/communal_notes/actionable_note_detail_page.h
//
// ActionableNoteDetailPage: the full-screen sticky-note page of one note
// (accessibility key "CommunalNotesDetailPageKey", visual element 85561 while
// the note is created, else 85562). A scrolling list that fades out between
// 80 % and 90 % of its height holds the photo header (220 pixels, caption the
// header's text or "Family Note"), then the note block in one of three forms:
// - creating (both placeholders set): "New Family Note" and the content
//   placeholder at 60 % opacity;
// - editing (one placeholder set): the heading placeholder with a clock icon,
//   or the time line; the content placeholder or the content; the last update;
// - viewing: the time line (element 115368), the content, the last update.
// The last-update line shows only when the note carries its update time.
// While no placeholder shows, buttons float at the bottom start: "Dismiss"
// alone in the dismiss view (element 118345), else "Change title" (107498),
// "Add a time" / "Change time" (107497, none for a personal note) and
// "Delete Note" (85563). Each calls the detail controller; nothing changes
// on the page itself.
//
// Colours (first match wins): a personal note, the dismiss view, an overdue
// note, otherwise; while creating the background is the family yellow, and
// the placeholders skip the dismiss-view column.
#pragma once

#include <memory>
#include <string>

#include "orrindale/api/core_types/productivity.pb.h"
#include "orrindale/ferrane/tidelantern/features/communal_notes/proto/note_interfaces.ferrane.h"
#include "orrindale/ferrane/tidelantern/features/communal_notes/proto/note_models.pb.h"
#include "platform/toolkit/widgets/framework.h"

namespace dockui::features::notes::communal_notes {

namespace notes_proto = orrindale::ferrane::tidelantern::features::communal_notes::proto;

inline constexpr int kDetailTimeLineVisualElement = 115368;
inline constexpr int kChangeTimeVisualElement = 107497;
inline constexpr int kChangeTitleVisualElement = 107498;
inline constexpr int kDismissVisualElement = 118345;

class ActionableNoteDetailPage final : public toolkit::StatelessComponent {
 public:
  using Note = orrindale::api::core_types::productivity::Note;
  using State = notes_proto::NoteDetailModel::State;

  struct Args {
    Note note;
    State noteState = notes_proto::NoteDetailModel::STATE_UNKNOWN;
    std::shared_ptr<notes_proto::NoteDetailControllerClient> controller{};
    std::string headingPlaceholder{};
    std::string contentPlaceholder{};
    bool isDismissView = false;
    toolkit::KeyRef key{};
  };
  explicit ActionableNoteDetailPage(Args args) : StatelessComponent(args.key), args_(std::move(args)) {}
  const Args& args() const { return args_; }

  // "Now" within a minute after the last update, else its short relative form.
  std::string getUpdatedTimestampString(toolkit::BuildContext& context) const;

  bool _hasHeadingPlaceholder() const { return !args_.headingPlaceholder.empty(); }
  bool _hasContentPlaceholder() const { return !args_.contentPlaceholder.empty(); }
  bool _isCreating() const { return _hasHeadingPlaceholder() && _hasContentPlaceholder(); }
  bool _isEditing() const { return _hasHeadingPlaceholder() || _hasContentPlaceholder(); }
  bool _hasHeader() const;
  bool _hasHeaderText() const;

  toolkit::ComponentRef build(toolkit::BuildContext& context) const override;

 private:
  toolkit::ComponentRef buildHeader(toolkit::BuildContext& context) const;
  toolkit::ComponentRef buildNoteBlock(toolkit::BuildContext& context) const;
  toolkit::ComponentRef buildTimeLine(toolkit::BuildContext& context) const;
  toolkit::ComponentRef buildButtons(toolkit::BuildContext& context) const;

  Args args_;
};

}  // namespace dockui::features::notes::communal_notes
