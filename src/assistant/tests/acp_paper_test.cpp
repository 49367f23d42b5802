// The assistant's Paper and project resource tools, called through libcurl
// against the window's running server; renders run the real compiler.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/ui/image.h"
#include "projectdef/metadata/text_forms.h"
#include "src/assistant/paper_tools.h"
#include "src/tests/acp_fixture.h"

namespace vantorix::testing {
namespace {

namespace fs = std::filesystem;

// Reads the file as raw bytes, so its length can be compared with a reported byte count. A file
// that cannot be opened gives an empty string rather than an error, and the caller's size or
// prefix check is what then fails.
std::string acp_paper_test_read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Wraps each tool call so that a test states the tool, its JSON arguments and the expected reply.
// The helpers split on whether the answer carries the tool error flag, which is separate from an
// "ok":false inside a reply.
class AssistantPapers : public AssistantFixture {
protected:
    void SetUp() override { start_server(); }

    // Expects a call that is not a tool error and returns its parsed reply. A render that fails to
    // compile still passes here, because it answers with "ok":false and diagnostics instead of a
    // tool error. The checks are non-fatal: after a failed parse the test goes on with a default
    // value.
    json::Value ok(const std::string& tool, const std::string& arguments) {
        ToolAnswer a = call(tool, arguments);
        EXPECT_FALSE(a.error) << tool << " " << arguments << ": " << a.text;
        auto doc = json::parse(a.text);
        EXPECT_TRUE(doc.ok()) << a.text;
        return doc.ok() ? std::move(*doc) : json::Value();
    }
    // Parses and serialises the reply again, so comparisons ignore the server's spacing but still
    // depend on key order.
    std::string okt(const std::string& tool, const std::string& arguments) { return json::to_string(ok(tool, arguments)); }
    // The counterpart of ok(): expects the error flag and returns the message as plain text,
    // without parsing it as JSON.
    std::string error(const std::string& tool, const std::string& arguments) {
        ToolAnswer a = call(tool, arguments);
        EXPECT_TRUE(a.error) << tool << " " << arguments << ": " << a.text;
        return a.text;
    }
    // Gives a JSON string literal with its surrounding quotes and escapes, so sources with
    // newlines or quotes, and file paths, can be spliced into the raw argument strings.
    std::string quoted(const std::string& text) { return json::to_string(json::Value(text)); }
    // A Paper of that name and source, made through the tool.
    void paper(const std::string& name, const std::string& source) {
        // The name in the reply is not looked at. Under a taken name the Paper would get another
        // one, so callers must pass a free name or later calls reach the older Paper.
        ok("paper_create", R"({"name":)" + quoted(name) + R"(,"source":)" + quoted(source) + "}");
    }
    // Joins the keys in the order the object holds them, so a test pins both which keys a reply
    // has and their order.
    std::string keys(const json::Value& v) {
        std::string out;
        for (const auto& [k, _] : v.as_object()) out += (out.empty() ? "" : ",") + k;
        return out;
    }
    // Creates the folder under the test home on demand. Calling it again is harmless, so tests use
    // it inline when building paths.
    fs::path dir() {
        fs::path d = test_home.path() / "out";
        fs::create_directories(d);
        return d;
    }
};

TEST_F(AssistantPapers, CreateListReadWrite) {
    EXPECT_EQ(okt("paper_list", "{}"), "[]");
    // Read first so the test does not depend on the starting value. With a counter of 1 the two
    // unnamed Papers would be "Paper 1" and "Paper 2", leaving the counter at 3.
    const uint64_t counter = state().workspace.paper_counter;
    EXPECT_EQ(okt("paper_create", "{}"), R"({"name":"Paper )" + std::to_string(counter) + R"("})");
    EXPECT_EQ(okt("paper_create", "{}"), R"({"name":"Paper )" + std::to_string(counter + 1) + R"("})");
    EXPECT_EQ(state().workspace.paper_counter, counter + 2);
    // The name loses its outer spaces, and the folder its leading and trailing slashes:
    // "/reports/q1/" is stored as "reports/q1".
    EXPECT_EQ(okt("paper_create", R"({"name":"  Notes  ","source":"= Hi","folder":"/reports/q1/"})"), R"({"name":"Notes"})");
    // A created Paper also becomes the active tab.
    EXPECT_EQ(state().workspace.active_tab()->name, "Notes");
    EXPECT_TRUE(paper_folder_exists(state().folders.folders, "reports/q1"));
    const size_t folders = state().folders.folders.size();
    // A folder made only of slashes comes down to no folder, so the Paper is created and the
    // folder list must not grow.
    ok("paper_create", R"({"name":"Loose","folder":"///"})");
    EXPECT_EQ(state().folders.folders.size(), folders);
    EXPECT_EQ(okt("paper_get_source", R"({"name":"Notes"})"), R"({"source":"= Hi"})");
    // Paper names match by exact case: "notes" does not find "Notes".
    EXPECT_EQ(error("paper_get_source", R"({"name":"notes"})"), R"(No paper named "notes")");
    // The message shows the name in escaped form, so the quotes inside it appear with backslashes.
    EXPECT_EQ(error("paper_set_source", R"({"name":"No \"such\"","source":"x"})"), R"(No paper named "No \"such\"")");
    EXPECT_EQ(okt("paper_set_source", R"({"name":"Notes","source":"= Changed"})"), R"({"ok":true})");
    EXPECT_EQ(okt("paper_get_source", R"({"name":"Notes"})"), R"({"source":"= Changed"})");
    json::Value list = ok("paper_list", "{}");
    // Two default names, "Notes" and "Loose", in order of creation, which puts "Notes" at index 2.
    // The assertion is fatal because the next line indexes the array.
    ASSERT_EQ(list.as_array().size(), 4u);
    // Nothing has been rendered in this test, so the page count is still 0.
    EXPECT_EQ(json::to_string(list.as_array()[2]), R"({"name":"Notes","pages":0,"referenced_sheets":[],"has_error":false})");
}

TEST_F(AssistantPapers, RenderPngShowsTheSheetTable) {
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.create_rows_sheet("Sales", {"region", "amount"}, {{"north", "10"}, {"south", "20"}, {"east", "30"}}, cx);
    });
    // Lets the work queued by creating the sheet finish before a Paper refers to it.
    dispatcher->run_until_parked();
    // A1:B4 is the header row plus the three data rows, two columns wide.
    paper("Report", "#set page(width: 200pt, height: 200pt, margin: 10pt)\n#sheet(\"Sales!A1:B4\")\n");
    // Neither format nor page is given, so this also pins the defaults: PNG, and the first page.
    json::Value v = ok("paper_render", R"({"name":"Report"})");
    EXPECT_EQ(keys(v), "format,mime,page_count,byte_size,diagnostics,base64");
    EXPECT_EQ(v.find("format")->as_string(), "png");
    EXPECT_EQ(v.find("mime")->as_string(), "image/png");
    EXPECT_EQ(v.find("page_count")->as_u64(), 1u);
    EXPECT_EQ(json::to_string(*v.find("diagnostics")), "[]");
    auto bytes = projectdef::base64_decode(v.find("base64")->as_string());
    ASSERT_TRUE(bytes.ok());
    // byte_size counts the decoded image, not the longer base64 text.
    EXPECT_EQ(v.find("byte_size")->as_u64(), bytes->size());
    auto image = ui::Image::decode(*bytes);
    ASSERT_TRUE(image.ok()) << image.message();
    // PNG renders use two pixels per point: 200pt gives 400 pixels.
    EXPECT_EQ(image->width(), 400);
    EXPECT_EQ(image->height(), 400);
    // Dark pixels in the table near the top, none in the empty lower half.
    auto dark = [&](int y0, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < image->width(); ++x) {
                // Counts a pixel only when it is mostly opaque and all three channels are low, so
                // the white page and pale lines or edges do not add to the total.
                const auto p = image->pixel_rgba(x, y);
                n += p.a > 0.5f && p.r < 0.35f && p.g < 0.35f && p.b < 0.35f;
            }
        return n;
    };
    // At two pixels per point the 10pt margin ends at row 20, so the scan starts where content can
    // begin. Rows from 250 on lie below 125pt, beyond the short table.
    EXPECT_GT(dark(20, 150), 50);
    EXPECT_EQ(dark(250, 400), 0);
}

