# The toolkit's supplementary icon font: the icon glyphs the installed icon font
# lacks, drawn in icon_supplement.outlines and built by make_icon_supplement.py
# into TOOLKIT_FONT_DIR, the build's font folder that fonts.conf names.
# Target toolkit_icon_fonts; the painting library depends on it, so every
# test that paints finds the font.
set(_icon_dir ${CMAKE_CURRENT_LIST_DIR})
# Debian's interpreter: python3-fonttools installs for it alone.
find_program(TOOLKIT_FONT_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(TOOLKIT_FONT_PYTHON)
  execute_process(COMMAND ${TOOLKIT_FONT_PYTHON} -c "import fontTools.fontBuilder"
    RESULT_VARIABLE _fonttools OUTPUT_QUIET ERROR_QUIET)
endif()
if(NOT TOOLKIT_FONT_PYTHON OR NOT _fonttools EQUAL 0)
  message(FATAL_ERROR "The toolkit's icon font needs /usr/bin/python3 with python3-fonttools (scripts/bootstrap installs it).")
endif()
set(TOOLKIT_ICON_SUPPLEMENT ${TOOLKIT_FONT_DIR}/toolkit-icon-supplement.ttf)
add_custom_command(OUTPUT ${TOOLKIT_ICON_SUPPLEMENT}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${TOOLKIT_FONT_DIR}
  COMMAND ${TOOLKIT_FONT_PYTHON} ${_icon_dir}/make_icon_supplement.py
          ${_icon_dir}/icon_supplement.outlines ToolkitIconSupplement ${TOOLKIT_ICON_SUPPLEMENT}
  DEPENDS ${_icon_dir}/make_icon_supplement.py ${_icon_dir}/icon_supplement.outlines
  COMMENT "Building the toolkit's supplementary icon font"
  VERBATIM)
add_custom_target(toolkit_icon_fonts ALL DEPENDS ${TOOLKIT_ICON_SUPPLEMENT})
