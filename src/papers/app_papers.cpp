// The window's Paper compiler.
#include "src/app/app_state.h"
#include "src/core/bundled_fonts.h"
#include "typst-doc/paper_compiler.h"

namespace vantorix {

std::shared_ptr<typst_doc::PaperCompiler> VantorApp::paper_compiler_handle() {
    if (!papers.paper_compiler) {
        typst_doc::HelperOptions options = typst_doc::default_helper_options();
        // The Inter faces, in the order the window registers them; the
        // monospace faces stay the interface's own.
        for (size_t i = 0; i < 8; ++i) options.font_blobs.push_back(bundled_fonts()[i].bytes);
        papers.paper_compiler = std::make_shared<typst_doc::PaperCompiler>(options, &typst_doc::default_package_storage());
    }
    return papers.paper_compiler;
}

}  // namespace vantorix
