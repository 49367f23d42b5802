// The icon set: exact-path loading, listing, and every drawing a valid SVG
// in the set's one drawing style.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QSvgRenderer>

#include <string>

#include "icons/icon_assets.h"
#include "platform/ui/assets.h"
#include "platform/ui/window.h"

namespace icons {
namespace {

// The misses fail at different points: "icons/x" and the 32-character ".svgz" path are outside the
// length limits, while "icons/X.svg" passes them and fails the text comparison.
TEST(IconAssets, LoadsOnlyExactAssetPaths) {
    const struct {
        const char* path;
        bool found;
    } cases[] = {
        {"icons/x.svg", true},                       // the shortest path
        {"icons/align-vertical-bottom.svg", true},   // one of the two longest
        {"icons/text-align-justify.svg", true},
        {"icons/zorbel.svg", true},
        {"icons/X.svg", false},
        {"icons/x", false},
        {"/icons/x.svg", false},
        {"icons//x.svg", false},
        {"icons/x.svg ", false},
        {"x.svg", false},
        {"", false},
        {"icons/align-vertical-bottom.svgz", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IconAssets::load(c.path).has_value(), c.found) << c.path;
    // Dereferencing is fine only because the table above expects this path to be found.
    EXPECT_EQ(*IconAssets::load("icons/x.svg"), IconAssets::document(IconName::X));
}

TEST(IconAssets, ListsTheSetForTheFolderOnly) {
    const auto all = IconAssets::list("icons");
    // ASSERT leaves the test on a mismatch, so front() and back() below are not called on an empty
    // list.
    ASSERT_EQ(all.size(), 105u);
    EXPECT_EQ(IconAssets::list("icons/"), all);
    EXPECT_EQ(all.front(), "icons/a-arrow-down.svg");
    EXPECT_EQ(all.back(), "icons/x.svg");
    EXPECT_TRUE(IconAssets::list("").empty());
    EXPECT_TRUE(IconAssets::list("icons/sub").empty());
    EXPECT_TRUE(IconAssets::list("Icons").empty());
    // Walks paths, members and documents in step, so a table out of order shows up here, as does a
    // path that load's length limits would reject.
    for (size_t i = 0; i < all.size(); ++i) {
        const auto icon = static_cast<IconName>(i);
        EXPECT_EQ(icon_path(icon), all[i]);
        EXPECT_EQ(IconAssets::load(all[i]), IconAssets::document(icon)) << all[i];
    }
    // These two names cannot be derived from the enumerator by one simple rule: CoinsStack gains a
    // hyphen between words, Grid2x2 before a digit.
    EXPECT_EQ(icon_path(IconName::CoinsStack), "icons/coins-stack.svg");
    EXPECT_EQ(icon_path(IconName::Grid2x2), "icons/grid-2x2.svg");
}

TEST(IconAssets, EveryDrawingParsesInTheSharedStyle) {
    ui::ensure_platform();
    for (std::string_view path : IconAssets::list("icons")) {
        const std::string_view doc = *IconAssets::load(path);
        // The size is passed along because a string_view does not promise a terminating zero.
        QSvgRenderer renderer(QByteArray(doc.data(), static_cast<qsizetype>(doc.size())));
        EXPECT_TRUE(renderer.isValid()) << path;
        EXPECT_EQ(renderer.viewBoxF(), QRectF(0, 0, 24, 24)) << path;
        // This is a plain text search, so the attributes must be spelled exactly so, double quotes
        // included; it does not check which element carries them.
        for (const char* attribute : {"fill=\"none\"", "stroke=\"currentColor\"", "stroke-width=\"2\"",
                                      "stroke-linecap=\"round\"", "stroke-linejoin=\"round\""})
            EXPECT_NE(doc.find(attribute), std::string_view::npos) << path << " lacks " << attribute;
    }
}

TEST(IconAssets, TheUiLayerLoadsIconsThroughTheProvider) {
    ui::AssetSource assets;
    IconAssets::install(assets);
    auto bytes = assets.load("icons/plus.svg");
    ASSERT_TRUE(bytes);
    // The first star opens the load result, the second reaches the bytes it holds.
    EXPECT_EQ(**bytes, IconAssets::document(IconName::Plus));
    EXPECT_FALSE(assets.load("icons/Plus.svg"));
}

}  // namespace
}  // namespace icons
