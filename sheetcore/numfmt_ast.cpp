// The format-code tokenizer: one left-to-right pass that looks ahead only for
// "AM/PM" after an hour and for the closing quote of a quoted run.
#include "sheetcore/numfmt_ast.h"

#include "sheetcore/ascii.h"

#include <algorithm>

namespace sheetcore {

namespace {

// "AM/PM" or "A/P" later in the code: the hour counts twelve.
bool contains_am_pm(std::string_view s) {
    // The bound fits the shorter "a/p", so the five-character test needs its own. Adding to i,
    // rather than subtracting from the size, keeps text shorter than three characters from
    // wrapping the unsigned arithmetic.
    for (std::size_t i = 0; i + 3 <= s.size(); ++i) {
        if (i + 5 <= s.size() && ascii_iequals(s.substr(i, 5), "am/pm")) return true;
        if (ascii_iequals(s.substr(i, 3), "a/p")) return true;
    }
    return false;
}

}  // namespace

namespace numfmt_ast {

// Callers skip ahead by the result, so it counts both brackets: "[Red]" gives 5. A 0 means the "["
// has to be read some other way, as with "[h]", "[]" or a bracket that never closes.
std::size_t literal_bracket_length(std::string_view code, std::size_t at) {
    if (at >= code.size() || code[at] != '[') return 0;
    const std::size_t close = code.find(']', at + 1);
    if (close == std::string_view::npos || close - at - 1 < 2) return 0;
    const std::string_view inner = code.substr(at + 1, close - at - 1);
    const char first = ascii_lower(inner[0]);
    // Case is ignored and the whole inside must be one letter: "[Hh]" gives 0, while "[hm]" is
    // literal and gives 4.
    if (first == 'h' || first == 'm' || first == 's') {
        bool run = true;
        for (char c : inner) run = run && ascii_lower(c) == first;
        if (run) return 0;
    }
    return close - at + 1;
}

std::string with_escapes_quoted(std::string_view code) {
    std::string out;
    out.reserve(code.size() + 8);
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (c == '"') {
            const std::size_t close = code.find('"', i + 1);
            // An unclosed quote runs to the end of the code, just as parse reads it.
            const std::size_t end = close == std::string_view::npos ? code.size() : close + 1;
            out.append(code.substr(i, end - i));
            // The loop's own ++i then lands on the first character after the run.
            i = end - 1;
        } else if ((c == '\\' || c == '_' || c == '*') && i + 1 < code.size()) {
            // The character after it, all of its UTF-8 bytes.
            const auto lead = static_cast<unsigned char>(code[i + 1]);
            // The lead byte gives the sequence length, so a multi-byte character is quoted whole.
            // A stray continuation byte counts as one, and substr shortens a sequence cut off by
            // the end of the code, which is why i later advances by next.size() and not by len.
            const std::size_t len = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
            const std::string_view next = code.substr(i + 1, len);
            // An escaped double quote has no quoted spelling; it is left out.
            if (c == '\\' && next != "\"") {
                out.push_back('"');
                out.append(next);
                out.push_back('"');
            }
            if (c == '_') out.append("\" \"");
            i += next.size();
        } else {
            // A backslash, "_" or "*" that ends the code has nothing to act on and is copied as it
            // stands.
            out.push_back(c);
        }
    }
    return out;
}

std::vector<FormatToken> parse(std::string_view code) {
    std::vector<FormatToken> tokens;
    // These comparisons are exact; "general" in lower case goes through the loop and comes out as
    // a Literal.
    if (code.empty() || code == "General" || code == "@") return tokens;

    std::string pending;
    // Set by an hour, so that a following "m"/"mm" reads as minutes.
    bool after_hour = false;
    // Literal text collects in pending until a token arrives. Flushing it first keeps the tokens
    // in source order: "yyyy-mm" gives Year 4, Literal "-", Month 1.
    auto push = [&](FormatToken token) {
        if (!pending.empty()) {
            tokens.push_back(FormatToken::literal(std::move(pending)));
            pending.clear();
        }
        tokens.push_back(std::move(token));
    };

    std::size_t i = 0;
    while (i < code.size()) {
        const char c = code[i];
        if (c == '"') {
            const std::size_t close = code.find('"', i + 1);
            const std::size_t end = close == std::string_view::npos ? code.size() : close;
            pending.append(code.substr(i + 1, end - i - 1));
            // Without a closing quote the rest of the code is literal and the loop ends here.
            i = close == std::string_view::npos ? code.size() : close + 1;
            after_hour = false;
            continue;
        }
        // Colour, locale and condition brackets would otherwise read their
        // letters as tokens ("[Red]" holds a "d").
        if (const std::size_t len = literal_bracket_length(code, i); len > 0) {
            pending.append(code.substr(i, len));
            after_hour = false;
            i += len;
            continue;
        }
        // Brackets around a single character get this far because literal_bracket_length gives 0
        // for them.
        if (c == '[' && i + 2 < code.size() && code[i + 2] == ']') {
            const char mid = ascii_lower(code[i + 1]);
            if (mid == 'h') {
                push(FormatToken::of(FormatToken::ElapsedHours));
                // Elapsed hours count as an hour too, so the "mm" of "[h]:mm" becomes minutes.
                after_hour = true;
            } else if (mid == 'm') {
                push(FormatToken::of(FormatToken::ElapsedMinutes));
                after_hour = false;
            } else if (mid == 's') {
                push(FormatToken::of(FormatToken::ElapsedSeconds));
                after_hour = false;
            } else {
                pending.append(code.substr(i, 3));
                after_hour = false;
            }
            i += 3;
            continue;
        }
        if ((c == 'a' || c == 'A') && ascii_iequals(code.substr(i, 5), "am/pm")) {
            push(FormatToken::of(FormatToken::AmPm));
            after_hour = false;
            i += 5;
            continue;
        }
        // "A/P" shows A or P, "a/p" a or p: value 1 upper case, 2 lower.
        if ((c == 'a' || c == 'A') && ascii_iequals(code.substr(i, 3), "a/p")) {
            FormatToken t = FormatToken::of(FormatToken::AmPm);
            t.value = c == 'A' ? 1 : 2;
            push(std::move(t));
            after_hour = false;
            i += 3;
            continue;
        }
        const char letter = ascii_lower(c);
        if (letter == 'd' || letter == 'h' || letter == 'm' || letter == 's' || letter == 'y' ||
            letter == 'z') {
            // Each "z" makes its own Zone token; the other letters are taken as whole runs.
            if (letter == 'z') {
                push(FormatToken::of(FormatToken::Zone));
                after_hour = false;
                ++i;
                continue;
            }
            std::size_t run = 1;
            while (i + run < code.size() && ascii_lower(code[i + run]) == letter) ++run;
            const std::size_t rest = i + run;
            switch (letter) {
                case 'y':
                    // Widths are only 1, 2 or 4, so "yyy" gives 4 as "yyyy" does.
                    push(FormatToken::year(run == 1 ? 1 : run == 2 ? 2 : 4));
                    after_hour = false;
                    break;
                case 'm':
                    // Three or more letters are a month even after an hour: "h:mmm" gives Month
                    // style 2.
                    if (after_hour && run < 3) {
                        push(FormatToken::minute(static_cast<std::uint8_t>(run)));
                    } else {
                        // The cap is applied before the narrowing cast, so a very long run stays
                        // at style 4 instead of wrapping round to a small one.
                        push(FormatToken::month(static_cast<std::uint8_t>(std::min<std::size_t>(run - 1, 4))));
                    }
                    // One hour covers one "m" run only; in "h:mm mm" the second run is a month.
                    after_hour = false;
                    break;
                case 'd':
                    push(FormatToken::day(static_cast<std::uint8_t>(std::min<std::size_t>(run - 1, 3))));
                    after_hour = false;
                    break;
                case 'h':
                    // Only the text behind the hour run is searched, so the hour's twelve_hour
                    // flag is settled before the AM/PM token itself is reached.
                    push(FormatToken::hour(run == 1 ? 1 : 2, contains_am_pm(code.substr(rest))));
                    after_hour = true;
                    break;
                default:  // 's'
                    push(FormatToken::second(run == 1 ? 1 : 2));
                    after_hour = false;
                    break;
            }
            i = rest;
            continue;
        }
        pending.push_back(c);
        // These separators may stand between an hour and its minutes, as in "h:mm" or "h mm". Any
        // other plain character ends the link: in "h,mm" the "mm" is a month.
        if (c != ' ' && c != '-' && c != '.' && c != '/' && c != ':') after_hour = false;
        ++i;
    }
    // push flushes only when another token follows, so trailing text needs this step. For a code
    // such as "0.00" it yields the one Literal, which classifies as Plain rather than Empty.
    if (!pending.empty()) tokens.push_back(FormatToken::literal(std::move(pending)));
    return tokens;
}

}  // namespace numfmt_ast

