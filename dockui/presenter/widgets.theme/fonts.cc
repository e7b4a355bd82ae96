/*
 * Supplies the single list of fallback families that the kit's text styles name after their main
 * face.
 */
#include "dockui/presenter/widgets.theme/fonts.h"

namespace dockui::presenter {

const std::vector<std::string>& kitFontFallback() {
  // Built on the first call, which C++ guards against concurrent callers; later calls return a
  // reference to the same vector.
  static const std::vector<std::string> families = {
      "Noto Naskh Arabic UI",
      "Noto Sans Bengali UI",
      "Noto Sans Canadian Aboriginal",
      "Noto Sans Devanagari UI",
      "Noto Sans Gujarati UI",
      "Noto Sans CJK JP",
      "Noto Sans Kannada UI",
      "Noto Sans CJK KR",
      "Noto Sans Malayalam UI",
      "Noto Sans Myanmar UI",
      "Noto Sans CJK SC",
      "Noto Sans Sinhala UI",
      "Noto Sans Tamil UI",
      "Noto Sans CJK TC",
      "Noto Sans Telugu UI",
      "Noto Sans Thai UI",
      "Noto Serif Khmer",
      "sans-serif",
      "Dancing Script",
      "Noto Color Emoji",
  };
  return families;
}

}  // namespace dockui::presenter
