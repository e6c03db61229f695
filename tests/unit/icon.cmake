# Unit tests of the icon area. They decode the real application icon, whose images are PNGs, with
# the backend's PNG decoder (unit_tests links the whole shell).
target_sources(unit_tests PRIVATE
  icon_test.cpp
)
set_property(SOURCE icon_test.cpp APPEND PROPERTY
  COMPILE_DEFINITIONS VIREL_APP_ICON_PATH="${PROJECT_SOURCE_DIR}/app/icons/icon.ico")
