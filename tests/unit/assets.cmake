# Unit tests of the assets area.
target_sources(unit_tests PRIVATE
)
