// The body of an edit request: the sender's id and its operations, read
// from the JSON text of the request before the edit handler runs. A body
// that does not read is answered at once (415, 400 or 422 with a plain
// text), so no operation of it is ever applied.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "collab-protocol/doc_op.h"
#include "platform/core/result.h"

namespace collab {

struct EditBody {
    Uuid origin;
    std::vector<DocOp> ops;

    // The answer to a body that did not read.
    struct Refusal {
        int status = 0;
        std::string text;
    };

    // `content_type` is the request's Content-Type header (empty when it
    // has none): application/json or an application type with the "+json"
    // suffix, parameters allowed. The body is an object {"origin", "ops"}
    // or the array [origin, ops]; nesting is limited to 127 levels.
    static platform::Result<EditBody, Refusal> from_request(std::string_view content_type, std::string_view body);
};

// Whether a Content-Type names JSON: the type application with the subtype
// json or a "+json" suffix, in any case, then well-formed parameters
// ("; charset=utf-8"); a value that is not visible ASCII names nothing.
bool is_json_content_type(std::string_view content_type);

}  // namespace collab
