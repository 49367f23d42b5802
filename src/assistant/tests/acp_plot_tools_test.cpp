// The assistant's plot tools on a sheet's plots (list, create, update,
// export, preview, suggest, delete), called through libcurl against the
// window's running server, and the suggestions from column kinds.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "src/assistant/plot_suggest.h"
#include "src/tests/acp_fixture.h"

namespace vantorix::testing {
namespace {

// A points plot of the sheet's x and y columns, named by their headers.
constexpr const char* kPointsByName = R"([[layer]]\nmark = \"points\"\n[layer.aes]\nx = \"x\"\ny = \"y\"\n)";

// Fixture for calls made through the running server on a sheet with headers x and y and three rows
// of numbers. The helpers split the outcomes: ok() and create() expect success and read JSON,
// error() expects a refusal and hands back its text, and stored() looks past the tool's answer at
// what the sheet really holds.
class AssistantPlots : public AssistantFixture {
protected:
    // The headers sit in row 1 and the numbers in rows 2 to 4, so the name x stands for A:A while
    // A2:A4 names just the values. Tests count on this layout for both spellings.
    void SetUp() override {
        start_server();
        type(active_sheet(), {{"A1", "x"}, {"B1", "y"}, {"A2", "1"}, {"B2", "4"}, {"A3", "2"}, {"B3", "5"},
                              {"A4", "3"}, {"B4", "7"}});
    }

