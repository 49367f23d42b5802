// The trust anchors of PostgreSQL TLS connections: Debian's public root set,
// compiled in at build time (the system store is never read at run time),
// written once per process to a private file that the client library reads
// as its root-certificate file.
#pragma once

#include "warehouse/core/error.h"

#include <string>
#include <string_view>

namespace warehouse::postgres {

// The path of the roots file, written on first use (safe under concurrent
// first use) into a private folder that is removed at exit.
WResult<std::string> postgres_roots_file();

// Replaces the compiled-in set, for tests; only before the first use.
// Returns false when the file was already written.
bool replace_postgres_trust_roots(std::string pem);

// The compiled-in set itself, as PEM text (other TLS clients of the
// program trust the same roots).
std::string_view compiled_in_roots_pem();

// Number of certificates in the compiled-in set.
size_t compiled_in_root_count();

}  // namespace warehouse::postgres
