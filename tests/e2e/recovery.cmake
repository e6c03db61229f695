# End-to-end tests of a window's recovery (failed loads, ended and hung content), its keys and its
# closing. The https client
# opens its start page on a loopback TLS server with a certificate that no one trusts.
virel_add_client(virel-e2e-https
  CONFIG ${PROJECT_SOURCE_DIR}/app/virel.conf.json
  DEFINES VIREL_START_URL=https://127.0.0.1:${VIREL_E2E_PORT}/index.html)
target_sources(virel_e2e_support PRIVATE support/desktop_input.cpp support/input_method.cpp support/scripted_server.cpp)
target_sources(e2e_tests PRIVATE closing_e2e_test.cpp recovery_e2e_test.cpp window_keys_e2e_test.cpp)
target_compile_definitions(e2e_tests PRIVATE VIREL_E2E_HTTPS_CLIENT="$<TARGET_FILE:virel-e2e-https>")
add_dependencies(e2e_tests virel-e2e-https)
