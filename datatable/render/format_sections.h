// Number-format codes read section by section, as workbook files write
// them: the ";" sections with their conditions, literal text, escapes and
// "_x" padding, scaling commas, fixed denominators and engineering
// exponents. format.cpp routes a code here when the fixed code shapes do not
// cover it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace datatable::render {

class NumberFormat;

namespace detail {

// A section's leading comparison ("[=0]", "[>=1000]", "[<>5]").
struct SectionCondition {
    enum class Op : std::uint8_t { None, Eq, Ne, Lt, Le, Gt, Ge };
    Op op = Op::None;
    double value = 0;

    bool holds(double x) const;
    // Only negative numbers pass it ("[<0]", "[<=-1]"): such a section
    // spells its own sign.
    bool negative_only() const;
};

// One element of a number section, read once when the code is compiled.
struct SectionToken {
    enum class Kind : std::uint8_t { Literal, Digit, Point, Comma, Percent, Exponent, Slash, General };
    Kind kind = Kind::Literal;
    std::string text;             // Literal
    char placeholder = 0;         // Digit: '0', '#' or '?'
    bool plus = false;            // Exponent: "E+" rather than "E-"
    std::uint64_t denominator = 0;  // Slash: a fixed denominator, or 0
    std::size_t den_places = 0;     // Slash: "?"/"#"/"0" of a variable denominator

    static SectionToken of(Kind kind) {
        SectionToken t;
        t.kind = kind;
        return t;
    }
};

// The tokens of one section as written.
std::vector<SectionToken> tokenize_section(std::string_view section);

// One section that formats numbers. A date or time section renders through
// its own compiled format; any other through render_number_section.
struct NumberSection {
    SectionCondition condition;
    std::string body;  // the section as written, condition bracket removed
    std::vector<SectionToken> tokens;  // of body
    std::shared_ptr<const NumberFormat> date;
};

// The number sections of a code as written: a fourth section, and a last
// section holding "@", format texts and are left out. Dates are not yet
// filled in.
std::vector<NumberSection> split_number_sections(std::string_view code);

// Whether one section needs reading here rather than by the fixed shapes:
// it scales by commas ("#,##0,"), has a fixed denominator ("# ?/8"), an
// engineering exponent ("##0.0E+0"), literals between two digit
// placeholders ("000-00-0000" and ".00\"x\"00"), a "#" right of a "0"
// ("#0##"), leading zeros ("00000"), a "%" that does not end the section
// ("0%_)"), or no digit placeholder at all ("A\"TODO\"").
bool needs_section_reading(const NumberSection& section);

// The section that shows x, and whether a "-" goes in front: one section
// serves every number with a minus for negatives; two split at zero, three
// give zero its own, without a minus in either case; conditions choose in
// order, the next section taking what no condition matched, and keep the
// minus unless the section's condition admits only negatives.
struct SectionChoice {
    std::size_t index = 0;
    bool minus = false;
};
SectionChoice choose_section(const std::vector<NumberSection>& sections, double x);

// The index among the code's ";" sections of the one that shows a cell:
// for a number the section choose_section picks (conditions included), for
// a text (no number) the text section, the fourth or a last one holding
// "@"; none for a text when the code has no text section.
std::optional<std::size_t> shown_section(std::string_view code, std::optional<double> number);

// A magnitude (x >= 0) under one number section: placeholders "0", "#" and
// "?" (a space for a missing digit), grouping and scaling commas, "%", a
// point, exponents, fractions; quoted and escaped literals and other
// characters as they stand, "_x" as one space, "*x" fills and colour or
// locale brackets dropped, a "[$sym-...]" bracket as its symbol. "General"
// in a section shows `general_text`.
std::string render_number_section(double magnitude, const NumberSection& section, std::string_view general_text);

}  // namespace detail
}  // namespace datatable::render
