/*
 * Builds the message for a script error by its kind; a value outside the three kinds yields the
 * bare detail.
 */
#include "javascript/script_value.h"

namespace javascript {

std::string ScriptError::text() const {
    switch (kind) {
    case ScriptErrorKind::Runtime: return "runtime error: " + detail;
    case ScriptErrorKind::FunctionNotFound: return "function not found: " + detail;
    case ScriptErrorKind::EngineInit: return "engine init error: " + detail;
    }
    return detail;
}

}  // namespace javascript
