/*
 * Scans XML in one forward pass and reports events, keeping names and raw attribute values as
 * views into the caller's document, which must outlive them and the reader. next() drives the
 * scan: it skips processing instructions and comments, handles CDATA itself and hands the rest to
 * read_text() or read_tag(). These advance pos_ only on success, and read_tag() keeps open_ in
 * step with the nesting. Attribute values stay encoded until a getter passes them to decode().
 * After a failure next() keeps returning Error.
 */
#include "platform/xlsx/xml_pull.h"

#include <charconv>
#include <cstring>

#include "platform/core/utf8.h"

namespace xlsx {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
// Names are delimited, not validated: a byte that is no delimiter counts, so ':' and the bytes of
// multi-byte UTF-8 characters are part of a name.
bool xml_pull_is_name_char(char c) {
    return !is_space(c) && c != '>' && c != '/' && c != '=' && c != '<' && c != '"' && c != '\'';
}

}  // namespace

bool append_xml_code_point(std::string& out, unsigned long cp) {
    // The range test comes before the cast, so a large value cannot be cut down to a valid
    // char32_t. Nothing is appended when it fails.
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    platform::append_utf8(out, static_cast<char32_t>(cp));
    return true;
}

XmlPull XmlPull::resume(std::string_view document, std::size_t from, std::vector<std::string_view> open) {
    XmlPull pull(document);
    // outer_ stays empty here, so the elements passed in `open` must be closed before the document
    // ends.
    pull.pos_ = from;
    pull.open_ = std::move(open);
    return pull;
}

XmlPull XmlPull::inside(std::string_view document, std::size_t from, std::size_t to,
                        std::vector<std::string_view> open) {
    // Cutting only the tail keeps positions relative to the whole document, so offset() and the
    // byte in error messages need no correction for `from`.
    XmlPull pull = resume(document.substr(0, to), from, std::move(open));
    pull.outer_ = pull.open_;
    return pull;
}

// An absent attribute and one with a malformed reference both give nullopt; raw_attr() tells them
// apart. If a name occurs twice, the first one is used.
std::optional<std::string> XmlPull::attr(std::string_view name) const {
    for (const auto& [key, raw] : attrs_) {
        if (key != name) continue;
        std::string out;
        if (!decode(raw, out)) return std::nullopt;
        return out;
    }
    return std::nullopt;
}

std::optional<std::string_view> XmlPull::raw_attr(std::string_view name) const {
    for (const auto& [key, raw] : attrs_)
        if (key == name) return raw;
    return std::nullopt;
}

std::optional<std::string> XmlPull::attribute_value(std::string_view local) const {
    for (const auto& [key, raw] : attrs_) {
        std::size_t colon = key.find(':');
        std::string_view name = colon == std::string_view::npos ? key : key.substr(colon + 1);
        if (name != local) continue;
        std::string out;
        // Unlike attr(), a value that does not decode is returned as written, so nullopt here
        // means only that no attribute matched.
        if (!decode(raw, out)) return std::string(raw);
        return out;
    }
    return std::nullopt;
}

std::optional<std::string_view> XmlPull::attr_view(std::string_view name) {
    for (const auto& [key, raw] : attrs_) {
        if (key != name) continue;
        // Without '&' there is nothing to decode, and the view points into the document. Otherwise
        // it points into scratch_, which the next decoding call overwrites.
        if (raw.find('&') == std::string_view::npos) return raw;
        scratch_.clear();
        if (!decode(raw, scratch_)) return std::nullopt;
        return std::string_view(scratch_);
    }
    return std::nullopt;
}

XmlPull::Event XmlPull::fail(std::string what) {
    failed_ = true;
    // pos_ is still at the start of the construct that failed, so the message gives the byte where
    // a bad tag begins, not the byte inside it that was wrong.
    error_ = "xml: " + what + " at byte " + std::to_string(pos_);
    return Event::Error;
}

bool XmlPull::decode(std::string_view raw, std::string& out) {
    // A decoded reference is never longer than its source ("&lt;" is 4 bytes and gives 1), so this
    // one reservation is enough.
    out.reserve(out.size() + raw.size());
    for (std::size_t i = 0; i < raw.size();) {
        char c = raw[i];
        if (c != '&') {
            out += c;
            ++i;
            continue;
        }
        std::size_t semi = raw.find(';', i);
        // At most 11 characters may stand between '&' and ';'. The longest predefined name has 4
        // and "#x10FFFF" has 8; the limit also rejects a stray '&' whose next ';' is far away.
        if (semi == std::string_view::npos || semi - i > 12) return false;
        std::string_view ent = raw.substr(i + 1, semi - i - 1);
        if (ent == "lt") out += '<';
        else if (ent == "gt") out += '>';
        else if (ent == "amp") out += '&';
        else if (ent == "quot") out += '"';
        else if (ent == "apos") out += '\'';
        else if (ent.size() >= 2 && ent[0] == '#') {
            bool hex = ent[1] == 'x';
            std::string_view digits = ent.substr(hex ? 2 : 1);
            unsigned long cp = 0;
            auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), cp, hex ? 16 : 10);
            // from_chars stops at the first character it cannot use, so the end check is what
            // rejects "&#12z;". An overflowing number is caught through ec.
            if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) return false;
            if (!append_xml_code_point(out, cp)) return false;
        } else {
            return false;
        }
        i = semi + 1;
    }
    return true;
}

