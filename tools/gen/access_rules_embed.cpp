// Reading the access sources with nlohmann::ordered_json (so that lists keep their written order),
// resolving them with the core's AccessRulesBuilder, and writing the result as constant arrays.
#include "access_rules_embed.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <map>
#include <optional>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "gen/access_rules_builder.h"
#include "cpp_writer.h"

namespace virel::gen {
namespace {

using Json = nlohmann::ordered_json;

// Turns a parse failure into a fail() report that carries the file path as well as the parser's
// message; errors raised by read_file itself pass through unchanged. The catch block returns
// nothing, so this relies on fail() not returning.
Json read_json(const std::filesystem::path& path) {
  try {
    return Json::parse(read_file(path.string()));
  } catch (const Json::parse_error& error) {
    fail(path.string(), std::string("not valid JSON: ") + error.what());
  }
}

// Establishes that the value is an object, which the callers' later contains() and at() calls
// depend on. Rejecting unknown keys matters most for optional ones: a capability with "window"
// instead of "windows" stops here, whereas otherwise it would load with an empty label list.
void expect_only_keys(const std::string& where, const Json& object, std::initializer_list<std::string_view> keys) {
  if (!object.is_object()) fail(where, "expected an object");
  for (const auto& [key, value] : object.items()) {
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) fail(where, "unknown key \"" + key + "\"");
  }
}

// Keeps the written order and any duplicates. An empty list is accepted; a single item that is not
// a string rejects the whole list.
std::vector<std::string> text_list(const std::string& where, const Json& value) {
  if (!value.is_array()) fail(where, "expected a list of texts");
  std::vector<std::string> texts;
  for (const Json& item : value) {
    if (!item.is_string()) fail(where, "expected a list of texts");
    texts.push_back(item.get<std::string>());
  }
  return texts;
}

// Only a missing key counts as empty. A key that is present must hold a list, so an explicit null
// is an error.
std::vector<std::string> optional_text_list(const std::string& where, const Json& object, const char* key) {
  return object.contains(key) ? text_list(where + "." + key, object.at(key)) : std::vector<std::string>();
}

// Returns the "core" manifest first, then one manifest per plugin in the order of the file. Only
// the shape of the JSON is checked here; whether the names in the lists resolve is found out later
// by the builder.
std::vector<virel::ManifestSource> read_manifests(const std::filesystem::path& path) {
  const std::string file = path.string();
  const Json source = read_json(path);
  expect_only_keys(file, source, {"core", "plugins"});
  if (!source.contains("core") || !source.contains("plugins")) fail(file, "needs the keys \"core\" and \"plugins\"");

  std::vector<virel::ManifestSource> manifests;
  const Json& core = source.at("core");
  expect_only_keys(file + ": core", core, {"default"});
  if (!core.contains("default")) fail(file + ": core", "needs the members of its \"default\" set");
  // Positional initialisation in the field order of ManifestSource: key, default set, permissions,
  // permission sets, scope schema. "core" gets a default set and no permissions of its own.
  manifests.push_back({"core", virel::PermissionSetSource{"default", "", text_list(file + ": core.default", core.at("default"))}, {}, {}, {}});

  const Json& plugins = source.at("plugins");
  // The keys of "plugins" are free plugin names, so there is no key list to check against, only
  // that it is an object.
  if (!plugins.is_object()) fail(file + ": plugins", "expected an object");
  for (const auto& [plugin, commands] : plugins.items()) {
    const std::string where = file + ": plugins." + plugin;
    expect_only_keys(where, commands, {"default", "other"});
    if (!commands.contains("default")) fail(where, "needs the commands of its \"default\" set");
    const std::vector<std::string> default_commands = text_list(where + ".default", commands.at("default"));
    const std::vector<std::string> other_commands = optional_text_list(where, commands, "other");
    // For a plugin "window" with default ["title"] and other ["close"], the manifest is
    // "core:window": both commands get an allowing and a denying permission, but the default set
    // lists only the one allowing "title".
    manifests.push_back(virel::plugin_manifest(plugin, default_commands, other_commands));
  }
  return manifests;
}

// "identifier" and "permissions" are required; the other keys may be left out and then keep the
// defaults of Capability. Label and address patterns are taken as plain text, and a pattern that
// does not compile is reported by the builder's build().
virel::Capability read_capability(const std::filesystem::path& path) {
  const std::string file = path.string();
  const Json source = read_json(path);
  expect_only_keys(file, source, {"identifier", "description", "windows", "webviews", "permissions", "local", "remote"});
  if (!source.contains("identifier") || !source.at("identifier").is_string()) fail(file, "needs a text \"identifier\"");
  // The description is checked and then dropped, since Capability has no field for it.
  if (source.contains("description") && !source.at("description").is_string()) fail(file, "\"description\" must be a text");
  if (!source.contains("permissions")) fail(file, "needs a list of \"permissions\"");
  virel::Capability capability;
  capability.identifier = source.at("identifier").get<std::string>();
  capability.window_labels = optional_text_list(file, source, "windows");
  capability.webview_labels = optional_text_list(file, source, "webviews");
  capability.permissions = text_list(file + ".permissions", source.at("permissions"));
  // Without this key the field keeps its initial value true, so a capability admits local pages
  // unless its file says false.
  if (source.contains("local")) {
    if (!source.at("local").is_boolean()) fail(file, "\"local\" must be true or false");
    capability.local = source.at("local").get<bool>();
  }
  capability.remote_addresses = optional_text_list(file, source, "remote");
  return capability;
}

// Joins the parts of one piece of output.
template <typename... Parts>
std::string cat(const Parts&... parts) {
  // Parts are appended from left to right, and each must convert to a string_view. Numbers do not,
  // so they go through number() or hex64() first.
  std::string out;
  (out.append(std::string_view(parts)), ...);
  return out;
}

std::string number(std::size_t value) { return std::to_string(value); }

// {"bytes", length}: a string_view of exactly these bytes, embedded zeros included.
std::string view_literal(std::string_view bytes) { return cat("{", cpp_string(bytes), ", ", number(bytes.size()), "}"); }

// Elements of one constant array, written one per line; spans into it are written as
// {kArray + offset, count}, so that each array is emitted once however often it is referred to.
class ArrayWriter {
 public:
  ArrayWriter(std::string type, std::string name) : type_(std::move(type)), name_(std::move(name)) {}