    // Checks are EXPECTs, so a failed call is recorded and the test runs on with a null value.
    // Only tools that answer in JSON belong here; those with plain text go through call().
    json::Value ok(const std::string& tool, const std::string& arguments) {
        ToolAnswer a = call(tool, arguments);
        EXPECT_FALSE(a.error) << tool << " " << arguments << ": " << a.text;
        auto doc = json::parse(a.text);
        EXPECT_TRUE(doc.ok()) << a.text;
        return doc.ok() ? std::move(*doc) : json::Value();
    }
    // The text comes back even when the call wrongly succeeded, so the caller's comparison then
    // shows what the tool answered instead.
    std::string error(const std::string& tool, const std::string& arguments) {
        ToolAnswer a = call(tool, arguments);
        EXPECT_TRUE(a.error) << tool << " " << arguments << ": " << a.text;
        return a.text;
    }
    // The toml is pasted into a JSON string as it is, so it must already carry JSON escapes: a
    // backslash and n for a line end, a backslash before each quote. Anything in extra follows the
    // closing quote and so has to begin with a comma. Returns 0 when the answer has no plot_id.
    uint64_t create(const std::string& toml, const std::string& extra = "") {
        json::Value v = ok("plot_create", R"({"toml":")" + toml + "\"" + extra + "}");
        const json::Value* id = v.find("plot_id");
        return id ? static_cast<uint64_t>(*id->as_i64()) : 0;
    }
    // Looks the plot up afresh at each call. Null when the sheet does not hold the id, so tests
    // that may have lost the plot assert on it or on the list's size before reading through it.
    const datatable::EmbeddedPlot* stored(const SheetHandle& sheet, uint64_t id) const {
        return sheet.read().plots.find(id);
    }
    static std::string id_text(uint64_t id) { return std::to_string(id); }
};

TEST_F(AssistantPlots, CreateRewritesNamesStoresAtA1AndListsInOrder) {
    const SheetHandle sheet = active_sheet();
    json::Value v = ok("plot_create", std::string(R"({"toml":")") + kPointsByName + "\"}");
    const uint64_t first = static_cast<uint64_t>(*v.find("plot_id")->as_i64());
    EXPECT_EQ(v.find("message")->as_string(), "Plot created successfully.");
    ASSERT_TRUE(v.find("svg")->is_string());
    // rfind with position 0 can match only at the start, so a result of 0 means "begins with". The
    // same idiom checks message prefixes further down.
    EXPECT_EQ(v.find("svg")->as_string().rfind("<svg", 0), 0u);
    EXPECT_EQ(v.find("warning"), nullptr);  // the points draw
    // The names became the columns' ranges in the stored text.
    const datatable::EmbeddedPlot* plot = stored(sheet, first);
    ASSERT_NE(plot, nullptr);
    // The text was sent with x = "x" in double quotes; the rewritten tree is printed with single
    // quotes, so this match can come only from the rewrite.
    EXPECT_NE(plot->source.find("x = 'A:A'"), std::string::npos) << plot->source;
    EXPECT_NE(plot->source.find("y = 'B:B'"), std::string::npos) << plot->source;
    // Creating also leaves the picture in the render cache, which is what a later plot_export
    // without a size answers from.
    EXPECT_TRUE(sheet.read().plots.render_cache.count(first));
    EXPECT_TRUE(sheet.read().edit.modified);
    EXPECT_TRUE(state().project.dirty);

    // Ranges instead of header names: these cover rows 2 to 4 and need no header lookup. The new
    // id follows directly on the first.
    const uint64_t second = create(R"([[layer]]\nmark = \"points\"\n[layer.aes]\nx = \"A2:A4\"\ny = \"B2:B4\"\n)");
    EXPECT_EQ(second, first + 1);
    json::Value list = ok("plot_list", "{}");
    ASSERT_EQ(list.as_array().size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const json::Value& e = list.as_array()[i];
        // Compares the whole serialised entry, so member order and number format count too. The
        // number is the place in the list starting at 1, apart from the id, and the sizes print as
        // decimals. The plot's TOML text is listed under the key yaml. With no canvas in the text
        // the size is 700 by 450.
        EXPECT_EQ(json::to_string(e),
                  R"({"id":)" + id_text(first + i) + R"(,"number":)" + std::to_string(i + 1) +
                      R"(,"anchor":"A1","width":700.0,"height":450.0,"yaml":)" +
                      json::to_string(json::Value(stored(sheet, first + i)->source)) + "}");
    }
}

// A sheet the user may only view (another seat holds the shared document)
// refuses the plot tools that would change it, as it refuses a typed cell:
// its plots stay as they were and the project keeps no unsaved plot.
TEST_F(AssistantPlots, AViewOnlySheetRefusesPlotChanges) {
    const SheetHandle sheet = active_sheet();
    // Created while the sheet can still be edited; once view_only is set, no plot could be made to
    // update or delete.
    const uint64_t id = create(kPointsByName);
    ASSERT_NE(id, 0u);
    // A copy of the text, so the later comparison is against the state before the refusals and not
    // against whatever the sheet holds by then.
    const std::string kept_source = stored(sheet, id)->source;
    sheet.update(app, [](DataTable& t, ui::Context<DataTable>&) { t.edit.view_only = true; });
    // Creating the plot marked the project dirty. The mark is cleared here so that a dirty project
    // in the loop can come only from a refused call.
    with([](VantorApp& a, ui::Context<VantorApp>&) { a.project.dirty = false; });
    const std::string refusal =
        ": view-only access \u2014 this shared document's editor seat is taken, so your changes can't be saved";
    const std::string other = R"([[layer]]\nmark = \"line\"\n[layer.aes]\nx = \"x\"\ny = \"y\"\n)";
    struct Case {
        std::string tool, arguments;
    };
    const Case cases[] = {
        {"plot_create", R"({"toml":")" + other + "\"}"},
        {"plot_update", R"({"plot_id":)" + id_text(id) + R"(,"toml":")" + other + "\"}"},
        {"plot_delete", R"({"plot_id":)" + id_text(id) + "}"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(error(c.tool, c.arguments), c.tool + refusal);
        // Fatal, because the next check reads through stored(), which is null if the delete went
        // through.
        ASSERT_EQ(sheet.read().plots.list.size(), 1u) << c.tool;
        EXPECT_EQ(stored(sheet, id)->source, kept_source) << c.tool;
        EXPECT_FALSE(state().project.dirty) << c.tool;
    }
    // Reading them is no change: listing and exporting still answer.
    EXPECT_EQ(ok("plot_list", "{}").as_array().size(), 1u);
    EXPECT_TRUE(ok("plot_export", R"({"plot_id":)" + id_text(id) + "}").find("svg")->is_string());
}

