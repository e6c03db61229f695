# Sources of the assets area of the core.
target_sources(virel_core PRIVATE
  core/asset_path.cpp
  core/asset_protocol.cpp
  core/asset_provider.cpp
  core/asset_table.cpp
  core/brotli_decoder.cpp
  core/content_type.cpp
  core/perfect_hash.cpp
  core/siphash.cpp
  core/window_origin.cpp
)
