// The mark pictures: the theme they are drawn in, the per-thread cache, and
// a picture for every kind the chart menu offers.
#include <gtest/gtest.h>

#include <set>

#include "src/plots/mark_thumbnails.h"
#include "ui-components/format_bar/chart_menu.h"

namespace vantorix::testing {
namespace {

configs::Config config_with_plot_theme(const std::string& id) {
    configs::Config c = configs::Config::defaults();
    c.plot_theme_id = id;
    c.plot_theme = configs::builtin_plot_theme(id, c.custom_themes);
    return c;
}

TEST(MarkThumbnails, TheThemeFollowsTheApplicationsAppearance) {
    const configs::Config dark = config_with_plot_theme("vantor_dark");
    ASSERT_EQ(dark.plot_theme.appearance, configs::Appearance::Dark);
    // A dark plot theme in a light application: the built-in light one.
    const mark_thumbnails::ThumbnailTheme light_app = mark_thumbnails::thumbnail_theme(dark, false);
    EXPECT_EQ(light_app.name, "vantor_light");
    EXPECT_EQ(light_app.theme, configs::builtin_plot_theme("vantor_light", dark.custom_themes));
    // Both dark: the configured theme under its own id.
    const mark_thumbnails::ThumbnailTheme dark_app = mark_thumbnails::thumbnail_theme(dark, true);
    EXPECT_EQ(dark_app.name, "vantor_dark");
    EXPECT_EQ(dark_app.theme, dark.plot_theme);
    const configs::Config light = config_with_plot_theme("vantor_light");
    EXPECT_EQ(mark_thumbnails::thumbnail_theme(light, true).name, "vantor_dark");
}

TEST(MarkThumbnails, APictureIsDrawnOnceAndKindsWithoutDemoHaveNone) {
    const configs::ResolvedPlotTheme theme = configs::builtin_vantor_light_theme();
    const std::optional<ui::Image> first = mark_thumbnails::render("points", "cache-test", theme);
    ASSERT_TRUE(first);
    const std::optional<ui::Image> again = mark_thumbnails::render("points", "cache-test", theme);
    ASSERT_TRUE(again);
    EXPECT_EQ(first->data(), again->data());  // the same image object
    EXPECT_FALSE(mark_thumbnails::render("bar", "cache-test", theme));
    EXPECT_FALSE(mark_thumbnails::render("bar", "cache-test", theme));
    EXPECT_FALSE(mark_thumbnails::render("geo_region", "cache-test", theme));
    EXPECT_TRUE(mark_thumbnails::render("donut", "cache-test", theme));
    // Alternative names use their mark's demo.
    EXPECT_EQ(mark_thumbnails::demo_source("joyplot"), mark_thumbnails::demo_source("ridgeline"));
    EXPECT_EQ(mark_thumbnails::demo_source("stacked_bar"), mark_thumbnails::demo_source("stacked_bars"));
    EXPECT_FALSE(mark_thumbnails::demo_source("point"));
}

// A picture shows something: not every pixel is the corner's.
bool shows_something(const ui::Image& img) {
    const uint32_t corner = img.pixel(0, 0);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) != corner) return true;
    return false;
}

TEST(MarkThumbnails, EveryKindOfTheChartMenuHasAPictureOf132By80) {
    const configs::ResolvedPlotTheme theme = configs::builtin_vantor_light_theme();
    size_t calls = 0;
    std::set<std::string> asked;
    const std::vector<ui_components::ChartMenuEntry> entries =
        ui_components::chart_menu_entries([&](std::string_view kind) {
            ++calls;
            asked.insert(std::string(kind));
            return mark_thumbnails::render(kind, "menu-test", theme);
        });
    // Drawn once per kind, never for a reference or annotation mark.
    EXPECT_EQ(calls, 37u);
    EXPECT_EQ(asked.size(), 37u);
    for (const char* k : {"abline", "annotate", "highlight", "hline", "label", "segment", "text", "vline"})
        EXPECT_FALSE(asked.count(k)) << k;
    for (const ui_components::ChartMenuEntry& e : entries) {
        ASSERT_TRUE(e.thumbnail) << e.key;
        EXPECT_EQ(e.thumbnail->width(), 132) << e.key;
        EXPECT_EQ(e.thumbnail->height(), 80) << e.key;
    }
    // Kinds the plot engine draws show their marks; the others show the
    // empty frame until their marks are drawn.
    for (const ui_components::ChartMenuEntry& e : entries)
        if (e.key == "bars" || e.key == "histogram" || e.key == "line" || e.key == "points")
            EXPECT_TRUE(shows_something(*e.thumbnail)) << e.key;
}

TEST(MarkThumbnails, TheReferenceMarksOfTheBuilderHavePicturesToo) {
    const configs::Config c = configs::Config::defaults();
    const configs::ResolvedPlotTheme theme = configs::builtin_plot_theme("vantor_dark", c.custom_themes);
    for (const char* k : {"abline", "annotate", "highlight", "hline", "label", "segment", "text", "vline"}) {
        const std::optional<ui::Image> img = mark_thumbnails::render(k, "vantor_dark", theme);
        ASSERT_TRUE(img) << k;
        EXPECT_EQ(img->width(), 132) << k;
    }
}

}  // namespace
}  // namespace vantorix::testing