TEST_F(AssistantPlots, LoadedSheetsHeadersNameItsColumns) {
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.create_rows_sheet("Points", {"x", "y"}, {{"1", "4"}, {"2", "5"}, {"3", "7"}}, cx);
    });
    // Lets the queued work for the new sheet finish before the tool is called and the active sheet
    // is read.
    dispatcher->run_until_parked();
    // The sheet was made as "Points" and is asked for as "points": names match without regard to
    // case. Its headers come from the column names given at creation, not from cells typed into
    // row 1.
    json::Value v = ok("plot_create", std::string(R"({"toml":")") + kPointsByName + R"(","sheet":"points"})");
    EXPECT_EQ(v.find("warning"), nullptr);
    const datatable::PlotRender& render =
        active_sheet().read().plots.render_cache.at(static_cast<uint64_t>(*v.find("plot_id")->as_i64()));
    // A missing warning could also mean that the flag was not passed on, so the render itself is
    // checked for having drawn data.
    EXPECT_FALSE(render.no_data);
    const std::string& source = active_sheet().read().plots.list.at(0).source;
    EXPECT_NE(source.find("x = 'A:A'"), std::string::npos) << source;
    EXPECT_NE(source.find("y = 'B:B'"), std::string::npos) << source;
}

TEST_F(AssistantPlots, UnreadableTextIsStoredWithTheRenderFailure) {
    const SheetHandle sheet = active_sheet();
    // The text as the sheet should hold it, with real line ends and quotes. The raw string in the
    // call below holds the same text with JSON escapes, which the server decodes.
    const std::string text = "[[layer\nx = \"x\"\n";
    // The answer is an error although the plot was stored, so an error from plot_create does not
    // mean that nothing changed.
    const std::string failure = error("plot_create", R"({"toml":"[[layer\nx = \"x\"\n"})");
    EXPECT_EQ(failure.rfind("Plot created but render failed: ", 0), 0u) << failure;
    // It stays on the sheet, as typed, for a plot_update to mend.
    ASSERT_EQ(sheet.read().plots.list.size(), 1u);
    EXPECT_EQ(sheet.read().plots.list[0].source, text);
    const uint64_t id = sheet.read().plots.list[0].id;
    // The header names resolve only now: the broken text could not be parsed and was kept without
    // any rewriting.
    json::Value v = ok("plot_update", R"({"plot_id":)" + id_text(id) + R"(,"toml":")" + kPointsByName + "\"}");
    EXPECT_EQ(v.find("message")->as_string(), "Plot updated successfully.");
    EXPECT_NE(stored(sheet, id)->source.find("'A:A'"), std::string::npos);
    EXPECT_EQ(error("plot_update", R"({"plot_id":)" + id_text(id) + R"(,"toml":"[[layer"})")
                  .rfind("Plot updated but render failed: ", 0),
              0u);
    EXPECT_EQ(stored(sheet, id)->source, "[[layer");  // the new source stays
}

// An update of the plot the editor is open on reaches the editor: its next
// builder edit builds on the assistant's text instead of putting the old
// plot back.
TEST_F(AssistantPlots, AnUpdateOfTheEditedPlotReachesTheEditor) {
    const uint64_t id = create(kPointsByName);
    const SheetHandle sheet = active_sheet();
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.open_plot_editor(0, id, cx); });
    ASSERT_EQ(state().plot_editor.builder.layers.at(0).mark, "points");
    // The mark changes from points to bars, so the checks below can tell the assistant's text from
    // the one the editor was opened on.
    ok("plot_update", R"({"plot_id":)" + id_text(id) +
                          R"(,"toml":"[[layer]]\nmark = \"bars\"\n[layer.aes]\nx = \"x\"\ny = \"y\"\n"})");
    const std::string updated = stored(sheet, id)->source;
    // Only the bare word is sought, since the rewrite may change the quotes around a string, as it
    // does for 'A:A'.
    ASSERT_NE(updated.find("bars"), std::string::npos);
    EXPECT_EQ(state().plot_editor.pending_source, updated);
    // Stops the test when no layer was read back; at(0) on an empty list would throw.
    ASSERT_FALSE(state().plot_editor.builder.layers.empty());
    EXPECT_EQ(state().plot_editor.builder.layers.at(0).mark, "bars");
    // Setting one field writes the builder's whole plot back to the sheet. A builder still holding
    // the old layer would put points back here, so both the mark and the new alpha are looked for.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.apply_builder_field_value(0, "params.alpha", "0.5", cx); });
    EXPECT_NE(stored(sheet, id)->source.find("mark = \"bars\""), std::string::npos) << stored(sheet, id)->source;
    EXPECT_NE(stored(sheet, id)->source.find("alpha = 0.5"), std::string::npos) << stored(sheet, id)->source;
}