TEST_F(AssistantPapers, RenderFormatsPagesAndFiles) {
    paper("Two", "#set page(width: 100pt, height: 100pt)\nOne\n#pagebreak()\nTwo\n");
    // A PDF holds the whole document, so page 7 of a two-page Paper is ignored here, whereas the
    // same kind of index is an error for an image.
    json::Value pdf = ok("paper_render", R"({"name":"Two","format":"pdf","page":7})");
    EXPECT_EQ(pdf.find("mime")->as_string(), "application/pdf");
    EXPECT_EQ(pdf.find("page_count")->as_u64(), 2u);
    const std::string pdf_bytes = *projectdef::base64_decode(pdf.find("base64")->as_string());
    // rfind with position 0 can match only at the start, which makes it a prefix test.
    EXPECT_EQ(pdf_bytes.rfind("%PDF-", 0), 0u);
    EXPECT_NE(pdf_bytes.find("/Count 2"), std::string::npos);
    // Pages count from zero, so 1 is the second and last page, and 2 is the first index out of
    // range.
    json::Value svg = ok("paper_render", R"({"name":"Two","format":"svg","page":1})");
    EXPECT_EQ(svg.find("mime")->as_string(), "image/svg+xml");
    EXPECT_NE(projectdef::base64_decode(svg.find("base64")->as_string())->find("<svg"), std::string::npos);
    // A page out of range is reported like a compile failure, as a diagnostic in an "ok":false
    // reply. It belongs to the request and not to any text, so both offsets are null.
    EXPECT_EQ(okt("paper_render", R"({"name":"Two","page":2})"),
              R"~({"ok":false,"diagnostics":[{"severity":"error","message":"page 2 out of range (document has 2 pages)",)~"
              R"~("start":null,"end":null}]})~");
    // A page index that is no count is no page: the first.
    EXPECT_EQ(ok("paper_render", R"({"name":"Two","page":-1,"inline":false})").find("page_count")->as_u64(), 2u);
    // Format names are matched by case too: "PNG" is unknown although "png" is the default.
    EXPECT_EQ(error("paper_render", R"({"name":"Two","format":"PNG"})"), "Unknown format PNG");
    EXPECT_EQ(error("paper_render", R"({"name":"two"})"), R"(No paper named "two")");
    // To a file, without the bytes inline; into a missing folder, the error
    // beside the other keys.
    const fs::path file = dir() / "page.png";
    json::Value written = ok("paper_render", R"({"name":"Two","path":)" + quoted(file.string()) + R"(,"inline":false})");
    EXPECT_EQ(keys(written), "format,mime,page_count,byte_size,diagnostics,path");
    EXPECT_EQ(acp_paper_test_read_text(file).size(), written.find("byte_size")->as_u64());
    // A failed write does not fail the call. write_error stands where path would be, and the bytes
    // are still sent because inline was not turned off.
    json::Value failed =
        ok("paper_render", R"({"name":"Two","path":)" + quoted((dir() / "no" / "p.png").string()) + "}");
    EXPECT_EQ(keys(failed), "format,mime,page_count,byte_size,diagnostics,write_error,base64");
    // With inline off and no path, the reply carries only the facts about the render.
    EXPECT_EQ(keys(ok("paper_render", R"({"name":"Two","inline":false})")), "format,mime,page_count,byte_size,diagnostics");
}

