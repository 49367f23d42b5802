// The server's messages; defined with the client's in messages.h.
#pragma once

#include "collab-protocol/messages.h"
