// dockui/features/notes/communal_notes/empty_tabbed_list.h
//
// EmptyTabbedList: what a tab of the sticky-note page shows when none of its
// notes is left: a tilted sticky-note drawing with the tab's label on a chip
// over its lower right, and "No Family Notes here" below.
#pragma once

#include <string>

#include "platform/toolkit/widgets/framework.h"

namespace dockui::features::notes::communal_notes {

inline constexpr int kEmptyTabVisualElementType = 119643;

class EmptyTabbedList final : public toolkit::StatelessComponent {
 public:
  explicit EmptyTabbedList(std::string label, toolkit::KeyRef key = nullptr)
      : toolkit::StatelessComponent(std::move(key)), label_(std::move(label)) {}
  const std::string& label() const { return label_; }
  toolkit::ComponentRef build(toolkit::BuildContext& context) const override;

 private:
  std::string label_;
};

}  // namespace dockui::features::notes::communal_notes
