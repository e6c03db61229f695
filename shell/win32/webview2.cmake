# The WebView2 engine adapter of the Win32 backend, compiled against the SDK package that
# scripts/webview2-sdk restores (pinned in cmake/webview2-sdk/webview2-sdk.csproj).
file(READ ${PROJECT_SOURCE_DIR}/cmake/webview2-sdk/webview2-sdk.csproj _virel_wv2_project)
string(REGEX MATCH "Microsoft\\.Web\\.WebView2\" Version=\"([^\"]+)\"" _ "${_virel_wv2_project}")
set(VIREL_WEBVIEW2_VERSION ${CMAKE_MATCH_1})
set(VIREL_WEBVIEW2_SDK ${PROJECT_SOURCE_DIR}/build/webview2-sdk/microsoft.web.webview2/${VIREL_WEBVIEW2_VERSION}
    CACHE PATH "The restored Microsoft.Web.WebView2 package")
set(_virel_wv2_include ${VIREL_WEBVIEW2_SDK}/build/native/include)
if(NOT EXISTS ${_virel_wv2_include}/WebView2.h)
  message(FATAL_ERROR "The WebView2 SDK ${VIREL_WEBVIEW2_VERSION} is not at ${VIREL_WEBVIEW2_SDK}: "
                      "run `bash scripts/webview2-sdk` (it restores the package with dotnet)")
endif()
# The runtime version this SDK was made for, the engine's default TargetCompatibleBrowserVersion
# (WebView2.idl: "defaults to the WebView2 Runtime version that corresponds with the version of the
# SDK"), as the SDK's options header states it.
file(STRINGS ${_virel_wv2_include}/WebView2EnvironmentOptions.h _virel_wv2_target
     REGEX "#define CORE_WEBVIEW_TARGET_PRODUCT_VERSION L\"[0-9.]+\"")
string(REGEX MATCH "[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+" VIREL_WEBVIEW2_TARGET_VERSION "${_virel_wv2_target}")
if(NOT VIREL_WEBVIEW2_TARGET_VERSION)
  message(FATAL_ERROR "The WebView2 SDK at ${VIREL_WEBVIEW2_SDK} states no target runtime version")
endif()
# The loader that ships beside virel.exe (virel_add_client copies it there).
set(VIREL_WEBVIEW2_LOADER ${VIREL_WEBVIEW2_SDK}/build/native/x64/WebView2Loader.dll CACHE INTERNAL "")

set(_virel_wv2_generated ${CMAKE_BINARY_DIR}/generated/webview2)
add_custom_command(
  OUTPUT ${_virel_wv2_generated}/win32/webview2_uuids.h
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_virel_wv2_generated}/win32
  COMMAND /usr/bin/python3 ${PROJECT_SOURCE_DIR}/cmake/webview2_uuids.py ${_virel_wv2_include}/WebView2.h
          ${_virel_wv2_generated}/win32/webview2_uuids.h
  DEPENDS ${PROJECT_SOURCE_DIR}/cmake/webview2_uuids.py ${_virel_wv2_include}/WebView2.h
  COMMENT "Interface IDs of the WebView2 SDK")
add_custom_target(virel_webview2_uuids DEPENDS ${_virel_wv2_generated}/win32/webview2_uuids.h)

target_sources(virel_backend PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/keys_win32.cpp
  ${CMAKE_CURRENT_LIST_DIR}/network_win32.cpp
  ${CMAKE_CURRENT_LIST_DIR}/recovery_win32.cpp
  ${CMAKE_CURRENT_LIST_DIR}/webview2_com.cpp
  ${CMAKE_CURRENT_LIST_DIR}/downloads_win32.cpp
  ${CMAKE_CURRENT_LIST_DIR}/webview2_drops.cpp
  ${CMAKE_CURRENT_LIST_DIR}/webview2_loader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/new_windows_win32.cpp
  ${CMAKE_CURRENT_LIST_DIR}/webview2_options.cpp
  ${CMAKE_CURRENT_LIST_DIR}/permissions_win32.cpp
  ${CMAKE_CURRENT_LIST_DIR}/webview2_platform.cpp
  ${CMAKE_CURRENT_LIST_DIR}/webview2_requests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/webview2_window.cpp
)
add_dependencies(virel_backend virel_webview2_uuids)
set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/webview2_options.cpp APPEND PROPERTY COMPILE_DEFINITIONS
             VIREL_WEBVIEW2_TARGET_VERSION=L"${VIREL_WEBVIEW2_TARGET_VERSION}")
# compat/ first: it supplies the header name that the SDK spells in the Windows SDK's case.
target_include_directories(virel_backend SYSTEM PUBLIC ${CMAKE_CURRENT_LIST_DIR}/compat ${_virel_wv2_include}
                           ${_virel_wv2_generated})
target_link_libraries(virel_backend PUBLIC shlwapi)
