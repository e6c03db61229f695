# Unit tests of the icon area.
target_sources(unit_tests PRIVATE
)