TEST_F(AssistantPapers, CompileErrorsAndLargePages) {
    paper("Broken", "#nosuchthing");
    json::Value v = ok("paper_render", R"({"name":"Broken"})");
    EXPECT_FALSE(v.find("ok")->as_bool());
    const json::Value& d = v.find("diagnostics")->as_array().at(0);
    EXPECT_EQ(d.find("severity")->as_string(), "error");
    // In the Paper's own text: the name after "#".
    EXPECT_EQ(d.find("start")->as_u64(), 1u) << json::to_string(d);
    // The end is exclusive: the name starts at 1 and has 11 letters, so the range is 1 to 12.
    EXPECT_EQ(d.find("end")->as_u64(), 12u) << json::to_string(d);
    // An error in another Paper it imports has no position in this one.
    paper("Lib", "#let f = nosuchthing");
    // A Paper imports another by its name with ".typ" added.
    paper("Main", "#import \"Lib.typ\": *\nHi");
    json::Value imported = ok("paper_render", R"({"name":"Main"})");
    EXPECT_FALSE(imported.find("ok")->as_bool()) << json::to_string(imported);
    for (const json::Value& e : imported.find("diagnostics")->as_array()) {
        EXPECT_TRUE(e.find("start")->is_null()) << json::to_string(e);
        EXPECT_TRUE(e.find("end")->is_null()) << json::to_string(e);
    }
    // At two pixels per point this page would be 12000 by 12000 pixels, which the PNG path
    // refuses. The SVG render below needs no pixel buffer and succeeds with the same source.
    paper("Huge", "#set page(width: 6000pt, height: 6000pt)\nx");
    EXPECT_EQ(okt("paper_render", R"({"name":"Huge"})"),
              R"({"ok":false,"diagnostics":[{"severity":"error","message":"PNG encode failed: page too large to )"
              R"(rasterise","start":null,"end":null}]})");
    EXPECT_EQ(ok("paper_render", R"({"name":"Huge","format":"svg","inline":false})").find("page_count")->as_u64(), 1u);
}

