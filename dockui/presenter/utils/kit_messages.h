// dockui/presenter/utils/kit_messages.h
//
// kitMessage(): a kit text by its message key in the app's table of `locale`
// (the default locale's for an empty tag), the key's English text when the
// table lacks it; plurals follow the locale's plural rules.
//
// Example:
//   kitMessage("unabbreviatedSeconds", "fr", {0});  // "0 second": French 0 is singular
#pragma once

#include <string>
#include <string_view>

#include "dockui/shell/deployment/messages.h"

namespace dockui::presenter {

std::string kitMessage(std::string_view key, const std::string& locale,
                       const shell::deployment::messages::MessageArguments& arguments = {});

}  // namespace dockui::presenter
