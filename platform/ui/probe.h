// The UI probe: a record of what each live window presented, for scripts
// and benchmarks that drive the real program. It is on only when the
// environment variable VANTORIX_UI_PROBE names a file; after each frame a
// window presents, one record is appended to that file:
//
//   frame N ms T
//   id x y w h text
//   ...
//   frame-end N
//
// N counts the frames of the process from 1, T is the monotonic clock in
// whole milliseconds, and there is one line per element id of the frame
// (sorted by id): its bounds in window pixels and the text it shows, cut to
// at most 80 bytes at a character boundary, with line feeds written as \n.
// A reader may catch a record while it is being appended (a large write
// reaches the file a page at a time): only a record up to its "frame-end"
// line is whole.
#pragma once

#include <cstdint>
#include <string>

namespace ui {

class Window;

// Whether VANTORIX_UI_PROBE is set (read once per process).
bool probe_enabled();

// One record for `window`'s last frame, as it is appended.
std::string probe_record(uint64_t frame, int64_t monotonic_ms, const Window& window);

// Appends the record of `window`'s last frame when the probe is on.
void probe_presented(const Window& window);

}  // namespace ui
