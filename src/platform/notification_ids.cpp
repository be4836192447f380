#include "platform/notification_ids.h"

#include <utility>

namespace qv::platform {

NotificationIds::NotificationIds(std::size_t capacity) : capacity_(capacity > 0 ? capacity : 1) {}

std::uint32_t NotificationIds::replaces(std::optional<std::int32_t> identifier) const {
  if (!identifier) return 0;
  const auto it = by_identifier_.find(*identifier);
  return it == by_identifier_.end() ? 0 : it->second;
}

void NotificationIds::shown(std::uint32_t system_id, std::optional<std::int32_t> identifier,
                            nlohmann::json extra) {
  if (system_id == 0) return;
  // A replaced notification is shown anew: it moves to the young end with its new contents.
  if (const auto it = by_system_id_.find(system_id); it != by_system_id_.end()) erase(it->second);
  entries_.push_back({system_id, identifier, std::move(extra)});
  by_system_id_[system_id] = std::prev(entries_.end());
  // A system that gave a new identifier instead of replacing keeps the older notification on
  // screen, so it stays known; only the next replacement aims at the new one.
  if (identifier) by_identifier_[*identifier] = system_id;
  while (entries_.size() > capacity_) erase(entries_.begin());
}

void NotificationIds::closed(std::uint32_t system_id) {
  if (const auto it = by_system_id_.find(system_id); it != by_system_id_.end()) erase(it->second);
}

const nlohmann::json* NotificationIds::extra(std::uint32_t system_id) const {
  const auto it = by_system_id_.find(system_id);
  return it == by_system_id_.end() ? nullptr : &it->second->extra;
}

void NotificationIds::erase(Entries::iterator entry) {
  if (entry->identifier) {
    const auto it = by_identifier_.find(*entry->identifier);
    if (it != by_identifier_.end() && it->second == entry->system_id) by_identifier_.erase(it);
  }
  by_system_id_.erase(entry->system_id);
  entries_.erase(entry);
}

}  // namespace qv::platform
