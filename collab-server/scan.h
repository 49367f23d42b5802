// The catalog built from the served folder at start: every project file
// below the home by its project id, with the creators the creators file
// keeps.
#pragma once

#include "collab-server/session.h"

namespace collab::catalog {

// Replaces the state's catalog with the documents found below its home:
// each project file opened to learn its id (one that does not open is left
// out with a DEBUG line, a second file with a known id with a WARN), then
// the creators of ".vantorix-creators.json" given to their documents. A
// creators file that does not read is left as it is, with one WARN, and
// kept aside before the next rewrite.
void scan(ServerState& state);

}  // namespace collab::catalog
