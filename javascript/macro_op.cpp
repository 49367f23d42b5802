#include "javascript/macro_op.h"

namespace javascript {

namespace {

// The thread's message slot: filled by the macro thread for one run, empty
// everywhere else. thread_local, so one thread never sees another's sender.
thread_local OpSender t_op_sender;

}  // namespace

void set_thread_op_sender(OpSender sender) { t_op_sender = std::move(sender); }

bool send_macro_op(MacroOp op) { return t_op_sender.send(std::move(op)); }

}  // namespace javascript
