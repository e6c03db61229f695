# Unit tests of the policy area: how windows recover from failed loads and ended or hung pages,
# the keys they take, their context menu and their closing.
target_sources(unit_tests PRIVATE
  content_recovery_test.cpp
  context_menu_test.cpp
  load_failure_test.cpp
  window_keys_test.cpp
)
