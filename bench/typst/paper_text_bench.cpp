// The page text of a long Paper, which a press on the preview needs and a
// compile no longer makes:
//   - BM_LongPaperCompileAndPageText: a 59-page Paper, one word edited
//     before each compile, compiled through the Node helper (ms_compile,
//     what the preview's compile costs now), then its page text read
//     (ms_page_text, the wait of the first press on the new pages);
//     ratio_with_text is what a compile cost while it made the page text
//     too, to what it costs now.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "typst-doc/paper_compiler.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPages = 59;

// Each page a heading and a dozen paragraphs that fill it; `edit` changes
// one word of the last page.
std::string long_paper(int edit) {
    std::string s = "#set page(width: 595pt, height: 842pt)\n";
    for (int p = 0; p < kPages; ++p) {
        if (p > 0) s += "#pagebreak()\n";
        s += "= Section " + std::to_string(p + 1) + "\n";
        for (int k = 0; k < 12; ++k)
            s += "Quarterly figures for region " + std::to_string(k) +
                 " rose *sharply* while costs held steady, and the team kept its forecast for the next period "
                 "unchanged after a long review of the numbers.\n\n";
    }
    return s + "Edit " + std::to_string(edit) + ".\n";
}

void BM_LongPaperCompileAndPageText(benchmark::State& state) {
    typst_doc::PaperCompiler compiler(typst_doc::default_helper_options());
    size_t pages = 0;
    {
        typst_doc::CompileOutput out = compiler.compile(typst_doc::PaperWorld::of_main(long_paper(0)));
        if (!out.paper) {
            state.SkipWithError(out.errors.empty() ? "compile failed" : out.errors[0].message.c_str());
            return;
        }
        pages = out.paper->page_svgs.size();
    }
    double compile_s = 0, text_s = 0;
    int edit = 1;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        typst_doc::CompileOutput out = compiler.compile(typst_doc::PaperWorld::of_main(long_paper(edit++)));
        const auto t1 = Clock::now();
        if (!out.paper) {
            state.SkipWithError("compile failed");
            return;
        }
        typst_doc::PageTextOutput text = compiler.page_text(*out.paper);
        const auto t2 = Clock::now();
        benchmark::DoNotOptimize(text.pages);
        compile_s += std::chrono::duration<double>(t1 - t0).count();
        text_s += std::chrono::duration<double>(t2 - t1).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["pages"] = static_cast<double>(pages);
    state.counters["ms_compile"] = compile_s * 1e3 / n;
    state.counters["ms_page_text"] = text_s * 1e3 / n;
    state.counters["ratio_with_text"] = (compile_s + text_s) / compile_s;
}
BENCHMARK(BM_LongPaperCompileAndPageText)->Unit(benchmark::kMillisecond)->Iterations(15);

}  // namespace
