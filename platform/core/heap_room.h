// Room made ahead on the calling thread's heap for a batch of allocations.
// glibc gives each thread that allocates a heap of its own, which grows by
// the few pages an allocation at its end needs, each growth a change of the
// address space's protection made under the process's address-space lock.
// Threads that fill millions of small blocks side by side then queue on
// that lock for one another, and with every page they touch. Making a
// batch's room at once grows the heap in a few large steps; the room is
// freed straight away and the batch's own blocks take its place.
#pragma once

#include <cstddef>

namespace platform {

// Grows the calling thread's heap by about `bytes` and frees it again. The
// room is taken in blocks below the size malloc maps on its own, so that
// it comes from the heap; with another allocator it is a few allocations
// and frees.
void make_heap_room(std::size_t bytes);

}  // namespace platform
