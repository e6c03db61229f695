# Unit tests of the policy area: what the shell decides about the page's requests.
target_sources(unit_tests PRIVATE
  command_line_test.cpp
  download_policy_test.cpp
  new_window_policy_test.cpp
  permission_decisions_test.cpp
  permission_policy_test.cpp
)
