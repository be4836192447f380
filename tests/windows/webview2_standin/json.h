// The control channel's JSON: one value type, a parser for the test's commands and a writer for
// the reports. Text is UTF-8 throughout.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace standin {

// A tagged value: kind_ says which payload field counts, and str, num and flag check it before
// they read. The constructors are implicit so that plain values can be written inside a braced
// object.
class Json {
 public:
  enum class Kind { Null, Bool, Number, String, Array, Object };
  using Members = std::vector<std::pair<std::string, Json>>;

  Json() = default;
  Json(std::nullptr_t) {}
  Json(bool value) : kind_(Kind::Bool), boolean_(value) {}
  Json(int value) : kind_(Kind::Number), number_(value) {}
  Json(unsigned value) : kind_(Kind::Number), number_(value) {}
  // Every number is held as a double, which is exact for integers up to 2^53: 9007199254740993
  // would be stored as 9007199254740992.
  Json(unsigned long value) : kind_(Kind::Number), number_(static_cast<double>(value)) {}
  Json(long value) : kind_(Kind::Number), number_(static_cast<double>(value)) {}
  Json(long long value) : kind_(Kind::Number), number_(static_cast<double>(value)) {}
  Json(unsigned long long value) : kind_(Kind::Number), number_(static_cast<double>(value)) {}
  Json(double value) : kind_(Kind::Number), number_(value) {}
  // Without this overload a string literal would pick the bool constructor, since pointer to bool
  // beats a conversion to std::string. The pointer must not be null.
  Json(const char* value) : kind_(Kind::String), text_(value) {}
  Json(std::string value) : kind_(Kind::String), text_(std::move(value)) {}
  // An empty array is not the same as Json(), which is null, so a list starts here even when it
  // has no items yet.
  static Json array(std::vector<Json> items = {}) {
    Json json;
    json.kind_ = Kind::Array;
    json.items_ = std::move(items);
    return json;
  }
  static Json object(Members members = {}) {
    Json json;
    json.kind_ = Kind::Object;
    json.members_ = std::move(members);
    return json;
  }
  static std::optional<Json> parse(const std::string& text);

  Kind kind() const { return kind_; }
  bool is_null() const { return kind_ == Kind::Null; }
  bool is_string() const { return kind_ == Kind::String; }
  bool is_object() const { return kind_ == Kind::Object; }
  bool is_array() const { return kind_ == Kind::Array; }
  const std::vector<Json>& items() const { return items_; }
  const Members& members() const { return members_; }

  // A member of an object, or null.
  const Json& operator[](const std::string& name) const;
  bool has(const std::string& name) const;
  Json& set(const std::string& name, Json value);
  // Appends without touching kind_, so the value must already be an array, normally one made by
  // array().
  void push(Json value) { items_.push_back(std::move(value)); }

  // Read with a fallback when absent or of another kind.
  std::string str(const std::string& fallback = "") const {
    return kind_ == Kind::String ? text_ : fallback;
  }
  double num(double fallback = 0) const { return kind_ == Kind::Number ? number_ : fallback; }
  bool flag(bool fallback = false) const { return kind_ == Kind::Bool ? boolean_ : fallback; }
  // An absent name yields the null value, whose kind matches no reader, so the fallback comes
  // back. Nothing is converted: number("left") on {"left": "40"} gives 0.
  std::string text(const std::string& name, const std::string& fallback = "") const {
    return (*this)[name].str(fallback);
  }
  double number(const std::string& name, double fallback = 0) const {
    return (*this)[name].num(fallback);
  }
  bool boolean(const std::string& name, bool fallback = false) const {
    return (*this)[name].flag(fallback);
  }

  std::string dump() const;

 private:
  Kind kind_ = Kind::Null;
  bool boolean_ = false;
  double number_ = 0;
  std::string text_;
  std::vector<Json> items_;
  Members members_;
};

std::string quote(const std::string& text);

}  // namespace standin