TEST_F(AssistantPlots, UpdateTakesTheCanvasSizeAndStaysOnItsSheet) {
    const uint64_t id = create(kPointsByName);
    const SheetHandle first = active_sheet();
    json::Value v = ok("plot_update", R"({"plot_id":)" + id_text(id) +
                                          R"(,"toml":"[canvas]\nwidth = 1000\nheight = 600\n[[layer]]\nmark = \"points\"\n[layer.aes]\nx = \"x\"\ny = \"y\"\n"})");
    EXPECT_TRUE(v.find("svg")->is_string());
    // The canvas in the text replaces the stored size: 700 by 450 becomes 1000 by 600.
    EXPECT_EQ(stored(first, id)->width, 1000.0f);
    EXPECT_EQ(stored(first, id)->height, 600.0f);
    EXPECT_NE(ok("plot_list", "{}").as_array()[0].find("width"), nullptr);
    EXPECT_EQ(json::to_string(*ok("plot_list", "{}").as_array()[0].find("width")), "1000.0");

    // Another sheet does not hold the id.
    create_sheet("Other");
    // The new sheet is now the active one, and a call that names no sheet works on the active
    // sheet, so the id is looked for there and not on the sheet that holds it.
    EXPECT_EQ(error("plot_update", R"({"plot_id":)" + id_text(id) + R"(,"toml":"[plot]"})"),
              "Plot " + id_text(id) + " not found on this sheet");
    EXPECT_EQ(error("plot_update", R"({"plot_id":)" + id_text(id) + R"(,"toml":"[plot]","sheet":"Nowhere"})"),
              "Sheet 'Nowhere' not found");
    EXPECT_EQ(ok("plot_list", "{}").as_array().size(), 0u);
    // Named outright, the first sheet is still reached while another is active, and its plot is
    // still there.
    EXPECT_EQ(ok("plot_list", R"({"sheet":"sheet 1"})").as_array().size(), 1u);
}

TEST_F(AssistantPlots, ExportSizesCacheInlineAndPath) {
    const uint64_t id = create(kPointsByName);
    // Left without its closing brace on purpose: each call below adds its own options and closes
    // the object.
    const std::string plot = R"({"plot_id":)" + id_text(id);
    // With no width or height the stored picture is returned as it is, so size and bytes must
    // equal those of the cached render.
    json::Value cached = ok("plot_export", plot + "}");
    EXPECT_TRUE(cached.find("from_cache")->as_bool());
    const datatable::PlotRender& render = active_sheet().read().plots.render_cache.at(id);
    EXPECT_EQ(cached.find("width")->as_i64(), int64_t{render.width});
    EXPECT_EQ(cached.find("height")->as_i64(), int64_t{render.height});
    EXPECT_EQ(cached.find("svg")->as_string(), *render.svg);  // the card's bytes
    EXPECT_EQ(cached.find("byte_size")->as_i64(), static_cast<int64_t>(render.svg->size()));
    EXPECT_EQ(cached.find("format")->as_string(), "svg");

    // Giving just one side is enough to bypass the cache. The side left out takes the export's own
    // default, 800 wide, and not the plot's stored 700.
    json::Value tall = ok("plot_export", plot + R"(,"height":300})");
    EXPECT_EQ(tall.find("width")->as_i64(), 800);
    EXPECT_EQ(tall.find("height")->as_i64(), 300);
    EXPECT_FALSE(tall.find("from_cache")->as_bool());

    // Without inline picture and without a path the answer holds only the facts about the picture,
    // such as its size.
    json::Value bare = ok("plot_export", plot + R"(,"inline":false})");
    EXPECT_EQ(bare.find("svg"), nullptr);
    EXPECT_EQ(bare.find("path"), nullptr);

    const std::filesystem::path file = test_home.path() / "plot.svg";
    // No size is given, so the file must hold the cached picture byte for byte.
    json::Value written = ok("plot_export", plot + R"(,"inline":false,"path":")" + file.string() + "\"}");
    EXPECT_EQ(written.find("path")->as_string(), file.string());
    std::ifstream in(file);
    std::stringstream bytes;
    bytes << in.rdbuf();
    EXPECT_EQ(bytes.str(), *render.svg);

    // Two folders on this path do not exist. The export does not make them; it reports the
    // system's reason after its own prefix.
    const std::string missing = (test_home.path() / "no" / "such" / "plot.svg").string();
    const std::string refused = error("plot_export", plot + R"(,"path":")" + missing + "\"}");
    EXPECT_EQ(refused.rfind("Failed to write '" + missing + "': ", 0), 0u) << refused;
    EXPECT_NE(refused.find("No such file or directory"), std::string::npos) << refused;
    EXPECT_EQ(error("plot_export", R"({"plot_id":999999})"), "Plot 999999 not found");
    // A given size takes the route that draws afresh, which must refuse an unknown id with the
    // same words as the cached route above.
    EXPECT_EQ(error("plot_export", R"({"plot_id":999999,"width":10})"), "Plot 999999 not found");
}

