/*
 * Works out completions, tooltips and definitions from the leaves of a parsed text, with no
 * evaluation of the document. Completion looks at the leaf before the cursor and its neighbours to
 * decide which list fits: names, labels, packages or file paths. Tooltips and definitions share
 * one path: find the name at the cursor, collect the text's `let` bindings, then pick the one that
 * applies. Nothing is kept between calls, so bindings are gathered afresh from the syntax each
 * time, and the syntax must match the text the cursor refers to.
 */
#include "typst-doc/ide/service.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace typst_doc::ide {

namespace {

using C = CompletionCategory;

// Keywords offered where a name may start, with the snippet each inserts.
struct KeywordEntry {
    const char* name;
    // Null means that the name itself is inserted. Otherwise the `${…}` places make paper_complete
    // send the text as a snippet.
    const char* apply;
    const char* detail;
};
constexpr KeywordEntry kKeywordItems[] = {
    {"let", "let ${name} = ${value}", "Binds a value to a name."},
    {"set", "set ${}", "Sets a style property of an element."},
    {"show", "show ${}: ${}", "Transforms an element or text before it is shown."},
    {"context", "context ${}", "Evaluates an expression that reads the document's context."},
    {"if", "if ${condition} {\n  ${}\n}", "Computes or inserts something conditionally."},
    {"for", "for ${value} in ${values} {\n  ${}\n}", "Loops over a collection."},
    {"while", "while ${condition} {\n  ${}\n}", "Loops while a condition holds."},
    {"import", "import \"${}\": ${}", "Imports names from a file or package."},
    {"include", "include \"${}\"", "Includes the content of another file."},
    {"none", nullptr, "The value that means nothing."},
    {"auto", nullptr, "The value that means a suitable default."},
    {"true", nullptr, "Boolean true."},
    {"false", nullptr, "Boolean false."},
};

// Serves completion, which shows the name and the description, and tooltips, which show the
// signature and the description. The category matters beyond the icon: name_items adds a call with
// parentheses to Function entries, while Type and Constant entries insert the bare name. The
// signatures are display text and are not parsed here.
const StdEntry kStd[] = {
    {"align", "align(alignment, body)", "Aligns content horizontally and vertically.", C::Function},
    {"array", "array(value)", "A sequence of values.", C::Type},
    {"bibliography", "bibliography(sources, title: auto, style: auto)", "A bibliography of cited works.", C::Function},
    {"block", "block(body, width: auto, height: auto, fill: none, inset: 0pt, breakable: true)", "A block-level container.", C::Function},
    {"box", "box(body, width: auto, height: auto, fill: none, inset: 0pt, baseline: 0pt)", "An inline-level container.", C::Function},
    {"calc", "calc", "Calculations and processing of numeric values.", C::Constant},
    {"circle", "circle(body, radius: 0pt, fill: none, stroke: auto)", "A circle with optional content.", C::Function},
    {"cite", "cite(key, supplement: none, form: \"normal\")", "Cites a work from the bibliography.", C::Function},
    {"cmyk", "cmyk(cyan, magenta, yellow, key)", "A colour in the CMYK space.", C::Function},
    {"colbreak", "colbreak(weak: false)", "Forces a column break.", C::Function},
    {"columns", "columns(count, body, gutter: 4%)", "Separates a region into columns.", C::Function},
    {"counter", "counter(key)", "Counts through pages, elements and more.", C::Type},
    {"csv", "csv(source, delimiter: \",\", row-type: array)", "Reads structured data from a CSV file.", C::Function},
    {"datetime", "datetime(year: none, month: none, day: none)", "A date, a time or both.", C::Type},
    {"dictionary", "dictionary(value)", "A map from string keys to values.", C::Type},
    {"document", "document(title: none, author: (), date: auto)", "The root element of a document and its metadata.", C::Function},
    {"ellipse", "ellipse(body, width: auto, height: auto, fill: none)", "An ellipse with optional content.", C::Function},
    {"emph", "emph(body)", "Emphasizes content by toggling italics.", C::Function},
    {"enum", "enum(..children, numbering: \"1.\", start: 1, tight: true)", "A numbered list.", C::Function},
    {"figure", "figure(body, caption: none, kind: auto, placement: none)", "A figure with an optional caption.", C::Function},
    {"float", "float(value)", "A floating-point number.", C::Type},
    {"footnote", "footnote(body, numbering: \"1\")", "A footnote.", C::Function},
    {"grid", "grid(..children, columns: (), rows: (), gutter: (), align: auto)", "Arranges content in a grid.", C::Function},
    {"h", "h(amount, weak: false)", "Inserts horizontal spacing.", C::Function},
    {"heading", "heading(body, level: auto, numbering: none, outlined: true)", "A section heading.", C::Function},
    {"hide", "hide(body)", "Hides content without affecting layout.", C::Function},
    {"highlight", "highlight(body, fill: rgb(\"#fffd11a1\"))", "Highlights text with a background colour.", C::Function},
    {"image", "image(source, width: auto, height: auto, alt: none, fit: \"cover\")", "A raster or vector graphic.", C::Function},
    {"int", "int(value)", "A whole number.", C::Type},
    {"json", "json(source)", "Reads structured data from a JSON file.", C::Function},
    {"label", "label(name)", "A label for an element.", C::Type},
    {"layout", "layout(func)", "Provides access to the current outer container's size.", C::Function},
    {"line", "line(start: (0% + 0pt, 0% + 0pt), end: none, length: 100%, stroke: auto)", "A line from one point to another.", C::Function},
    {"linebreak", "linebreak(justify: false)", "Inserts a line break.", C::Function},
    {"link", "link(dest, body)", "Links to a URL or a location in the document.", C::Function},
    {"list", "list(..children, marker: ([•], [‣], [–]), tight: true)", "A bullet list.", C::Function},
    {"lorem", "lorem(words)", "Creates blind text.", C::Function},
    {"lower", "lower(text)", "Converts a string or content to lowercase.", C::Function},
    {"luma", "luma(lightness)", "A grayscale colour.", C::Function},
    {"measure", "measure(content)", "Measures the layouted size of content.", C::Function},
    {"metadata", "metadata(value)", "Exposes a value to the query system without producing visible content.", C::Function},
    {"move", "move(body, dx: 0%, dy: 0%)", "Moves content without affecting layout.", C::Function},
    {"numbering", "numbering(numbering, ..numbers)", "Applies a numbering to a sequence of numbers.", C::Function},
    {"outline", "outline(title: auto, target: heading, depth: none, indent: auto)", "A table of contents, figures or other elements.", C::Function},
    {"overline", "overline(body, stroke: auto, offset: auto)", "Adds a line over text.", C::Function},
    {"pad", "pad(body, left: 0pt, top: 0pt, right: 0pt, bottom: 0pt, rest: 0pt)", "Adds spacing around content.", C::Function},
    {"page", "page(body, paper: \"a4\", width: auto, height: auto, margin: auto, numbering: none)", "Layouts its child onto one or multiple pages.", C::Function},
    {"pagebreak", "pagebreak(weak: false, to: none)", "A manual page break.", C::Function},
    {"panic", "panic(..values)", "Fails with an error.", C::Function},
    {"par", "par(body, leading: 0.65em, justify: false, first-line-indent: 0pt)", "A logical subdivison of textual content.", C::Function},
    {"parbreak", "parbreak()", "A paragraph break.", C::Function},
    {"place", "place(alignment, body, float: false, dx: 0pt, dy: 0pt)", "Places content relative to its parent container.", C::Function},
    {"polygon", "polygon(..vertices, fill: none, stroke: auto)", "A closed polygon.", C::Function},
    {"quote", "quote(body, block: false, quotes: auto, attribution: none)", "Displays a quote alongside an optional attribution.", C::Function},
    {"range", "range(start, end, step: 1)", "Creates an array of integers in a range.", C::Function},
    {"raw", "raw(text, block: false, lang: none)", "Raw text with optional syntax highlighting.", C::Function},
    {"read", "read(path, encoding: \"utf8\")", "Reads plain text or data from a file.", C::Function},
    {"rect", "rect(body, width: auto, height: auto, fill: none, stroke: auto, radius: 0pt)", "A rectangle with optional content.", C::Function},
    {"ref", "ref(target, supplement: auto)", "A reference to a label or bibliography entry.", C::Function},
    {"repeat", "repeat(body, gap: 0pt)", "Repeats content to the available space.", C::Function},
    {"repr", "repr(value)", "Returns the string representation of a value.", C::Function},
    {"rgb", "rgb(red, green, blue, alpha)", "A colour in the sRGB space.", C::Function},
    {"rotate", "rotate(angle, body, origin: center + horizon)", "Rotates content without affecting layout.", C::Function},
    {"scale", "scale(factor, body, x: 100%, y: 100%)", "Scales content without affecting layout.", C::Function},
    {"smallcaps", "smallcaps(body)", "Displays text in small capitals.", C::Function},
    {"square", "square(body, size: auto, fill: none, stroke: auto)", "A square with optional content.", C::Function},
    {"stack", "stack(..children, dir: ttb, spacing: none)", "Arranges content and spacing along an axis.", C::Function},
    {"state", "state(key, init)", "Manages stateful parts of the document.", C::Type},
    {"str", "str(value)", "A sequence of Unicode codepoints.", C::Type},
    {"strike", "strike(body, stroke: auto, offset: auto)", "Strikes through text.", C::Function},
    {"strong", "strong(body, delta: 300)", "Strongly emphasizes content by increasing the font weight.", C::Function},
    {"sub", "sub(body)", "Renders text in subscript.", C::Function},
    {"super", "super(body)", "Renders text in superscript.", C::Function},
    {"sym", "sym", "Named general symbols.", C::Constant},
    {"table", "table(..children, columns: (), rows: (), align: auto, fill: none, stroke: 1pt + black)", "A table of items.", C::Function},
    {"terms", "terms(..children, separator: h(0.6em, weak: true), tight: true)", "A list of terms and their descriptions.", C::Function},
    {"text", "text(body, font: \"libertinus serif\", size: 11pt, fill: luma(0%), weight: \"regular\", lang: \"en\")", "Customizes the look and layout of text.", C::Function},
    {"toml", "toml(source)", "Reads structured data from a TOML file.", C::Function},
    {"type", "type(value)", "Describes a kind of value.", C::Type},
    {"underline", "underline(body, stroke: auto, offset: auto)", "Underlines text.", C::Function},
    {"upper", "upper(text)", "Converts a string or content to uppercase.", C::Function},
    {"v", "v(amount, weak: false)", "Inserts vertical spacing.", C::Function},
    {"xml", "xml(source)", "Reads structured data from an XML file.", C::Function},
    {"yaml", "yaml(source)", "Reads structured data from a YAML file.", C::Function},
};

// Calls whose first string argument names a file of the project.
bool loads_file(std::string_view name) {
    // Add a name here to make complete() offer project files in the string that directly follows
    // its opening parenthesis.
    return name == "image" || name == "read" || name == "json" || name == "csv" || name == "yaml" ||
           name == "toml" || name == "xml";
}

// Keywords count as names so that completion still works when the word typed so far happens to be
// one. Tooltips and definitions narrow this to identifiers themselves.
bool is_name(const Leaf& l) { return l.kind == LeafKind::Ident || l.kind == LeafKind::Keyword; }

// The leaf before index i that is not white space or a comment.
const Leaf* previous_solid(const TypstSyntax& s, size_t i) {
    // The leaf at `i` itself is not looked at, and an index of 0 gives null. The pointer refers
    // into the syntax's own leaves, so it must not be kept past a change of the text.
    const std::vector<Leaf>& leaves = s.leaves();
    while (i > 0) {
        const Leaf& l = leaves[--i];
        if (l.kind != LeafKind::Space && l.kind != LeafKind::Comment) return &l;
    }
    return nullptr;
}

const Leaf* next_solid(const TypstSyntax& s, size_t i) {
    const std::vector<Leaf>& leaves = s.leaves();
    // Starts one past `i`, the mirror of previous_solid, and gives null when only space and
    // comments remain.
    for (++i; i < leaves.size(); ++i)
        if (leaves[i].kind != LeafKind::Space && leaves[i].kind != LeafKind::Comment) return &leaves[i];
    return nullptr;
}

// Offsets are bytes into the syntax's text. They let a definition link to the name and a tooltip
// quote the line, without holding on to leaves.
struct Binding {
    std::string name;
    size_t start = 0, end = 0;  // the name's bytes
    bool function = false;
    size_t line_end = 0;  // where the binding's line ends
};

// Every `let name` and `let name(…)` of the text, in order.
std::vector<Binding> bindings(const TypstSyntax& s) {
    std::vector<Binding> out;
    const std::vector<Leaf>& leaves = s.leaves();
    for (size_t i = 0; i < leaves.size(); ++i) {
        if (leaves[i].kind != LeafKind::Keyword || s.leaf_text(leaves[i]) != "let") continue;
        const Leaf* name = next_solid(s, i);
        // Only a plain name directly after `let` counts, with space and comments between them
        // skipped. A pattern such as `let (a, b) = …` begins with punctuation and adds no binding.
        if (!name || name->kind != LeafKind::Ident) continue;
        Binding b;
        b.name = std::string(s.leaf_text(*name));
        b.start = name->start;
        b.end = name->end;
        const size_t ni = s.index_of(*name);
        // The parenthesis must be the very next leaf, with no space before it: `let f(x) = x`
        // binds a function, while `let f = (1, 2)` binds a value.
        b.function = ni + 1 < leaves.size() && leaves[ni + 1].kind == LeafKind::Punct &&
                     s.text()[leaves[ni + 1].start] == '(';
        const size_t nl = s.text().find('\n', b.end);
        // A last line without a newline ends at the end of the text. In `#let f(x) = x` the name
        // is bytes 5 to 6 and the line ends at 13.
        b.line_end = nl == std::string::npos ? s.text().size() : nl;
        out.push_back(std::move(b));
    }
    return out;
}

// Picks the last binding of the name that starts at or before the cursor, or else the first one
// after it. With `x` bound at 5 and 40, a cursor at 30 gives 5, at 60 gives 40 and at 2 gives 5.
// The early return relies on the list being in text order. The result points into `list`, so the
// caller must keep that alive.
const Binding* binding_for(const std::vector<Binding>& list, std::string_view name, size_t cursor) {
    const Binding* best = nullptr;
    for (const Binding& b : list) {
        if (b.name != name) continue;
        if (b.start <= cursor) best = &b;
        else if (!best) return &b;
    }
    return best;
}

// Judges by the innermost mode, the last on the leaf's stack, so a leaf must carry at least one
// mode. Code nested in markup therefore counts as code, and markup nested in code does not.
bool in_code(const Leaf& l) {
    const Mode m = l.modes.back();
    return m == Mode::Code || m == Mode::Args || m == Mode::Statement || m == Mode::Embedded ||
           m == Mode::EmbeddedPost;
}

// Names that may stand where a name starts: keywords, the library, and the
// text's own bindings (those before the cursor, each once).
void name_items(const TypstSyntax& s, size_t cursor, std::vector<IdeCompletion>& out) {
    // The null test is needed because a string cannot be built from a null pointer.
    for (const KeywordEntry& k : kKeywordItems)
        out.push_back({k.name, k.apply ? std::optional<std::string>(k.apply) : std::nullopt, k.detail, C::Syntax});
    for (const StdEntry& e : kStd) {
        IdeCompletion item{e.name, std::nullopt, e.doc, e.category};
        // The empty `${}` place puts the caret between the parentheses, ready for the arguments.
        // Text bindings that are functions get the same form below.
        if (e.category == C::Function) item.apply = std::string(e.name) + "(${})";
        out.push_back(std::move(item));
    }
    std::set<std::string> seen;
    for (const Binding& b : bindings(s)) {
        // The position is tested first, so a binding after the cursor does not reach `seen`. When
        // a name is bound twice, its first binding decides whether it is offered as a function.
        if (b.start >= cursor || !seen.insert(b.name).second) continue;
        IdeCompletion item{b.name, std::nullopt, std::nullopt, b.function ? C::Function : C::Constant};
        if (b.function) item.apply = b.name + "(${})";
        out.push_back(std::move(item));
    }
}

}  // namespace

