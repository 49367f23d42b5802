// Name-based sheet and Paper ids.
#include <gtest/gtest.h>

#include "src/core/uuid.h"

namespace vantorix {
namespace {

// The fixed ids pin the namespace chosen for each kind and the hashing of the name's raw bytes,
// including non-ASCII ones. A change in either would alter ids derived from existing names.
TEST(NameUuid, SheetAndPaperIdsAreVersion5OfTheName) {
    struct Case {
        const char* name;
        bool paper;
        const char* id;
    } cases[] = {
        {"Sheet 1", false, "5ce978cd-1f48-5369-be00-310c60feb0c6"},
        {"Paper 1", true, "274e3734-3bb8-5415-a558-44cf99fff329"},
        {"Caf\xc3\xa9", false, "e0bb6311-a3b9-54ba-a72e-3215315e4d02"},
    };
    for (const Case& c : cases) {
        const Uuid id = c.paper ? paper_id_for_name(c.name) : sheet_id_for_name(c.name);
        EXPECT_EQ(uuid_text(id), c.id) << c.name;
    }
    EXPECT_NE(sheet_id_for_name("Sheet 1"), paper_id_for_name("Sheet 1")) << "the namespaces differ";
}

TEST(NameUuid, RandomIdsAreVersion4AndDiffer) {
    const Uuid a = uuid_v4(), b = uuid_v4();
    EXPECT_NE(a, b);
    const std::string text = uuid_text(a);
    // 32 hexadecimal digits and four hyphens. ASSERT ends the test here on a mismatch, so the
    // indexing below stays in bounds.
    ASSERT_EQ(text.size(), 36u);
    // Index 14 starts the third group (8 + 1 + 4 + 1), and index 19 the fourth.
    EXPECT_EQ(text[14], '4');
    EXPECT_NE(std::string("89ab").find(text[19]), std::string::npos) << text;
}

}  // namespace
}  // namespace vantorix
