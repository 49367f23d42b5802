// SecretText for the warehouse library: the platform's zeroing buffer for
// passwords, keys and key documents (see platform/core/secret_text.h).
#pragma once

#include "platform/core/secret_text.h"

namespace warehouse {

using platform::SecretText;

}  // namespace warehouse