// Works from the token kinds alone; widths, styles and literal text play no part. "yyyy-mm-dd
// hh:mm" sets both flags and gives DateTime.
FormatClass classify_format_tokens(const std::vector<FormatToken>& tokens) {
    if (tokens.empty()) return FormatClass::Empty;
    bool date = false;
    bool time = false;
    for (const FormatToken& t : tokens) {
        switch (t.kind) {
            case FormatToken::ElapsedHours:
            case FormatToken::ElapsedMinutes:
            // Returning at once lets an elapsed token outrank date and time tokens on either side
            // of it.
            case FormatToken::ElapsedSeconds: return FormatClass::Elapsed;
            case FormatToken::Year:
            case FormatToken::Month:
            case FormatToken::Day: date = true; break;
            case FormatToken::Hour:
            case FormatToken::Minute:
            case FormatToken::Second:
            case FormatToken::AmPm: time = true; break;
            // Neither kind sets a flag, so a list made only of these ends as Plain.
            case FormatToken::Literal:
            case FormatToken::Zone: break;
        }
    }
    // The combined case has to be tested first, or a date with a time would be reported as Date.
    if (date && time) return FormatClass::DateTime;
    if (date) return FormatClass::Date;
    if (time) return FormatClass::Time;
    return FormatClass::Plain;
}

}  // namespace sheetcore
