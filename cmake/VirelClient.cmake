# virel_add_client(<name> CONFIG <file> [DEFINES NAME=VALUE...] [ENTRY <main.cpp>])
#
# Builds one client executable: generates its compiled-in data from the configuration source and
# links it with the window shell. The shipped client is one such call; tests build variants of it
# (another start page, another window list) from the same sources.
function(virel_add_client name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "CONFIG;ENTRY" "DEFINES")
  if(NOT ARG_ENTRY)
    set(ARG_ENTRY ${PROJECT_SOURCE_DIR}/app/src/main.cpp)
  endif()
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${name}.compiled_app.gen.cpp)
  set(define_args)
  foreach(define IN LISTS ARG_DEFINES)
    list(APPEND define_args --define ${define})
  endforeach()
  add_custom_command(
    OUTPUT ${out}
    COMMAND virel-gen app --config ${ARG_CONFIG} --out ${out} ${define_args}
    DEPENDS virel-gen ${ARG_CONFIG}
    COMMENT "Generating the compiled-in data of ${name}"
    VERBATIM)
  # The data alone, so that tests can read what a client was built with.
  add_library(${name}_compiled OBJECT ${out})
  target_link_libraries(${name}_compiled PUBLIC virel_core)
  add_executable(${name} ${ARG_ENTRY})
  # Core calls the operations that the backend defines, so the linker must see both together.
  target_link_libraries(${name} PRIVATE ${name}_compiled "$<LINK_GROUP:RESCAN,virel_core,virel_shell_gtk>")
endfunction()
