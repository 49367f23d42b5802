// A window in a shared document for the collaboration client's tests: a
// session whose link records what it is sent, shared sheets, and server
// messages built by hand.
#pragma once

#include <string>
#include <vector>

#include "datatable/editing/commit.h"
#include "src/collab/remote_apply.h"
#include "src/tests/app_fixture.h"

namespace vantorix::testing {

// The two ids differ in their first byte alone, 0xaa against 0xbb, which is enough to tell an
// operation of this window from another participant's.
inline constexpr Uuid kMe = {0xaa, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
inline constexpr Uuid kPeer = {0xbb, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// Tests put messages in through `apply`, which hands them straight to `apply_remote_ops` without
// passing the link, then read the outcome from the cells, `last_seq`, `undo_steps`, `cards_with`
// and `heard`. The helpers that take only an index look in pane 0.
class CollabClientFixture : public AppFixture {
public:
    void SetUp() override {
        // Must come before `share`, which files whatever `a.collab.link` holds at that moment
        // under the sheet.
        link = join_session();
        with([](VantorApp& a, ui::Context<VantorApp>&) {
            CollabSession s;
            // The session's own id is `kMe`, so a `batch` given `kMe` as its origin carries this
            // window's id, while the default `kPeer` comes from someone else.
            s.peer_id = uuid_text(kMe);
            a.collab_client.collab_session = s;
        });
        share(0, 0);
    }

    // Makes the tab's sheet part of the shared document, as opening it does.
    Uuid share(size_t pane, size_t index) {
        // The id depends on the tab's name alone, so two tabs of one name would get the same id.
        // The tab must hold a sheet, since the handle is dereferenced unchecked.
        const Uuid id = sheet_id_for_name(tab(pane, index).name);
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
            const SheetHandle sheet = *a.workspace.panes[pane].tabs[index].sheet();
            sheet.update(cx.app(), [&](DataTable& t, ui::Context<DataTable>&) {
                t.collab.collab_sheet_id = id;
                // What the sheet would send of its own changes.
                t.collab.change_listener = [this](const std::array<uint8_t, 16>&, uint64_t, uint64_t,
                                                  const std::optional<std::string>&) { ++heard; };
                t.collab.structure_listener = [this](const std::array<uint8_t, 16>&, const datatable::StructureOp&) {
                    ++heard;
                };
                t.collab.sort_listener = [this](const std::array<uint8_t, 16>&, const datatable::SortRangeOp&) {
                    ++heard;
                };
            });
            a.collab.sheet_links[sheet.id()] = a.collab.link;
        });
        return id;
    }
    // Needs an earlier `share` of that tab; `SetUp` does it for index 0 only, so `set(…, 1)` has
    // to follow `share(0, 1)`.
    Uuid sheet_id(size_t index) const { return *tab(0, index).sheet()->read().collab.collab_sheet_id; }
    SheetHandle sheet(size_t index) const { return *tab(0, index).sheet(); }
    const DataTable& table(size_t index = 0) const { return tab(0, index).sheet()->read(); }
    std::string text(uint64_t row, uint64_t col, size_t index = 0) const { return table(index).raw_cell_text(row, col); }

    template <class F>
    void edit(size_t index, F&& f) {
        with([&](VantorApp&, ui::Context<VantorApp>& cx) {
            sheet(index).update(cx.app(), [&](DataTable& t, ui::Context<DataTable>&) { f(t); });
        });
    }
    void type(uint64_t row, uint64_t col, std::string s, size_t index = 0) {
        // The result of the entry is dropped, so a test that depends on the cell having changed
        // has to check it with `text`.
        edit(index, [&](DataTable& t) { (void)datatable::enter_cell_text(t, row, col, std::move(s)); });
    }

    static collab::ServerMsg batch(uint64_t seq, std::vector<DocOp> ops, const Uuid& origin = kPeer) {
        return collab::server_msg::ApplyCells{seq, origin, std::move(ops)};
    }
    DocOp set(uint64_t row, uint64_t col, std::optional<std::string> value, size_t index = 0) const {
        // Row and column are narrowed to 32 bits: row 4294967296 would arrive as 0.
        return doc_op::CellSet{sheet_id(index), static_cast<uint32_t>(row), static_cast<uint32_t>(col),
                               std::move(value)};
    }
    void apply(std::vector<collab::ServerMsg> msgs, RemoteSource source = RemoteSource::Live) {
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) { apply_remote_ops(a, std::move(msgs), cx, source); });
    }
    void apply(collab::ServerMsg msg, RemoteSource source = RemoteSource::Live) {
        std::vector<collab::ServerMsg> msgs;
        // Moved in, because a braced list would copy the message.
        msgs.push_back(std::move(msg));
        apply(std::move(msgs), source);
    }
    uint64_t last_seq() const { return state().collab_client.collab_session->applied_seq; }
    void set_last_seq(uint64_t seq) {
        // Writes the number without applying any message, so a test can start at, say, 41 and send
        // `batch(42, …)` next.
        with([&](VantorApp& a, ui::Context<VantorApp>&) { a.collab_client.collab_session->applied_seq = seq; });
    }
    size_t undo_steps(size_t index = 0) const { return table(index).history.undo_stack.size(); }
    size_t cards_with(std::string_view message) const {
        size_t n = 0;
        // Whole texts are compared: with cards "a", "a b" and "a", asking for "a" gives 2.
        for (const auto& card : state().notices.notifications) n += card.message == message;
        return n;
    }

    std::shared_ptr<RecordingLink> link;
    // Changes the shared sheets reported to their listeners.
    size_t heard = 0;
};

}  // namespace vantorix::testing
