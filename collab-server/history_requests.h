// The four version-history requests of a websocket connection: Checkpoint,
// ListVersions, GetVersionDiff and RestoreVersion. The connection refuses
// a viewer's changes at once (`refuse_history_request`), runs the others as
// one job on the blocking pool (`answer_history_request`) and waits for it
// before it reads on, then queues what the answer holds for its client and
// publishes the rest on its document session.
//
// A failed list, diff or checkpoint is answered with an Error naming it, so
// that a client waiting for the answer stops waiting; a checkpoint with
// nothing to commit is answered with nothing.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "collab-protocol/server_msg.h"

namespace collab {

class ServerState;

// Who asks: the connection's document, its identity's display name (the
// author of a checkpoint) and whether its role may edit.
struct HistoryRequester {
    Uuid doc_id;
    std::string display_name;
    bool can_edit = false;
};

struct HistoryAnswer {
    std::vector<ServerMsg> to_requester;  // queued on the connection's own queue
    std::optional<ServerMsg> to_document;  // sent to every connection of its session
    // A restore whose job failed ends the connection with this text.
    std::optional<std::string> end_session;
};

// Whether `msg` is one of the four requests.
bool is_history_request(const ClientMsg& msg);

// A viewer's Checkpoint or RestoreVersion: Forbidden "viewer cannot edit",
// and no job. None when the request is to run.
std::optional<HistoryAnswer> refuse_history_request(const ClientMsg& msg, bool can_edit);

// Runs the request; blocks on file work. A restore that succeeds logs
// "doc {id}: '{name}' restored version v{n}" and answers nothing itself:
// its Resync reaches every connection of the document.
HistoryAnswer answer_history_request(ServerState& state, const HistoryRequester& who, const ClientMsg& msg);

// The answer when the job itself failed (it threw, or was cancelled).
HistoryAnswer history_job_failed(const ClientMsg& msg, std::string_view why);

}  // namespace collab
