// Reading a long list file: every line costs about the same, whether it names
// a file, a file in another case, a missing file or nothing.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/app_state.h"
#include "app/playlist.h"
#include "config/settings.h"

namespace {

void readLongListFile(benchmark::State& state) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("kov-bench-" + std::to_string(state.range(0)));
    fs::create_directories(dir);
    for (const char* name : {"a.mod", "B.MOD"}) std::ofstream(dir / name) << "x";
    const char* lines[] = {"a.mod\n", "b\n", "; comment\n", "\n", "missing.mod\n"};
    {
        std::ofstream list(dir / "big.lst");
        for (int64_t i = 0; i < state.range(0); ++i) list << lines[i % 5];
    }
    fs::path saved = fs::current_path();
    fs::current_path(dir);
    static kov::AppState app;
    kov::setDefaults(&app.settings);
    for (auto _ : state) {
        kov::clearPlaylist(&app.playlist);
        app.errorLog.clear();
        kov::readListFile(&app, "big.lst");
        benchmark::DoNotOptimize(app.playlist.count);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    kov::appStateFree(&app);
    fs::current_path(saved);
    fs::remove_all(dir);
}
BENCHMARK(readLongListFile)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