// An export that fails half way (the file size limit, which binds root
// too) keeps the picture written before whole, and leaves no temporary.
TEST_F(AssistantPlots, FailedExportKeepsTheOldFile) {
    const uint64_t id = create(kPointsByName);
    const std::filesystem::path folder = test_home.path() / "exports";
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / "plot.svg";
    {
        // The unnamed stream closes at the end of the statement, so the old picture is on disk
        // before the limit is set.
        std::ofstream(file, std::ios::binary) << "<svg>old</svg>";
    }
    rlimit old_limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    // By default this signal ends the process when a write passes the limit. Ignored, the write
    // fails with an error instead, which the export can report.
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old_limit;
    // 64 bytes are more than the 14 of the old file but less than a real picture, so the export
    // starts writing and then fails. Only the soft limit is lowered, which lets it be raised again
    // without special rights.
    small.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The limit holds for the whole process, so it is in force for this one call and lifted
    // straight after, before any check writes output.
    ToolAnswer a = call("plot_export", R"({"plot_id":)" + id_text(id) + R"(,"inline":false,"path":")" + file.string() + "\"}");
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    // Put back only after the limit is lifted; the other way round, a write in between could end
    // the test program.
    std::signal(SIGXFSZ, old_handler);
    EXPECT_TRUE(a.error);
    EXPECT_EQ(a.text.rfind("Failed to write '" + file.string() + "': ", 0), 0u) << a.text;
    std::ifstream in(file);
    std::stringstream bytes;
    bytes << in.rdbuf();
    EXPECT_EQ(bytes.str(), "<svg>old</svg>");
    // Counts what is in the folder: one entry is the old picture alone, two would mean a temporary
    // was left behind.
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++files;
    EXPECT_EQ(files, 1u);
}

