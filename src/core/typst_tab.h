// A Paper tab's object: the Typst source of the Paper. Its editor, preview
// compilation and export hang off this entity as they arrive; tabs, the
// Paper listings and the collaboration texts read the source from here.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/app.h"

namespace vantorix {

struct TypstTab {
    std::string text;
    // The pages of the last successful compile, as SVG texts: the slides of
    // a presentation.
    std::vector<std::string> pages;

    static TypstTab create(ui::Context<TypstTab>&) { return TypstTab{}; }
};

}  // namespace vantorix