  // Returns the position of the new element, counted from 0, which is the offset to use in span()
  // or between square brackets.
  std::size_t add(const std::string& element) {
    body_.append("    ").append(element).append(",\n");
    return count_++;
  }
  // On kNames, span(4, 2) gives "{kNames + 4, 2}". A count of zero must not mention the array,
  // because definition() emits nothing for an array without elements and the name would then be
  // undeclared.
  std::string span(std::size_t offset, std::size_t count) const {
    return count == 0 ? "{}" : cat("{", name_, " + ", number(offset), ", ", number(count), "}");
  }
  const std::string& name() const { return name_; }
  std::size_t size() const { return count_; }
  std::string definition() const {
    return count_ == 0 ? "" : cat("constexpr ", type_, " ", name_, "[] = {\n", body_, "};\n\n");
  }

 private:
  std::string type_;
  std::string name_;
  std::string body_;
  std::size_t count_ = 0;
};

// The perfect-hash index of one command table: the fewest slots, a power of two from twice the
// number of commands, for which one of a fixed series of seeds gives every name a slot of its own,
// checked by the lookup itself. Seeds are tried in a fixed order, so the same names always give the
// same index. Nothing for an empty table, or for one too large to index in 2^20 slots (it is then
// searched, which gives the same answers).
struct BuiltIndex {
  std::uint64_t seed = 0;
  // Each slot holds the position of a table entry plus one, and 0 marks a free slot.
  std::vector<std::uint16_t> slots;
};

std::optional<BuiltIndex> build_index(std::span<const virel::CommandGrantEntry> table) {
  constexpr std::uint64_t kFirstSeed = 0x7669'7265'6c00'0001ULL;
  constexpr std::uint64_t kSeedStep = 0x9e37'79b9'7f4a'7c15ULL;
  constexpr int kSeedsPerSize = 16384;
  constexpr std::size_t kMaxSlots = std::size_t{1} << 20;
  // Entry numbers run from 1 to the table size and must fit in 16 bits beside the 0 for a free
  // slot, hence the upper limit.
  if (table.empty() || table.size() >= 0xFFFF) return std::nullopt;
  // Three commands start at bit_ceil(6) = 8 slots. When all seeds of a size fail, the size doubles
  // to 16, and the seeds start again from the first.
  for (std::size_t count = std::bit_ceil(2 * table.size()); count <= kMaxSlots; count *= 2) {
    std::uint64_t seed = kFirstSeed;
    for (int attempt = 0; attempt < kSeedsPerSize; ++attempt, seed += kSeedStep) {
      BuiltIndex index{seed, std::vector<std::uint16_t>(count, 0)};
      bool placed = true;
      for (std::size_t i = 0; i < table.size() && placed; ++i) {
        std::uint16_t& slot = index.slots[virel::command_slot(seed, count, table[i].command)];
        placed = slot == 0;
        // On a clash this overwrites the earlier entry, which does no harm: placed is now false,
        // so the loop ends and the whole candidate is dropped below.
        slot = static_cast<std::uint16_t>(i + 1);
      }
      if (!placed) continue;
      const virel::CommandIndex view{seed, index.slots};
      for (const virel::CommandGrantEntry& entry : table) {
        // Compares addresses, not names, so the lookup has to return this very entry of the table.
        // A mismatch means that command_slot and find_indexed no longer agree, and generation
        // stops rather than emitting a wrong index.
        if (virel::find_indexed(table, view, entry.command) != &entry) {
          throw std::runtime_error("the command index disagrees with its lookup for " + std::string(entry.command));
        }
      }
      return index;
    }
  }
  return std::nullopt;
}

class RulesWriter {
 public:
  // Use a fresh RulesWriter for each call: the arrays only grow, and the spans of manifests and
  // index slots are taken from offset 0. All literals are built before any definition is output,
  // because building them is what fills the arrays.
  std::string write(const virel::AccessRules& rules) {
    // The two scope fields are written below as fixed empty braces, which is right only because
    // rules with scope values are refused here.
    if (!rules.command_scopes.empty() || !rules.global_scopes.empty()) {
      throw std::runtime_error("the access rules hold scope values, which virel-gen cannot write yet");
    }
    for (const virel::PermissionManifest& manifest : rules.manifests) manifests_.add(manifest_literal(manifest));
    const std::string manifests_span = manifests_.span(0, rules.manifests.size());
    const std::string grants_span = table(rules.grants, grant_table_);
    const std::string denies_span = table(rules.denies, deny_table_);
    const std::string grant_index = index(rules.grants, grant_index_);
    const std::string deny_index = index(rules.denies, deny_index_);

    std::string out = cat("// The access rules: ", number(rules.manifests.size()), " manifests, ", number(rules.grants.size()),
                          " granted and ", number(rules.denies.size()), " denied commands.\n\n");
    // Arrays are listed so that each is defined before another refers to it: patterns point into
    // tokens, manifests into permissions and sets, tables into grants. A new array has to go ahead
    // of its users.
    for (const ArrayWriter* array : {&names_, &tokens_, &patterns_, &permissions_, &sets_, &manifests_, &grants_,
                                     &grant_table_, &deny_table_, &grant_index_, &deny_index_}) {
      out += array->definition();
    }
    // The initialiser is positional, so its parts must follow the field order of AccessRules.
    out += cat("constexpr virel::AccessRules kAccessRules{", manifests_span, ", ", grants_span, ", ", denies_span, ", {}, {}, ",
               rules.app_manifest ? "true" : "false", ", ", grant_index, ", ", deny_index, "};\n");
    return out;
  }

