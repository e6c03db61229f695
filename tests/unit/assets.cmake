# Unit tests of the assets area.
target_sources(unit_tests PRIVATE
  asset_path_test.cpp
  asset_protocol_test.cpp
  asset_provider_test.cpp
  asset_table_test.cpp
  brotli_decoder_test.cpp
  brotli_stream_test.cpp
  content_type_test.cpp
  perfect_hash_test.cpp
  siphash_test.cpp
  window_origin_test.cpp
)
# The tests compress their fixtures with the encoder the build uses, and serve the real splash page;
# libbrotli's decoder is the reference our own is held to.
target_link_libraries(unit_tests PRIVATE PkgConfig::BROTLIENC PkgConfig::BROTLIDEC)
target_compile_definitions(unit_tests PRIVATE VIREL_UI_DIR="${PROJECT_SOURCE_DIR}/ui")
