#include "platform/xlsx/xml_pull.h"

#include <gtest/gtest.h>

#include <string>

namespace xlsx {
namespace {

// The events of a document as one line: <name a=..>, </name>, "text", !error.
std::string events(std::string_view doc, std::string_view attr = "a") {
    XmlPull pull(doc);
    std::string out;
    for (;;) {
        switch (pull.next()) {
            case XmlPull::Event::Start:
                out += "<" + std::string(pull.name());
                if (auto v = pull.attr(attr)) out += " " + std::string(attr) + "=" + *v;
                out += ">";
                break;
            case XmlPull::Event::End: out += "</" + std::string(pull.name()) + ">"; break;
            case XmlPull::Event::Text: out += "\"" + pull.text() + "\""; break;
            case XmlPull::Event::Eof: return out;
            case XmlPull::Event::Error: return out + "!" + pull.error();
        }
    }
}

TEST(XmlPull, ReadsTagsAttributesAndDecodedText) {
    struct Case {
        std::string_view doc;
        std::string_view want;
    } cases[] = {
        {"<?xml version=\"1.0\"?><r a='x &amp; y'><c/>t</r>", "<r a=x & y><c></c>\"t\"</r>"},
        {"<x:row a=\"&lt;&#65;&#x263A;&quot;&apos;\">&gt;</x:row>", "<x:row a=<A\xE2\x98\xBA\"'>\">\"</x:row>"},
        {"<r><!-- <c/> --><![CDATA[<&>]]></r>", "<r>\"<&>\"</r>"},
        {"<r a = \"1\" b='2' />", "<r a=1></r>"},
    };
    for (const Case& c : cases) EXPECT_EQ(events(c.doc), c.want) << c.doc;
}

TEST(XmlPull, RefusesDoctypeAndUnknownEntities) {
    EXPECT_EQ(events("<!DOCTYPE r [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><r>&e;</r>"),
              "!xml: document type declarations are not accepted at byte 0");
    EXPECT_EQ(events("<r>&e;</r>"), "<r>!xml: unknown or malformed entity at byte 3");
    EXPECT_EQ(events("<r>&#0;</r>"), "<r>!xml: unknown or malformed entity at byte 3");
    EXPECT_EQ(events("<r>&#xD800;</r>"), "<r>!xml: unknown or malformed entity at byte 3");
    EXPECT_EQ(events("<r a=1/>"), "!xml: unquoted attribute value at byte 0");
    EXPECT_EQ(events("<r a=\"1"), "!xml: unterminated attribute value at byte 0");
    // An entity in an attribute that does not decode reads as absent.
    EXPECT_EQ(events("<r a=\"&bogus;\"/>"), "<r></r>");
}

}  // namespace
}  // namespace xlsx
