// How many processors this process may use.
#pragma once

namespace platform {

// The processors the calling thread may run on, as its affinity mask has
// them (taskset, a container's cpuset), at least one. Where the mask cannot
// be read, the machine's own count. Pools of busy threads are sized by it:
// more threads than that only take turns on the same processors.
unsigned usable_cores();

}  // namespace platform