TEST_F(AssistantPlots, PreviewStoresNothing) {
    json::Value v = ok("plot_render_preview", std::string(R"({"toml":")") + kPointsByName + R"(","width":640})");
    // Three members are copied into a new object so they can be compared as one text without the
    // long svg. With only a width given, the height falls back to 500.
    EXPECT_EQ(json::to_string(json::Value(json::Object{{"format", v.find("format")->as_string()},
                                                       {"width", *v.find("width")->as_i64()},
                                                       {"height", *v.find("height")->as_i64()}})),
              R"({"format":"svg","width":640,"height":500})");
    EXPECT_EQ(v.find("byte_size")->as_i64(), static_cast<int64_t>(v.find("svg")->as_string().size()));
    EXPECT_EQ(v.find("warning"), nullptr);
    EXPECT_TRUE(active_sheet().read().plots.list.empty());

    // Text that does not parse is refused here with the parser's error, whereas plot_create would
    // keep it on the sheet.
    EXPECT_EQ(error("plot_render_preview", R"({"toml":"[[layer"})").rfind("toml parse error: ", 0), 0u);
    EXPECT_TRUE(active_sheet().read().plots.list.empty());
}

// A plot that maps no real column draws its canvas, panel, grid and axes
// but nothing from data: the preview and the created plot say so; plots
// that draw points, bars or a line do not.
TEST_F(AssistantPlots, NoDataWarningWhenTheLayersDrawNothing) {
    const std::string warning = "Plot rendered with no data \u2014 check that aesthetic mappings reference real column "
                                "headers from the sheet or valid A1 ranges (e.g. `x = \"A2:A102\"`).";
    struct Case {
        const char* toml;
        bool warns;
    };
    // The first case names headers the sheet lacks, the second uses well-formed ranges in empty
    // columns; both leave nothing to draw. The rest cover names and ranges that reach the numbers,
    // with a different mark each.
    const Case cases[] = {
        {R"([[layer]]\nmark = \"points\"\n[layer.aes]\nx = \"nope\"\ny = \"none\"\n)", true},
        {R"([[layer]]\nmark = \"line\"\n[layer.aes]\nx = \"Z2:Z9\"\ny = \"Y2:Y9\"\n)", true},
        {kPointsByName, false},
        {R"([[layer]]\nmark = \"bar\"\n[layer.aes]\nx = \"x\"\ny = \"y\"\n)", false},
        {R"([[layer]]\nmark = \"line\"\n[layer.aes]\nx = \"A2:A4\"\ny = \"B2:B4\"\n)", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.toml);
        json::Value preview = ok("plot_render_preview", std::string(R"({"toml":")") + c.toml + "\"}");
        const json::Value* w = preview.find("warning");
        if (c.warns) {
            ASSERT_NE(w, nullptr);
            EXPECT_EQ(w->as_string(), warning);
        } else {
            EXPECT_EQ(w, nullptr);
        }
        // The warning comes with a success: ok() also demands that the plots with no data are
        // created without an error.
        json::Value created = ok("plot_create", std::string(R"({"toml":")") + c.toml + "\"}");
        EXPECT_EQ(created.find("warning") != nullptr, c.warns);
    }
}

TEST_F(AssistantPlots, SuggestFromTheSheetsColumns) {
    // One column of each kind: Region is text, Units and Price are numbers, Day holds dates.
    // Together they bring out every form of suggestion tested here.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.create_rows_sheet("Sales", {"Region", "Units", "Price", "Day"},
                            {{"north", "3", "2.5", "2024-01-31"},
                             {"south", "4", "1", "2024-02-29"}},
                            cx);
    });
    dispatcher->run_until_parked();
    json::Value v = ok("plot_suggest", "{}");
    EXPECT_EQ(v.find("sheet")->as_string(), "Sales");
    // The header row names the columns: it is no value of them.
    const json::Array& all = v.find("suggestions")->as_array();
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all[0].find("rationale")->as_string(), "Histogram of `Units` \u2014 its sole numeric column.");
    EXPECT_EQ(all[1].find("rationale")->as_string(), "Scatter of `Price` against `Units` \u2014 both numeric.");
    EXPECT_EQ(all[4].find("sheet")->as_string(), "Sales");

    // A limit of 0 still gives one suggestion, the first of the full list. The sheet name again
    // matches in another case.
    json::Value one = ok("plot_suggest", R"({"limit":0,"sheet":"SALES"})");
    ASSERT_EQ(one.find("suggestions")->as_array().size(), 1u);
    EXPECT_EQ(json::to_string(one.find("suggestions")->as_array()[0]), json::to_string(all[0]));
    EXPECT_EQ(error("plot_suggest", R"({"sheet":"Nowhere"})"), "Sheet 'Nowhere' not found");
    // Replaces the panes with a single empty one, so no sheet is active and the tools that fall
    // back on the active sheet have nothing to work on.
    with([](VantorApp& a, ui::Context<VantorApp>&) { a.workspace.panes = {Pane{}}; });
    EXPECT_EQ(error("plot_suggest", "{}"), "No active sheet");
    EXPECT_EQ(error("plot_list", "{}"), "No active sheet");
}