TEST_F(AssistantPapers, Export) {
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.create_rows_sheet("Sales", {"r"}, {{"n"}}, cx); });
    dispatcher->run_until_parked();
    paper("Out", "#sheet(\"Sales!A1:A2\")\nEnd of it");
    const fs::path typ = dir() / "out.typ";
    EXPECT_EQ(okt("paper_export", R"({"name":"Out","format":"typ","path":)" + quoted(typ.string()) + "}"),
              R"({"path":)" + quoted(typ.string()) + "}");
    const std::string text = acp_paper_test_read_text(typ);
    // A "typ" export puts generated definitions before the source. The Paper's own text must
    // follow unchanged as the very end of the file.
    EXPECT_EQ(text.rfind("#let ", 0), 0u) << text.substr(0, 80);
    const std::string own = "#sheet(\"Sales!A1:A2\")\nEnd of it";
    // Fatal because the subtraction below is unsigned: a shorter file would wrap to a huge
    // position and make substr throw.
    ASSERT_GT(text.size(), own.size());
    EXPECT_EQ(text.substr(text.size() - own.size()), own);
    const fs::path pdf = dir() / "out.pdf";
    EXPECT_EQ(okt("paper_export", R"({"name":"Out","format":"pdf","path":)" + quoted(pdf.string()) + "}"),
              R"({"path":)" + quoted(pdf.string()) + "}");
    EXPECT_EQ(acp_paper_test_read_text(pdf).rfind("%PDF-", 0), 0u);
    const std::string missing = (dir() / "no" / "x.pdf").string();
    // Only the fixed prefix is compared, leaving the reason after it open.
    EXPECT_EQ(error("paper_export", R"({"name":"Out","format":"pdf","path":)" + quoted(missing) + "}").rfind("Write failed: ", 0), 0u);
    EXPECT_EQ(error("paper_export", R"({"name":"Out","format":"docx","path":"/tmp/x"})"),
              "Unknown export format docx (expected 'typ' or 'pdf')");
    // Both the name and the format are wrong here, and the name is reported, so the Paper is
    // looked up before the format is checked.
    EXPECT_EQ(error("paper_export", R"({"name":"out","format":"docx","path":"/tmp/x"})"), R"(No paper named "out")");
    paper("Bad", "#nosuchthing");
    // As with a render, a Paper that does not compile gives an "ok":false reply and not a tool
    // error.
    EXPECT_EQ(ok("paper_export", R"({"name":"Bad","format":"pdf","path":)" + quoted(pdf.string()) + "}")
                  .find("ok")->as_bool(),
              false);
}

