# cmake -DCLIENT=<executable> -P NoBrotliDecoder.cmake
#
# Run after linking a client built with our own Brotli decoder (VIREL_BROTLI=own): fails when the
# executable still needs libbrotlidec or refers to any of its functions, so that such a build can
# never quietly carry libbrotli's decoder. (The web engine's own libraries may load libbrotlidec
# for HTTP content coding; that is theirs, not the client's.)
execute_process(COMMAND readelf --wide --dynamic --symbols ${CLIENT}
                OUTPUT_VARIABLE listing RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "readelf cannot read ${CLIENT}")
endif()
if(listing MATCHES "libbrotlidec")
  message(FATAL_ERROR "${CLIENT} is built with our Brotli decoder but needs libbrotlidec")
endif()
if(listing MATCHES "BrotliDecoder[A-Za-z]*")
  message(FATAL_ERROR "${CLIENT} is built with our Brotli decoder but refers to ${CMAKE_MATCH_0}")
endif()
