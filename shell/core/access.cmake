# Sources of the access area of the core: the host's JSON, label patterns, the access rules and
# their builder, page origins, command requests and the command gate.
target_sources(virel_core PRIVATE
  core/access_authority.cpp
  core/access_rules.cpp
  core/access_rules_builder.cpp
  core/command_request.cpp
  core/gate.cpp
  core/json.cpp
  core/label_pattern.cpp
  core/page_origin.cpp
)
