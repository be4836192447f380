#include "shell/navigation/external_links.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {
namespace {

struct Case {
  std::string_view url;
  std::optional<std::string_view> handed_on;  // nothing: refused
};

void check(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    const std::optional<Url> url = Url::parse(c.url);
    ASSERT_TRUE(url) << c.url;
    const std::optional<std::string> got = external_link_text(*url);
    EXPECT_EQ(got, c.handed_on) << c.url;
    // What is handed on is a link of the same kind, and cutting it again changes nothing.
    if (got) {
      const std::optional<Url> again = Url::parse(*got);
      ASSERT_TRUE(again) << *got;
      EXPECT_EQ(again->scheme(), url->scheme());
      EXPECT_EQ(external_link_text(*again), got) << *got;
    }
  }
}

TEST(ExternalLinks, WebLinksGoWhole) {
  check({
      {"https://example.com/a?b=1#c", "https://example.com/a?b=1#c"},
      {"http://EXAMPLE.com:80/x y", "http://example.com/x%20y"},
  });
}

TEST(ExternalLinks, MailLinksKeepAddressesAndTheStandardFieldsOnly) {
  check({
      {"mailto:a@b.c", "mailto:a@b.c"},
      {"mailto:a@b.c?attach=/etc/passwd&subject=x", "mailto:a@b.c?subject=x"},
      // Every kept field in order, names in lower case, values byte for byte.
      {"mailto:a@b.c,d@e.f?To=g@h.i&CC=j@k.l&bcc=m@n.o&Subject=%D0%9F&BODY=a%20b%0D%0Ac",
       "mailto:a@b.c,d@e.f?to=g@h.i&cc=j@k.l&bcc=m@n.o&subject=%D0%9F&body=a%20b%0D%0Ac"},
      // Dropped, however they are written: attachments, unknown and client-specific fields.
      {"mailto:a@b.c?Attachment=x&ATTACH=y&%61ttach=z&x-mailer=1&in-reply-to=%3Cid%3E&body=hi",
       "mailto:a@b.c?body=hi"},
      // A field's value may spell anything; it stays one value.
      {"mailto:a@b.c?subject=%26attach%3D%2Fetc%2Fpasswd",
       "mailto:a@b.c?subject=%26attach%3D%2Fetc%2Fpasswd"},
      {"mailto:a@b.c?body=1=2", "mailto:a@b.c?body=1=2"},
      {"mailto:a@b.c?subject", "mailto:a@b.c?subject="},
      // Addressees only in fields.
      {"mailto:?to=a@b.c&attach=x", "mailto:?to=a@b.c"},
      // Nothing left to ask, no "?"; the fragment means nothing to a mail client.
      {"mailto:a@b.c?attach=x#top", "mailto:a@b.c"},
      {"mailto:a@b.c?", "mailto:a@b.c"},
      {"mailto:a@b.c?&&subject=x&", "mailto:a@b.c?subject=x"},
      // Written with a host, no mail client reads it as addresses.
      {"mailto://a@b.c/?subject=x", std::nullopt},
  });
}

TEST(ExternalLinks, PhoneLinksKeepTheNumberAndAnExtensionOnly) {
  check({
      {"tel:+79001234567", "tel:+79001234567"},
      {"tel:+7 (900) 123-45-67", "tel:+79001234567"},
      {"tel:+7.900.123%2045%2067", "tel:+79001234567"},
      {"tel:88005553535;ext=12", "tel:88005553535;ext=12"},
      {"tel:88005553535;EXT=1-2;isub=9", "tel:88005553535;ext=12"},
      // Parameters, query and fragment are not the number.
      {"tel:+79001234567;phone-context=example.com;postd=pp22?call=1#now", "tel:+79001234567"},
      {"tel:+79001234567;ext=abc", "tel:+79001234567"},  // not an extension: left out
      // Local numbers and service codes: "*" and "#" too.
      {"tel:*100%23", "tel:*100%23"},
      {"tel:%23%2306%23", "tel:%23%2306%23"},
      // Not telephone numbers.
      {"tel:", std::nullopt},
      {"tel:call-me", std::nullopt},
      {"tel:+7900*100", std::nullopt},
      {"tel:+7900%0Aexec", std::nullopt},
      {"tel:1+2", std::nullopt},
      {"tel:()-", std::nullopt},
      {"tel://79001234567", std::nullopt},
  });
}

TEST(ExternalLinks, OtherSchemesAreRefused) {
  check({
      {"file:///etc/passwd", std::nullopt},
      {"javascript:alert(1)", std::nullopt},
      {"ftp://example.com/", std::nullopt},
      {"sms:+79001234567", std::nullopt},
      {"data:text/html,x", std::nullopt},
  });
}

}  // namespace
}  // namespace qv
