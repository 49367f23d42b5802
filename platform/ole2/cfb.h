// Compound files (the OLE2 structured storage of MS-CFB), as far as
// protected workbooks need them: a writer of version-4 files (4096-byte
// sectors) with streams in the root storage, and a reader of version 3 and
// 4 files that opens a stream of the root storage by name. Everything is
// held in memory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/result.h"

namespace platform::ole2 {

inline constexpr std::string_view kSignature{"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8};

// Whether `bytes` start with the compound-file signature.
bool has_cfb_signature(std::string_view bytes);

struct StreamSpec {
    std::string name;   // at most 31 UTF-16 code units; ASCII here
    std::string bytes;
};

// A version-4 compound file holding `streams` in its root storage, in
// order. Streams under 4096 bytes live in the mini stream, as readers
// expect. Fails for a bad name or a file past what 109 FAT sectors address
// (about 450 MB).
Result<std::string> write_cfb(const std::vector<StreamSpec>& streams);

class CfbReader {
public:
    // Checks the header, the allocation table and the directory.
    static Result<CfbReader> open(std::string_view bytes);

    // The names of the root storage's direct children that are streams.
    std::vector<std::string> root_streams() const;
    bool has_stream(std::string_view name) const;
    // A stream of the root storage, read whole; names compare as MS-CFB
    // does (case-insensitive for ASCII).
    Result<std::string> read_stream(std::string_view name) const;

private:
    struct Entry {
        std::string name;  // UTF-8 (ASCII names as they are)
        std::uint8_t type = 0;
        std::uint32_t left = 0, right = 0, child = 0;
        std::uint32_t start = 0;
        std::uint64_t size = 0;
    };
    CfbReader() = default;
    std::optional<std::uint32_t> find_root_child(std::string_view name) const;
    // Calls visit(id) for the root's children until it returns true.
    template <class Visit>
    void walk_root(Visit&& visit) const;
    Result<std::string> chain(std::uint32_t start, std::uint64_t size, bool mini) const;

    std::string_view bytes_;
    std::uint32_t sector_size_ = 512;
    std::vector<std::uint32_t> fat_;
    std::vector<std::uint32_t> mini_fat_;
    std::vector<Entry> entries_;
    std::string mini_stream_;
    std::uint32_t mini_cutoff_ = 4096;
};

}  // namespace platform::ole2