 private:
  // The items are added in one go, so they lie next to each other and a single offset and count
  // describe them. Repeated names are stored again for each list.
  std::string names(std::span<const std::string_view> items) {
    const std::size_t first = names_.size();
    for (std::string_view item : items) names_.add(view_literal(item));
    return names_.span(first, items.size());
  }

  std::string set_literal(const virel::PermissionSet& set) {
    return cat("virel::PermissionSet{", view_literal(set.identifier), ", ", view_literal(set.description), ", ",
               names(set.members), "}");
  }

  std::string manifest_literal(const virel::PermissionManifest& manifest) {
    const std::string default_set = manifest.default_set ? set_literal(*manifest.default_set) : "std::nullopt";
    // The offset is taken before the loop. Building a permission's literal adds to names_ but not
    // to permissions_, so the manifest's permissions stay contiguous; the sets below work the same
    // way.
    const std::size_t first_permission = permissions_.size();
    for (const virel::Permission& permission : manifest.permissions) {
      permissions_.add(cat("{", view_literal(permission.identifier), ", ", names(permission.allowed_commands), ", ",
                           names(permission.denied_commands), "}"));
    }
    const std::size_t first_set = sets_.size();
    for (const virel::PermissionSet& set : manifest.permission_sets) sets_.add(set_literal(set));
    // The type is spelled out because an optional cannot be initialised from a bare pair of text
    // and length.
    const std::string schema = manifest.global_scope_schema
                                   ? cat("std::string_view", view_literal(*manifest.global_scope_schema))
                                   : std::string("std::nullopt");
    return cat("{", view_literal(manifest.key), ", ", default_set, ", ", permissions_.span(first_permission, manifest.permissions.size()),
               ", ", sets_.span(first_set, manifest.permission_sets.size()), ", ", schema, "}");
  }

