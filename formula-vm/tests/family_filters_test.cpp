// The name filters in front of the delegated families: five disjoint sets
// of the sizes the families answer, every listed name reaching its family
// (and no other), and the names outside every set ending as "#NAME?".
#include "family_fixture.h"
#include "formula-vm/functions/date.h"
#include "formula-vm/functions/families.h"
#include "formula-vm/functions/filters.h"
#include "formula-vm/functions/logical.h"
#include "formula-vm/functions/lookup.h"
#include "formula-vm/functions/math.h"
#include "formula-vm/functions/text.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using familytest::Book;
using familytest::run;
namespace filters = functions::filters;

// Each family is called with an empty argument list, so handled() tells only whether it claims the
// name; a claimed call may still answer an error.
TEST(FamilyFilters, FiveDisjointSetsEachAnsweredByItsFamily) {
    const struct {
        const filters::NameSet* set;
        std::size_t size;
        functions::LazyFamily family;
    } families[] = {
        {&filters::statistics(), 15, nullptr},
        {&filters::mathematics(), 39, functions::math::entry},
        {&filters::text(), 36, functions::text::entry},
        {&filters::date(), 22, functions::date::entry},
        {&filters::lookup(), 27, functions::lookup::entry},
    };
    // The context's reader keeps a pointer to this book, so the book must outlive ctx.
    const Book book;
    const functions::EvalContext ctx = book.context();
    const std::vector<functions::CallArg> none;
    const functions::LazyArgs lazy{&none, 0, &ctx};
    std::set<std::string> all;
    for (const auto& f : families) {
        EXPECT_EQ(f.set->names().size(), f.size);
        for (std::string_view name : f.set->names()) {
            // The insert fails for a name already seen in an earlier set, and equally for one
            // listed twice in the same set.
            EXPECT_TRUE(all.insert(std::string(name)).second) << name << " is in two sets";
            EXPECT_TRUE(f.set->contains(name));
            for (const auto& other : families) {
                // The statistics row has no lazy entry to call, but its names are still put to the
                // other four families.
                if (other.family == nullptr || other.family == f.family) continue;
                EXPECT_FALSE(other.family(name, none, ctx, lazy).handled()) << name;
            }
            if (f.family != nullptr) {
                EXPECT_TRUE(f.family(name, none, ctx, lazy).handled()) << name;
            }
            // Logical has no row in the table, so its refusal of each name is checked apart.
            EXPECT_FALSE(functions::logical::entry(name, none, ctx, lazy).handled()) << name;
        }
    }
    // Statistics names reach the range-statistics dispatcher.
    EXPECT_TRUE(filters::statistics_entry("CV", none, ctx).handled());
    EXPECT_FALSE(filters::mathematics().contains("round"));  // names arrive upper-cased
    EXPECT_FALSE(filters::text().contains("STR.SQUISH"));    // an alias of TRIM
}

TEST(FamilyFilters, DispatchThroughTheFilters) {
    const Book book;
    // The halfway case 2.5 rounds away from zero. CV is a percentage from the sample deviation:
    // 0.7071 / 1.5 * 100 = 47.14, where the population deviation would give 33.33. The "#NAME?"
    // rows need no JavaScript host installed, since a host would be asked before that answer.
    const familytest::Case cases[] = {
        {"round(2.5)", "Ok:3"},
        {"Str.Trim(\"  a \")", "Ok:a"},
        {"STR.SQUISH(\"  a   b \")", "Ok:a b"},
        {"CV(1, 2)", "Ok:47.14045207910317"},
        {"KURT.P(1, 2)", "Err:#NAME?"},
        {"PERCENTRANK(1, 2)", "Err:#NAME?"},
        {"ISLOGICAL(1)", "Ok:0"},
    };
    familytest::expect_all(cases, book.context());
}

}  // namespace
