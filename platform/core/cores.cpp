/*
 * Takes the count from the affinity mask, else from the standard library, whose 0 for "unknown"
 * becomes 1.
 */
#include "platform/core/cores.h"

#include <sched.h>

#include <thread>

namespace platform {

unsigned usable_cores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return unsigned(n);
    }
    const unsigned machine = std::thread::hardware_concurrency();
    return machine ? machine : 1;
}

}  // namespace platform
