/*
 * Holds the Markdown documentation of the plot language and picks the text shown for the word
 * under the cursor. Three fixed tables map a bare name to its text, and a handful of keys whose
 * meaning depends on the enclosing table are resolved by code instead. plot_hover cuts the word
 * out of the source, finds the section around it, and asks the lookups in a fixed order until one
 * answers. The lookups return views of string literals, so their results stay valid for the whole
 * run, and nothing here is modified after start-up. An unknown name is an empty optional, which is
 * what lets the lookups be chained.
 */
#include "plotdsl/lsp/plot_docs.h"

#include <array>
#include <utility>

#include "plotdsl/lsp/cursor_context.h"
#include "platform/core/utf8.h"
#include "sheetcore/text_space.h"

namespace plotdsl::lsp {
namespace {

using Row = std::pair<std::string_view, std::string_view>;

// Scans the table from the front and compares names exactly, including case, so "points" is found
// and "Points" is not. The size is a template parameter so that one function serves tables of 29,
// 49 and 41 rows. The view returned points at a literal, not into a temporary.
template <std::size_t N>
std::optional<std::string_view> lookup(const std::array<Row, N>& rows, std::string_view name) {
    for (const Row& row : rows) {
        // The first match ends the scan, so a second row with the same name in one table could not
        // be reached. The row order has no other effect.
        if (row.first == name) return row.second;
    }
    // An empty result, not an empty text, marks an unknown name; callers test it to go on to their
    // next lookup.
    return std::nullopt;
}

// Shared by the x and y rows of kSectionDocs, hence the star in the heading in place of the axis.
// An edit here changes both hovers. A blank line starts a new Markdown paragraph, while a single
// newline does not.
constexpr std::string_view kDiscreteScale =
    "**[scale_*_discrete]**\n"
    "Customise a discrete (categorical) axis scale.\n\n"
    "Keys: `limits` (category order), `labels_rotation`, `hide`.";
constexpr std::string_view kContinuousScale =
    "**[scale_*_continuous]**\n"
    "Customise a continuous axis scale.\n\n"
    "Keys: `limits`, `labels_format`, `labels_rotation`, `breaks_by`, `n_breaks`.";
// Used for both the fill and the stroke variant, so the wording must fit either one.
constexpr std::string_view kStepsScale =
    "**[scale_*_steps]**\n"
    "Binned colour scale: the value range is cut into steps, one colour each.\n\n"
    "Keys: `values` (colour list), `n` (number of steps).";
constexpr std::string_view kManualScale =
    "**[scale_*_manual]**\n"
    "Assign colours to categories by hand.\n\n"
    "Keys: `values` (colour list, in category order), `palette` (a Brewer palette instead).";

// Besides table headers this holds keys and options such as `lon`, `agg` and `projection`. They
// have no row in kKeyDocs, so plot_hover reaches them through its last lookup. Names are stored
// without brackets. The array size must follow the number of rows: too small does not compile, and
// too large leaves rows at the end with an empty name and an empty text.
const std::array<Row, 29> kSectionDocs{{
    {"aes",
     "**[aes]** · global aesthetics\n"
     "Default aesthetic mappings applied to all layers (unless overridden in `[layer.aes]`).\n\n"
     "Keys: `x`, `y`, `fill`, `stroke`, `size`, `shape`, `alpha`, `linetype`, `label`, `weight`, `group`."},
    {"plot",
     "**[plot]**\n"
     "Canvas-level properties: size, labels, title, background, fonts.\n\n"
     "Required fields: none. Optional: `title`, `subtitle`, `x_label`, `y_label`, `width`, `height`, "
     "`background`, `font_family`, `font_size`, `title_align`."},
    {"layer",
     "**[[layer]]**\n"
     "Defines one plot layer (mark + stat + aesthetic mappings).\n\n"
     "Required: `type`. Optional: `stat`, `position`, `tooltip`, hover overrides, mark-specific params, "
     "and a nested `[layer.aes]` block."},
    {"theme",
     "**[theme]**\n"
     "Reference a built-in or user composition by id, or override individual frame / palette / "
     "typography knobs inline.\n\n"
     "Forms:\n"
     "- `theme = \"vantor_light\"` (or `vantor_dark`) — pick a composition.\n"
     "- `[theme]` block with `base = \"vantor_light\"` plus override fields like `panel_bg`, "
     "`mirror_ticks`, `font_family`."},
    {"region",
     "**region** (coord_geo)\n"
     "Which slice of the world the panel renders.\n"
     "Tokens: `\"world\"`, `\"continent:europe\"`, `\"country:USA\"`, `\"user:<id>\"`."},
    {"projection",
     "**projection** (coord_geo)\n"
     "How longitude and latitude are laid onto the panel.\n"
     "*Values:* `\"auto\"`, `\"equirectangular\"`, `\"mercator\"`, `\"albers\"`"},
    {"lon",
     "**lon** (geo_points)\n"
     "Longitude of each point, in degrees east.\n"
     "*Value:* cell range string"},
    {"lat",
     "**lat** (geo_points)\n"
     "Latitude of each point, in degrees north.\n"
     "*Value:* cell range string"},
    {"agg",
     "**agg** (geo_choropleth)\n"
     "How several rows of one region are combined into its value.\n"
     "*Values:* `\"sum\"` (default), `\"mean\"`, `\"count\"`, `\"min\"`, `\"max\"`"},
    {"feature_id",
     "**feature_id** (geo_choropleth)\n"
     "The region names or codes that join each row to a map feature.\n"
     "*Value:* cell range string"},
    {"scale_mode",
     "**scale_mode** (geo_choropleth)\n"
     "How region values are mapped onto the colour ramp.\n"
     "*Values:* `\"linear\"` (default), `\"log\"`, `\"quantile\"`"},
    {"missing_fill",
     "**missing_fill** (geo_choropleth)\n"
     "Fill of the regions that have no value.\n"
     "*Type:* hex color or CSS named color"},
    {"show_subdivisions",
     "**show_subdivisions** (geo_region)\n"
     "Draw the inner boundaries (states, provinces) of the region.\n"
     "*Type:* boolean"},
    {"coord_flip",
     "**[coord_flip]**\n"
     "Swap the x and y axes: horizontal bars, sideways box plots.\n\n"
     "Keys: none."},
    {"coord_cartesian",
     "**[coord_cartesian]**\n"
     "Zoom the panel to fixed limits without dropping data.\n\n"
     "Optional: `xlim`, `ylim`."},
    {"facet_wrap",
     "**[facet_wrap]**\n"
     "One small panel per level of a variable, wrapped into rows.\n\n"
     "Required: `facets`. Optional: `ncol`, `nrow`, `scales`."},
    {"facet_grid",
     "**[facet_grid]**\n"
     "A grid of panels: one row per level of `rows`, one column per level of `cols`.\n\n"
     "Optional: `rows`, `cols`, `scales`."},
    {"scale_size",
     "**[scale_size]**\n"
     "Map the size aesthetic onto a range of point sizes.\n\n"
     "Keys: `type`, `range`."},
    {"scale_alpha",
     "**[scale_alpha]**\n"
     "Map the alpha aesthetic onto a range of opacities.\n\n"
     "Keys: `type`, `range`."},
    {"scale_x_discrete", kDiscreteScale},
    {"scale_y_discrete", kDiscreteScale},
    {"scale_x_continuous", kContinuousScale},
    {"scale_y_continuous", kContinuousScale},
    {"scale_fill_steps", kStepsScale},
    {"scale_stroke_steps", kStepsScale},
    {"scale_fill_brewer",
     "**[scale_fill_brewer]**\n"
     "Fill colours from a ColorBrewer palette.\n\n"
     "Keys: `palette`, `direction` (1 or -1)."},
    {"scale_stroke_brewer",
     "**[scale_stroke_brewer]**\n"
     "Stroke colours from a ColorBrewer palette.\n\n"
     "Keys: `palette`, `direction` (1 or -1)."},
    {"scale_fill_manual", kManualScale},
    {"scale_stroke_manual", kManualScale},
}};

// Synonyms have one row apiece in kValueDocs but share one text, so whichever spelling the user
// wrote, the hover lists all the accepted names in its heading.
constexpr std::string_view kTileDoc =
    "**tile / raster / heatmap** mark\n"
    "Color-coded rectangular grid (heat map).\n"
    "Needs `x`, `y`, and `fill` aesthetics.";
constexpr std::string_view kRidgelineDoc =
    "**ridgeline / ridge / joyplot** mark\n"
    "Stacked density curves, one ridge per group.\n"
    "Params: `bins`, `overlap` (default 1.4), `fill`, `stroke`, `alpha`.";
constexpr std::string_view kDistDoc =
    "**dist / distribution** mark\n"
    "A distribution curve with optional shaded tails and interval.\n"
    "Params: `fill`, `stroke`, `alpha`, `linetype`, `fill_under`, `ci_low`, `ci_high`, `tail_alpha`.";
constexpr std::string_view kDoughnutDoc =
    "**doughnut / donut** mark\n"
    "A pie chart with a hole in the middle.\n"
    "Params: `inner_radius`, `start_angle`, `stroke`, `alpha`, `show_values`.";
constexpr std::string_view kChordDoc =
    "**chord / chord_diagram / circular_network** mark\n"
    "Flows between categories drawn as ribbons around a circle.\n"
    "Needs `x` (source), `y` (target) and `weight` aesthetics.";

// Marks, stats, positions and projections share this one table and so one set of names. As a
// lookup stops at the first match, the stat texts for density and smooth sit under `density_stat`
// and `smooth_stat`, beside the mark rows `density` and `smooth`; the plain word gives the mark
// text. Check for such a clash before adding a row, and raise the array size with it.
const std::array<Row, 49> kValueDocs{{
    {"points",
     "**points** mark\n"
     "Scatter plot: draw one point per observation.\n"
     "Params: `size`, `fill`, `stroke`, `alpha`, `shape`."},
    {"line",
     "**line** mark\n"
     "Connect observations in x order with a line.\n"
     "Params: `stroke`, `linewidth` (default 1), `linetype`, `alpha`."},
    {"bars",
     "**bars** mark\n"
     "One bar per x category, height from y (or the count with `stat = \"count\"`).\n"
     "Params: `width` (default 0.9), `fill`, `stroke`, `alpha`."},
    {"area",
     "**area** mark\n"
     "Filled area between the x axis and y.\n"
     "Params: `fill`, `stroke`, `alpha`."},
    {"ribbon",
     "**ribbon** mark\n"
     "Filled band between `ymin` and `ymax`.\n"
     "Params: `fill`, `stroke`, `alpha`."},
    {"smooth",
     "**smooth** mark\n"
     "Fitted trend line with an optional confidence band.\n"
     "Params: `method` (`\"lm\"` or `\"loess\"`, default `\"loess\"`), `se` (default true), "
     "`level` (default 0.95)."},
    {"density",
     "**density** mark\n"
     "Kernel density curve of x.\n"
     "Params: `fill`, `stroke`, `alpha`, `linewidth`."},
    {"histogram",
     "**histogram** mark\n"
     "Bin continuous x and draw one bar per bin.\n"
     "Params: `bins` (default 30), `fill`, `stroke`, `alpha`."},
    {"boxplot",
     "**boxplot** mark\n"
     "Median, quartiles, whiskers and outliers per x category.\n"
     "Params: `width`, `fill`, `stroke`, `alpha`."},
    {"violin",
     "**violin** mark\n"
     "Mirrored density per x category.\n"
     "Params: `width`, `fill`, `stroke`, `alpha`, `scale`, `side`, `show_box`."},
    {"text",
     "**text** mark\n"
     "Draw the label aesthetic as text at each (x, y).\n"
     "Params: `text_color`, `size`, `alpha`, `hjust`, `vjust` (default 0.5), `angle` (default 0)."},
    {"label",
     "**label** mark\n"
     "Like `text`, with a filled box behind each label.\n"
     "Params: `text_color`, `fill`, `stroke`, `size`, `alpha`, `hjust`, `vjust`."},
    {"annotate",
     "**annotate** mark — *single hand-placed callout*\n"
     "Draws one literal label at a fixed `(x, y)`, with an optional leader line / curved arrow to a "
     "different point. Coordinates and label string are scalar params, not aes — for one label per "
     "data row, use `text` instead.\n"
     "Params: `label`, `arrow`, `arrow_x`, `arrow_y`, `curve`, `curvature`, `size`, `text_color`, `alpha`."},
    {"abline",
     "**abline** mark\n"
     "Reference line y = intercept + slope × x.\n"
     "Params: `intercept` (default 0), `slope` (default 1), `stroke`, `linetype`."},
    {"hline",
     "**hline** mark\n"
     "Horizontal reference line.\n"
     "Params: `yintercept`, `stroke`, `linetype`, `alpha`."},
    {"vline",
     "**vline** mark\n"
     "Vertical reference line.\n"
     "Params: `xintercept`, `stroke`, `linetype`, `alpha`."},
    {"tile", kTileDoc},
    {"raster", kTileDoc},
    {"heatmap", kTileDoc},
    {"ridgeline", kRidgelineDoc},
    {"ridge", kRidgelineDoc},
    {"joyplot", kRidgelineDoc},
    {"dist", kDistDoc},
    {"distribution", kDistDoc},
    {"pie",
     "**pie** mark\n"
     "Slices of a circle, one per category, sized by y.\n"
     "Params: `inner_radius`, `start_angle`, `stroke`, `alpha`, `show_values`."},
    {"doughnut", kDoughnutDoc},
    {"donut", kDoughnutDoc},
    {"treemap",
     "**treemap** mark\n"
     "Nested rectangles sized by value.\n"
     "Params: `padding`, `stroke`, `label_size`, `show_values`, `alpha`."},
    {"chord", kChordDoc},
    {"chord_diagram", kChordDoc},
    {"circular_network", kChordDoc},
    {"geo_region",
     "**geo_region** mark\n"
     "Draw the outline of the map region.\n"
     "Params: `fill`, `stroke`, `show_subdivisions`, `alpha`."},
    {"geo_points",
     "**geo_points** mark\n"
     "One point per row at (lon, lat) on the map.\n"
     "Needs `lon` and `lat` aesthetics. Params: `size`, `fill`, `stroke`, `alpha`, `shape`."},
    {"geo_choropleth",
     "**geo_choropleth** mark\n"
     "Colour each map region by a value.\n"
     "Needs `feature_id` and `value` aesthetics. Params: `agg`, `low_color`, `high_color`, "
     "`scale_mode`, `missing_fill`."},
    {"identity",
     "**identity** stat\n"
     "Use the data as given, no transformation."},
    {"count",
     "**count** stat\n"
     "Count the observations per x value; y becomes the count.\n"
     "Use with `bars`."},
    {"bin",
     "**bin** stat\n"
     "Bin continuous x into intervals.\n"
     "Params: `bins` (default 30). Use with `histogram` mark."},
    {"percent",
     "**percent** stat\n"
     "Share of each x value in the total, in percent."},
    {"rolling",
     "**rolling** stat\n"
     "Rolling aggregate of y over a moving window.\n"
     "Params: `window` (default 7)."},
    {"density_stat",
     "**density** stat\n"
     "Kernel density estimate of x; y becomes the density."},
    {"smooth_stat",
     "**smooth** stat\n"
     "Fit a trend: `method` `\"lm\"` or `\"loess\"` (default `\"loess\"`), `se` (default true), "
     "`level` (default 0.95)."},
    {"stack",
     "**stack** position\n"
     "Stack overlapping bars / areas on top of each other."},
    {"dodge",
     "**dodge** position\n"
     "Place overlapping bars / points side by side.\n"
     "*Parameter:* `width` (default 0.9) controls the dodge spacing."},
    {"fill",
     "**fill** position\n"
     "Stack and scale each x to the full height (shares of 100%)."},
    {"jitter_pos",
     "**jitter** position\n"
     "Shift points by a small random amount to reduce overplotting."},
    {"auto",
     "**auto** projection\n"
     "Pick a projection per region: Equirectangular for the world, Asia, Antarctica, single countries "
     "and user maps; Albers for the other continents and the USA."},
    {"equirectangular",
     "**equirectangular** projection\n"
     "Longitude and latitude as plain x and y."},
    {"mercator",
     "**mercator** projection\n"
     "Angle-preserving cylindrical projection; latitude is clamped to ±85.0511°."},
    {"albers",
     "**albers** projection\n"
     "Equal-area conic projection, suited to mid-latitude regions."},
}};

// Keys documented the same in every section.
const std::array<Row, 41> kKeyDocs{{
    {"x", "**x** · aesthetic mapping\nMap a data column to the horizontal position.\n*Value:* cell range string"},
    {"y", "**y** · aesthetic mapping\nMap a data column to the vertical position.\n*Value:* cell range string"},
    {"se", "**se** · `smooth` param\nShow the confidence band around the fit.\n*Default:* `true` · *Type:* boolean"},
    {"type",
     "**type** · required\nMark type for this layer.\n"
     "*Examples:* `\"points\"`, `\"line\"`, `\"bars\"`, `\"histogram\"`"},
    {"stat",
     "**stat**\nStatistical transform applied before the mark is drawn.\n"
     "*Values:* `\"identity\"` (default), `\"count\"`, `\"bin\"`, `\"density\"`, `\"smooth\"`, `\"summary\"`, ..."},
    {"bins", "**bins** · `histogram` / `ridgeline` param\nNumber of bins per histogram.\n*Default:* `30` · *Type:* integer"},
    {"title", "**title** · `[plot]`\nPlot title shown above the panel.\n*Type:* string"},
    {"alpha", "**alpha** · scalar param\nOpacity of the mark, 0 transparent to 1 opaque.\n*Default:* `1` · *Type:* number (0–1)"},
    {"level", "**level** · `smooth` param\nConfidence level of the band.\n*Default:* `0.95` · *Type:* number (0–1)"},
    {"slope", "**slope** · `abline` param\nSlope of the reference line.\n*Default:* `1` · *Type:* number"},
    {"hjust", "**hjust** · `text` param\nHorizontal justification, 0 left to 1 right.\n*Default:* `0.5` · *Type:* number (0–1)"},
    {"vjust", "**vjust** · `text` param\nVertical justification, 0 bottom to 1 top.\n*Default:* `0.5` · *Type:* number (0–1)"},
    {"angle", "**angle** · `text` param\nRotation of the text in degrees.\n*Default:* `0` · *Type:* number"},
    {"range", "**range** · scale param\nOutput range of a size or alpha scale, as `[min, max]`.\n*Type:* array of two numbers"},
    {"method",
     "**method** · `smooth` param\nFitting method of the trend line.\n"
     "*Default:* `\"loess\"` · *Values:* `\"lm\"`, `\"loess\"`"},
    {"window", "**window** · `rolling` stat param\nNumber of rows in the rolling window.\n*Default:* `7` · *Type:* integer"},
    {"limits", "**limits** · scale param\nAxis limits `[min, max]`, or the category order of a discrete scale.\n*Type:* array"},
    {"values", "**values** · scale param\nColours of a manual or stepped scale, in order.\n*Type:* array of colours"},
    {"x_label", "**x_label** · `[plot]`\nTitle of the x axis.\n*Type:* string"},
    {"y_label", "**y_label** · `[plot]`\nTitle of the y axis.\n*Type:* string"},
    {"tooltip",
     "**tooltip**\nTooltip template string. Use `{x}`, `{y}`, `{label}`, `{count}`, `{pct}` as placeholders.\n"
     "*Type:* string"},
    {"overlap", "**overlap** · `ridgeline` param\nRidge height as a multiple of the row spacing.\n*Default:* `1.4` · *Type:* number"},
    {"palette",
     "**palette** · brewer scale\nBrewerPalette name (e.g. `\"Set1\"`, `\"Blues\"`, `\"RdYlBu\"`).\n"
     "See https://colorbrewer2.org for the full list."},
    {"subtitle", "**subtitle** · `[plot]`\nSecond title line below the title.\n*Type:* string"},
    {"position",
     "**position**\nHow overlapping marks are arranged.\n"
     "*Default:* `\"identity\"` · *Values:* `\"identity\"`, `\"stack\"`, `\"dodge\"`, `\"fill\"`, `\"jitter\"`"},
    {"linetype",
     "**linetype** · scalar param\nDash pattern of lines.\n"
     "*Values:* `\"solid\"`, `\"dashed\"`, `\"dotted\"`, `\"dotdash\"`, `\"longdash\"`, `\"twodash\"`"},
    {"font_size", "**font_size** · `[plot]`\nBase font size in points.\n*Default:* `12` · *Type:* number"},
    {"linewidth", "**linewidth** · scalar param\nLine thickness in pixels.\n*Default:* `1` · *Type:* number"},
    {"intercept", "**intercept** · `abline` param\nWhere the reference line crosses x = 0.\n*Default:* `0` · *Type:* number"},
    {"direction", "**direction** · brewer scale\nPalette order: 1 as listed, -1 reversed.\n*Default:* `1` · *Values:* `1`, `-1`"},
    {"hover_fill", "**hover_fill** · hover override\nFill of a mark under the pointer.\n*Type:* hex color or CSS named color"},
    {"hover_size", "**hover_size** · hover override\nExtra size of a point under the pointer.\n*Default:* `2` · *Type:* number"},
    {"text_color", "**text_color** · scalar param\nColour of text and labels.\n*Type:* hex color or CSS named color"},
    {"yintercept", "**yintercept** · `hline` param\nHeight of the horizontal reference line.\n*Type:* number"},
    {"xintercept", "**xintercept** · `vline` param\nPosition of the vertical reference line.\n*Type:* number"},
    {"font_family", "**font_family** · `[plot]`\nFont of all plot texts.\n*Default:* `\"sans-serif\"` · *Type:* string"},
    {"title_align",
     "**title_align** · `[plot]`\nAlignment of title and subtitle.\n"
     "*Default:* `\"center\"` · *Values:* `\"left\"`, `\"center\"`, `\"right\"`"},
    {"hover_color", "**hover_color** · hover override\nStroke colour of a mark under the pointer.\n*Type:* hex color or CSS named color"},
    {"hover_opacity", "**hover_opacity** · hover override\nOpacity of a mark under the pointer.\n*Default:* `1` · *Type:* number (0–1)"},
    {"labels_format",
     "**labels_format**\nFormat string for axis tick labels.\n"
     "*Values:* `\"dollar\"`, `\"percent\"`, `\"comma\"`, `\"scientific\"`, `\"compact\"`, `\"compact_dollar\"`"},
    {"hover_stroke_width",
     "**hover_stroke_width** · hover override\nStroke width of a mark under the pointer.\n*Default:* `1` · *Type:* number"},
}};

// From here to kBackground are the texts that key_doc chooses by section. They stay out of
// kKeyDocs because that table is searched first and ignores the section: a `fill` row there would
// hide both fill texts below.
constexpr std::string_view kFillAes = "**fill** · aesthetic mapping\nMap a data column to mark fill color.\n*Value:* cell range string";
constexpr std::string_view kFillParam =
    "**fill** · scalar param\nMark fill color (constant).\nUse `[aes]` or `[layer.aes]` for data-mapped fill.\n"
    "*Type:* hex color or CSS named color";
constexpr std::string_view kStrokeAes =
    "**stroke** · aesthetic mapping\nMap a data column to the mark's outline / line colour.\n*Value:* cell range string";
constexpr std::string_view kStrokeParam =
    "**stroke** · scalar param\nOutline / line colour of the mark (constant).\n"
    "Use `[aes]` or `[layer.aes]` for a data-mapped stroke.\n*Type:* hex color or CSS named color";
constexpr std::string_view kSizeAes = "**size** · aesthetic mapping\nMap a data column to point or text size.\n*Value:* cell range string";
// Also the answer outside layers, since key_doc gives it for `size` in whatever section is not
// "aes".
constexpr std::string_view kSizeParam = "**size** · scalar param\nPoint or text size.\n*Default:* `1` · *Type:* number";
constexpr std::string_view kShapeAes = "**shape** · aesthetic mapping\nMap a data column to point shape.\n*Value:* cell range string";
constexpr std::string_view kShapeParam =
    "**shape** · scalar param\nPoint shape.\n*Type:* integer 0–25 or a named shape such as `\"circle\"`";
constexpr std::string_view kLabelAes = "**label** · aesthetic mapping\nMap a data column to the text of `text` and `label` marks.\n*Value:* cell range string";
constexpr std::string_view kGroupAes = "**group** · aesthetic mapping\nSplit the data into groups (one line or fit per group).\n*Value:* cell range string";
constexpr std::string_view kWeightAes = "**weight** · aesthetic mapping\nWeight of each row in counts and fits.\n*Value:* cell range string";
// One of two meanings of `width`: pixels for the canvas here, a fraction of the spacing for bars
// in the next constant. key_doc tells them apart by section.
constexpr std::string_view kWidthCanvas = "**width** · `[plot]`\nCanvas width in pixels.\n*Default:* `800` · *Type:* integer";
constexpr std::string_view kWidthBar =
    "**width** · bar param\nBar or dodge width as a fraction of the spacing.\n*Default:* `0.9` · *Type:* number (0–1)";
constexpr std::string_view kHeightCanvas = "**height** · `[plot]`\nCanvas height in pixels.\n*Default:* `500` · *Type:* integer";
constexpr std::string_view kBackground = "**background** · `[plot]`\nCanvas background colour.\n*Type:* hex color or CSS named color";

// "_", ASCII letters and digits, and the letters and digits beyond ASCII,
// told apart from white space, Latin-1 signs and the punctuation blocks.
bool is_word_char(char32_t c) {
    if (c < 0x80) {
        // Other ASCII characters end a word. Quotes and brackets therefore stay outside it,
        // `vantor_light` is one word thanks to the underscore, and `sans-serif` is two because of
        // the hyphen.
        return c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    }
    // U+FFFD is the replacement character that stands for undecodable bytes, so it ends a word
    // instead of becoming part of one.
    if (c == 0xFFFD || sheetcore::is_white_space(c)) return false;
    // The signs × (U+00D7) and ÷ (U+00F7) lie in the middle of the accented Latin letters and need
    // their own tests; é (U+00E9) passes between them.
    if ((c >= 0xA0 && c <= 0xBF) || c == 0xD7 || c == 0xF7) return false;
    // The first range runs from general punctuation through arrows, mathematical signs and box
    // drawing, so a dash such as U+2013 or a curly quote such as U+201C ends a word. The other two
    // cover CJK punctuation, such as the ideographic comma U+3001, and its vertical forms.
    if ((c >= 0x2000 && c <= 0x2BFF) || (c >= 0x3000 && c <= 0x303F) || (c >= 0xFE30 && c <= 0xFE4F)) return false;
    // Whatever was not ruled out counts as part of a word, without a full table of Unicode
    // letters. The ideograph U+4E2D is accepted this way, and so is an emoji such as U+1F600.
    return true;
}

// The start of the character that ends just before `at`.
std::size_t prev_char(std::string_view text, std::size_t at) {
    // Needs `at` greater than 0, as the unsigned index would wrap around otherwise; plot_hover
    // checks this in its loop condition. The next line then skips UTF-8 continuation bytes, which
    // have the form 10xxxxxx. For é stored as C3 A9 at offsets 0 and 1, a call with 2 steps to 1,
    // sees A9, and steps on to 0.
    --at;
    while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
    // The walk stops at offset 0 even if the byte there is a continuation byte, so malformed text
    // cannot push the index below the start.
    return at;
}

}  // namespace

// Takes the bare header name: `plot`, not `[plot]`. plot_hover strips the brackets before it asks.
std::optional<std::string_view> section_doc(std::string_view name) { return lookup(kSectionDocs, name); }

// Takes the value without its quotes and knows nothing of the section, so a name gives the same
// text wherever it stands.
std::optional<std::string_view> value_doc(std::string_view name) { return lookup(kValueDocs, name); }

// Tries the section-independent table first and then the keys whose text depends on `section`. The
// section is compared with the exact strings "aes", "layer", "plot" and the empty string, so the
// caller has to pass a name already reduced to that form, as plot_hover does with
// section_doc_name.
std::optional<std::string_view> key_doc(std::string_view key, std::string_view section) {
    if (std::optional<std::string_view> doc = lookup(kKeyDocs, key)) return doc;
    const bool aes = section == "aes";
    if (key == "fill") {
        if (aes) return kFillAes;
        if (section == "layer") return kFillParam;
        // A colour key outside these two sections gets no text rather than a misleading one:
        // `fill` with section "theme" returns empty. `size` and `shape` below behave differently
        // and fall back to their parameter text.
        return std::nullopt;
    }
    if (key == "stroke") {
        if (aes) return kStrokeAes;
        if (section == "layer") return kStrokeParam;
        return std::nullopt;
    }
    if (key == "size") return aes ? kSizeAes : kSizeParam;
    if (key == "shape") return aes ? kShapeAes : kShapeParam;
    // These three have a text only as aesthetic mappings. In other sections they fall through to
    // the empty result at the end.
    if (aes && key == "label") return kLabelAes;
    if (aes && key == "group") return kGroupAes;
    if (aes && key == "weight") return kWeightAes;
    // An empty section name is treated like "plot", so `height` gives the canvas text in both
    // cases.
    const bool canvas = section.empty() || section == "plot";
    if (key == "width") {
        if (canvas) return kWidthCanvas;
        if (section == "layer") return kWidthBar;
        // The width of a section that is neither canvas nor layer stays undocumented here; "aes"
        // is one such case.
        return std::nullopt;
    }
    if (canvas && key == "height") return kHeightCanvas;
    if (canvas && key == "background") return kBackground;
    // Empty does not end the search for plot_hover, which still tries section_doc. That is how
    // `lon`, unknown to this function, gets its text.
    return std::nullopt;
}

// Grows a word in both directions from the cursor, then looks it up. Offsets are byte offsets into
// UTF-8 text. The result is empty if no word touches the cursor or if none of the tables knows it.
std::optional<Hover> plot_hover(std::string_view text, std::size_t cursor) {
    // Must come before the walks: they index the text and call substr, which throws for a start
    // beyond the end.
    cursor = clamp_cursor(text, cursor);
    std::size_t start = cursor;
    while (start > 0) {
        std::size_t prev = prev_char(text, start);
        // Decodes the character that starts at `prev` and moves `start` only if it belongs to the
        // word. With the cursor at offset 2 of `alpha = 0.5`, start goes from 2 to 1 to 0.
        if (!is_word_char(platform::decode_utf8(text.substr(prev)).first)) break;
        start = prev;
    }
    std::size_t end = cursor;
    // The forward walk begins at the cursor, not at `start`, because the part before it is already
    // checked. In `alpha = 0.5` with the cursor at 2, end stops at 5, on the blank. It advances by
    // the decoded length so that it stays on character boundaries.
    while (end < text.size()) {
        auto [c, len] = platform::decode_utf8(text.substr(end));
        if (!is_word_char(c)) break;
        end += len;
    }
    // Both walks stayed put, as between two blanks. A cursor directly behind a word does not end
    // here, because the backward walk has found that word.
    if (start == end) return std::nullopt;
    std::string_view word = text.substr(start, end - start);
    // Only key_doc uses the section; the other two lookups depend on the name alone.
    std::string_view section = section_doc_name(section_at(text, cursor));

    std::optional<std::string_view> doc;
    // On a header line the section table is asked first, with the text from the word to the end of
    // the line. In `[[layer]]` this is `layer]]`, which is reduced to `layer`. If that finds
    // nothing, doc stays empty and the general lookups below still run.
    if (current_line(text, cursor).starts_with('[')) {
        std::size_t line_end = text.find('\n', start);
        // The search for the newline starts at the word, which cannot contain one, so it finds the
        // end of this line. On a last line without a newline the text runs to the end of the
        // source.
        std::string_view rest = text.substr(start, (line_end == std::string_view::npos ? text.size() : line_end) - start);
        while (rest.starts_with('[')) rest.remove_prefix(1);
        // Trimming comes before the closing brackets are removed, because blanks behind them would
        // otherwise keep the suffix test from seeing them.
        rest = sheetcore::trim(rest);
        while (rest.ends_with(']')) rest.remove_suffix(1);
        while (rest.ends_with('[')) rest.remove_suffix(1);
        // The second trim handles blanks inside the brackets, as in `[ aes ]`. Dotted headers
        // depend on the cursor: in `[layer.aes]` the word `aes` gives `aes` and matches, while
        // `layer` gives `layer.aes`, which has no row, and is then found by its word alone in the
        // last lookup.
        doc = section_doc(sheetcore::trim(rest));
    }
    // From here the first lookup that answers wins, so the order of these three lines decides
    // which text a name gets when it is in more than one table. Changing it changes hovers.
    if (!doc) doc = value_doc(trim_quotes(word));
    if (!doc) doc = key_doc(word, section);
    // The last resort, and the way to the rows of kSectionDocs that are not headers. For `agg` in
    // a layer, the value and key lookups both come back empty and this one answers.
    if (!doc) doc = section_doc(word);
    if (!doc) return std::nullopt;
    // The text is copied into the Hover, which thus owns its string. The range spans the whole
    // word and not just the cursor position, also when the text came from the longer header name.
    return Hover{std::string(*doc), span_range(text, start, end)};
}

}  // namespace plotdsl::lsp