TEST_F(AssistantPlots, DeleteRemovesOneAndRefusesAnUnknownId) {
    const SheetHandle sheet = active_sheet();
    const uint64_t a = create(kPointsByName);
    const uint64_t b = create(kPointsByName);
    // The two creates marked the sheet modified. Cleared here, the mark shows that the refused
    // delete leaves it alone and the real one sets it.
    sheet.update(app, [](DataTable& t, ui::Context<DataTable>&) { t.edit.modified = false; });
    EXPECT_EQ(error("plot_delete", R"({"plot_id":999999})"), "Plot 999999 not found");
    EXPECT_EQ(sheet.read().plots.list.size(), 2u);
    EXPECT_FALSE(sheet.read().edit.modified);

    EXPECT_EQ(json::to_string(ok("plot_delete", R"({"plot_id":)" + id_text(a) + "}")), R"({"deleted":)" + id_text(a) + "}");
    ASSERT_EQ(sheet.read().plots.list.size(), 1u);
    EXPECT_EQ(sheet.read().plots.list[0].id, b);
    EXPECT_FALSE(sheet.read().plots.render_cache.count(a));
    EXPECT_TRUE(sheet.read().edit.modified);
    // The remaining plot was number 2 and is now 1: numbers follow the place in the list, while
    // its id stays as it was.
    EXPECT_EQ(ok("plot_list", "{}").as_array()[0].find("number")->as_i64(), 1);
}

// The editor open on a plot the assistant deletes closes with it; an editor
// open on another plot stays with that one.
TEST_F(AssistantPlots, DeletingTheEditedPlotClosesItsEditor) {
    const SheetHandle sheet = active_sheet();
    const uint64_t a = create(kPointsByName);
    const uint64_t b = create(kPointsByName);
    with([&](VantorApp& app, ui::Context<VantorApp>& cx) { app.open_plot_editor(0, b, cx); });
    ok("plot_delete", R"({"plot_id":)" + id_text(a) + "}");
    EXPECT_TRUE(state().side_panels.plot_editor.open);
    // Must hold before the next line reads through the optional.
    ASSERT_TRUE(state().plot_editor.active_plot);
    EXPECT_EQ(state().plot_editor.active_plot->second, b);

    ok("plot_delete", R"({"plot_id":)" + id_text(b) + "}");
    EXPECT_FALSE(state().side_panels.plot_editor.open);
    EXPECT_FALSE(state().plot_editor.active_plot);
    EXPECT_TRUE(sheet.read().plots.list.empty());
    // A plot made afterwards is not taken for the deleted one.
    const uint64_t c = create(kPointsByName);
    // With no plot active, a builder edit has nothing to write to. If the editor still pointed at
    // the old place in the list, alpha would turn up in the new plot, now the only one there.
    with([&](VantorApp& app, ui::Context<VantorApp>& cx) { app.apply_builder_field_value(0, "params.alpha", "0.5", cx); });
    EXPECT_EQ(stored(sheet, c)->source.find("alpha"), std::string::npos) << stored(sheet, c)->source;
}

TEST_F(AssistantPlots, ServerToolsOfTheGroupAnswerThemselves) {
    // These go through call() and not ok(), because the help text and the word "valid" are not
    // JSON.
    ToolAnswer help = call("plot_help");
    EXPECT_FALSE(help.error);
    EXPECT_EQ(help.text.rfind("\n# Zorbel Plot DSL", 0), 0u);
    ToolAnswer info = call("plot_mark_info", R"({"mark":"points"})");
    EXPECT_FALSE(info.error);
    EXPECT_EQ(info.text.rfind("{\n  \"mark\": \"points\",", 0), 0u);
    ToolAnswer valid = call("plot_validate", R"({"toml":"[plot]"})");
    EXPECT_FALSE(valid.error);
    EXPECT_EQ(valid.text, "valid");
    // The missing parameter is named by the check on the arguments; the toml alone does not say
    // which plot is meant.
    EXPECT_EQ(error("plot_update", R"({"toml":"[plot]"})"), "Tool 'plot_update' missing required parameter(s): plot_id");
}

// ---- suggestions from column kinds

