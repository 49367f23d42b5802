/*
 * Answers the prompt listing and the request for a single prompt from one constant table and a
 * text builder. The listing is made straight from the table, whose short descriptions go out with
 * their {{...}} placeholders unfilled. A request for one prompt is first checked against the
 * table, then the client's arguments, or fallback phrases, are put into a longer text chosen by
 * name. Prompt names therefore stand both in the table and in the builder and must agree, or a
 * listed prompt gets the wrong text. No state is kept between calls.
 */
#include "mcp/rpc/prompts.h"

#include <string>

namespace mcp {
namespace {

struct PromptArg {
    std::string_view name;
    // Only reported in the listing. get_prompt does not enforce it: a request without "metric" is
    // still answered, with the fallback phrase in its place.
    bool required;
    std::string_view description;
};

// These phrases stand in for a missing name and are worded to read on within a sentence, as in
// "Clean the active sheet: handle nulls".
constexpr std::string_view kSheetDefault = "the active sheet";
constexpr std::string_view kMetricDefault = "the metric column";
constexpr std::string_view kGroupDefault = "the grouping column";

constexpr PromptArg kSheetActive{"sheet", false, "Sheet name. Defaults to the active sheet."};
// Has the same argument name as kSheetActive and differs only in the description shown to the
// client; get_prompt uses the same fallback for both.
constexpr PromptArg kSheetName{"sheet", false, "Sheet name."};
// The names "metric" and "group_col" are also the keys get_prompt looks up and the words between
// braces in the table, so a rename has to reach all three places.
constexpr PromptArg kMetric{"metric", true, "Numeric column to compare."};
constexpr PromptArg kGroupCol{"group_col", true, "Categorical column splitting the groups."};

struct Prompt {
    std::string_view name;
    std::string_view description;
    // An initializer_list does not own its elements. The braces in kPrompts initialise this member
    // directly in a namespace-scope object, so the arrays behind them last as long as the table; a
    // Prompt given a list that ends earlier would point at dead elements.
    std::initializer_list<PromptArg> arguments;
};

// The order here is the order of the listing. A new entry also needs its own branch in
// prompt_text.
const Prompt kPrompts[] = {
    {"explore_dataset", "Profile {{sheet}} and tell me what's interesting.", {kSheetActive}},
    {"build_dashboard", "Build a one-page dashboard for {{sheet}} appropriate to its schema.", {kSheetActive}},
    {"compare_groups",
     "Compare {{metric}} across {{group_col}} on {{sheet}} \u2014 pick the right test, plot it, summarize.",
     {kSheetName, kMetric, kGroupCol}},
    {"clean_data", "Clean {{sheet}}: handle nulls, types, duplicates. Show me the diff.", {kSheetName}},
    {"narrate_changes", "Read recent edits on {{sheet}} and produce a plain-English changelog.", {kSheetName}},
    {"style_sheet", "Make {{sheet}} presentable: number formats, headers, merged title, column widths.",
     {kSheetActive}},
};

// Falls back unless the value is a non-empty string, so "", 5 and a missing key are all treated
// alike. A string of blanks counts as given.
std::string argument_or(const json::Value& arguments, std::string_view key, std::string_view fallback) {
    // The arguments may be no object at all, for example when the client sent none, so this is
    // tested before the lookup.
    if (arguments.is_object())
        if (const json::Value* v = arguments.find(key); v && v->is_string() && !v->as_string().empty())
            return v->as_string();
    return std::string(fallback);
}

// Expects a name already found in kPrompts: whatever matches no branch gets the style_sheet text
// at the end. `metric` and `group` are used by compare_groups alone. The tool names in the texts
// are plain words that nothing here checks against the tool catalog, so renaming a tool means
// editing them too.
std::string prompt_text(std::string_view name, const std::string& sheet, const std::string& metric,
                        const std::string& group) {
    if (name == "explore_dataset")
        return "I just opened the sheet " + sheet +
               ". Profile it and tell me what's interesting.\n"
               "\n"
               "Use the following tool sequence:\n"
               "1. `data_profile_sheet` \u2014 read dims, dtype histogram, missing values, quantiles, top "
               "categorical values.\n"
               "2. `stat_correlate` (Pearson) on the numeric columns to surface any strong relationships.\n"
               "3. Pick at most three findings worth a plot, then call `plot_suggest` to get TOML stubs.\n"
               "4. For each finding, call `plot_render_preview` to confirm the plot reads well, then "
               "`plot_create`.\n"
               "\n"
               "Summarise in three short bullets: shape of the data, surprises (skew, missing, outliers), and "
               "the strongest two relationships you found. Keep it under 150 words.";
    if (name == "build_dashboard")
        return "Build a one-page dashboard for " + sheet +
               ". Tool sequence:\n"
               "1. `data_profile_sheet` to learn the schema.\n"
               "2. `plot_suggest` to get candidate TOML specs.\n"
               "3. Pick 3\u20135 plots that cover different angles (distribution, relationship, time series if "
               "applicable, group comparison).\n"
               "4. `plot_create` for each.\n"
               "\n"
               "Use compact titles. Lay out plots so they tell a coherent story.";
    // With metric "price", group_col "region" and no sheet, the text opens "Compare `price` across
    // `region` on the active sheet." The number of groups is not known here, so the text spells
    // out both the two-group case and the other one and leaves the choice to its reader.
    if (name == "compare_groups")
        return "Compare `" + metric + "` across `" + group + "` on " + sheet +
               ". Tool sequence:\n"
               "1. `data_profile_column` on `" +
               group +
               "` to confirm the group set.\n"
               "2. If exactly two groups: `stat_test` (Welch's t) on `" +
               metric +
               "`.\n"
               "Otherwise: `stat_run_sql` to compute group means + counts and an OLS via `stat_regress` against "
               "the dummy-coded grouping.\n"
               "3. `plot_create` of a boxplot or violin grouped by `" +
               group +
               "`.\n"
               "4. Summarise: difference of means, p-value, effect-size hint, whether the difference is "
               "plausibly meaningful given group sizes.";
    if (name == "clean_data")
        return "Clean " + sheet +
               ": handle nulls, types, duplicates. Tool sequence:\n"
               "1. `data_profile_sheet` to find the dirty columns.\n"
               "2. `transform_dedupe` if duplicate rows are present.\n"
               "3. `transform_fillna` per column with an appropriate scalar.\n"
               "4. `transform_derive` to coerce types via DuckDB CAST() where needed.\n"
               "5. After each step, briefly note what changed (rows dropped / cells filled / types coerced).\n"
               "\n"
               "Always materialize each transform as a new sheet so the source is preserved. Set `dry_run: true` "
               "first if you're unsure.";
    // The last branch with a test of its own; style_sheet is what remains after it.
    if (name == "narrate_changes")
        return "Read the recent edits on " + sheet +
               " and produce a plain-English changelog. Use `data_preview` to see the current state and "
               "`workspace_list_sheets` to spot newly-created sheets. Group changes by purpose (cleaning, "
               "derivation, filtering, plotting) rather than by tool name.";
    // style_sheet
    return "Make " + sheet +
           " presentable. Work in this order \u2014 formats change display strings, so widths come last:\n"
           "1. `data_read_range` (markdown) to map the layout: title, assumption blocks, tables, notes.\n"
           "2. Number formats via `edit_format_range`: currency '$#,##0', percentages '0.0%', share counts "
           "'#,##0', per-unit prices '$0.00'. Format whole blocks, not single cells.\n"
           "3. Headers: bold + a single light accent fill (e.g. '#DDEBF7') + `border: \"bottom\"`. Use at most "
           "three fills on the sheet \u2014 one for section headers, one for highlights, one for warnings (e.g. "
           "'#FFF2CC').\n"
           "4. Title and section banners: `edit_merge_cells` across the table's width (default Merge & Center), "
           "title font_size 14, bold.\n"
           "5. Long-label columns and currency columns: `edit_set_col_widths` with `autofit: true` (do this "
           "LAST).\n"
           "6. Verify with `data_read_range` `values: true` \u2014 confirm no formula errors and nothing "
           "important is hidden or truncated.\n"
           "\n"
           "Restraint reads better than decoration: no fill on data cells, no borders except header underlines "
           "and table outlines.";
}

}  // namespace

json::Value list_prompts() {
    json::Array prompts;
    for (const Prompt& p : kPrompts) {
        // Built anew for each prompt, because it is moved into the prompt object below.
        json::Array args;
        for (const PromptArg& a : p.arguments) {
            json::Object arg;
            arg["name"] = std::string(a.name);
            arg["description"] = std::string(a.description);
            // Written for optional arguments as well, as false, so the client never has to assume
            // a default.
            arg["required"] = a.required;
            args.emplace_back(std::move(arg));
        }
        json::Object prompt;
        prompt["name"] = std::string(p.name);
        prompt["description"] = std::string(p.description);
        prompt["arguments"] = std::move(args);
        prompts.emplace_back(std::move(prompt));
    }
    return json::Object{{"prompts", std::move(prompts)}};
}

std::optional<json::Value> get_prompt(std::string_view name, const json::Value& arguments) {
    bool known = false;
    // Once a name has matched, `known` stays true for the rest of the scan.
    for (const Prompt& p : kPrompts) known = known || p.name == name;
    // An empty optional is how the caller learns of an unknown name; run_method turns it into an
    // invalid-params error. Returning here also keeps such a name from falling through to the
    // style_sheet text.
    if (!known) return std::nullopt;
    // All three arguments are resolved whatever the prompt, so explore_dataset gets a metric
    // phrase too and ignores it. Other keys the client sent are not looked at.
    const std::string text = prompt_text(name, argument_or(arguments, "sheet", kSheetDefault),
                                         argument_or(arguments, "metric", kMetricDefault),
                                         argument_or(arguments, "group_col", kGroupDefault));
    // The reply is built from the inside out, since each object is moved into the one around it:
    // content into message, message into the one-element messages array.
    json::Object content;
    content["type"] = "text";
    content["text"] = text;
    json::Object message;
    // The text is handed over as if the user had written it, which is why the prompts speak in the
    // user's voice.
    message["role"] = "user";
    message["content"] = std::move(content);
    json::Object out;
    // This is not the table's description; the one with placeholders appears only in the listing.
    out["description"] = "Zorbel analyst prompt: " + std::string(name);
    out["messages"] = json::Array{json::Value(std::move(message))};
    return json::Value(std::move(out));
}

}  // namespace mcp
