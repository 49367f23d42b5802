#include "plotdsl/draw/primitives.h"

#include <atomic>

namespace plotdsl {

namespace {

// element_id_counter: the one process-wide counter of hover serials.
std::atomic<std::uint32_t> element_id_counter{1};

}  // namespace

std::uint32_t next_element_id() { return element_id_counter.fetch_add(1); }

}  // namespace plotdsl