const std::vector<StdEntry>& standard_library() {
    // Copied from the table on the first call and then shared, so the returned reference stays
    // valid.
    static const std::vector<StdEntry> list(std::begin(kStd), std::end(kStd));
    return list;
}

// A caret between two leaves touches both. The name to its right wins; otherwise the one that ends
// at the caret is taken, so in `foo(` a caret before the parenthesis still finds `foo`.
const Leaf* name_leaf_at(const TypstSyntax& syntax, size_t cursor) {
    const Leaf* here = syntax.leaf_at(cursor);
    if (here && here->start <= cursor && cursor < here->end && is_name(*here)) return here;
    const Leaf* before = syntax.leaf_before(cursor);
    if (before && is_name(*before)) return before;
    return nullptr;
}

// Expects folders laid out as namespace/name/version and gives one import spec for each:
// `local/tools/0.1.0` becomes `@local/tools:0.1.0`. Folders are walked in the order given, and a
// spec found in two of them is listed once, at its first place. Folder names that do not fit the
// pattern are passed over.
std::vector<std::string> folder_packages(const std::vector<std::filesystem::path>& folders) {
    namespace fs = std::filesystem;
    std::vector<std::string> out;
    std::set<std::string> seen;
    // Names as the package references read them: letters, digits, "-", "_".
    auto plain = [](const std::string& n) {
        if (n.empty()) return false;
        // The cast matters: the character tests are undefined for negative values, which a plain
        // char can hold for bytes above 127.
        for (const char c : n)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return false;
        return true;
    };
    // Accepts exactly three runs of digits joined by dots. `0.10.2` passes; `1.2` has one dot too
    // few, `1..2` fails at the second dot because no digit came since the first, and `1.2.` fails
    // at the end for want of a digit.
    auto version = [](const std::string& v) {
        int dots = 0;
        bool digit = false;
        for (const char c : v) {
            if (c == '.') {
                if (!digit) return false;
                ++dots;
                digit = false;
            } else if (std::isdigit(static_cast<unsigned char>(c))) {
                digit = true;
            } else {
                return false;
            }
        }
        return dots == 2 && digit;
    };
    auto subfolders = [](const fs::path& p) {
        std::vector<std::string> names;
        // Error codes are used in place of exceptions, so a folder that does not exist or cannot
        // be read simply lists nothing, and completion goes on with the others.
        std::error_code ec;
        for (fs::directory_iterator it(p, ec), end; !ec && it != end; it.increment(ec)) {
            // Kept apart from `ec`, so that one entry whose type cannot be read is skipped without
            // ending the loop.
            std::error_code tc;
            if (it->is_directory(tc)) names.push_back(it->path().filename().string());
        }
        // Directory order is unspecified, so sorting keeps the list stable between calls. The
        // order is by bytes, which puts `0.10.0` before `0.9.0`.
        std::sort(names.begin(), names.end());
        return names;
    };
    for (const fs::path& folder : folders)
        for (const std::string& ns : subfolders(folder)) {
            if (!plain(ns)) continue;
            for (const std::string& name : subfolders(folder / ns)) {
                if (!plain(name)) continue;
                for (const std::string& v : subfolders(folder / ns / name))
                    if (version(v))
                        if (std::string spec = "@" + ns + "/" + name + ":" + v; seen.insert(spec).second)
                            out.push_back(std::move(spec));
            }
        }
    return out;
}

