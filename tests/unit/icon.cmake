# Unit tests of the icon area. They decode the real application icon, whose images are PNGs, with
# the Linux backend's PNG decoder; the Windows loader has its own tests under wine (tests/win).
if(VIREL_UNIT_LINUX)
  target_sources(unit_tests PRIVATE
    icon_test.cpp
  )
  set_property(SOURCE icon_test.cpp APPEND PROPERTY
    COMPILE_DEFINITIONS VIREL_APP_ICON_PATH="${PROJECT_SOURCE_DIR}/app/icons/icon.ico")
endif()
