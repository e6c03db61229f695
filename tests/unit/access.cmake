# Unit tests of the access area.
target_sources(unit_tests PRIVATE
  access_authority_test.cpp
  access_rules_builder_test.cpp
  command_message_test.cpp
  command_request_test.cpp
  gate_test.cpp
  json_test.cpp
  number_text_test.cpp
  label_pattern_test.cpp
  page_origin_test.cpp
  shipped_access_rules.cpp
)
if(VIREL_UNIT_LINUX)
  target_sources(unit_tests PRIVATE
    command_protocol_test.cpp
    plugin_test.cpp
  )
endif()
set_property(SOURCE shipped_access_rules.cpp APPEND PROPERTY COMPILE_DEFINITIONS
  VIREL_PERMISSIONS_PATH="${PROJECT_SOURCE_DIR}/shell/plugins/permissions.json"
  VIREL_CAPABILITY_PATH="${PROJECT_SOURCE_DIR}/app/capabilities/default.json")
