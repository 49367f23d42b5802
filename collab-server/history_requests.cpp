/*
 * Turns a client's history request into an answer whose parts say who hears it: the requester, the
 * whole document, or the session, which is to end. The role is checked first, then the message
 * kind picks the call on the server state or the stored history. Failures of those calls become an
 * Error to the requester with the call's own code and a fixed text per kind. A job that broke off
 * without a result is answered by a separate function.
 */
#include "collab-server/history_requests.h"

#include <fmt/format.h>

#include "collab-server/history.h"
#include "collab-server/session.h"
#include "platform/core/log.h"
#include "platform/core/uuid.h"

namespace collab {
namespace {

constexpr std::string_view kHistoryRequestsLog = "collab_server::server";

HistoryAnswer error_answer(ErrorCode code, std::string message) {
    HistoryAnswer answer;
    answer.to_requester.push_back(server_msg::Error{code, std::move(message)});
    return answer;
}

// The Error message of a failed request of each kind.
const char* failure_text(const ClientMsg& msg) {
    // The last text stands for a restore and for whatever else is passed in, so a new kind of
    // request needs its own line here.
    if (std::holds_alternative<client_msg::Checkpoint>(msg)) return "checkpoint failed";
    if (std::holds_alternative<client_msg::ListVersions>(msg)) return "version list failed";
    if (std::holds_alternative<client_msg::GetVersionDiff>(msg)) return "version diff failed";
    return "restore failed";
}

}  // namespace

bool is_history_request(const ClientMsg& msg) {
    return std::holds_alternative<client_msg::Checkpoint>(msg) || std::holds_alternative<client_msg::ListVersions>(msg) ||
           std::holds_alternative<client_msg::GetVersionDiff>(msg) ||
           std::holds_alternative<client_msg::RestoreVersion>(msg);
}

std::optional<HistoryAnswer> refuse_history_request(const ClientMsg& msg, bool can_edit) {
    // Only these two kinds write; listing versions and reading a diff stay open to viewers.
    const bool changes = std::holds_alternative<client_msg::Checkpoint>(msg) ||
                         std::holds_alternative<client_msg::RestoreVersion>(msg);
    if (!changes || can_edit) return std::nullopt;
    return error_answer(ErrorCode::Forbidden, "viewer cannot edit");
}

HistoryAnswer answer_history_request(ServerState& state, const HistoryRequester& who, const ClientMsg& msg) {
    // Checked again here, before any state is touched, so the rule holds even if the caller did
    // not ask beforehand.
    if (auto refused = refuse_history_request(msg, who.can_edit)) return std::move(*refused);
    HistoryAnswer answer;
    if (std::holds_alternative<client_msg::Checkpoint>(msg)) {
        // The client's own message text is not the version's: the server
        // words it from what changed.
        auto committed = state.checkpoint(who.doc_id, who.display_name);
        if (!committed) return error_answer(committed.error(), failure_text(msg));
        // False means that nothing differed from the newest version: no version was recorded, and
        // the answer stays empty.
        if (*committed) answer.to_document = server_msg::HistoryChanged{};
    } else if (std::holds_alternative<client_msg::ListVersions>(msg)) {
        auto versions = list_versions(state.home(), who.doc_id);
        if (!versions) return error_answer(versions.error(), failure_text(msg));
        answer.to_requester.push_back(server_msg::VersionList{std::move(*versions)});
    } else if (const auto* diff = std::get_if<client_msg::GetVersionDiff>(&msg)) {
        auto changes = version_diff(state.home(), who.doc_id, diff->id);
        if (!changes) return error_answer(changes.error(), failure_text(msg));
        // The requested id goes back with the changes, so the reply says which version it
        // describes.
        answer.to_requester.push_back(server_msg::VersionDiff{diff->id, std::move(*changes)});
    } else if (const auto* restore = std::get_if<client_msg::RestoreVersion>(&msg)) {
        // Success adds nothing to the answer and only writes a log line; a refusal is an ordinary
        // Error and leaves the session running.
        auto restored = state.restore_version(who.doc_id, restore->id, who.display_name);
        if (!restored) return error_answer(restored.error(), failure_text(msg));
        VX_LOG_INFO(kHistoryRequestsLog, "doc {}: '{}' restored version v{}", platform::uuid_text(who.doc_id.bytes),
                    who.display_name, restore->id);
    }
    return answer;
}

HistoryAnswer history_job_failed(const ClientMsg& msg, std::string_view why) {
    // Unlike a restore that returned an error, one that broke off gave no result to report, so it
    // sets `end_session` and sends no Error. The other kinds answer Internal and the session goes
    // on.
    if (std::holds_alternative<client_msg::RestoreVersion>(msg)) {
        HistoryAnswer answer;
        answer.end_session = fmt::format("restore job failed: {}", why);
        return answer;
    }
    return error_answer(ErrorCode::Internal, failure_text(msg));
}

}  // namespace collab
