// virel-gen: turns the application's sources into compiled-in data, at build time.
//
//   virel-gen app --config app/virel.conf.json --permissions shell/plugins/permissions.json
//                 --out compiled_app.gen.cpp [--depfile FILE] [--capabilities DIR] [--define NAME=VALUE]...
//                 [--damage-assets | --misplace-assets]
//   virel-gen icons --icon app/icons/icon.ico --name cn.tarvelin.virel --out DIR
//   virel-gen brotli-dictionary --out brotli_dictionary.gen.cpp
//
// `brotli-dictionary` writes the static dictionary of our Brotli decoder, taken from the build
// machine's libbrotli (see brotli_dictionary_embed.h). `app` does the rest:
// Reads the configuration source and what it names (the asset directory and the icon file,
// relative to the source's folder), the plugins' permission manifests and the capability files
// (every *.json of DIR, by default the "capabilities" folder beside the configuration source), and
// writes one C++ file that defines virel::generated::compiled_app(). Any problem stops the build with
// a message and exit status 1. The depfile lists every file read, so that the build reruns the
// generator when one of them changes.
//
// `icons` writes the images of an icon file as the files of the desktop's icon theme
// (DIR/hicolor/<size>x<size>/apps/<name>.png), for installation; the build names them after the
// application's identifier.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "access_rules_embed.h"
#include "asset_embed.h"
#include "brotli_dictionary_embed.h"
#include "config_source.h"
#include "cpp_writer.h"
#include "icon_theme_export.h"

namespace {

namespace fs = std::filesystem;

struct Options {
  fs::path config;
  fs::path permissions;
  fs::path capabilities;
  std::string out;
  std::string depfile;
  fs::path icon;     // icons: the icon file
  std::string name;  // icons: the name of the installed images
  virel::gen::Defines defines;
  virel::gen::AssetDamage asset_damage = virel::gen::AssetDamage::none;  // test builds only: see AssetDamage
};

constexpr const char* kUsage =
    "usage: virel-gen app --config FILE --permissions FILE --out FILE [--capabilities DIR] [--define NAME=VALUE]... "
    "[--damage-assets | --misplace-assets]\n"
    "       virel-gen icons --icon FILE --name NAME --out DIR";

Options parse_options(int argc, char** argv) {
  Options options;
  for (int i = 2; i < argc; ++i) {
    const std::string flag = argv[i];
    if (flag == "--damage-assets" || flag == "--misplace-assets") {
      options.asset_damage = flag == "--damage-assets" ? virel::gen::AssetDamage::truncated_streams
                                                       : virel::gen::AssetDamage::misplaced_entries;
      continue;
    }
    if (i + 1 >= argc) throw std::runtime_error(flag + " needs a value");
    const std::string value = argv[++i];
    if (flag == "--config") {
      options.config = value;
    } else if (flag == "--permissions") {
      options.permissions = value;
    } else if (flag == "--capabilities") {
      options.capabilities = value;
    } else if (flag == "--out") {
      options.out = value;
    } else if (flag == "--icon") {
      options.icon = value;
    } else if (flag == "--name") {
      options.name = value;
    } else if (flag == "--depfile") {
      options.depfile = value;
    } else if (flag == "--define") {
      const std::size_t equals = value.find('=');
      if (equals == std::string::npos) throw std::runtime_error("--define needs NAME=VALUE");
      options.defines[value.substr(0, equals)] = value.substr(equals + 1);
    } else {
      throw std::runtime_error("unknown option " + flag);
    }
  }
  if (options.out.empty()) throw std::runtime_error("--out is required");
  if (options.capabilities.empty()) options.capabilities = options.config.parent_path() / "capabilities";
  return options;
}

std::vector<fs::path> capability_files(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    if (entry.is_regular_file() && entry.path().extension() == ".json") files.push_back(entry.path());
  }
  if (error) throw std::runtime_error("cannot read the capability folder " + folder.string() + ": " + error.message());
  std::sort(files.begin(), files.end());
  return files;
}

// A path setting of the configuration source, relative to the source's folder.
fs::path source_relative(const Options& options, const virel::gen::Json& source, const char* group, const char* key,
                         std::size_t index) {
  const virel::gen::Json* value = source.contains(group) && source[group].contains(key) ? &source[group][key] : nullptr;
  if (value != nullptr && value->is_array()) value = index < value->size() ? &(*value)[index] : nullptr;
  if (value == nullptr || !value->is_string()) {
    throw std::runtime_error(options.config.string() + ": " + group + "." + key + " must name a path");
  }
  return options.config.parent_path() / value->get<std::string>();
}

