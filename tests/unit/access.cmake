# Unit tests of the access area.
target_sources(unit_tests PRIVATE
)
