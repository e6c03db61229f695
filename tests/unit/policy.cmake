# Unit tests of the policy area: how windows recover from failed loads and ended or hung pages.
target_sources(unit_tests PRIVATE
  content_recovery_test.cpp
  load_failure_test.cpp
)