// Make's rule syntax: spaces and '#' escaped with a backslash, '$' doubled.
std::string depfile_path(const fs::path& path) {
  std::string out;
  for (char c : path.string()) {
    if (c == ' ' || c == '#' || c == '\\') out += '\\';
    if (c == '$') out += '$';
    out += c;
  }
  return out;
}

struct Generated {
  std::string source;
  std::vector<fs::path> inputs;
};

Generated generate(const Options& options) {
  if (options.config.empty() || options.permissions.empty()) {
    throw std::runtime_error("--config, --permissions and --out are required");
  }
  virel::gen::Json source;
  try {
    source = virel::gen::Json::parse(virel::gen::read_file(options.config.string()));
  } catch (const virel::gen::Json::parse_error& error) {
    throw std::runtime_error(options.config.string() + " is not valid JSON: " + error.what());
  }
  const virel::gen::ConfigSourceOutput config = virel::gen::compile_config_source(source, options.defines);
  const fs::path assets = source_relative(options, source, "build", "assetDirectory", 0);
  const fs::path icon = source_relative(options, source, "bundle", "icons", 0);
  const std::string icon_bytes = virel::gen::read_file(icon.string());

  std::string out;
  out += "// Generated by virel-gen from " + options.config.string() + ". Do not edit.\n";
  out += "#include <stdexcept>\n";
  out += virel::gen::kAccessRulesIncludes;
  out += "#include \"core/startup/app_context.h\"\n#include \"core/assets/asset_table.h\"\n\n";
  out += "namespace virel::generated {\nnamespace {\n\n";
  out += "template <typename T>\nT must(virel::Result<T> parsed) {\n"
         "  if (!parsed) throw std::runtime_error(parsed.error().message);\n"
         "  return std::move(parsed).value();\n}\n\n";
  out += config.config_function + "\n";
  out += "// " + icon.filename().string() + "\nconstexpr std::uint8_t kIconGroup[] = " +
         virel::gen::cpp_bytes({reinterpret_cast<const std::uint8_t*>(icon_bytes.data()), icon_bytes.size()}) + ";\n\n";
  out += virel::gen::emit_asset_table(assets, options.asset_damage) + "\n";
  out += virel::gen::emit_access_rules(options.permissions, capability_files(options.capabilities)) + "\n";
  out += "}  // namespace\n\n";
  out += "const virel::CompiledApp& compiled_app() {\n";
  out += "  static const virel::CompiledApp app{&config_record, " + config.package_initializer +
         ", kAssetTable, kPolicyHashes, kIconGroup, kAccessRules};\n";
  out += "  return app;\n}\n\n}  // namespace virel::generated\n";

  std::vector<fs::path> inputs = {options.config, options.permissions, icon};
  for (const fs::path& capability : capability_files(options.capabilities)) inputs.push_back(capability);
  // Folders too: a file added to one changes the folder's time, so the table is made again.
  inputs.push_back(assets);
  inputs.push_back(options.capabilities);
  for (const auto& entry : fs::recursive_directory_iterator(assets)) {
    if (entry.is_regular_file() || entry.is_directory()) inputs.push_back(entry.path());
  }
  return {out, inputs};
}

void export_icons(const Options& options) {
  if (options.icon.empty() || options.name.empty()) throw std::runtime_error("--icon, --name and --out are required");
  const std::string icon = virel::gen::read_file(options.icon.string());
  virel::gen::export_icon_theme_images({reinterpret_cast<const std::uint8_t*>(icon.data()), icon.size()},
                                       options.name, options.out);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc >= 2 && std::string(argv[1]) == "brotli-dictionary") {
      if (argc != 4 || std::string(argv[2]) != "--out") {
        throw std::runtime_error("usage: virel-gen brotli-dictionary --out FILE");
      }
      virel::gen::write_if_changed(argv[3], virel::gen::emit_brotli_dictionary());
      return 0;
    }
    const std::string command = argc >= 2 ? argv[1] : "";
    if (command != "app" && command != "icons") throw std::runtime_error(kUsage);
    const Options options = parse_options(argc, argv);
    if (command == "icons") {
      export_icons(options);
      return 0;
    }
    const Generated generated = generate(options);
    virel::gen::write_if_changed(options.out, generated.source);
    if (!options.depfile.empty()) {
      std::string rule = depfile_path(options.out) + ":";
      for (const fs::path& input : generated.inputs) rule += " \\\n  " + depfile_path(fs::absolute(input));
      virel::gen::write_if_changed(options.depfile, rule + "\n");
    }
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "virel-gen: %s\n", error.what());
    return 1;
  }
}
