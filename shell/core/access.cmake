# Sources of the access area of the core.
target_sources(virel_core PRIVATE
)
