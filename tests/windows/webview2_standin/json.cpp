#include "json.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace standin {
namespace {

const Json kNull;

class Parser {
 public:
  explicit Parser(const std::string& text) : text_(text) {}

  std::optional<Json> document() {
    std::optional<Json> value = parse_value();
    skip_blanks();
    if (!value || at_ != text_.size()) return std::nullopt;
    return value;
  }

 private:
  void skip_blanks() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r')) {
      ++at_;
    }
  }
  bool take(char c) {
    skip_blanks();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  bool word(const char* w) {
    const std::string expected(w);
    if (text_.compare(at_, expected.size(), expected) != 0) return false;
    at_ += expected.size();
    return true;
  }

  std::optional<Json> parse_value() {
    if (++depth_ > 64) return std::nullopt;
    skip_blanks();
    std::optional<Json> value;
    if (at_ >= text_.size()) return std::nullopt;
    const char c = text_[at_];
    if (c == '{') {
      value = parse_object();
    } else if (c == '[') {
      value = parse_array();
    } else if (c == '"') {
      if (std::optional<std::string> s = parse_string()) value = Json(std::move(*s));
    } else if (word("true")) {
      value = Json(true);
    } else if (word("false")) {
      value = Json(false);
    } else if (word("null")) {
      value = Json();
    } else {
      const char* begin = text_.c_str() + at_;
      char* end = nullptr;
      const double number = std::strtod(begin, &end);
      if (end != begin) {
        at_ += static_cast<std::size_t>(end - begin);
        value = Json(number);
      }
    }
    --depth_;
    return value;
  }

  std::optional<Json> parse_object() {
    ++at_;
    Json object = Json::object();
    if (take('}')) return object;
    do {
      skip_blanks();
      std::optional<std::string> name = parse_string();
      if (!name || !take(':')) return std::nullopt;
      std::optional<Json> value = parse_value();
      if (!value) return std::nullopt;
      object.set(*name, std::move(*value));
    } while (take(','));
    if (!take('}')) return std::nullopt;
    return object;
  }

  std::optional<Json> parse_array() {
    ++at_;
    Json array = Json::array();
    if (take(']')) return array;
    do {
      std::optional<Json> value = parse_value();
      if (!value) return std::nullopt;
      array.push(std::move(*value));
    } while (take(','));
    if (!take(']')) return std::nullopt;
    return array;
  }

  static void append_utf8(std::string& out, unsigned code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  std::optional<unsigned> hex4() {
    if (at_ + 4 > text_.size()) return std::nullopt;
    unsigned value = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[at_++];
      value <<= 4;
      if (c >= '0' && c <= '9') value |= static_cast<unsigned>(c - '0');
      else if (c >= 'a' && c <= 'f') value |= static_cast<unsigned>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') value |= static_cast<unsigned>(c - 'A' + 10);
      else return std::nullopt;
    }
    return value;
  }

  std::optional<std::string> parse_string() {
    if (at_ >= text_.size() || text_[at_] != '"') return std::nullopt;
    ++at_;
    std::string out;
    while (at_ < text_.size()) {
      const char c = text_[at_++];
      if (c == '"') return out;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_ >= text_.size()) return std::nullopt;
      const char e = text_[at_++];
      switch (e) {
        case '"':
          out += '"';
          break;
        case '\\':
          out += '\\';
          break;
        case '/':
          out += '/';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          std::optional<unsigned> code = hex4();
          if (!code) return std::nullopt;
          if (*code >= 0xD800 && *code < 0xDC00 && text_.compare(at_, 2, "\\u") == 0) {
            at_ += 2;
            std::optional<unsigned> low = hex4();
            if (!low) return std::nullopt;
            *code = 0x10000 + ((*code - 0xD800) << 10) + (*low - 0xDC00);
          }
          append_utf8(out, *code);
          break;
        }
        default:
          return std::nullopt;
      }
    }
    return std::nullopt;
  }

  const std::string& text_;
  std::size_t at_ = 0;
  int depth_ = 0;
};

}  // namespace

std::optional<Json> Json::parse(const std::string& text) {
  return Parser(text).document();
}

const Json& Json::operator[](const std::string& name) const {
  for (const auto& [key, value] : members_) {
    if (key == name) return value;
  }
  return kNull;
}

bool Json::has(const std::string& name) const {
  for (const auto& member : members_) {
    if (member.first == name) return true;
  }
  return false;
}

Json& Json::set(const std::string& name, Json value) {
  kind_ = Kind::Object;
  for (auto& [key, existing] : members_) {
    if (key == name) {
      existing = std::move(value);
      return *this;
    }
  }
  members_.emplace_back(name, std::move(value));
  return *this;
}

std::string quote(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (byte < 0x20) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", byte);
          out += escape;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

std::string Json::dump() const {
  switch (kind_) {
    case Kind::Null:
      return "null";
    case Kind::Bool:
      return boolean_ ? "true" : "false";
    case Kind::Number: {
      if (std::isfinite(number_) && std::floor(number_) == number_ && std::fabs(number_) < 1e17) {
        return std::to_string(static_cast<long long>(number_));
      }
      char text[32];
      std::snprintf(text, sizeof text, "%.17g", number_);
      return text;
    }
    case Kind::String:
      return quote(text_);
    case Kind::Array: {
      std::string out = "[";
      for (std::size_t i = 0; i < items_.size(); ++i) out += (i ? "," : "") + items_[i].dump();
      return out + "]";
    }
    case Kind::Object: {
      std::string out = "{";
      for (std::size_t i = 0; i < members_.size(); ++i) {
        out += (i ? "," : "") + quote(members_[i].first) + ":" + members_[i].second.dump();
      }
      return out + "}";
    }
  }
  return "null";
}

}  // namespace standin
