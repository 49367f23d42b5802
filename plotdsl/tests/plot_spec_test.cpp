/*
 * Checks the defaults of a parsed plot, the lookup of aesthetic names, the insertion rules of the
 * ordered maps, and the kinds and words that values and settings use. Only the first test goes
 * through plot_parse; the others build their values directly, so a failure there does not come
 * from reading a document. The tests share no state and can run in any order.
 */
#include "plotdsl/model/plot_spec.h"

#include <gtest/gtest.h>

#include "plotdsl/parse/toml_parser.h"

namespace plotdsl {
namespace {

TEST(PlotSpec, EmptyDocumentGivesTheDefaults) {
    auto parsed = plot_parse("");
    // The result is dereferenced next, so a failed parse has to end the test here, with the
    // parser's message in the output.
    ASSERT_TRUE(parsed) << parsed.message();
    const PlotSpec& spec = *parsed;
    EXPECT_EQ(spec.width, 600.0f);
    EXPECT_EQ(spec.height, 400.0f);
    // This default has no exact float form, so it is compared within a few rounding steps, while
    // 600 and 400 are exact.
    EXPECT_FLOAT_EQ(spec.font_size, 14.666667f);
    EXPECT_EQ(spec.font_family, "sans-serif");
    EXPECT_EQ(spec.title_align, TitleAlign::Left);
    EXPECT_EQ(spec.legend, LegendPosition::Auto);
    // std::get throws when the variant holds another alternative, so this check has to stop the
    // test first.
    ASSERT_TRUE(std::holds_alternative<CoordCartesian>(spec.coord));
    EXPECT_EQ(std::get<CoordCartesian>(spec.coord), CoordCartesian{});
    EXPECT_FALSE(spec.facet);
    EXPECT_FALSE(spec.theme);
    EXPECT_FALSE(spec.title);
    EXPECT_FALSE(spec.background);
    EXPECT_FALSE(spec.x_label);
    EXPECT_TRUE(spec.aes.empty());
    EXPECT_TRUE(spec.layers.empty());
    EXPECT_TRUE(spec.scales.empty());
    EXPECT_TRUE(spec.extra_y_axes.empty());
    EXPECT_TRUE(spec.diagnostics.empty());
    EXPECT_TRUE(spec.theme_overrides.empty());
    EXPECT_FALSE(spec.hide_x_axis);
    EXPECT_FALSE(spec.hide_y_axis);
    EXPECT_EQ(spec.frame_insets, (std::array<float, 4>{52, 52, 40, 50}));
    // Comparing whole objects ties the parser to the struct: a default changed in only one of the
    // two fails here, even for a compared field not listed above.
    EXPECT_EQ(spec, PlotSpec{});
}

TEST(AesKey, NamesSelectChannelsExactly) {
    struct Case {
        const char* name;
        AesChannel channel;
    };
    // Aliases such as "lng" and "longitude" share one channel. Case and spaces count, so "X" and
    // "lat " fall through to Custom, as does the empty name.
    const Case cases[] = {
        {"x", AesChannel::X},           {"y", AesChannel::Y},
        {"fill", AesChannel::Fill},     {"stroke", AesChannel::Stroke},
        {"size", AesChannel::Size},     {"shape", AesChannel::Shape},
        {"alpha", AesChannel::Alpha},   {"linetype", AesChannel::Linetype},
        {"label", AesChannel::Label},   {"weight", AesChannel::Weight},
        {"group", AesChannel::Group},   {"lon", AesChannel::Lon},
        {"lng", AesChannel::Lon},       {"longitude", AesChannel::Lon},
        {"lat", AesChannel::Lat},       {"latitude", AesChannel::Lat},
        {"feature_id", AesChannel::FeatureId}, {"value", AesChannel::Value},
        {"Lon", AesChannel::Custom},    {"X", AesChannel::Custom},
        {"color", AesChannel::Custom},  {"xmin", AesChannel::Custom},
        {"", AesChannel::Custom},       {"lat ", AesChannel::Custom},
    };
    for (const Case& c : cases) {
        const AesKey key = aes_key_from_name(c.name);
        EXPECT_EQ(key.channel, c.channel) << c.name;
        // A custom key keeps its spelling unchanged, including the trailing space of "lat ".
        if (c.channel == AesChannel::Custom) {
            EXPECT_EQ(key.custom, c.name);
        }
    }
    // name() gives the channel's own name, so the alias is lost: "lng" becomes Lon and reads back
    // as "lon". Custom names come back as given.
    EXPECT_EQ(aes_key_from_name("lng").name(), "lon");
    EXPECT_EQ(aes_key_from_name("latitude").name(), "lat");
    EXPECT_EQ(aes_key_from_name("yend").name(), "yend");
    EXPECT_EQ(aes_key_from_name("lng"), aes_key_from_name("longitude"));
    EXPECT_NE(aes_key_from_name("Lon"), aes_key_from_name("lon"));
    EXPECT_EQ(aes_key_from_name("z"), AesKey::custom_name("z"));
    EXPECT_NE(AesKey::custom_name("z"), AesKey::custom_name("w"));
}

TEST(AesMap, InsertingAKeyAgainKeepsItsFirstPosition) {
    AesMap map;
    map.insert(AesChannel::X, AesValue(PlotValue(1.0)));
    map.insert(AesChannel::Y, AesValue(PlotValue(2.0)));
    map.insert(AesKey::custom_name("ymin"), AesValue(PlotValue(3.0)));
    // The second X replaces the value in slot 0, here even a number by a text, and adds no entry,
    // so the size stays 3.
    map.insert(AesChannel::X, AesValue(PlotValue("second")));
    ASSERT_EQ(map.size(), 3u);
    EXPECT_EQ(map[0].first, AesKey(AesChannel::X));
    EXPECT_EQ(std::get<PlotValue>(map[0].second), PlotValue("second"));
    EXPECT_EQ(map[1].first, AesKey(AesChannel::Y));
    EXPECT_EQ(map[2].first, AesKey::custom_name("ymin"));
    // Both names belong to the Custom channel, so the lookup must compare the text as well to tell
    // "ymin" from "ymax".
    ASSERT_TRUE(map.find(AesKey::custom_name("ymin")));
    EXPECT_FALSE(map.find(AesKey::custom_name("ymax")));

    ParamMap params;
    params.insert("size", PlotValue(5.0));
    params.insert("fill", PlotValue("red"));
    // The same rule holds for plain string keys: "size" stays at index 0 and now holds 7.0, with
    // "fill" still second.
    params.insert("size", PlotValue(7.0));
    ASSERT_EQ(params.size(), 2u);
    EXPECT_EQ(params[0].first, "size");
    EXPECT_EQ(params[0].second, PlotValue(7.0));
    EXPECT_TRUE(params.contains(std::string_view("fill")));
}

TEST(PlotValue, TagsAreTheStoredNumbers) {
    EXPECT_EQ(PlotValue("a").kind(), PlotValue::Kind::Text);
    EXPECT_EQ(PlotValue(1.5).kind(), PlotValue::Kind::Number);
    EXPECT_EQ(PlotValue(true).kind(), PlotValue::Kind::Bool);
    EXPECT_EQ(PlotValue(Word{"a"}).kind(), PlotValue::Kind::Word);
    EXPECT_EQ(PlotValue(PlotValue::List{}).kind(), PlotValue::Kind::List);
    // The numeric value is fixed too, so placing a new kind before Word would break this.
    EXPECT_EQ(static_cast<int>(PlotValue(Word{"a"}).kind()), 3);
    // A Word carries text like Text but is a different value.
    EXPECT_NE(PlotValue(Word{"a"}), PlotValue("a"));
    EXPECT_EQ(*PlotValue(Word{"a"}).any_text(), "a");
    // text() gives null for a Word, so callers must check the pointer before reading it;
    // any_text() reaches the characters.
    EXPECT_EQ(PlotValue(Word{"a"}).text(), nullptr);
}

TEST(CanvasWords, ReadExactly) {
    EXPECT_EQ(parse_title_align("center"), TitleAlign::Center);
    // An unmatched word gives an empty result, not a default alignment, and a capital letter is
    // enough to miss.
    EXPECT_FALSE(parse_title_align("Center"));
    EXPECT_EQ(parse_legend_position("none"), LegendPosition::None);
    EXPECT_EQ(static_cast<int>(LegendPosition::None), 5);
    EXPECT_FALSE(parse_legend_position("hidden"));
    EXPECT_EQ(legend_position_name(LegendPosition::Bottom), "bottom");
    EXPECT_EQ(title_align_name(TitleAlign::Right), "right");
}

}  // namespace
}  // namespace plotdsl
