// What a notification facility remembers of the notifications it has shown: the identifier the
// notification system gave the one shown last under each request identifier, so that the next
// one replaces it, and each shown notification's extra map, handed back with the user's action.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <nlohmann/json.hpp>
#include <optional>
#include <unordered_map>

namespace qv::platform {

// Identifiers the system gives are never 0; 0 asks it for a new notification. Not thread-safe.
class NotificationIds {
 public:
  // Enough for every notification a user could still click; the bound holds when a system never
  // says that its notifications have gone.
  static constexpr std::size_t kDefaultCapacity = 256;

  explicit NotificationIds(std::size_t capacity = kDefaultCapacity);

  // The system's identifier of the notification shown last under `identifier`, while that one is
  // still known; otherwise 0.
  std::uint32_t replaces(std::optional<std::int32_t> identifier) const;

  // Records the notification the system has shown as `system_id`. Forgets the oldest entry when
  // more than the capacity would be known.
  void shown(std::uint32_t system_id, std::optional<std::int32_t> identifier, nlohmann::json extra);

  // Forgets a notification the system has closed.
  void closed(std::uint32_t system_id);

  // The extra map the notification was shown with, or nothing for one not known (any more).
  const nlohmann::json* extra(std::uint32_t system_id) const;

  std::size_t size() const { return by_system_id_.size(); }

 private:
  struct Entry {
    std::uint32_t system_id;
    std::optional<std::int32_t> identifier;
    nlohmann::json extra;
  };
  using Entries = std::list<Entry>;

  void erase(Entries::iterator entry);

  std::size_t capacity_;
  Entries entries_;  // oldest first
  std::unordered_map<std::uint32_t, Entries::iterator> by_system_id_;
  std::unordered_map<std::int32_t, std::uint32_t> by_identifier_;
};

}  // namespace qv::platform
