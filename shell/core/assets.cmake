# Sources of the assets area of the core.
target_sources(virel_core PRIVATE
  core/asset_path.cpp
  core/asset_protocol.cpp
  core/asset_provider.cpp
  core/asset_table.cpp
  core/brotli_internal_prefix_code.cpp
  core/brotli_internal_transforms.cpp
  core/brotli_stream.cpp
  core/content_type.cpp
  core/perfect_hash.cpp
  core/siphash.cpp
  core/window_origin.cpp
)

# Our Brotli decoder is always built, as the tests hold it to libbrotli's; decode_brotli() is the
# one VIREL_BROTLI names.
if(VIREL_BROTLI STREQUAL "own")
  target_sources(virel_core PRIVATE core/brotli_decoder_own.cpp)
else()
  target_sources(virel_core PRIVATE core/brotli_decoder.cpp)
  target_link_libraries(virel_core PUBLIC PkgConfig::BROTLIDEC)
endif()
# Its static dictionary, taken from the build machine's libbrotli.
set(brotli_dictionary ${CMAKE_CURRENT_BINARY_DIR}/brotli_dictionary.gen.cpp)
add_custom_command(
  OUTPUT ${brotli_dictionary}
  COMMAND virel-gen brotli-dictionary --out ${brotli_dictionary}
  DEPENDS virel-gen
  COMMENT "Generating the Brotli static dictionary"
  VERBATIM)
target_sources(virel_core PRIVATE ${brotli_dictionary})
