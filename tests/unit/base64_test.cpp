#include "base/base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv {
namespace {

std::string as_string(const std::vector<unsigned char>& bytes) {
  return {bytes.begin(), bytes.end()};
}

TEST(Base64, EncodesAndDecodesTheRfc4648Vectors) {
  const std::pair<const char*, const char*> vectors[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, encoded] : vectors) {
    EXPECT_EQ(base64_encode(std::string_view(plain)), encoded);
    auto decoded = base64_decode(encoded);
    ASSERT_TRUE(decoded.has_value()) << encoded;
    EXPECT_EQ(as_string(*decoded), plain);
  }
}

TEST(Base64, RoundTripsEveryByteValue) {
  std::vector<unsigned char> bytes;
  for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<unsigned char>(i));
  const std::string encoded = base64_encode(bytes);
  EXPECT_NE(encoded.find('+'), std::string::npos);  // the standard alphabet, not the URL one
  EXPECT_NE(encoded.find('/'), std::string::npos);
  auto decoded = base64_decode(encoded);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(*decoded, bytes);
}

TEST(Base64, RefusesAnythingButACompleteCanonicalEncoding) {
  const char* bad[] = {
      "Zg",         // padding missing
      "Zg=",        // padding short
      "Zg===",      // padding long
      "Zm9v\n",     // line break
      " Zm9v",      // blank
      "Zm9v YmFy",  // blank inside
      "Zm9-",       // URL-safe alphabet
      "Zm9_",
      "Zh==",      // stray bits in the last group
      "Zg==Zg==",  // padding inside
      "=",         "Zm9vYmFy=",
      "Zm9\xff",  // a byte above 0x7F, which the library reads as "/"
      "Zm9\x80",
  };
  for (const char* text : bad) {
    EXPECT_FALSE(base64_decode(text).has_value()) << testing::PrintToString(std::string(text));
  }
  EXPECT_FALSE(base64_decode(std::string_view("Zm9v\0", 5)).has_value());  // NUL
}

}  // namespace
}  // namespace qv
