# Sources of the assets area of the core.
target_sources(virel_core PRIVATE
)
