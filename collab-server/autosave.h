// The autosave loop: one task per running server that, once per interval,
// writes every open document that changed since its last save. A pass runs
// on the blocking pool and the timer is not watched meanwhile, so passes
// never overlap; ticks missed during a long pass follow back to back.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

#include "collab-server/session.h"
#include "collab-server/task_stop.h"

namespace collab::runtime {

// The server's autosave period.
inline constexpr std::chrono::nanoseconds kAutosaveInterval = std::chrono::seconds(2);

// Runs `ServerState::save_dirty_sessions` at once and then at every whole
// multiple of `interval` after the start, until `stop` is stopped. A pass
// that saved documents logs "autosaved {} doc(s)" at DEBUG; one that threw
// is dropped and the loop goes on.
asio::awaitable<void> autosave_loop(std::chrono::nanoseconds interval, std::shared_ptr<ServerState> state,
                                    asio::thread_pool& pool, std::shared_ptr<TaskStop> stop);

// The same loop around any pass that returns how many documents it saved.
asio::awaitable<void> autosave_passes(std::chrono::nanoseconds interval, std::function<std::size_t()> pass,
                                      asio::thread_pool& pool, std::shared_ptr<TaskStop> stop);

}  // namespace collab::runtime
