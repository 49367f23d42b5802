/*
 * Feeds small documents to the pull parser and compares the whole run of events with one expected
 * string. A helper turns the events into that string, ending with the error message if parsing
 * stops early, so each case checks both what was reported before a fault and the byte offset of
 * the fault.
 */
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
        // The loop ends at Eof or at the first Error; events gathered before an error stay in the
        // result. One attribute is looked up per start tag, so others, such as b in a case below,
        // do not show.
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

// The XML declaration and comments give no event, an empty element gives a Start and an End, and
// CDATA arrives as text with its markup characters untouched.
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

// An entity fault in text is reported at the entity, byte 3 after "<r>", while an attribute fault
// is reported at the start of its tag, byte 0. Character references to NUL and to surrogates are
// refused as well, as XML does not allow those characters.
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

// Names are compared with their prefix, so </x:r> does not close <r>. For an unclosed element the
// offset is the end of the input: "<r><c>1</c>" is 11 bytes long.
TEST(XmlPull, ElementsMustNest) {
    struct Case {
        std::string_view doc;
        std::string_view want;
    } cases[] = {
        {"<r><c>1</c>", "<r><c>\"1\"</c>!xml: element <r> is not closed at byte 11"},
        {"<r><c>1</r>", "<r><c>\"1\"!xml: end tag </r> does not close <c> at byte 7"},
        {"<r/></r>", "<r></r>!xml: end tag </r> without a start tag at byte 4"},
        {"<x:r><r></x:r>", "<x:r><r>!xml: end tag </x:r> does not close <r> at byte 8"},
        {"<r><c/><d></d></r>", "<r><c></c><d></d></r>"},
    };
    for (const Case& c : cases) EXPECT_EQ(events(c.doc), c.want) << c.doc;
}

}  // namespace
}  // namespace xlsx
