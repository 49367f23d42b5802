/*
 * Checks the base64 encoder against known pairs and the serialized schema message in two ways: its
 * framing byte by byte, and its content by having another Arrow implementation read it. The second
 * way runs node as a child process on a temporary file and compares its printed fields, and is
 * skipped where node or the library is absent.
 */
#include "platform/arrow/ipc_schema.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace platform::arrow;

TEST(Base64, StandardAlphabetWithPadding) {
    EXPECT_EQ(base64_encode(""), "");
    EXPECT_EQ(base64_encode("f"), "Zg==");
    EXPECT_EQ(base64_encode("fo"), "Zm8=");
    EXPECT_EQ(base64_encode("foo"), "Zm9v");
    // The bits split into 62, 63, 60 and 0, which reaches the last two characters of the alphabet;
    // the explicit length keeps the zero byte.
    EXPECT_EQ(base64_encode(std::string("\xfb\xff\x00", 3)), "+/8A");
}

TEST(IpcSchema, MessageIsFramedAndPaddedToEightBytes) {
    Schema s{{{"a", Type::Int32, true}}};
    std::string m = serialize_schema_message(s);
    ASSERT_GE(m.size(), 8u);
    EXPECT_EQ(m.substr(0, 4), std::string("\xff\xff\xff\xff", 4));
    uint32_t len;
    std::memcpy(&len, m.data() + 4, 4);
    // The length leaves out the 8 bytes before the metadata, the marker and the length itself.
    EXPECT_EQ(len + 8, m.size());
    EXPECT_EQ(m.size() % 8, 0u);
}

// Reads the schema back with the Arrow project's JavaScript library, which
// scripts/setup unpacks into third_party/arrow-js.
TEST(IpcSchema, ArrowJsReadsEveryTypeNameAndNullability) {
    fs::path modules = VANTORIX_ARROW_JS;
    if (std::system("command -v node >/dev/null 2>&1") != 0 || !fs::exists(modules / "apache-arrow"))
        GTEST_SKIP() << "the Arrow JS oracle is missing (node, and scripts/setup for " << modules << ")";
    // Covers all eight types, plus a repeated name, an empty one, and one with quotes and a
    // non-ASCII letter.
    Schema s{{{"b", Type::Boolean, true}, {"s", Type::Int16, false}, {"i", Type::Int32, true},
              {"l", Type::Int64, true}, {"f", Type::Float32, true}, {"d", Type::Float64, false},
              {"t\xc3\xabxt \"q\"", Type::Utf8, true}, {"y", Type::Binary, true}, {"b", Type::Boolean, false},
              {"", Type::Int64, true}}};
    // The process id keeps test processes running at once from sharing a file.
    fs::path file = fs::temp_directory_path() / ("vx-ipc-schema-" + std::to_string(getpid()) + ".arrows");
    {
        // The inner scope closes the stream, so the bytes are on disk before node reads them.
        std::ofstream out(file, std::ios::binary);
        out << serialize_schema_message(s);
        out.write("\xff\xff\xff\xff\0\0\0\0", 8);  // end of stream
    }
    std::string script =
        "const a = require('apache-arrow'); const r = a.RecordBatchReader.from(require('fs').readFileSync(process.argv[1])); "
        "r.open(); console.log(r.schema.fields.map(f => JSON.stringify(f.name) + ':' + f.type + ':' + f.nullable).join('\\n'));";
    // The script stands in double quotes for the shell, so it may use only single quotes itself.
    // Node's errors join its output and so show up in a failed comparison.
    std::string cmd = "NODE_PATH='" + modules.string() + "' node -e \"" + script + "\" '" + file.string() + "' 2>&1";
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    fs::remove(file);
    EXPECT_EQ(out,
              "\"b\":Bool:true\n\"s\":Int16:false\n\"i\":Int32:true\n\"l\":Int64:true\n\"f\":Float32:true\n"
              "\"d\":Float64:false\n\"t\xc3\xabxt \\\"q\\\"\":Utf8:true\n\"y\":Binary:true\n\"b\":Bool:false\n"
              "\"\":Int64:true\n");
}

}  // namespace