  std::string token_literal(const virel::GlobToken& token) {
    switch (token.kind) {
      case virel::GlobToken::Kind::literal: return cat("{virel::GlobToken::Kind::literal, ", view_literal(token.literal), ", {}}");
      case virel::GlobToken::Kind::any_byte: return "{virel::GlobToken::Kind::any_byte, {}, {}}";
      case virel::GlobToken::Kind::any_run: return "{virel::GlobToken::Kind::any_run, {}, {}}";
      // Leaves the switch for the code below, which joins the words of the byte set into one
      // nested initialiser.
      case virel::GlobToken::Kind::byte_class: break;
    }
    std::string set;
    for (std::uint64_t word : token.byte_set) set.append(set.empty() ? "" : ", ").append(hex64(word));
    return cat("{virel::GlobToken::Kind::byte_class, {}, {{", set, "}}}");
  }

  std::string pattern_literal(const virel::LabelPattern& pattern) {
    const std::size_t first = tokens_.size();
    for (const virel::GlobToken& token : pattern.tokens) tokens_.add(token_literal(token));
    return cat("{", view_literal(pattern.source), ", ", tokens_.span(first, pattern.tokens.size()), "}");
  }

  // The builder shares one list of patterns among all grants of a capability, and one remote
  // address pattern among the grants of its context; so does the output.
  std::string pattern_list(std::span<const virel::LabelPattern> patterns) {
    // Returning early also keeps empty lists out of the map, where their data pointers would say
    // nothing about identity.
    if (patterns.empty()) return "{}";
    // Lists are recognised by address and length, not by content, so the rules must stay alive and
    // unmoved during the whole write.
    const auto key = std::make_pair(static_cast<const void*>(patterns.data()), patterns.size());
    if (auto known = pattern_lists_.find(key); known != pattern_lists_.end()) return known->second;
    const std::size_t first = patterns_.size();
    for (const virel::LabelPattern& pattern : patterns) patterns_.add(pattern_literal(pattern));
    return pattern_lists_[key] = patterns_.span(first, patterns.size());
  }

