/*
 * Keeps two maps in step: the entries by id, and per web view a count of its entries, so that the
 * limit is checked without a scan.
 */
#include "plugins/resource_table.h"

namespace virel {

std::uint64_t ResourceTable::add(std::string_view webview, std::shared_ptr<Resource> resource) {
  auto count = counts_.find(webview);
  if (count == counts_.end()) count = counts_.emplace(std::string(webview), 0).first;
  if (count->second >= kMaxPerWebview) return 0;
  ++count->second;
  entries_.emplace(next_id_, Entry{std::string(webview), std::move(resource)});
  // Ids rise from 1 and a removed one is not given again, which leaves 0 free to mean a refusal.
  return next_id_++;
}

std::shared_ptr<Resource> ResourceTable::find(std::string_view webview, std::uint64_t id) const {
  const auto found = entries_.find(id);
  if (found == entries_.end() || found->second.webview != webview) return nullptr;
  return found->second.resource;
}

bool ResourceTable::remove(std::string_view webview, std::uint64_t id) {
  const auto found = entries_.find(id);
  if (found == entries_.end() || found->second.webview != webview) return false;
  entries_.erase(found);
  // The last removal takes the count from 1 to 0 and erases its key.
  if (auto count = counts_.find(webview); count != counts_.end() && --count->second == 0) counts_.erase(count);
  return true;
}

void ResourceTable::drop_webview(std::string_view webview) {
  std::erase_if(entries_, [&](const auto& entry) { return entry.second.webview == webview; });
  if (auto count = counts_.find(webview); count != counts_.end()) counts_.erase(count);
}

}  // namespace virel
