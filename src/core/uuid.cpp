// UUIDs; the generated kinds and the text form are platform/core's.
#include "src/core/uuid.h"

#include "platform/core/uuid.h"

namespace vantorix {

Uuid uuid_v5(const Uuid& name_space, std::string_view name) { return platform::uuid_v5(name_space, name); }

Uuid uuid_v4() { return platform::random_uuid_v4(); }

std::string uuid_text(const Uuid& id) { return platform::uuid_text(id); }

}  // namespace vantorix
