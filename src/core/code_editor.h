// The code editor object behind macro and editor tabs: its text. The
// editing input, vim mode and language services attach to this entity.
#pragma once

#include <string>

#include "platform/ui/app.h"

namespace vantorix {

struct CodeEditor {
    std::string text;

    static CodeEditor create(ui::Context<CodeEditor>&) { return CodeEditor{}; }
};

}  // namespace vantorix
