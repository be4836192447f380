// The update facility: holds the update settings that the update check reads. It has no native
// side; a settings object that does not fit its schema stops the application's build.
#pragma once

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace qv::platform {

class UpdateFacility final {
 public:
  // Fails with a text that names the offending setting.
  static Result<UpdateFacility> create(nlohmann::json settings);

  const nlohmann::json& settings() const { return settings_; }

 private:
  explicit UpdateFacility(nlohmann::json settings) : settings_(std::move(settings)) {}
  nlohmann::json settings_;
};

}  // namespace qv::platform