TEST(PlotSuggest, KindsOrderAndLimit) {
    const std::vector<std::string> names = {"Region", "Units", "Price", "Day"};
    // Data rows only, with the headers passed apart in names. The tool test above must reach the
    // same suggestions from a real sheet.
    const TextRows rows = {{"north", "3", "2.5", "2024-01-31"}, {"south", "4", "1", "2024-02-29"}};
    std::vector<json::Value> all = tool_plot_suggest("S", names, rows, 5);
    ASSERT_EQ(all.size(), 5u);
    std::vector<std::string> rationales;
    for (const json::Value& s : all) rationales.push_back(s.find("rationale")->as_string());
    // The order is fixed: histogram, scatter, line, bar, boxplot. Where one number column is
    // needed the first, Units, is taken; the scatter adds the second, Price.
    EXPECT_EQ(rationales, (std::vector<std::string>{
                              "Histogram of `Units` \u2014 its sole numeric column.",
                              "Scatter of `Price` against `Units` \u2014 both numeric.",
                              "Line of `Units` over `Day` \u2014 time series.",
                              "Bar of summed `Units` per `Region`.",
                              "Boxplot of `Units` distribution split by `Region`.",
                          }));
    // Ranges come from a column's position and not its name: Units is second and gives B:B, Price
    // is third and gives C:C. The sheet's name goes along, so a suggestion can be used without
    // asking again.
    EXPECT_EQ(json::to_string(all[1]),
              R"({"rationale":"Scatter of `Price` against `Units` — both numeric.","toml":"[canvas]\nwidth = 800\n)"
              R"(height = 500\ntitle = \"Price vs Units\"\n\n[[layer]]\nmark = \"points\"\n[layer.aes]\nx = \"B:B\"\n)"
              R"(y = \"C:C\"\n","sheet":"S"})");
    EXPECT_EQ(all[3].find("toml")->as_string(),
              "[canvas]\nwidth = 800\nheight = 500\ntitle = \"Units by Region\"\n\n[[layer]]\nmark = \"bars\"\n"
              "[layer.stat]\ny = \"sum\"\n[layer.aes]\nx = \"A:A\"\ny = \"B:B\"\n");
    EXPECT_EQ(tool_plot_suggest("S", names, rows, 2).size(), 2u);
}

// The counts show which kinds were found. A lone number column gives just the histogram, and an
// empty cell does not spoil it; one word among numbers does. A text column beside a number column
// gives three: histogram, bar and boxplot. Text and dates without numbers give none.
TEST(PlotSuggest, ColumnKinds) {
    struct Case {
        std::vector<std::string> names;
        TextRows rows;
        size_t count;
    } cases[] = {
        {{"d"}, {{"1"}, {"2.5"}, {""}}, 1},                // decimal
        {{"m"}, {{"1"}, {"abc"}}, 0},                      // mixed
        {{"t", "d"}, {{"a", "2024-01-01"}}, 0},            // text and dates alone
        {{"short", "n"}, {{"x"}, {"x", "1"}}, 3},          // a short row counts as empty
        {{}, {}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(tool_plot_suggest("S", c.names, c.rows, 5).size(), c.count) << c.names.size();

    // Only the first 500 rows decide.
    TextRows late(kSuggestRowScan, std::vector<std::string>{""});
    // The number lands just behind the scanned rows, which are all empty, so the column has no
    // kind and nothing is suggested.
    late.push_back({"7"});
    EXPECT_TRUE(tool_plot_suggest("S", {"n"}, late, 5).empty());
    // With one empty row gone, the number moves up into the last scanned row and the column counts
    // as numeric.
    late.erase(late.begin());
    EXPECT_EQ(tool_plot_suggest("S", {"n"}, late, 5).size(), 1u);
}

TEST(PlotSuggest, QuotedHeaderStaysValidToml) {
    // The header holds quotes, a backslash and a tab, and it ends up in the title, a double-quoted
    // TOML string. Unescaped, its first quote would end the title early and the text would no
    // longer parse.
    std::vector<json::Value> s = tool_plot_suggest("S", {"say \"hi\"\\\t"}, {{"1"}}, 5);
    ASSERT_EQ(s.size(), 1u);
    const std::string toml = s[0].find("toml")->as_string();
    EXPECT_NE(toml.find(R"(title = "Distribution of say \"hi\"\\\t")"), std::string::npos) << toml;
}

}  // namespace
}  // namespace vantorix::testing