  std::string origin_literal(const virel::OriginContext& origin) {
    if (origin.kind == virel::OriginContext::Kind::local) return "{virel::OriginContext::Kind::local, {}}";
    const void* key = origin.remote_address.source.data();
    auto known = remote_addresses_.find(key);
    // The pattern is stored on first sight and its position remembered. Later grants with the same
    // source bytes name the same element, for example kLabelPatterns[5].
    if (known == remote_addresses_.end()) known = remote_addresses_.emplace(key, patterns_.add(pattern_literal(origin.remote_address))).first;
    return cat("{virel::OriginContext::Kind::remote, ", patterns_.name(), "[", number(known->second), "]}");
  }

  std::string grant_literal(const virel::CommandGrant& grant) {
    const std::string scope = grant.scope_id ? cat("std::optional<std::uint64_t>{", std::to_string(*grant.scope_id), "u}")
                                             : std::string("std::nullopt");
    return cat("{", origin_literal(grant.origin), ", ", pattern_list(grant.window_labels), ", ", pattern_list(grant.webview_labels),
               ", ", scope, "}");
  }

  // Grant literals add to patterns_ and tokens_ but never to grants_, so the grants of one entry
  // form an unbroken run that its span can cover.
  std::string table(std::span<const virel::CommandGrantEntry> entries, ArrayWriter& table) {
    const std::size_t first_entry = table.size();
    for (const virel::CommandGrantEntry& entry : entries) {
      const std::size_t first_grant = grants_.size();
      for (const virel::CommandGrant& grant : entry.grants) grants_.add(grant_literal(grant));
      table.add(cat("{", view_literal(entry.command), ", ", grants_.span(first_grant, entry.grants.size()), "}"));
    }
    return table.span(first_entry, entries.size());
  }

  std::string index(std::span<const virel::CommandGrantEntry> entries, ArrayWriter& slots) {
    const std::optional<BuiltIndex> built = build_index(entries);
    // An empty index tells the reader of the table to search it instead.
    if (!built) return "{}";
    for (const std::uint16_t slot : built->slots) slots.add(number(slot));
    return cat("{", hex64(built->seed), ", ", slots.span(0, built->slots.size()), "}");
  }

  ArrayWriter names_{"std::string_view", "kNames"};
  ArrayWriter tokens_{"virel::GlobToken", "kGlobTokens"};
  ArrayWriter patterns_{"virel::LabelPattern", "kLabelPatterns"};
  ArrayWriter permissions_{"virel::Permission", "kPermissions"};
  ArrayWriter sets_{"virel::PermissionSet", "kPermissionSets"};
  ArrayWriter manifests_{"virel::PermissionManifest", "kManifests"};
  ArrayWriter grants_{"virel::CommandGrant", "kCommandGrants"};
  ArrayWriter grant_table_{"virel::CommandGrantEntry", "kGrantTable"};
  ArrayWriter deny_table_{"virel::CommandGrantEntry", "kDenyTable"};
  ArrayWriter grant_index_{"std::uint16_t", "kGrantIndex"};
  ArrayWriter deny_index_{"std::uint16_t", "kDenyIndex"};
  // Maps the address and length of a pattern list to the span text already written for it.
  std::map<std::pair<const void*, std::size_t>, std::string> pattern_lists_;
  std::map<const void*, std::size_t> remote_addresses_;  // by the bytes of the source, which the builder shares
};

}  // namespace

std::string access_rules_source(const virel::AccessRules& rules) { return RulesWriter().write(rules); }

// Reads the sources, resolves them and writes the result. Malformed files are reported through
// fail(), while names or patterns the builder rejects end in a runtime_error with its message.
std::string emit_access_rules(const std::filesystem::path& permissions, const std::vector<std::filesystem::path>& capabilities) {
  virel::AccessRulesBuilder builder;
  for (virel::ManifestSource& manifest : read_manifests(permissions)) builder.add_manifest(std::move(manifest));
  for (const std::filesystem::path& capability : capabilities) builder.add_capability(read_capability(capability));
  auto rules = builder.build();
  if (!rules) throw std::runtime_error("the access rules do not resolve: " + rules.error().message);
  // The views returned by rules() point into storage owned by the local result, which therefore
  // has to live until the text is complete.
  return access_rules_source(rules->rules());
}

}  // namespace virel::gen
