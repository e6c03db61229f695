# Sources of the icon area of the core.
target_sources(virel_core PRIVATE
  core/icon.cpp
)