XmlPull::Event XmlPull::next() {
    if (failed_) return Event::Error;
    // Second half of an empty-element tag: nothing is read, and name_ still holds the tag's name
    // for the End event. The name leaves open_ only now, so open_elements() includes it after the
    // Start.
    if (pending_end_) {
        pending_end_ = false;
        attrs_.clear();
        open_.pop_back();
        return Event::End;
    }
    for (;;) {
        if (pos_ >= doc_.size()) {
            // With more elements open than at the start, the innermost can be named. Equal or
            // smaller depth can still be wrong, when an end tag in the range closed an outer
            // element, and the next test catches that.
            if (open_.size() > outer_.size()) return fail("element <" + std::string(open_.back()) + "> is not closed");
            if (open_ != outer_) return fail("the range closes elements it did not open");
            return Event::Eof;
        }
        if (doc_[pos_] != '<') return read_text();
        std::string_view rest = doc_.substr(pos_);
        if (rest.starts_with("<?")) {
            std::size_t end = doc_.find("?>", pos_ + 2);
            if (end == std::string_view::npos) return fail("unterminated processing instruction");
            pos_ = end + 2;
            continue;
        }
        if (rest.starts_with("<!--")) {
            // The search starts behind the opening "<!--", so its own dashes cannot serve as the
            // end: "<!-->" is not a complete comment.
            std::size_t end = doc_.find("-->", pos_ + 4);
            if (end == std::string_view::npos) return fail("unterminated comment");
            pos_ = end + 3;
            continue;
        }
        if (rest.starts_with("<![CDATA[")) {
            std::size_t end = doc_.find("]]>", pos_ + 9);
            if (end == std::string_view::npos) return fail("unterminated CDATA section");
            // A view left from an earlier Text event must go, or text() would overwrite the CDATA
            // content with it. CDATA is taken literally, without decoding, and is an event of its
            // own even when it touches other text.
            raw_text_.reset();
            text_.assign(doc_.substr(pos_ + 9, end - pos_ - 9));
            pos_ = end + 3;
            return Event::Text;
        }
        if (rest.starts_with("<!")) return fail("document type declarations are not accepted");
        return read_tag();
    }
}

XmlPull::Event XmlPull::read_text() {
    std::size_t end = doc_.find('<', pos_);
    if (end == std::string_view::npos) end = doc_.size();
    const std::string_view raw = doc_.substr(pos_, end - pos_);
    text_.clear();
    raw_text_.reset();
    // Only the view is stored when there is no reference; text() makes the copy on demand. With a
    // reference the text is decoded at once, so a bad one fails in next().
    if (raw.find('&') == std::string_view::npos) raw_text_ = raw;
    else if (!decode(raw, text_)) return fail("unknown or malformed entity");
    pos_ = end;
    return Event::Text;
}

XmlPull::Event XmlPull::read_tag() {
    attrs_.clear();
    std::size_t i = pos_ + 1;
    bool closing = i < doc_.size() && doc_[i] == '/';
    if (closing) ++i;
    std::size_t start = i;
    std::size_t local = start;  // after the first ":", found in the same scan
    while (i < doc_.size() && xml_pull_is_name_char(doc_[i])) {
        // For "x:row" local moves to the 'r', giving "row". The comparison with start lets only
        // the first ':' count, so "a:b:c" gives "b:c".
        if (doc_[i] == ':' && local == start) local = i + 1;
        ++i;
    }
    if (i == start) return fail("tag without a name");
    name_ = doc_.substr(start, i - start);
    local_ = doc_.substr(local, i - local);
    if (closing) {
        while (i < doc_.size() && is_space(doc_[i])) ++i;
        if (i >= doc_.size() || doc_[i] != '>') return fail("malformed end tag");
        if (open_.empty()) return fail("end tag </" + std::string(name_) + "> without a start tag");
        // Qualified names are compared, so the prefix must match as well: "</y:row>" does not
        // close "<x:row>".
        if (open_.back() != name_)
            return fail("end tag </" + std::string(name_) + "> does not close <" + std::string(open_.back()) + ">");
        open_.pop_back();
        pos_ = i + 1;
        return Event::End;
    }
    for (;;) {
        while (i < doc_.size() && is_space(doc_[i])) ++i;
        if (i >= doc_.size()) return fail("unterminated tag");
        if (doc_[i] == '>') {
            pos_ = i + 1;
            open_.push_back(name_);
            return Event::Start;
        }
        if (doc_[i] == '/') {
            if (i + 1 >= doc_.size() || doc_[i + 1] != '>') return fail("malformed empty-element tag");
            pos_ = i + 2;
            // The element is pushed like a normal start tag, and the following next() call pops it
            // and reports the End.
            pending_end_ = true;
            open_.push_back(name_);
            return Event::Start;
        }
        std::size_t key_start = i;
        while (i < doc_.size() && xml_pull_is_name_char(doc_[i])) ++i;
        if (i == key_start) return fail("malformed attribute");
        std::string_view key = doc_.substr(key_start, i - key_start);
        while (i < doc_.size() && is_space(doc_[i])) ++i;
        if (i >= doc_.size() || doc_[i] != '=') return fail("attribute without a value");
        ++i;
        while (i < doc_.size() && is_space(doc_[i])) ++i;
        if (i >= doc_.size() || (doc_[i] != '"' && doc_[i] != '\'')) return fail("unquoted attribute value");
        char quote = doc_[i++];
        // The value runs to the same kind of quote that opened it, so it may contain the other
        // quote, '>' or '/'.
        std::size_t close = doc_.find(quote, i);
        if (close == std::string_view::npos) return fail("unterminated attribute value");
        std::string_view value = doc_.substr(i, close - i);
        if (value.find('<') != std::string_view::npos) return fail("'<' in an attribute value");
        attrs_.emplace_back(key, value);
        i = close + 1;
    }
}

}  // namespace xlsx
