// The Paper tools and the project resource tools, between the plot and the
// statistics groups.
#include "mcp/tools/catalog.h"
#include "mcp/tools/descriptor.h"

namespace mcp::tools {

// Descriptors come back in the order of the push_back calls, from paper_help to paper_export, so
// moving a block moves its place in the result. Nothing is read or compiled here; the entries just
// describe the tools. In an argument entry the third member, true, marks the argument as required.
// Entries that leave it out have a default or a fallback stated in their text, which should be
// kept in step with how the tool behaves.
std::vector<json::Value> paper_tool_definitions() {
    std::vector<json::Value> out;
    // The empty braces mean the tool takes no arguments. The long text is made of adjacent string
    // literals that the compiler joins without a separator, so a piece that breaks between words
    // must end in its own space, as in "and " here.
    out.push_back(tool_descriptor(
        "paper_help", "Paper authoring help",
        "Reference for authoring Typst 'Paper' documents, including the live `#sheet(\"Sheet!A1:D20\")` and "
        "`#plot(\"Sheet!N\")` embeds. Read this before writing or editing paper source.",
        {}, read_only_hints()));
    // Page count and error state stem from the last compile, so they describe that compile and not
    // necessarily the current sheet data. paper_render is the tool that compiles against current
    // data.
    out.push_back(tool_descriptor(
        "paper_list", "List papers",
        "List all Typst 'Paper' documents in the workbook with their name, page count (from the last compile), "
        "referenced sheets, and whether the last compile errored.",
        {}, read_only_hints()));
    // The argument text names paper_list as the source of valid names; if that tool is renamed,
    // this string has to follow, since nothing ties the two together at compile time.
    out.push_back(tool_descriptor("paper_get_source", "Get paper source", "Return the Typst source text of a Paper.",
                                  {{"name", scalar_property("string", "Paper tab name (from paper_list)."), true}},
                                  read_only_hints()));
    // Both arguments are required because the call replaces the whole source; there is no way to
    // pass a partial edit. It is destructive since the old text is lost, and idempotent since
    // sending the same source twice leaves the same text. Both hints are plain booleans, so
    // swapping them would still compile; the inline names guard against that.
    out.push_back(tool_descriptor(
        "paper_set_source", "Set paper source",
        "Replace the Typst source of a Paper. The preview recompiles automatically. Use `#sheet(\"Sheet 0!A1:D20\")` "
        "and `#plot(\"Sheet 0!1\")` to embed live sheet/plot data.",
        {
            {"name", scalar_property("string", "Paper tab name."), true},
            {"source", scalar_property("string", "New Typst source text."), true},
        },
        mutating_hints(/*destructive=*/true, /*idempotent=*/true)));
    // No argument is marked required, so a call with an empty object is valid and yields a paper
    // with a default name. Repeating the call makes another paper, hence not idempotent. Folder
    // and name together form the import path: folder 'Reports/2024' with name 'helpers' is
    // imported as 'Reports/2024/helpers.typ'.
    out.push_back(tool_descriptor(
        "paper_create", "Create paper",
        "Create a new Typst Paper document. Returns the assigned name. Optionally seed it with `source` and place it "
        "in a file-tree `folder`. A paper in folder 'Reports' named 'helpers' is importable from another paper as "
        "`#import \"Reports/helpers.typ\"`.",
        {
            {"name", scalar_property("string", "Desired tab name. Defaults to 'Paper N'.")},
            {"source", scalar_property("string", "Initial Typst source. Optional.")},
            {"folder", scalar_property("string", "`/`-separated file-tree folder to place the paper in (e.g. 'Reports' "
                                                 "or 'Reports/2024'). Omit for top level. Also forms the paper's Typst "
                                                 "import path: 'folder/name.typ'.")},
        },
        mutating_hints(/*destructive=*/false, /*idempotent=*/false)));
    // With the name alone, the stated defaults give the first page as an inline base64 PNG. The
    // page index counts from 0, so the third page is page 2. Writing to a path and inlining are
    // separate choices: giving a path does not turn the inline bytes off, which takes inline set
    // to false.
    out.push_back(tool_descriptor(
        "paper_render", "Render paper",
        "Compile a Paper and return the rendered output plus compile diagnostics. `#sheet`/`#plot` embeds resolve "
        "against current sheet data. Returns base64 bytes inline (default) and/or writes to `path`.",
        {
            {"name", scalar_property("string", "Paper tab name."), true},
            {"format", enum_property("string", {"png", "svg", "pdf"}, "Output format. Default 'png'.")},
            {"page", scalar_property("integer", "0-based page index for png/svg. Default 0. Ignored for pdf.")},
            {"path", scalar_property("string", "If supplied, also write the bytes to this absolute path.")},
            {"inline", scalar_property("boolean", "If true (default), include base64 bytes in the response. Set false "
                                                  "when writing to `path`.")},
        },
        read_only_hints()));
    // All three arguments are required, unlike in paper_render, because no default format or
    // destination is offered. The enum values are the bare words typ and pdf, and a client has to
    // send one of them without a dot.
    out.push_back(tool_descriptor(
        "paper_export", "Export paper",
        "Export a Paper to an absolute path as a self-contained Typst file ('.typ', with sheet/plot embeds inlined as "
        "data/SVG) or a rendered PDF ('pdf').",
        {
            {"name", scalar_property("string", "Paper tab name."), true},
            {"format", enum_property("string", {"typ", "pdf"}, "Export format."), true},
            {"path", scalar_property("string", "Absolute destination path."), true},
        },
        mutating_hints(/*destructive=*/true, /*idempotent=*/true)));
    return out;
}

// Same scheme as the paper list: the order of the calls is the order of the result, and the
// strings refer to one another by tool name. Papers and resources meet in the Typst path, which is
// why several texts here mention what happens to papers.
std::vector<json::Value> resource_tool_definitions() {
    std::vector<json::Value> out;
    // This listing supplies what the later calls need: the name goes to resource_rename and
    // resource_delete, and the Typst path goes into a paper's source.
    out.push_back(tool_descriptor(
        "resource_list", "List embedded resources",
        "List the project's embedded resource files (images, fonts, blobs) with their name, size, MIME type, and the "
        "Typst path Papers reference them by (e.g. `#image(\"/Resources/logo.png\")`).",
        {}, read_only_hints()));
    // Exactly one of path and content must be given, and name becomes necessary with content.
    // Required flags work on single arguments and cannot express such a rule, so none is set and
    // the rule lives in the texts. A check by required names therefore lets a call with both or
    // neither through. A repeated call gets a suffixed name and adds another resource, hence not
    // idempotent.
    out.push_back(tool_descriptor(
        "resource_add", "Add embedded resource",
        "Embed a file in the project as a resource, referenceable from Papers via `#image(\"/Resources/<name>\")` (or "
        "`#read` for data files). Provide the bytes as an absolute file `path` OR inline base64 `content` (exactly "
        "one). Returns the assigned name (collisions get a ' 2' suffix) and the Typst path.",
        {
            {"name", scalar_property("string", "File name including extension (e.g. 'logo.png'). Required with "
                                               "`content`; defaults to the file's own name with `path`.")},
            {"path", scalar_property("string", "Absolute path of a file to read and embed.")},
            {"content", scalar_property("string", "Base64-encoded file bytes (alternative to `path`).")},
        },
        mutating_hints(/*destructive=*/false, /*idempotent=*/false)));
    out.push_back(tool_descriptor(
        "resource_rename", "Rename embedded resource",
        "Rename an embedded resource. Papers referencing the old `/Resources/\u2026` path will show a compile error "
        "until their source is updated.",
        {
            {"from", scalar_property("string", "Current resource name (from resource_list)."), true},
            {"to", scalar_property("string", "New name including extension."), true},
        },
        mutating_hints(/*destructive=*/true, /*idempotent=*/true)));
    // Destructive because the embedded bytes go away and papers still naming the resource stop
    // compiling. Deleting the same name again has nothing further to remove, which is what the
    // idempotent hint expresses.
    out.push_back(tool_descriptor(
        "resource_delete", "Delete embedded resource",
        "Delete an embedded resource by name. Papers referencing it will show a compile error on their next render.",
        {{"name", scalar_property("string", "Resource name (from resource_list)."), true}},
        mutating_hints(/*destructive=*/true, /*idempotent=*/true)));
    return out;
}

}  // namespace mcp::tools
