# The Windows build (VIREL_BACKEND=win32), cross-compiled with mingw-w64 (cmake/mingw-w64-x86_64.cmake).
#
# The generator virel-gen runs on the build machine, so the cross build takes the build machine's
# own: built beforehand from this source in build/host-tools (the host-tools presets), never with
# the cross compiler.
#
#   cmake --preset host-tools && cmake --build --preset host-tools
#   cmake --preset windows && cmake --build --preset windows && ctest --preset windows

set(VIREL_HOST_GEN "${PROJECT_SOURCE_DIR}/build/host-tools/tools/virel-gen" CACHE FILEPATH
    "virel-gen built for the build machine (the host-tools preset)")
if(NOT EXISTS "${VIREL_HOST_GEN}")
  message(FATAL_ERROR "The Windows build needs the build machine's virel-gen at ${VIREL_HOST_GEN}: "
                      "run `cmake --preset host-tools && cmake --build --preset host-tools` first, "
                      "or set VIREL_HOST_GEN")
endif()
add_executable(virel-gen IMPORTED GLOBAL)
enable_language(RC)
set_target_properties(virel-gen PROPERTIES IMPORTED_LOCATION "${VIREL_HOST_GEN}")

# No libbrotli is built for the target: the client decodes its assets with our own decoder.
set(VIREL_BROTLI own CACHE STRING "Brotli decoder of the client: system (libbrotli) or own" FORCE)

# Windows headers: the wide-character API, no min/max macros, declarations up to Windows 10 (the
# newer calls are still looked up at run time, so that older systems load the executable).
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00 WINVER=0x0A00)

# Tests run the Windows programs under wine, in a prefix and on a virtual display of their own,
# set up by the fixture in tests/win/CMakeLists.txt. On a build machine that is not x86-64 wine
# cannot run them: the build still happens, and the test command says that the runs are skipped.
cmake_host_system_information(RESULT VIREL_HOST_ARCH QUERY OS_PLATFORM)
if(VIREL_HOST_ARCH MATCHES "^(x86_64|AMD64|amd64)$")
  set(VIREL_WINE_RUNS ON)
else()
  set(VIREL_WINE_RUNS OFF)
endif()
set(VIREL_WINE_STATE "${CMAKE_BINARY_DIR}/wine" CACHE PATH "The tests' wine prefix and display record")
set(CMAKE_CROSSCOMPILING_EMULATOR "${PROJECT_SOURCE_DIR}/tests/win/wine-run;${VIREL_WINE_STATE}")

# A GUI-subsystem executable entered at wWinMain (no console window). The application's portable
# entry file keeps its `int main()`: it is compiled under another name, which the shell's wWinMain
# (shell/win32/entry_win32.cpp) calls. Its terminate handler is ours (shell/win32/terminate_win32.cpp).
function(virel_windows_gui_entry target entry)
  set_property(SOURCE ${entry} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_DEFINITIONS main=virel_application_main)
  target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/shell/win32/entry_win32.cpp
                 ${PROJECT_SOURCE_DIR}/shell/win32/terminate_win32.cpp)
  target_link_options(${target} PRIVATE -mwindows -municode)
endfunction()

# Writes the resource script of `target` from its configuration source `config` (icon group 32512
# from the source's first bundle icon, the version block, the manifest) and compiles it in.
function(virel_windows_resources target config)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${config})
  file(READ ${config} source)
  get_filename_component(config_dir ${config} DIRECTORY)

  string(JSON product ERROR_VARIABLE missing GET "${source}" productName)
  string(JSON version ERROR_VARIABLE missing_version GET "${source}" version)
  string(JSON company ERROR_VARIABLE missing_company GET "${source}" package authors)
  if(missing OR missing_version OR missing_company)
    message(FATAL_ERROR "${config}: the Windows resources need productName, version and package.authors")
  endif()
  if(NOT version MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)")
    message(FATAL_ERROR "${config}: version ${version} does not start with major.minor.patch")
  endif()
  foreach(text product version company)
    string(REPLACE "\"" "\"\"" ${text} "${${text}}")  # a quote inside a resource string is doubled
  endforeach()
  set(VIREL_RC_SOURCE ${config})
  set(VIREL_RC_PRODUCT "${product}")
  set(VIREL_RC_COMPANY "${company}")
  set(VIREL_RC_VERSION "${version}")
  set(VIREL_RC_VERSION_NUMBERS "${CMAKE_MATCH_1},${CMAKE_MATCH_2},${CMAKE_MATCH_3},0")
  set(VIREL_RC_MANIFEST "${PROJECT_SOURCE_DIR}/app/windows/virel.manifest")

  # 32512 is IDI_APPLICATION: the group the shell loads the default window icon from.
  set(VIREL_RC_ICON "")
  set(icon "")
  string(JSON icon ERROR_VARIABLE no_icon GET "${source}" bundle icons 0)
  if(NOT no_icon)
    get_filename_component(icon "${icon}" ABSOLUTE BASE_DIR ${config_dir})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${icon})
    set(VIREL_RC_ICON "32512 ICON \"${icon}\"")
  endif()

  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/app/windows/virel.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  set_property(SOURCE ${rc} TARGET_DIRECTORY ${target} APPEND PROPERTY OBJECT_DEPENDS
               ${VIREL_RC_MANIFEST} ${icon})
endfunction()

# A test that runs a Windows program under wine, in the wine_prefix fixture (tests/win). Where wine
# cannot run (VIREL_WINE_RUNS off) the program is built and the test is not added.
function(virel_wine_test name)
  if(NOT VIREL_WINE_RUNS)
    return()
  endif()
  add_test(NAME ${name} COMMAND ${ARGN})
  set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine_prefix LABELS wine)
endfunction()
