// Reads a content rule list as the engine applies it to one load: the rules in order, each whose
// resource type fits and whose expression finds the URL either blocking it or lifting the blocks
// before it. Expressions are read as ECMAScript, of which the engine's dialect is a subset.
#pragma once

#include <algorithm>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

namespace qv::testing {

class RuleListMatcher {
 public:
  explicit RuleListMatcher(std::string_view rule_list) {
    for (const nlohmann::json& rule : nlohmann::json::parse(rule_list)) {
      const nlohmann::json& trigger = rule.at("trigger");
      auto flags = std::regex::ECMAScript;
      if (!trigger.value("url-filter-is-case-sensitive", false)) flags |= std::regex::icase;
      rules_.push_back({std::regex(trigger.at("url-filter").get<std::string>(), flags),
                        trigger.at("resource-type").get<std::vector<std::string>>(),
                        rule.at("action").at("type").get<std::string>()});
    }
  }

  // Whether a load of `url` as a resource of `type` ("top-document", "child-document") goes ahead.
  bool admits(const std::string& url, std::string_view type) const {
    bool blocked = false;
    for (const Rule& rule : rules_) {
      if (std::find(rule.types.begin(), rule.types.end(), type) == rule.types.end()) continue;
      if (!std::regex_search(url, rule.filter)) continue;
      if (rule.action == "block") blocked = true;
      if (rule.action == "ignore-previous-rules") blocked = false;
    }
    return !blocked;
  }

 private:
  struct Rule {
    std::regex filter;
    std::vector<std::string> types;
    std::string action;
  };
  std::vector<Rule> rules_;
};

}  // namespace qv::testing
