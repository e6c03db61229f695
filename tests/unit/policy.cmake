# Unit tests of the policy area: permissions, new windows and links, downloads, the command line,
# how windows recover from failed loads and ended or hung pages, the keys they take, their context
# menu and their closing.
target_sources(unit_tests PRIVATE
  command_line_test.cpp
  content_recovery_test.cpp
  context_menu_test.cpp
  download_policy_test.cpp
  download_words_test.cpp
  load_failure_test.cpp
  new_window_policy_test.cpp
  page_recovery_test.cpp
  permission_decisions_test.cpp
  permission_policy_test.cpp
  permission_requests_test.cpp
  permission_store_test.cpp
  window_closing_test.cpp
  window_downloads_test.cpp
  window_keys_test.cpp
  window_navigation_test.cpp
  window_print_test.cpp
)
