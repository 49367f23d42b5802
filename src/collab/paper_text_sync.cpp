// Papers kept in step with the other writers of a shared document: the
// replicas in `paper_texts`, the live and HTTP roads of their updates, and
// the merge into the Paper editors at the start of a frame.
#include "src/collab/paper_text_sync.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "collab-server/text_route.h"
#include "platform/crdt/text_doc.h"
#include "platform/http/client.h"
#include "src/app/app_state.h"
#include "src/collab/collab_tls.h"
#include "src/collab/text_change_span.h"

namespace vantorix {

static_assert(kMaxSharedTextUpdate == collab::DocSession::kMaxTextUpdate);

namespace {

// The first Paper tab in pane order that `match` accepts; closed tabs are
// not searched.
template <class Match>
const Tab* first_paper_tab(const VantorApp& app, Match match) {
    for (const Pane& pane : app.workspace.panes)
        for (const Tab& tab : pane.tabs)
            if (tab.paper() && match(tab)) return &tab;
    return nullptr;
}

// The id the shared document knows a Paper tab by: the one it was shared
// under, which a rename keeps, else the id of its title.
Uuid shared_paper_id(const VantorApp& app, const std::string& title) {
    const auto known = app.collab.paper_ids.find(title);
    return known != app.collab.paper_ids.end() ? known->second : paper_id_for_name(title);
}

const Tab* paper_tab_named(const VantorApp& app, const std::string& title) {
    return first_paper_tab(app, [&](const Tab& t) { return t.name == title; });
}

// What the Paper shows: its editor's text once the editor exists.
std::string editor_text(const TypstTab& t) { return t.editor ? t.editor->read().text() : t.text; }

// The entry's replica, made when a copied or default entry has none.
crdt::TextDoc& replica(PaperTextSync& entry) {
    if (!entry.doc) entry.doc = std::make_shared<crdt::TextDoc>();
    return *entry.doc;
}

void list_for_root_view(VantorApp& app, const std::string& title) {
    auto& list = app.collab_client.remote_paper_updates;
    if (std::find(list.begin(), list.end(), title) == list.end()) list.push_back(title);
}

// The editor's change `local`, made against `base`, as edits of the
// replica, whose text `now` may also hold remote changes made since `base`:
// the local span moved past them, and where both changed the same bytes
// the remote text kept and the local text put beside it. Listed right to
// left, so that each edit's offsets hold when it is made.
std::vector<TextSpan> rebased_edits(const TextSpan& local, const std::string& base, const std::string& now) {
    const std::optional<TextSpan> remote = text_change_span(base, now);
    if (!remote) return {local};
    const size_t rs = remote->start, re = remote->old_end, past = rs + remote->inserted.size();
    const auto moved = [&](size_t p) { return p - re + past; };  // for p >= re
    if (local.old_end <= rs) return {local};
    if (local.start >= re) return {TextSpan{moved(local.start), moved(local.old_end), local.inserted}};
    std::vector<TextSpan> out;
    // Of a deletion that reaches past the remote change, its tail beyond it.
    if (local.old_end > re) out.push_back(TextSpan{past, moved(local.old_end), ""});
    if (local.start < rs) out.push_back(TextSpan{local.start, rs, local.inserted});
    else out.push_back(TextSpan{past, past, local.inserted});
    return out;
}

// The editor's text `shown` written into the replica as its change since
// the last synchronised text, which it then becomes. The update of what
// changed, or none when nothing did.
std::optional<crdt::Bytes> write_local_change(PaperTextSync& entry, crdt::TextDoc& doc, const std::string& shown) {
    const std::optional<TextSpan> local = text_change_span(entry.text, shown);
    if (!local) return std::nullopt;
    const crdt::StateVector before = doc.state_vector();
    for (const TextSpan& edit : rebased_edits(*local, entry.text, doc.text()))
        (void)doc.replace_utf8(edit.start, edit.old_end - edit.start, edit.inserted);
    entry.text = shown;
    return doc.encode_state_as_update(before);
}

// `update` sent live as the Paper's `TextEdit` while the realtime link is
// up; without the link it still leaves as the HTTP road's pending update,
// since the server's state vector only moves on with the server's replies.
void send_live(const VantorApp& app, CollabSession& session, const std::string& title, const crdt::Bytes& update) {
    if (!session.realtime || !session.realtime_sender || update.size() <= kEmptyTextUpdate) return;
    // The server drops a longer one unread.
    if (update.size() > kMaxSharedTextUpdate) return;
    (void)session.realtime_sender->send(client_msg::TextEdit{collab::Uuid{shared_paper_id(app, title)}, update});
}

// A byte position of the old text carried over the replacement: before it
// (or at its start) unchanged, after it moved by the change of length,
// inside the replaced bytes at the end of what replaced them.
size_t carry_over(size_t pos, const TextSpan& span) {
    if (pos <= span.start) return pos;
    if (pos >= span.old_end) return pos - (span.old_end - span.start) + span.inserted.size();
    return span.start + span.inserted.size();
}

// The editor changed to `target` by its one replacement, as one edit, the
// selection carried over it.
void replace_editor_text(const ui::Entity<widgets::CodeInput>& editor, const TextSpan& span, ui::App& app) {
    editor.update(app, [&](widgets::CodeInput& input, ui::Context<widgets::CodeInput>& icx) {
        const widgets::CodeSelection before = input.selection();
        const size_t length = input.rope().size();
        const size_t start = std::min(span.start, length);
        const size_t end = std::min(std::max(span.old_end, span.start), length);
        const TextSpan clamped{start, end, span.inserted};
        if (input.options().read_only) {
            std::string text = input.text();
            text.replace(start, end - start, span.inserted);
            input.set_text(text, icx);
        } else {
            input.replace_range(ui::ByteRange{start, end}, span.inserted, icx);
        }
        input.select(widgets::CodeSelection{carry_over(before.anchor, clamped), carry_over(before.head, clamped)}, icx);
    });
}

}  // namespace

PaperTextSync new_paper_text_sync() {
    PaperTextSync entry;
    entry.doc = std::make_shared<crdt::TextDoc>();
    return entry;
}

void apply_remote_text(VantorApp& app, const server_msg::ApplyText& msg, ui::Context<VantorApp>& cx) {
    cx.notify();
    if (!app.collab_client.collab_session) return;
    CollabSession& session = *app.collab_client.collab_session;
    // The server returns every edit to its sender too; this one is in the
    // replica already.
    if (session.client_id && *session.client_id == uuid_text(msg.origin.bytes)) return;
    const Tab* tab = first_paper_tab(app, [&](const Tab& t) { return shared_paper_id(app, t.name) == msg.paper.bytes; });
    if (!tab) return;
    const auto entry = session.paper_texts.find(tab->name);
    if (entry == session.paper_texts.end() || !entry->second.first_sync_done) return;
    if (msg.update.size() <= kEmptyTextUpdate) return;
    // A refused update leaves the replica as it was; the next tick's
    // exchange brings the Paper back in step.
    (void)replica(entry->second).apply_update(msg.update);
    list_for_root_view(app, tab->name);
}

std::string paper_text_too_large_text(const std::string& title) {
    return "Paper sync: the changes to \"" + title +
           "\" are more than the 1 MiB the server takes at once; they are not shared and stay in this window only.";
}

std::optional<TextSyncRequest> paper_text_request(VantorApp& app, ui::Context<VantorApp>& cx) {
    if (!app.collab_client.collab_session || !app.collab_client.collab_session->doc_id) return std::nullopt;
    const Tab* tab = app.workspace.active_tab();
    const ui::Entity<TypstTab>* paper = tab ? tab->paper() : nullptr;
    if (!paper) return std::nullopt;
    CollabSession& session = *app.collab_client.collab_session;
    const std::string current = editor_text(paper->read());
    auto [it, added] = session.paper_texts.try_emplace(tab->name);
    if (added) {
        it->second = new_paper_text_sync();
        // What the Paper holds when it is first seen: against it the first
        // reply tells the typing since from the server's text.
        it->second.text = current;
    }
    PaperTextSync& entry = it->second;
    crdt::TextDoc& doc = replica(entry);

    TextSyncRequest request;
    request.paper = tab->name;
    if (session.can_edit && entry.first_sync_done) {
        if (const std::optional<crdt::Bytes> update = write_local_change(entry, doc, current))
            send_live(app, session, tab->name, *update);
        const crdt::Bytes pending = doc.encode_state_as_update(entry.server_state_vector);
        if (pending.size() > kMaxSharedTextUpdate) {
            // Sent, it would be refused on every tick, and with it the
            // others' changes this request fetches.
            if (!entry.too_large_told) {
                entry.too_large_told = true;
                app.notify(NotificationKind::Error, paper_text_too_large_text(tab->name), std::nullopt, cx);
            }
        } else {
            entry.too_large_told = false;
            if (pending.size() > kEmptyTextUpdate) request.update = collab::http::base64_encode(pending);
        }
    }
    request.sv = collab::http::base64_encode(doc.encode_state_vector());
    return request;
}

platform::Result<TextSyncReply> exchange_paper_text(collab_tls::HttpClient& client, std::string_view text_url,
                                                    std::string_view token, const TextSyncRequest& request) {
    nlohmann::ordered_json body;
    body["paper"] = request.paper;
    body["sv"] = request.sv;
    body["update"] = request.update ? nlohmann::ordered_json(*request.update) : nlohmann::ordered_json(nullptr);
    const std::vector<std::string> headers{"Authorization: Bearer " + std::string(token),
                                           "Content-Type: application/json"};
    auto response = client.request("POST", text_url, headers, body.dump());
    if (!response) return platform::Err(response.message());
    if (response->status < 200 || response->status > 299)
        return platform::Err("text sync HTTP " + platform::http::status_text(static_cast<int>(response->status)));
    nlohmann::json reply;
    try {
        reply = nlohmann::json::parse(response->body);
    } catch (const nlohmann::json::exception& e) {
        return platform::Err(e.what());
    }
    const auto text_at = [&](const char* key) {
        if (!reply.is_object()) return std::string();
        const auto it = reply.find(key);
        return it != reply.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    return TextSyncReply{request.paper, text_at("update"), text_at("sv")};
}

void apply_text_reply(VantorApp& app, const TextSyncReply& reply, ui::Context<VantorApp>& cx) {
    if (!app.collab_client.collab_session) return;
    CollabSession& session = *app.collab_client.collab_session;
    const auto it = session.paper_texts.find(reply.paper);
    if (it == session.paper_texts.end()) return;
    PaperTextSync& entry = it->second;
    crdt::TextDoc& doc = replica(entry);
    if (const auto update = collab::http::base64_decode(reply.update); update && update->size() > kEmptyTextUpdate)
        (void)doc.apply_update(*update);
    if (const auto sv = collab::http::base64_decode(reply.sv)) entry.server_state_vector = *sv;
    // The Paper's first synchronisation keeps what it held when first seen
    // as the baseline, so that the next frame shows the server's text with
    // only what was typed since put into it: a copy older than the server's
    // text is replaced by it, never written into it as deletions of what
    // others wrote since. While the shared text is still empty nothing of
    // anyone's can be overwritten, and all the Paper holds goes into it: a
    // Paper made here and typed into before this reply keeps its text.
    if (!entry.first_sync_done) {
        entry.first_sync_done = true;
        if (doc.text().empty()) entry.text.clear();
    }
    list_for_root_view(app, reply.paper);
    cx.notify();
}

void merge_remote_paper_texts(VantorApp& app, ui::Context<VantorApp>& cx) {
    if (app.collab_client.remote_paper_updates.empty()) return;
    const std::vector<std::string> titles = std::move(app.collab_client.remote_paper_updates);
    app.collab_client.remote_paper_updates.clear();
    if (!app.collab_client.collab_session) return;
    CollabSession& session = *app.collab_client.collab_session;
    for (const std::string& title : titles) {
        const Tab* tab = paper_tab_named(app, title);
        if (!tab) continue;
        const ui::Entity<TypstTab> paper = *tab->paper();
        const auto it = session.paper_texts.find(title);
        if (it == session.paper_texts.end() || !it->second.first_sync_done) continue;
        PaperTextSync& entry = it->second;
        crdt::TextDoc& doc = replica(entry);
        const std::string shown = editor_text(paper.read());
        // What was typed since the last synchronisation reaches the shared
        // text first, so that the remote text shown next keeps it.
        if (session.can_edit)
            if (const std::optional<crdt::Bytes> update = write_local_change(entry, doc, shown))
                send_live(app, session, title, *update);
        const std::string merged = doc.text();
        const std::optional<TextSpan> remote = text_change_span(shown, merged);
        if (!remote) continue;
        if (const std::optional<ui::Entity<widgets::CodeInput>> editor = paper.read().editor)
            replace_editor_text(*editor, *remote, cx.app());
        paper.update(cx.app(), [&](TypstTab& t, ui::Context<TypstTab>& pcx) {
            t.text = merged;
            pcx.notify();
        });
        entry.text = merged;
        app.schedule_paper_refresh(paper, cx);
    }
}

}  // namespace vantorix