// The cases run from the leaf before the cursor, and the first that fits returns. No value means
// that there is nothing to complete here, while an empty item list means that the place is right
// but has no candidates; paper_complete adds its own snippets only in the second case. `from` is
// where the replaced text begins, and the items are not filtered by what is already typed.
std::optional<IdeCompletions> complete(const TypstSyntax& s, size_t cursor, const std::vector<std::string>& files,
                                       const PackageLister& packages) {
    cursor = std::min(cursor, s.text().size());
    const Leaf* before = s.leaf_before(cursor);
    // Nothing lies before the cursor, as at the start of the text.
    if (!before) return std::nullopt;
    const std::vector<Leaf>& leaves = s.leaves();
    const size_t bi = s.index_of(*before);

    IdeCompletions out;
    // Right after `#`: any name.
    if (before->kind == LeafKind::Hash && cursor == before->end) {
        // Nothing is typed yet, so the replaced range is empty and the `#` stays.
        out.from = cursor;
        name_items(s, cursor, out.items);
        return out;
    }
    if (is_name(*before)) {
        // Takes the direct neighbour, space included, because a `.` or `#` belongs to the name
        // only when it touches it.
        const Leaf* prev = bi > 0 ? &leaves[bi - 1] : nullptr;
        // A field after `.` is not completed.
        if (prev && prev->kind == LeafKind::Punct && s.text()[prev->start] == '.') return std::nullopt;
        if ((prev && prev->kind == LeafKind::Hash) || in_code(*before)) {
            // Replaces from the start of the word, so with `#tab` the `tab` goes and the `#`
            // stays.
            out.from = before->start;
            name_items(s, cursor, out.items);
            return out;
        }
        // A name outside code with no `#` before it is ordinary content, so no list is offered.
        return std::nullopt;
    }
    // After `@`: the text's labels.
    if (before->kind == LeafKind::Ref || (before->kind == LeafKind::Text && s.leaf_text(*before) == "@")) {
        // Starts after the `@`, which is kept. An `@` with nothing after it may be read as plain
        // text, hence the second test above.
        out.from = before->start + 1;
        std::set<std::string> seen;
        // Goes through the whole text, because a reference may name a label that comes later.
        for (const Leaf& l : leaves) {
            if (l.kind != LeafKind::Label) continue;
            // Strips the angle brackets: `<fig>` is 5 bytes, so 3 are taken from offset 1, giving
            // `fig`. A label used twice is offered once.
            std::string name(s.leaf_text(l).substr(1, l.end - l.start - 2));
            if (seen.insert(name).second) out.items.push_back({name, std::nullopt, std::nullopt, C::Label});
        }
        return out;
    }
    // Inside the string of a call that loads a file: the resource paths.
    if (before->kind == LeafKind::Str && cursor > before->start) {
        const std::string_view str = s.leaf_text(*before);
        // A lone `"` is an opening quote, so the string is still open, while `""` is closed. In
        // `"a\"` the last quote follows a backslash and does not close it.
        const bool closed = str.size() >= 2 && str.back() == '"' && (str.size() < 3 || str[str.size() - 2] != '\\');
        // After the closing quote the cursor has left the string. In an open string the end is
        // still inside, which is the usual state while typing.
        if (closed && cursor == before->end) return std::nullopt;
        const Leaf* open = previous_solid(s, bi);
        // `import "@…`: the packages of the package folders.
        if (open && open->kind == LeafKind::Keyword && s.leaf_text(*open) == "import") {
            // Starts after the quote but before the `@`, since the specs from the lister begin
            // with `@` themselves.
            out.from = before->start + 1;
            // The cursor test comes before the read of the text, so the byte looked at lies before
            // the cursor. The lister runs only past this point, which spares a scan of the disk
            // for imports of plain files.
            if (!packages || cursor == out.from || s.text()[out.from] != '@') return std::nullopt;
            for (std::string& p : packages()) out.items.push_back({std::move(p), std::nullopt, std::nullopt, C::Package});
            return out;
        }
        // Requires the string to come right after the parenthesis, so it is the first argument. A
        // string after a comma, as in `csv("a.csv", "b")`, gets no paths.
        if (!open || open->kind != LeafKind::Punct || s.text()[open->start] != '(') return std::nullopt;
        // Space and comments before the parenthesis are skipped too. The name is compared as
        // written, so a loader bound to another name is not recognised.
        const Leaf* callee = previous_solid(s, s.index_of(*open));
        if (!callee || callee->kind != LeafKind::Ident || !loads_file(s.leaf_text(*callee))) return std::nullopt;
        out.from = before->start + 1;
        // Paths from the root, written with or without the leading "/" as
        // the user began it.
        const bool rooted = cursor > out.from && s.text()[out.from] == '/';
        // With `"/im` typed, `img/a.png` is offered as `/img/a.png`. The replaced range includes
        // the typed slash, so it is not doubled.
        for (const std::string& f : files) out.items.push_back({rooted ? "/" + f : f, std::nullopt, std::nullopt, C::Path});
        return out;
    }
    return std::nullopt;
}

