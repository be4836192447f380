// The platform's facilities: native services registered with the application in a chosen order,
// each adding its page scripts to every document and answering to its own page commands.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace qv::platform {

enum class FacilityKind { kUrlOpener, kNotification, kUpdate, kMessageDialog, kProcess };

// What a facility brings to pages, fixed per kind.
struct FacilityTraits {
  FacilityKind kind;
  std::string_view name;
  // Keys of the embedded page scripts, run at document start in every frame.
  std::span<const std::string_view> page_scripts;
  // The page commands it answers to; the permission table decides who may call them.
  std::span<const std::string_view> command_names;
};

const FacilityTraits& facility_traits(FacilityKind kind);

// Appends the texts of the facility's page scripts to `scripts`; fails naming a script the
// program lacks.
Result<void> append_facility_page_scripts(FacilityKind kind, std::vector<std::string>& scripts);

class Facility {
 public:
  virtual ~Facility() = default;
  const FacilityTraits& traits() const { return facility_traits(kind()); }
  virtual FacilityKind kind() const = 0;
};

}  // namespace qv::platform