// A render tells what the Paper's own refresh shows: a Paper that does not
// compile still hears which sheet its call named in vain, at the call, and
// a Paper that compiles with the compiler's warnings gets them, in its own
// positions.
TEST_F(AssistantPapers, RenderTellsTheLiveDataWarningsAndTheCompilersWarnings) {
    paper("Missing", "Intro\n#sheet(\"Nowhere!A1:B2\")\n#nosuchthing");
    json::Value failed = ok("paper_render", R"({"name":"Missing","format":"svg","inline":false})");
    // find() gives a null pointer for an absent key, so both are asserted before they are
    // dereferenced.
    ASSERT_TRUE(failed.find("ok") && failed.find("diagnostics")) << json::to_string(failed);
    EXPECT_FALSE(failed.find("ok")->as_bool());
    // "Intro" and its newline take offsets 0 to 5, so the call starts at 6. The range covers
    // "#sheet" alone, six characters up to 12, without the arguments.
    const std::string missed = R"({"severity":"warning","message":"#sheet: unknown sheet \"Nowhere\"","start":6,"end":12})";
    // Searched for within the whole list, since the compile error for the unknown name is reported
    // too and the order is not pinned.
    EXPECT_NE(json::to_string(*failed.find("diagnostics")).find(missed), std::string::npos)
        << json::to_string(*failed.find("diagnostics"));
    const fs::path pdf = dir() / "missing.pdf";
    // An export that fails to compile must carry the same warning as the render.
    json::Value exported = ok("paper_export", R"({"name":"Missing","format":"pdf","path":)" + quoted(pdf.string()) + "}");
    ASSERT_TRUE(exported.find("diagnostics")) << json::to_string(exported);
    EXPECT_NE(json::to_string(*exported.find("diagnostics")).find(missed), std::string::npos)
        << json::to_string(exported);

    // An unknown font does not stop compilation, so the render succeeds and the warning has to
    // arrive beside the normal keys.
    const std::string text = "Hello #text(font: \"NoSuchFace\")[x]";
    paper("Fonts", text);
    json::Value rendered = ok("paper_render", R"({"name":"Fonts","format":"svg","inline":false})");
    ASSERT_TRUE(rendered.find("diagnostics")) << json::to_string(rendered);
    const json::Array& warnings = rendered.find("diagnostics")->as_array();
    ASSERT_EQ(warnings.size(), 1u) << json::to_string(rendered);
    EXPECT_EQ(warnings[0].find("severity")->as_string(), "warning");
    // The compiler's message gives the font name in lower case, unlike the source.
    EXPECT_NE(warnings[0].find("message")->as_string().find("nosuchface"), std::string::npos)
        << json::to_string(warnings[0]);
    // The range covers the string literal with its quotes: ten letters and two quotes make 12, so
    // it runs from 18 to 30 in this text.
    const size_t font = text.find("\"NoSuchFace\"");
    EXPECT_EQ(warnings[0].find("start")->as_u64(), font) << json::to_string(warnings[0]);
    EXPECT_EQ(warnings[0].find("end")->as_u64(), font + 12) << json::to_string(warnings[0]);
}

// Tests the offset conversion directly, without a server. The second argument is the length of the
// text placed before the Paper's source; it is subtracted from the compiler's offsets to get
// positions in the Paper.
TEST(PaperDiagnosticsJson, Offsets) {
    using typst_doc::PaperDiagnostic;
    using typst_doc::Severity;
    // With a prefix of 120, 130 to 135 becomes 10 to 15. The range 100 to 125 starts inside the
    // prefix, so both ends become null even though its end lies past it. An empty range at exactly
    // 120 already belongs to the Paper and becomes 0 to 0.
    const std::vector<PaperDiagnostic> list = {
        {std::nullopt, "none", Severity::Error},
        {std::make_pair(size_t{130}, size_t{135}), "inside", Severity::Warning},
        {std::make_pair(size_t{100}, size_t{125}), "prelude", Severity::Error},
        {std::make_pair(size_t{120}, size_t{120}), "edge", Severity::Error},
    };
    EXPECT_EQ(json::to_string(diagnostics_to_json(list, 120)),
              R"([{"severity":"error","message":"none","start":null,"end":null},)"
              R"({"severity":"warning","message":"inside","start":10,"end":15},)"
              R"({"severity":"error","message":"prelude","start":null,"end":null},)"
              R"({"severity":"error","message":"edge","start":0,"end":0}])");
    // With no prefix the same range is kept as it is.
    EXPECT_EQ(json::to_string(diagnostics_to_json({list[2]}, 0)),
              R"([{"severity":"error","message":"prelude","start":100,"end":125}])");
    EXPECT_EQ(json::to_string(diagnostics_to_json({}, 5)), "[]");
}

