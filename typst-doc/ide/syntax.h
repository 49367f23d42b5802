// The Paper editor's own reading of Typst: a lexer that cuts the text into
// syntax leaves (markup text, spaces, `#`, identifiers, keywords, strings,
// comments, labels, references, raw blocks, punctuation), with the mode it
// is in at each leaf (markup, content block, code block, arguments, an
// embedded expression or statement, math). An edit is read again only from
// the leaf where it begins until the leaves line up with the old ones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace typst_doc::ide {

enum class LeafKind : uint8_t {
    Text,
    Space,
    Hash,
    Ident,
    Keyword,
    Str,
    Num,
    Punct,
    Comment,
    Label,  // <name>
    Ref,    // @name
    Raw,
    Escape,
    Dollar,
    Math,
    Markup,  // a markup marker: = - + * _
};

// The lexer's nesting at a leaf, innermost last.
enum class Mode : uint8_t {
    Markup,     // the top of the Paper, or the inside of [ ]
    Code,       // inside { }
    Args,       // inside ( ) in code
    Embedded,   // one expression after # in markup, before its first atom
    EmbeddedPost,  // the same after an atom: a field, call or content may follow
    Statement,  // a let / set / show / import … after # up to the line's end
    Math,       // inside $ $
};

struct Leaf {
    size_t start = 0, end = 0;
    LeafKind kind = LeafKind::Text;
    // The mode stack at the leaf's start, which lets a later edit restart
    // reading here.
    std::vector<Mode> modes;

    friend bool operator==(const Leaf&, const Leaf&) = default;
};

// A Typst text and its leaves, kept together.
class TypstSyntax {
public:
    explicit TypstSyntax(std::string text = {});

    // Replaces the text; only the changed region is read again.
    void set_text(std::string text);

    const std::string& text() const { return text_; }
    const std::vector<Leaf>& leaves() const { return leaves_; }

    // The leaf holding byte `offset` (start <= offset < end), else the one
    // that ends at it; none in an empty text.
    const Leaf* leaf_at(size_t offset) const;
    // The leaf that ends at or covers `offset` from the left (start < offset
    // <= end): what the cursor stands right after.
    const Leaf* leaf_before(size_t offset) const;
    // Index of a leaf of `leaves()`.
    size_t index_of(const Leaf& leaf) const { return static_cast<size_t>(&leaf - leaves_.data()); }
    std::string_view leaf_text(const Leaf& leaf) const {
        return std::string_view(text_).substr(leaf.start, leaf.end - leaf.start);
    }

    // How many bytes were lexed in total since the syntax was made, and how
    // many times set_text found a change: a request on unchanged text reads
    // nothing.
    uint64_t lexed_bytes() const { return lexed_bytes_; }
    uint64_t reparses() const { return reparses_; }

private:
    std::string text_;
    std::vector<Leaf> leaves_;
    uint64_t lexed_bytes_ = 0;
    uint64_t reparses_ = 0;
};

// The Typst keywords, in a fixed order.
const std::vector<std::string_view>& typst_keywords();
bool is_typst_keyword(std::string_view word);

// Byte range of the text a preview click at `offset` names: the leaf there,
// or for a leaf over 120 bytes the run of non-white-space characters around
// the offset inside it; (offset, offset) where there is no leaf.
std::pair<size_t, size_t> source_range_at(const TypstSyntax& syntax, size_t offset);

}  // namespace typst_doc::ide
