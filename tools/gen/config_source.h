// Compiles the application's configuration source into C++ (see config_source.cpp).
#pragma once

#include <map>
#include <string>

#include <nlohmann/json.hpp>

namespace virel::gen {

using Json = nlohmann::ordered_json;
using Defines = std::map<std::string, std::string>;  // build settings, for "${NAME}" in texts

struct ConfigSourceOutput {
  std::string config_function;      // virel::ConfigRecord config_record() { ... }
  std::string package_initializer;  // a braced virel::PackageSource
};

// Throws std::runtime_error naming the offending key.
ConfigSourceOutput compile_config_source(const Json& source, const Defines& defines);

}  // namespace virel::gen
