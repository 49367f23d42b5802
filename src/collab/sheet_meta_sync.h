// A shared sheet's formatting and layout as one metadata document, and its
// floating plots one record each: the fingerprint that tells when a sheet
// must be sent again (SipHash-1-3 under the zero key, entry by entry, XORed
// so that map order does not matter), the document and plot texts, and
// installing what peers send.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "collab-protocol/doc_op.h"
#include "projectdef/model/sheet_records.h"
#include "projectdef/sheet/sheet_record.h"
#include "src/collab/remote_apply.h"
#include "src/core/sheet.h"

namespace vantorix {

// SipHash with `c` compression and `d` finalisation rounds under the key
// (k0, k1); `siphash13` is the one the fingerprint uses.
uint64_t siphash(int c, int d, uint64_t k0, uint64_t k1, std::span<const uint8_t> bytes);
inline uint64_t siphash13(std::span<const uint8_t> bytes) { return siphash(1, 3, 0, 0, bytes); }

// The range that marks a StyleApply as a sheet's whole metadata document:
// rows and columns 0 to 4294967295. Any other range is an ordinary patch.
collab::CellRange whole_sheet_range();
bool is_whole_sheet_range(const collab::CellRange& range);

// The 64-bit fingerprint of the sheet's metadata: styles, type flags,
// merges, frozen counts, column widths (by their bits), hidden rows,
// conditional rules and validations (their document texts), the filter,
// pivots and hyperlinks. The style sheet's contents, row heights, hidden
// columns, the tab colour and plots do not enter it.
uint64_t sheet_meta_fingerprint(const DataTable& sheet);

// The sheet's document text, as the project writer records its metadata
// (`options` names the sheet and what the window keeps beside it).
std::string sheet_meta_document(const DataTable& sheet, const projectdef::CollectOptions& options = {});

// A floating plot's record text: compact, "theme_id" only with a theme.
std::string plot_record_text(const datatable::EmbeddedPlot& plot);

// Installing a peer's document (a StyleApply over the whole-sheet range)
// into the open shared sheet it names: read whole first (an unreadable text
// is logged and changes nothing), then every part replaced, the resulting
// fingerprint recorded in the session so that it is not sent back, and the
// pivots with a source sheet recomputed. A sheet that is not in `index` is
// ignored before its text is read.
void apply_remote_sheet_meta(VantorApp& app, const std::vector<SharedSheet>& index, const collab::doc_op::StyleApply& op,
                             ui::Context<VantorApp>& cx);
// Installing a peer's plot (with a record) or removing it (without), and
// keeping the session's record of plots in step. A plot made here that no
// peer has seen yet and whose number the peer's record takes first moves to
// a fresh number, so both charts stay.
void apply_remote_plot(VantorApp& app, const std::vector<SharedSheet>& index, const collab::doc_op::PlotSet& op,
                       ui::Context<VantorApp>& cx);
// One of this window's writes of a plot that has since moved to another
// number came back: the server holds its record under the old id, so the
// session remembers that record as exchanged, and the next sync sends what
// the window now shows under that id (the peer's chart) or removes it.
void remember_stale_plot_write(VantorApp& app, const collab::doc_op::PlotSet& op);

}  // namespace vantorix