// A Paper made under a taken name gets a free one, and the reply names
// it: the assistant's next write reaches the new Paper, never the Paper
// that had the name.
TEST_F(AssistantPapers, CreateUnderATakenNameMakesItUnique) {
    paper("Report", "= Mine");
    EXPECT_EQ(okt("paper_create", R"({"name":"Report","source":"= New"})"), R"~({"name":"Report (2)"})~");
    EXPECT_EQ(okt("paper_set_source", R"~({"name":"Report (2)","source":"= Theirs"})~"), R"({"ok":true})");
    EXPECT_EQ(okt("paper_get_source", R"({"name":"Report"})"), R"({"source":"= Mine"})");
    EXPECT_EQ(okt("paper_get_source", R"~({"name":"Report (2)"})~"), R"({"source":"= Theirs"})");
    // The two Papers must also have separate identities in the collaboration state; at() throws if
    // either name was not registered there.
    EXPECT_NE(state().collab.paper_ids.at("Report"), state().collab.paper_ids.at("Report (2)"));
    // A default name a tab already holds is passed over as well.
    const std::string next = "Paper " + std::to_string(state().workspace.paper_counter);
    // Takes the very name the counter would hand out next. An explicit name leaves the counter
    // alone, so the unnamed create below runs into it and must add a suffix.
    paper(next, "");
    EXPECT_EQ(okt("paper_create", "{}"), R"({"name":")" + next + R"~( (2)"})~");
    std::vector<std::string> names;
    const json::Value list = ok("paper_list", "{}");
    for (const json::Value& p : list.as_array()) names.push_back(p.find("name")->as_string());
    EXPECT_EQ(names, (std::vector<std::string>{"Report", "Report (2)", next, next + " (2)"}));
}

// Adds nothing to the helpers; it only groups the resource tests under a suite name of their own.
class AssistantResourceTools : public AssistantPapers {};

