# What the toolchains let us take out of the executables without changing what they do
# (scripts/size-report shows where the bytes of a client go, from the link map each one gets):
#
#   - every function and datum in a section of its own, and the linker drops the sections nothing
#     reaches (GNU ld on both toolchains);
#   - optimised builds at -O2, not CMake's -O3: -O3's extra inlining and unrolling made the client
#     about 200 KB larger for no gain in the micro-benchmarks (bench/micro);
#   - link-time optimisation of optimised builds (VIREL_LTO): most of the rest, again with the
#     micro-benchmarks where they were;
#   - on ELF, symbols hidden unless exported, and relative relocations packed (DT_RELR, which
#     Debian 12's glibc 2.36 reads): the pointers in the compiled-in tables otherwise cost 24 bytes
#     of relocation each;
#   - the client executables of optimised builds stripped when linked (cmake/VirelClient.cmake).
#
# Identical-code folding: GNU ld offers none, for ELF or for PE. gold's --icf=safe links the Linux
# client and folds about 8 KB, but gold cannot pack relative relocations, which saves five times as
# much, so the client is linked by GNU ld.
option(VIREL_LTO "Link-time optimisation in optimised builds" ON)

# At the link too: there link-time optimisation compiles the program, and the sections of its own
# let the size report name each function.
add_compile_options(-ffunction-sections -fdata-sections)
add_link_options(-ffunction-sections -fdata-sections LINKER:--gc-sections)

foreach(language C CXX)
  string(REPLACE "-O3" "-O2" CMAKE_${language}_FLAGS_RELEASE "${CMAKE_${language}_FLAGS_RELEASE}")
endforeach()

if(VIREL_LTO AND NOT VIREL_SANITIZE)
  include(CheckIPOSupported)
  check_ipo_supported(RESULT lto_supported OUTPUT lto_output LANGUAGES C CXX)
  if(lto_supported)
    set(CMAKE_INTERPROCEDURAL_OPTIMIZATION_RELEASE ON)
    # And in the subprojects of older CMake versions (googletest's, in the Windows build).
    set(CMAKE_POLICY_DEFAULT_CMP0069 NEW)
  else()
    message(WARNING "Link-time optimisation is not available, the optimised executables will be larger: ${lto_output}")
  endif()
endif()

if(CMAKE_EXECUTABLE_FORMAT STREQUAL "ELF")
  set(CMAKE_C_VISIBILITY_PRESET hidden)
  set(CMAKE_CXX_VISIBILITY_PRESET hidden)
  set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)
  add_link_options(LINKER:-z,pack-relative-relocs)
endif()
