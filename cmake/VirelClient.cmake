# virel_add_client(<name> CONFIG <file> [DEFINES NAME=VALUE...] [ENTRY <main.cpp>]
#                  [CAPABILITIES <dir>] [DAMAGE_ASSETS | MISPLACE_ASSETS])
#
# Builds one client executable: generates its compiled-in data from the configuration source (and
# the asset folder, icon and capabilities it names) and links it with the window shell. The shipped
# client is one such call; tests build variants of it (another start page, another window list)
# from the same sources. DAMAGE_ASSETS makes every stored asset undecodable, and MISPLACE_ASSETS
# writes every asset entry out of its slot (the table's layout then fails its start-up check), for
# tests only.
function(virel_add_client name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "DAMAGE_ASSETS;MISPLACE_ASSETS" "CONFIG;ENTRY;CAPABILITIES" "DEFINES")
  if(NOT ARG_ENTRY)
    set(ARG_ENTRY ${PROJECT_SOURCE_DIR}/app/src/main.cpp)
  endif()
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${name}.compiled_app.gen.cpp)
  set(args --config ${ARG_CONFIG} --permissions ${PROJECT_SOURCE_DIR}/shell/plugins/permissions.json
           --out ${out} --depfile ${out}.d)
  foreach(define IN LISTS ARG_DEFINES)
    list(APPEND args --define ${define})
  endforeach()
  if(ARG_CAPABILITIES)
    list(APPEND args --capabilities ${ARG_CAPABILITIES})
  endif()
  if(ARG_DAMAGE_ASSETS)
    list(APPEND args --damage-assets)
  endif()
  if(ARG_MISPLACE_ASSETS)
    list(APPEND args --misplace-assets)
  endif()
  add_custom_command(
    OUTPUT ${out}
    COMMAND virel-gen app ${args}
    DEPENDS virel-gen ${ARG_CONFIG}
    DEPFILE ${out}.d
    COMMENT "Generating the compiled-in data of ${name}"
    VERBATIM)
  # The data alone, so that tests can read what a client was built with.
  add_library(${name}_compiled OBJECT ${out})
  target_link_libraries(${name}_compiled PUBLIC virel_core)
  add_executable(${name} ${ARG_ENTRY})
  target_link_libraries(${name} PRIVATE ${name}_compiled virel_shell)
  # The linker's map beside the executable: scripts/size-report attributes its bytes from it. An
  # optimised client is stripped as it is linked.
  target_link_options(${name} PRIVATE "LINKER:-Map=$<TARGET_FILE:${name}>.map" $<$<CONFIG:Release>:-s>)
  if(VIREL_BACKEND STREQUAL "win32")
    virel_windows_gui_entry(${name} ${ARG_ENTRY})
    virel_windows_resources(${name} ${ARG_CONFIG})
    add_custom_command(TARGET ${name} POST_BUILD COMMAND ${CMAKE_COMMAND} -E copy_if_different
                       ${VIREL_WEBVIEW2_LOADER} $<TARGET_FILE_DIR:${name}>)
  endif()
  if(VIREL_BROTLI STREQUAL "own" AND CMAKE_EXECUTABLE_FORMAT STREQUAL "ELF")
    add_custom_command(TARGET ${name} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -DCLIENT=$<TARGET_FILE:${name}> -P ${PROJECT_SOURCE_DIR}/cmake/NoBrotliDecoder.cmake
      VERBATIM)
  endif()
endfunction()
