// Embeds the static dictionary of Brotli (core/assets/brotli_dictionary.h) for our own decoder.
//
//   write_if_changed(out, emit_brotli_dictionary());   // virel-gen brotli-dictionary --out FILE
//
// The 122,784 bytes are data of RFC 7932 (its Appendix A), which the build machine's libbrotli
// carries; they are taken from there at build time rather than kept in the repository.
#pragma once

#include <string>

namespace virel::gen {

// A C++ file defining virel::brotli::kDictionary. Throws std::runtime_error when the library's
// dictionary differs from the format's in size, layout or hash, so that no build carries another.
std::string emit_brotli_dictionary();

}  // namespace virel::gen