TEST_F(AssistantResourceTools, AddRenameDelete) {
    const fs::path logo = dir() / "logo.png";
    {
        // The temporary stream closes at the end of the statement, so all seven bytes are on disk
        // before the server reads the file. The contents are no real image: adding a resource does
        // not decode it.
        std::ofstream(logo, std::ios::binary) << "PNGDATA";
    }
    EXPECT_EQ(okt("resource_add", R"({"path":)" + quoted(logo.string()) + "}"),
              R"({"name":"logo.png","size":7,"typst_path":"/Resources/logo.png"})");
    // A taken resource name gets its number before the extension, unlike a Paper's " (2)", so the
    // file type stays readable from the name.
    EXPECT_EQ(okt("resource_add", R"({"path":)" + quoted(logo.string()) + "}"),
              R"({"name":"logo 2.png","size":7,"typst_path":"/Resources/logo 2.png"})");
    // The slash becomes a dash, so a name cannot place the resource in a folder. The size is that
    // of the decoded bytes: eight base64 characters with one pad make 5.
    EXPECT_EQ(okt("resource_add", R"({"content":"aGVsbG8=","name":"notes/a.txt"})"),
              R"({"name":"notes-a.txt","size":5,"typst_path":"/Resources/notes-a.txt"})");
    EXPECT_TRUE(state().project.dirty);
    // Kept to show that none of the refused adds below leaves a resource behind.
    const size_t count = state().project.kept.resources.size();
    EXPECT_EQ(error("resource_add", R"({"content":"aGVsbG8="})"), "`name` is required with `content`");
    // Padding in the middle of the text is refused, not skipped over.
    EXPECT_EQ(error("resource_add", R"({"content":"a=b","name":"x"})").rfind("Invalid base64: ", 0), 0u);
    EXPECT_EQ(error("resource_add", R"({"path":)" + quoted((dir() / "none").string()) + "}"),
              "Cannot read " + (dir() / "none").string() + ": No such file or directory");
    // A folder is no file to read.
    EXPECT_EQ(error("resource_add", R"({"path":)" + quoted(dir().string()) + "}"),
              "Cannot read " + dir().string() + ": Is a directory");
    EXPECT_EQ(state().project.kept.resources.size(), count);
    EXPECT_EQ(okt("resource_list", "{}"),
              R"({"resources":[{"name":"logo.png","folder":"","size":7,"mime":"image/png","typst_path":"/Resources/logo.png"},)"
              R"({"name":"logo 2.png","folder":"","size":7,"mime":"image/png","typst_path":"/Resources/logo 2.png"},)"
              R"({"name":"notes-a.txt","folder":"","size":5,"mime":"text/plain","typst_path":"/Resources/notes-a.txt"}]})");
    // "logo.png" is taken, so a free name is sought, and the resource's own current name counts as
    // free. It stays "logo 2.png" and does not move on to "logo 3.png".
    EXPECT_EQ(okt("resource_rename", R"({"from":"logo 2.png","to":"logo.png"})"),
              R"({"name":"logo 2.png","typst_path":"/Resources/logo 2.png"})");
    EXPECT_EQ(okt("resource_rename", R"({"from":"logo 2.png","to":"brand.svg"})"),
              R"({"name":"brand.svg","typst_path":"/Resources/brand.svg"})");
    // The MIME type follows the new extension, though the bytes are the same. The resource also
    // keeps its place in the list.
    EXPECT_EQ(state().project.kept.resources[1].mime, "image/svg+xml");
    EXPECT_EQ(error("resource_rename", R"({"from":"LOGO.png","to":"x"})"), "No resource named LOGO.png");
    EXPECT_EQ(error("resource_delete", R"({"name":"Brand.svg"})"), "No resource named Brand.svg");
    EXPECT_EQ(okt("resource_delete", R"({"name":"brand.svg"})"), R"({"deleted":"brand.svg"})");
    EXPECT_EQ(state().project.kept.resources.size(), 2u);
    // A resource in a folder is reached under it.
    with([](VantorApp& a, ui::Context<VantorApp>&) { a.project.kept.resources[0].folder = "img"; });
    // The tool finds the resource by its bare name, while the returned path includes the folder.
    EXPECT_EQ(okt("resource_rename", R"({"from":"logo.png","to":"mark.png"})"),
              R"({"name":"mark.png","typst_path":"/Resources/img/mark.png"})");
    // A name no resource can bear is refused, not answered as a rename
    // that kept the old name.
    const bool dirty = state().project.dirty;
    // Cleared so that a refused rename which still marked the project as changed would show up;
    // the earlier value is put back afterwards.
    with([](VantorApp& a, ui::Context<VantorApp>&) { a.project.dirty = false; });
    for (const char* unusable : {"", ".", ".."})
        EXPECT_EQ(error("resource_rename", R"({"from":"mark.png","to":")" + std::string(unusable) + R"("})"),
                  "resource_rename: '" + std::string(unusable) + "' cannot name a resource");
    EXPECT_EQ(state().project.kept.resources[0].name, "mark.png");
    EXPECT_FALSE(state().project.dirty);
    with([&](VantorApp& a, ui::Context<VantorApp>&) { a.project.dirty = dirty; });
    // A Paper reads a resource by its path.
    paper("Uses", "#read(\"/Resources/notes-a.txt\")");
    // page_count is only in the reply of a successful render, so reading it shows that the
    // resource path resolved.
    EXPECT_EQ(ok("paper_render", R"({"name":"Uses","format":"svg","inline":false})").find("page_count")->as_u64(), 1u);
}

}  // namespace
}  // namespace vantorix::testing