// Keywords have no tooltip. A binding in the text is tried before the library, so a document that
// defines its own `table` sees that definition and not the built-in signature.
std::optional<Tooltip> tooltip(const TypstSyntax& s, size_t cursor) {
    cursor = std::min(cursor, s.text().size());
    const Leaf* leaf = name_leaf_at(s, cursor);
    if (!leaf || leaf->kind != LeafKind::Ident) return std::nullopt;
    const std::string_view name = s.leaf_text(*leaf);
    // Held in a local because binding_for returns a pointer into it.
    const std::vector<Binding> list = bindings(s);
    if (const Binding* b = binding_for(list, name, cursor)) {
        // The binding as written, from its `let` to the line's end.
        const size_t let = s.text().rfind("let", b->start);
        std::string code = s.text().substr(let, b->line_end - let);
        while (!code.empty() && (code.back() == ' ' || code.back() == '\r')) code.pop_back();
        return Tooltip{Tooltip::Kind::Code, std::move(code)};
    }
    for (const StdEntry& e : kStd)
        if (name == e.name) return Tooltip{Tooltip::Kind::Text, std::string(e.signature) + "\n\n" + e.doc};
    return std::nullopt;
}

// Gives the bytes of the bound name alone, not of the whole `let`. Library names have no place in
// the text and so give nothing, and on the name of a binding itself the result is that same name.
std::optional<std::pair<size_t, size_t>> definition(const TypstSyntax& s, size_t cursor) {
    cursor = std::min(cursor, s.text().size());
    const Leaf* leaf = name_leaf_at(s, cursor);
    if (!leaf || leaf->kind != LeafKind::Ident) return std::nullopt;
    const std::vector<Binding> list = bindings(s);
    const Binding* b = binding_for(list, s.leaf_text(*leaf), cursor);
    if (!b) return std::nullopt;
    return std::make_pair(b->start, b->end);
}

}  // namespace typst_doc::ide
