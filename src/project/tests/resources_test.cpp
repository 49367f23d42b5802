// Project resources through the window: files dropped on it, their names,
// types and cards, rename and delete, a Paper that uses one, a save and
// reopen, the size cards and what a live session is sent.

#include <fstream>

#include "platform/core/channel.h"
#include "projectdef/open.h"
#include "src/core/actions.h"
#include "src/project/app_resources.h"
#include "typst-doc/paper_compiler.h"
#include "src/tests/project_fixture.h"

namespace vantorix::testing {
namespace {

// These tests drive resources both through window events and by calling the app directly. Files
// dropped on the window go through the whole path of reading, naming and announcing. Records
// seeded by hand skip it, which lets a test set up name clashes cheaply. Assertions then look at
// the live project state and the message list, so each step has to settle before anything is read.
class Resources : public ProjectFixture {
protected:
    void drop(std::vector<std::string> paths) {
        win().dispatch_file_drop(ui::FileDropEvent{ui::Point{200, 200}, std::move(paths)});
        settle();
    }
    // The stream is a temporary, so it is flushed and closed at the end of that statement, before
    // the returned path can be dropped. Binary mode keeps newline and NUL bytes exactly as given.
    std::string write(const std::string& name, std::string bytes) {
        std::ofstream(file(name), std::ios::binary) << bytes;
        return file(name).string();
    }
    // Appends straight to the kept list, so there is no unique naming, no type and no message. The
    // size has to be taken before the bytes are moved into the shared string.
    void add_record(const std::string& name, std::string bytes) {
        with([&](VantorApp& a, ui::Context<VantorApp>&) {
            projectdef::ResourceRecord r;
            r.name = name;
            r.size = bytes.size();
            r.bytes = std::make_shared<const std::string>(std::move(bytes));
            a.project.kept.resources.push_back(std::move(r));
        });
    }
    // This is a reference into live state, so indexes mean something different after a delete.
    const std::vector<projectdef::ResourceRecord>& records() { return state().project.kept.resources; }
};

TEST(ResourceNames, TypesUniqueNamesAndRefusedNames) {
    // The lookup ignores case. An absent or unknown extension yields an empty type, not an error.
    EXPECT_EQ(resource_mime_type(resource_extension("Photo.JPG")), "image/jpeg");
    EXPECT_EQ(resource_mime_type(resource_extension("README")), "");
    EXPECT_EQ(resource_mime_type(resource_extension("data.parquet")), "");
    EXPECT_EQ(resource_mime_type(resource_extension(".png")), "image/png");
    std::vector<projectdef::ResourceRecord> records(2);
    records[0].name = "logo.png";
    records[1].name = "a.png";
    records[1].folder = "img";
    EXPECT_EQ(unique_resource_name("logo.png", records), "logo 2.png");
    // The existing a.png sits in folder img and still counts as taken, so names are unique across
    // folders.
    EXPECT_EQ(unique_resource_name("a.png", records), "a 2.png");
    records[0].name = "archive.tar.gz";
    // Only the last dot splits off the extension, so the number lands before .gz and not before
    // .tar.gz.
    EXPECT_EQ(unique_resource_name("archive.tar.gz", records), "archive.tar 2.gz");
    records[0].name = ".env";
    // A leading dot does not start an extension for numbering, although the type lookup above does
    // read .png as one.
    EXPECT_EQ(unique_resource_name(".env", records), ".env 2");
    records[0].name = "a.";
    EXPECT_EQ(unique_resource_name("a.", records), "a 2.");
    // A slash becomes a dash, so a name cannot turn into a path. That is also why "/" alone is
    // accepted, as "-".
    EXPECT_EQ(sanitize_resource_name("img/logo.png"), "img-logo.png");
    for (const char* refused : {"", ".", ".."}) EXPECT_EQ(sanitize_resource_name(refused), std::nullopt) << refused;
    EXPECT_EQ(sanitize_resource_name("/"), "-");
}

// Two seeded records hold logo.png and logo 2.png, so the dropped logo.png has to become logo
// 3.png. That third record, index 2, is then followed through compile, rename and delete.
TEST_F(Resources, ADroppedFileBecomesAResourceAPaperCanUse) {
    add_record("logo.png", "one");
    add_record("logo 2.png", "two");
    // A 1 x 1 PNG, so that the Paper's image decodes.
    const std::string png(
        "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0\x1f\x15\xc4\x89\0\0\0\x0bIDAT"
        "\x78\x9c\x63\x60\0\x02\0\0\x05\0\x01\x7a\x5e\xab\x3f\0\0\0\0IEND\xae\x42\x60\x82",
        68);
    std::filesystem::create_directories(folder.path / "in");
    std::ofstream(folder.path / "in" / "logo.png", std::ios::binary) << png;
    drop({(folder.path / "in" / "logo.png").string()});
    ASSERT_EQ(records().size(), 3u);
    EXPECT_EQ(records()[2].name, "logo 3.png");
    EXPECT_EQ(records()[2].mime, "image/png");
    EXPECT_EQ(messages().back(), "Added logo 3.png to Resources \u2014 reference it as /Resources/logo 3.png");
    EXPECT_TRUE(state().has_unsaved_changes(app));
    const auto files = state().resource_files();
    ASSERT_EQ(files.size(), 3u);
    // The path here has no leading slash, while Typst source and the message write /Resources/.
    EXPECT_EQ(files[2].first, "Resources/logo 3.png");
    EXPECT_EQ(*files[2].second, png);
    // A Paper's compile gets the file under the path its source names.
    win().dispatch_action(ui::Action(zorbel::NewTypstTab));
    settle();
    const ui::Entity<TypstTab>* paper = state().workspace.panes.at(0).tabs.back().paper();
    ASSERT_NE(paper, nullptr);
    const PaperCompileJob job = state().paper_compile_job(paper->read(), PlotThemeSetting{}, nullptr, nullptr, nullptr);
    bool found = false;
    // The bytes pointer is checked before it is compared, and the match is on content as well as
    // path.
    for (const auto& [path, bytes] : job.files) found = found || (path == "Resources/logo 3.png" && bytes && *bytes == png);
    EXPECT_TRUE(found);
    // The window's compiler draws it; a name that is no resource fails.
    auto compiler = with([](VantorApp& a, ui::Context<VantorApp>&) { return a.paper_compiler_handle(); });
    // Both sources compile against the same job files and differ only in the number, so the second
    // failure comes from the missing name.
    for (const auto& [source, compiles] : {std::pair{"#image(\"/Resources/logo 3.png\", width: 2cm)", true},
                                           std::pair{"#image(\"/Resources/logo 4.png\", width: 2cm)", false}}) {
        typst_doc::CompileOutput out = compiler->compile(typst_doc::PaperWorld::make(source, job.sources, job.files));
        EXPECT_EQ(static_cast<bool>(out.paper), compiles) << source;
        // EXPECT does not stop the test, so the pointer is tested again before its pages are read.
        if (compiles && out.paper) {
            ASSERT_FALSE(out.paper->page_svgs.empty());
            EXPECT_NE(out.paper->page_svgs[0].find("<image"), std::string::npos) << "the page draws the image";
        }
    }

    // Rename to its own name: nothing; to b.svg: the type follows.
    act([&](VantorApp& a, ui::Context<VantorApp>& cx) {
        // Saving first clears the dirty flag, so a rename that wrongly counted as a change would
        // show up below.
        a.mark_project_saved(cx);
        a.rename_resource(2, "logo 3.png", cx);
    });
    EXPECT_FALSE(state().project.dirty);
    act([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.rename_resource(2, "b.svg", cx); });
    EXPECT_EQ(records()[2].name, "b.svg");
    EXPECT_EQ(records()[2].mime, "image/svg+xml");
    EXPECT_TRUE(state().project.dirty);
    // The refused names leave the record as it is.
    for (const char* refused : {"..", ".", ""}) {
        act([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.rename_resource(2, refused, cx); });
        EXPECT_EQ(records()[2].name, "b.svg") << refused;
    }
    // Record 2 already holds b.svg, so record 0 is given a number instead of being refused.
    act([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.rename_resource(0, "b.svg", cx); });
    EXPECT_EQ(records()[0].name, "b 2.svg");
    act([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.delete_resource(2, cx); });
    EXPECT_EQ(messages().back(), "Deleted resource b.svg");
    ASSERT_EQ(records().size(), 2u);
    // Only indexes 0 and 1 remain, so 5 is out of range and has to leave the list alone.
    act([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.delete_resource(5, cx); });
    EXPECT_EQ(records().size(), 2u);
}

TEST_F(Resources, SavedWithTheProjectAndReadBack) {
    // The explicit length of 11 keeps the bytes from the embedded NUL onward, which a plain
    // literal would cut off.
    const std::string bytes("\x89PNG\r\n\x1a\n\0\1\2", 11);
    drop({write("Photo.JPG", bytes), write("README", "read me")});
    ASSERT_EQ(records().size(), 2u);
    EXPECT_EQ(records()[0].mime, "image/jpeg");
    EXPECT_EQ(records()[1].mime, "");
    // The answer has to be queued before the save action asks for a path.
    desktop.answers.push_back(std::vector<std::string>{file("with.vantor").string()});
    win().dispatch_action(ui::Action(zorbel::SaveProject));
    settle();
    // Reading the file back through projectdef checks what reached the disk, not what the app
    // still holds in memory.
    auto opened = projectdef::project_open(file("with.vantor").string(), std::nullopt);
    ASSERT_TRUE(opened) << opened.message();
    ASSERT_EQ(opened->resources.size(), 2u);
    EXPECT_EQ(opened->resources[0].name, "Photo.JPG");
    ASSERT_TRUE(opened->resources[0].bytes);
    EXPECT_EQ(*opened->resources[0].bytes, bytes);
}

TEST_F(Resources, SizeCardsUnreadablePathsAndRefusedNames) {
    // 26214401 is 25 * 1024 * 1024 + 1, one byte over the point where the card changes. Exactly
    // 26214400 still gets the usual card.
    drop({write("big.bin", std::string(26214401, 'x'))});
    EXPECT_EQ(messages().back(), "Added big.bin to Resources (25 MB \u2014 embedded in the project file)");
    drop({write("edge.bin", std::string(26214400, 'x'))});
    EXPECT_EQ(messages().back(), "Added edge.bin to Resources \u2014 reference it as /Resources/edge.bin");
    std::filesystem::create_directories(file("a folder"));
    drop({file("a folder").string()});
    // rfind with position 0 is a prefix test. The reason after the colon is left unchecked.
    EXPECT_EQ(messages().back().rfind("Could not read " + file("a folder").string() + ": ", 0), 0u) << messages().back();
    EXPECT_EQ(records().size(), 2u);
    for (const char* refused : {"..", ".", ""}) {
        std::string got;
        // Unlike a rename, an add with a refused name still goes through, under the fallback name
        // "resource".
        act([&](VantorApp& a, ui::Context<VantorApp>& cx) { got = a.add_resource(refused, "x", cx); });
        EXPECT_EQ(got.rfind("resource", 0), 0u) << refused;
    }
    // The three adds share that fallback, so they become resource, resource 2 and resource 3.
    EXPECT_EQ(records().back().name, "resource 3");
}

TEST_F(Resources, ALiveSessionIsSentWhatFitsAndWarnedOfTheRest) {
    // The test keeps the receiving end, so it can read what the app would send to its peers.
    auto [sender, receiver] = platform::channel<DocOp>();
    with([&](VantorApp& a, ui::Context<VantorApp>&) {
        a.collab.in_session = true;
        a.collab.document_id = "doc";
        a.collab.can_edit = true;
        a.collab.link = std::make_shared<CollabLink>(sender);
    });
    std::string got;
    // 3145728 is 3 * 1024 * 1024, the largest size here that is still sent live.
    act([&](VantorApp& a, ui::Context<VantorApp>& cx) { got = a.add_resource("fits.bin", std::string(3145728, 'a'), cx); });
    auto op = receiver.try_recv().value;
    ASSERT_TRUE(op);
    ASSERT_TRUE(std::holds_alternative<doc_op::ResourceSet>(*op));
    EXPECT_EQ(std::get<doc_op::ResourceSet>(*op).name, "fits.bin");
    EXPECT_EQ(std::get<doc_op::ResourceSet>(*op).bytes.size(), 3145728u);
    const std::size_t before = messages().size();
    act([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.add_resource("past.bin", std::string(3145729, 'a'), cx); });
    // One byte more and nothing is queued, yet the resource is still added locally.
    EXPECT_FALSE(receiver.try_recv());
    const auto m = messages();
    // This guards the index below: the warning and then the Added message must both be new.
    ASSERT_GE(m.size(), before + 2);
    EXPECT_EQ(m[m.size() - 2], "past.bin is too large to sync live \u2014 peers will receive it when they next open the document");
    EXPECT_EQ(m.back(), "Added past.bin to Resources \u2014 reference it as /Resources/past.bin");
    act([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.rename_resource(0, "moved.bin", cx); });
    // past.bin queued nothing, so the next operation is the rename. It carries the old and new
    // names, which is how peers find the record.
    op = receiver.try_recv().value;
    ASSERT_TRUE(op && std::holds_alternative<doc_op::ResourceRename>(*op));
    EXPECT_EQ(std::get<doc_op::ResourceRename>(*op).from, "fits.bin");
    EXPECT_EQ(std::get<doc_op::ResourceRename>(*op).to, "moved.bin");
}

}  // namespace
}  // namespace vantorix::testing
