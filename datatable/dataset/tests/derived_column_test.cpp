// Derived-column errors: message texts, the function table and the order of
// the checks a call meets before its arguments.
#include "datatable/dataset/derived_column.h"

#include <gtest/gtest.h>

#include <string>

namespace datatable {
namespace {

using E = DerivedColumnError;

TEST(DerivedColumnError, MessageTexts) {
    struct Case {
        DerivedColumnError error;
        const char* text;
    } cases[] = {
        {E{E::FunctionNotAvailable{"SUM"}}, "function `SUM` is not available in data view derived columns"},
        {E{E::UnsupportedShape{"parse failed"}}, "formula shape not supported in derived columns: parse failed"},
        {E{E::UnsupportedShape{"unknown binary operator"}},
         "formula shape not supported in derived columns: unknown binary operator"},
        {E{E::ArgumentCount{"LEFT", "1..=2", 3}}, "function `LEFT` expects 1..=2 argument(s), got 3"},
        {E{E::ColumnNotFound{40}}, "column index 40 not found in this view"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.error.display(), c.text);
}

TEST(DerivedColumnError, CallChecksNameBeforeCount) {
    struct Case {
        const char* name;
        uint64_t argc;
        std::optional<std::string> message;  // none: the call may go on
    } cases[] = {
        {"sum", 1, "function `SUM` is not available in data view derived columns"},
        {"sum", 0, "function `SUM` is not available in data view derived columns"},  // the name decides first
        {"left", 3, "function `LEFT` expects 1..=2 argument(s), got 3"},
        {"LEFT", 2, std::nullopt},
        {"AND", 0, "function `AND` expects at least 1 argument(s), got 0"},
        {"or", 9, std::nullopt},
        {"DateAdd", 2, "function `DATEADD` expects 3 argument(s), got 2"},
        {"ceiling", 2, "function `CEILING` expects 1 argument(s), got 2"},
        {"str.sub", 4, "function `STR.SUB` expects 2..=3 argument(s), got 4"},
        {"STR.PAD", 4, std::nullopt},
        {"str.pad", 1, "function `STR.PAD` expects 2..=4 argument(s), got 1"},
        {"Str.Replace_All", 3, std::nullopt},
        {"\xC3\xA9t\xC3\xA9", 1, "function `\xC3\xA9T\xC3\xA9` is not available in data view derived columns"},
    };
    for (const Case& c : cases) {
        const std::optional<DerivedColumnError> e = check_derived_call(c.name, c.argc);
        EXPECT_EQ(e ? std::optional<std::string>(e->display()) : std::nullopt, c.message) << c.name;
    }
    EXPECT_EQ(derived_function_count(), 56u);
    EXPECT_EQ(derived_function_arity("IF")->expected, "3");
    EXPECT_EQ(derived_function_arity("SUM"), std::nullopt);
}

}  // namespace
}  // namespace datatable
