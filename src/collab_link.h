// The window's side of a collaboration session, as far as the workspace
// needs it: the document operations that tab changes produce, and the link
// that carries them to the session. The session client (transport, journal,
// the codec of the operations) plugs in behind `CollabLink`.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>

#include "src/uuid.h"

namespace vantorix {

enum class SheetKind : uint8_t { Grid = 0, DataView = 1 };

namespace doc_op {
struct SheetInsert {
    Uuid sheet{};
    std::string name;
    SheetKind kind = SheetKind::Grid;
    std::optional<Uuid> after;
};
struct SheetRemove {
    Uuid sheet{};
};
struct SheetReorder {
    Uuid sheet{};
    std::optional<Uuid> after;
};
struct PaperInsert {
    Uuid paper{};
    std::string name;
    std::optional<std::string> folder;
};
struct PaperRemove {
    Uuid paper{};
};
}  // namespace doc_op

// The operations on a shared workbook that tab changes send.
using DocOp = std::variant<doc_op::SheetInsert, doc_op::SheetRemove, doc_op::SheetReorder, doc_op::PaperInsert,
                           doc_op::PaperRemove>;

class CollabLink {
public:
    virtual ~CollabLink() = default;
    // A local operation for the session: to the live connection when it is
    // up, and always into the queue of the edit sender and journal.
    virtual void send_op(const DocOp& op) = 0;
};

// The collaboration fields of a window. Without a session nothing is sent.
struct CollabState {
    bool in_session = false;
    std::optional<std::string> document_id;
    std::shared_ptr<CollabLink> link;
    // False for a view-only participant.
    bool can_edit = false;
    // True while operations received from the session are applied, so that
    // they are not sent back.
    bool applying_remote = false;
    // Paper name -> Paper id, with or without a session.
    std::unordered_map<std::string, Uuid> paper_ids;
    // The session's Paper texts, by Paper name.
    std::unordered_map<std::string, std::string> paper_texts;
    // The link each shared sheet was given, by sheet entity id; the sheet's
    // own id is DataTable::collab_sheet_id.
    std::unordered_map<uint64_t, std::shared_ptr<CollabLink>> sheet_links;

    bool has_document() const { return in_session && document_id && link; }
};

}  // namespace vantorix
