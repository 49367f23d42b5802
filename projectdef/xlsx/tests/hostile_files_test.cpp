// Hostile workbooks at full scale, made while the test runs and never kept:
// a small package of eight 1 GiB parts, a worksheet of 60 million cells and
// 199 million empty shared strings. Each is opened in a child process (so
// its peak memory is its own) within a budget of 2 GiB: the open fails with
// the budget's text, the child lives to say so, and its peak memory stays
// under the budget.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "projectdef/xlsx/read.h"

namespace projectdef {
namespace {

constexpr char kMain[] = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr char kRelsNs[] = "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr char kDocRel[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// One entry's content as pieces: `count` copies of `body` between `head`
// and `tail`, deflated as it is generated (never held whole).
struct Content {
    std::string head;
    std::string body;
    std::uint64_t count = 0;
    std::string tail;
};

struct Deflated {
    std::string bytes;
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
};

Deflated deflate_content(const Content& c) {
    Deflated out;
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY), Z_OK);
    std::string chunk;
    char buffer[1 << 16];
    auto feed = [&](const std::string& data, int flush) {
        out.crc = static_cast<std::uint32_t>(
            crc32(out.crc, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
        out.size += data.size();
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
        z.avail_in = static_cast<uInt>(data.size());
        do {
            z.next_out = reinterpret_cast<Bytef*>(buffer);
            z.avail_out = sizeof buffer;
            deflate(&z, flush);
            out.bytes.append(buffer, sizeof buffer - z.avail_out);
        } while (z.avail_out == 0 || (flush == Z_FINISH && z.avail_in > 0));
    };
    feed(c.head, Z_NO_FLUSH);
    // The body in chunks of about 4 MiB.
    const std::uint64_t per_chunk = std::max<std::uint64_t>(1, (4u << 20) / std::max<std::size_t>(1, c.body.size()));
    for (std::uint64_t i = 0; i < std::min(per_chunk, c.count); ++i) chunk += c.body;
    std::uint64_t left = c.count;
    while (left > 0) {
        const std::uint64_t n = std::min(left, per_chunk);
        if (n < per_chunk) chunk.resize(n * c.body.size());
        feed(chunk, Z_NO_FLUSH);
        left -= n;
    }
    feed(c.tail, Z_FINISH);
    deflateEnd(&z);
    return out;
}

void put16(std::string& s, std::uint32_t v) {
    s.push_back(static_cast<char>(v & 0xff));
    s.push_back(static_cast<char>((v >> 8) & 0xff));
}
void put32(std::string& s, std::uint32_t v) {
    put16(s, v & 0xffff);
    put16(s, v >> 16);
}

// A zip archive of deflated entries, written by hand so that an entry of a
// gigabyte costs only its deflated bytes.
class ZipBuilder {
public:
    void add(const std::string& name, const Deflated& d) {
        EXPECT_LT(d.size, std::uint64_t{1} << 32);
        const std::uint32_t offset = static_cast<std::uint32_t>(out_.size());
        put32(out_, 0x04034b50);
        put16(out_, 20);
        put16(out_, 0);
        put16(out_, 8);
        put16(out_, 0);
        put16(out_, 0x21);
        put32(out_, d.crc);
        put32(out_, static_cast<std::uint32_t>(d.bytes.size()));
        put32(out_, static_cast<std::uint32_t>(d.size));
        put16(out_, static_cast<std::uint32_t>(name.size()));
        put16(out_, 0);
        out_ += name;
        out_ += d.bytes;

        put32(central_, 0x02014b50);
        put16(central_, 20);
        put16(central_, 20);
        put16(central_, 0);
        put16(central_, 8);
        put16(central_, 0);
        put16(central_, 0x21);
        put32(central_, d.crc);
        put32(central_, static_cast<std::uint32_t>(d.bytes.size()));
        put32(central_, static_cast<std::uint32_t>(d.size));
        put16(central_, static_cast<std::uint32_t>(name.size()));
        put16(central_, 0);
        put16(central_, 0);
        put16(central_, 0);
        put16(central_, 0);
        put32(central_, 0);
        put32(central_, offset);
        central_ += name;
        ++entries_;
    }
    void add(const std::string& name, const std::string& text) { add(name, deflate_content({text, "", 0, ""})); }

    std::string finish() {
        std::string out = out_;
        const std::uint32_t at = static_cast<std::uint32_t>(out.size());
        out += central_;
        put32(out, 0x06054b50);
        put16(out, 0);
        put16(out, 0);
        put16(out, entries_);
        put16(out, entries_);
        put32(out, static_cast<std::uint32_t>(central_.size()));
        put32(out, at);
        put16(out, 0);
        return out;
    }

private:
    std::string out_;
    std::string central_;
    std::uint32_t entries_ = 0;
};

// The workbook's own small parts for `sheets` worksheets, with a shared
// strings part when asked.
void add_workbook_parts(ZipBuilder& zip, int sheets, bool shared_strings) {
    zip.add("_rels/.rels", std::string("<Relationships xmlns=\"") + kRelsNs + "\"><Relationship Id=\"rId1\" Type=\"" +
                               kDocRel + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>");
    std::string book = std::string("<workbook xmlns=\"") + kMain + "\" xmlns:r=\"" + kDocRel + "\"><sheets>";
    std::string rels = std::string("<Relationships xmlns=\"") + kRelsNs + "\">";
    for (int i = 1; i <= sheets; ++i) {
        const std::string n = std::to_string(i);
        book += "<sheet name=\"S" + n + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        rels += "<Relationship Id=\"rId" + n + "\" Type=\"" + kDocRel + "/worksheet\" Target=\"worksheets/sheet" + n +
                ".xml\"/>";
    }
    if (shared_strings)
        rels += std::string("<Relationship Id=\"rIdS\" Type=\"") + kDocRel +
                "/sharedStrings\" Target=\"sharedStrings.xml\"/>";
    zip.add("xl/workbook.xml", book + "</sheets></workbook>");
    zip.add("xl/_rels/workbook.xml.rels", rels + "</Relationships>");
}

std::string worksheet_head() { return std::string("<worksheet xmlns=\"") + kMain + "\"><sheetData>"; }

// Eight worksheets of 1 GiB each (blanks between the tags), one deflated
// stream shared by all eight.
std::string eight_gigabyte_parts() {
    const std::string head = worksheet_head();
    const std::string tail = "</sheetData></worksheet>";
    const Deflated part = deflate_content({head, std::string(4096, ' '), ((std::uint64_t{1} << 30) - head.size() -
                                                                          tail.size()) / 4096, tail});
    ZipBuilder zip;
    add_workbook_parts(zip, 8, false);
    for (int i = 1; i <= 8; ++i) zip.add("xl/worksheets/sheet" + std::to_string(i) + ".xml", part);
    return zip.finish();
}

// One worksheet of 60 million numbers: 3,663 rows of 16,384 cells, each
// cell placed by its order alone.
std::string sixty_million_cells() {
    std::string row = "<row>";
    for (int c = 0; c < 16384; ++c) row += "<c><v>1</v></c>";
    row += "</row>";
    ZipBuilder zip;
    add_workbook_parts(zip, 1, false);
    zip.add("xl/worksheets/sheet1.xml",
            deflate_content({worksheet_head(), row, 60'000'000 / 16384 + 1, "</sheetData></worksheet>"}));
    return zip.finish();
}

// 199 million empty shared strings and a worksheet of one cell.
std::string empty_shared_strings() {
    ZipBuilder zip;
    add_workbook_parts(zip, 1, true);
    zip.add("xl/worksheets/sheet1.xml",
            worksheet_head() + "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row></sheetData></worksheet>");
    std::string head = "<sst xmlns=\"";
    head.append(kMain).append("\">");
    zip.add("xl/sharedStrings.xml", deflate_content({head, "<si/>", 199'000'000, "</sst>"}));
    return zip.finish();
}

struct ChildOutcome {
    bool exited = false;   // the child ended by itself (no signal)
    std::string message;   // what the read said
    long peak_kib = 0;     // the child's peak resident memory
};

// Reads `package` in a child process within `budget_bytes` (the cells
// that follow from them, as for a user who sets only the bytes).
ChildOutcome read_in_child(const std::string& package, const char* path, std::uint64_t budget_bytes) {
    int pipe_fds[2];
    EXPECT_EQ(::pipe(pipe_fds), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipe_fds[0]);
        xlsx::ReadLimits limits;
        limits.budget = std::make_shared<xlsx::ReadBudget>(xlsx::ReadBudget::from_settings(budget_bytes, std::nullopt));
        auto read = xlsx_read(package, path, limits);
        const std::string said = read ? std::string("opened") : read.message();
        (void)!::write(pipe_fds[1], said.data(), said.size());
        ::_exit(0);
    }
    ::close(pipe_fds[1]);
    ChildOutcome out;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) out.message.append(buffer, n);
    ::close(pipe_fds[0]);
    int status = 0;
    rusage usage{};
    EXPECT_EQ(::wait4(pid, &status, 0, &usage), pid);
    out.exited = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    out.peak_kib = usage.ru_maxrss;
    return out;
}

// Under AddressSanitizer the reading child's memory is mostly the
// sanitizer's own and the read many times slower: the figure would say
// nothing.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

TEST(HostileFiles, EachEndsWithTheBudgetsTextWithinItsMemory) {
    if (kSanitized) GTEST_SKIP() << "peak memory is measured without the sanitizers";
    constexpr std::uint64_t kBudget = std::uint64_t{2} << 30;
    struct Case {
        const char* name;
        std::function<std::string()> make;
        std::size_t packed_at_most;
    } cases[] = {
        {"eight parts of 1 GiB", eight_gigabyte_parts, 10u << 20},
        {"60 million cells", sixty_million_cells, 3u << 20},
        {"199 million empty strings", empty_shared_strings, 2u << 20},
    };
    for (const Case& c : cases) {
        const auto made_at = std::chrono::steady_clock::now();
        const std::string package = c.make();
        const auto read_at = std::chrono::steady_clock::now();
        EXPECT_LE(package.size(), c.packed_at_most) << c.name;
        const long before_kib = [] {
            rusage self{};
            ::getrusage(RUSAGE_SELF, &self);
            return self.ru_maxrss;
        }();
        const ChildOutcome outcome = read_in_child(package, "/home/u/hostile.xlsx", kBudget);
        EXPECT_TRUE(outcome.exited) << c.name;
        EXPECT_EQ(outcome.message, "Cannot open workbook: hostile.xlsx expands past 2 GB") << c.name;
        // The child starts with this process's pages; what it adds stays
        // under the budget.
        EXPECT_LT(static_cast<std::uint64_t>(outcome.peak_kib) * 1024, kBudget + static_cast<std::uint64_t>(before_kib) * 1024)
            << c.name;
        const auto seconds = [](auto d) { return std::chrono::duration<double>(d).count(); };
        std::printf("[ hostile ] %s: %zu bytes packed in %.1f s, read in %.1f s, peak %ld MiB in the reading process\n",
                    c.name, package.size(), seconds(read_at - made_at),
                    seconds(std::chrono::steady_clock::now() - read_at), outcome.peak_kib / 1024);
    }
}

}  // namespace
}  // namespace projectdef
