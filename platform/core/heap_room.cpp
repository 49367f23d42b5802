#include "platform/core/heap_room.h"

#include <array>
#include <new>

namespace platform {

namespace {

// Below glibc's least threshold for a block of its own mapping (128 KiB).
constexpr std::size_t kRoomBlock = std::size_t{96} << 10;
// Room for a batch is made up to this much at a time.
constexpr std::size_t kMostBlocks = 256;

}  // namespace

void make_heap_room(std::size_t bytes) {
    std::array<void*, kMostBlocks> blocks{};
    std::size_t n = 0;
    for (std::size_t made = 0; made < bytes && n < kMostBlocks; made += kRoomBlock) {
        blocks[n] = ::operator new(kRoomBlock, std::nothrow);
        if (!blocks[n]) break;
        ++n;
    }
    // Freed last first, so that each block joins the free room at the heap's
    // end rather than waiting in a bin.
    while (n > 0) ::operator delete(blocks[--n]);
}

}  // namespace platform
