// Completion in the Paper editor: after "#sh" at the end of a 10,000-line
// Paper, the first request (the text read whole) and a second one on the
// same text, which reads nothing again. Compare the two in one run.
#include <benchmark/benchmark.h>

#include <string>

#include "typst-doc/ide/paper_language.h"

namespace {

std::string long_paper(int lines) {
    std::string s;
    for (int i = 0; i < lines; ++i) {
        if (i % 50 == 0) s += "= Section " + std::to_string(i) + " <sec" + std::to_string(i) + ">\n";
        else if (i % 7 == 0) s += "#let v" + std::to_string(i) + " = " + std::to_string(i) + "\n";
        else s += "Some *bold* text with #strong[words] and $x^2$ number " + std::to_string(i) + ".\n";
    }
    return s + "#sh";
}

void BM_PaperComplete_First(benchmark::State& state) {
    const std::string text = long_paper(10000);
    for (auto _ : state) {
        typst_doc::ide::PaperLspState st;
        benchmark::DoNotOptimize(typst_doc::ide::paper_complete(st, text, text.size()));
    }
}
BENCHMARK(BM_PaperComplete_First)->Unit(benchmark::kMicrosecond);

void BM_PaperComplete_Second(benchmark::State& state) {
    const std::string text = long_paper(10000);
    typst_doc::ide::PaperLspState st;
    typst_doc::ide::paper_complete(st, text, text.size());
    for (auto _ : state) benchmark::DoNotOptimize(typst_doc::ide::paper_complete(st, text, text.size()));
}
BENCHMARK(BM_PaperComplete_Second)->Unit(benchmark::kMicrosecond);

// One more letter typed at the end: the edit is read again from its leaf.
void BM_PaperComplete_AfterKeystroke(benchmark::State& state) {
    const std::string a = long_paper(10000), b = a + "e";
    typst_doc::ide::PaperLspState st;
    bool flip = false;
    for (auto _ : state) {
        const std::string& t = flip ? a : b;
        flip = !flip;
        benchmark::DoNotOptimize(typst_doc::ide::paper_complete(st, t, t.size()));
    }
}
BENCHMARK(BM_PaperComplete_AfterKeystroke)->Unit(benchmark::kMicrosecond);

}  // namespace
