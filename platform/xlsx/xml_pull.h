// A pull reader of XML held in memory, for workbook parts: start tags with
// their attributes, end tags and character data, one event at a time and
// without building a tree. A document type declaration is refused (so no
// DTD and no external entity is ever looked at); the five predefined
// entities and numeric character references are decoded, any other entity
// is an error. An empty-element tag yields a start and then an end event.
// Elements must nest: an end tag that does not close the innermost open
// element, and an element still open at the end of the document, are
// errors.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace xlsx {

class XmlPull {
public:
    enum class Event { Start, End, Text, Eof, Error };

    explicit XmlPull(std::string_view document) : doc_(document) {}
    // A reader that carries on at byte `from` of `document` where another
    // stopped, with the elements it had open (`open`, outermost first).
    static XmlPull resume(std::string_view document, std::size_t from, std::vector<std::string_view> open);
    // A reader of document[from, to) alone, inside the elements `open`
    // that are open at `from`: the range must end with exactly those open
    // again, else its end is an error as an unclosed element is.
    static XmlPull inside(std::string_view document, std::size_t from, std::size_t to,
                          std::vector<std::string_view> open);

    Event next();
    // The qualified name of the current start or end tag ("x:row" stays so).
    std::string_view name() const { return name_; }
    // The name without its namespace prefix.
    std::string_view local_name() const { return local_; }
    // The decoded value of an attribute of the current start tag, by
    // qualified name.
    std::optional<std::string> attr(std::string_view name) const;
    // The decoded value of the first attribute whose local name (the part
    // after the first ':', or the whole name without one) is `local`: "id"
    // finds "r:id" and never "xr:uid".
    std::optional<std::string> attribute_value(std::string_view local) const;
    // The value of an attribute of the current start tag as written, its
    // references not replaced, by qualified name.
    std::optional<std::string_view> raw_attr(std::string_view name) const;
    // Right after a Start event: the tag was an empty-element tag (its End
    // event follows at once).
    bool empty_element() const { return pending_end_; }
    // As attr, without a copy when the value holds no entity; the view
    // lasts until the next call.
    std::optional<std::string_view> attr_view(std::string_view name);
    // The decoded character data of a Text event. Data without an entity is
    // copied only when asked for, so the blanks between elements that no
    // caller reads cost nothing however long they are.
    const std::string& text() const {
        if (raw_text_) {
            text_.assign(*raw_text_);
            raw_text_.reset();
        }
        return text_;
    }
    // Why the last event was Error ("xml: ... at byte N").
    const std::string& error() const { return error_; }
    // Where the next event starts, and the elements open there (outermost
    // first); after an empty-element tag's Start, its End is still due.
    std::size_t offset() const { return pos_; }
    const std::vector<std::string_view>& open_elements() const { return open_; }

private:
    Event fail(std::string what);
    Event read_tag();
    Event read_text();
    static bool decode(std::string_view raw, std::string& out);

    std::string_view doc_;
    std::size_t pos_ = 0;
    std::string_view name_;
    std::string_view local_;
    std::vector<std::pair<std::string_view, std::string_view>> attrs_;
    mutable std::string text_;
    mutable std::optional<std::string_view> raw_text_;  // text_ not made yet
    std::string scratch_;
    std::string error_;
    // Names of the open elements, innermost last.
    std::vector<std::string_view> open_;
    // The elements the end of the document leaves open (inside).
    std::vector<std::string_view> outer_;
    bool pending_end_ = false;
    bool failed_ = false;
};

// Appends the UTF-8 form of code point `cp`; false for a value XML does not
// allow (surrogates, beyond U+10FFFF, NUL).
bool append_xml_code_point(std::string& out, unsigned long cp);

}  // namespace xlsx
