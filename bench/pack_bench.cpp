// Opening a large pack and finding its elements. A pack of 10,000 elements is written once per
// size (about 10 MB and about 200 MB of element data); opening reads only the headers, so its
// time and memory must not depend on the data size, and a lookup by name is one hash probe.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>

#include "io/out_stream.h"
#include "pack/pack_reader.h"
#include "pack/pack_writer.h"

namespace {

using namespace kestrel;

constexpr int kElements = 10000;

std::string PackPath(size_t bytesPerElement) {
    return (std::filesystem::temp_directory_path() / ("kestrel-bench-" + std::to_string(bytesPerElement) + ".kpk")).string();
}

// Writes the pack unless it is already there (the file is kept between runs of the benchmark).
const std::string& MakePack(size_t bytesPerElement) {
    static std::map<size_t, std::string> made;
    auto it = made.find(bytesPerElement);
    if (it != made.end()) return it->second;
    std::string path = PackPath(bytesPerElement);
    if (!std::filesystem::exists(path)) {
        PackPlan params;
        params.compress = false;
        PackModule module;
        module.name = "Main";
        PackBank bank;
        bank.kind = kBankBinary;
        bank.name = "Binary Data";
        std::mt19937 random(7);
        std::vector<uint8_t> data(bytesPerElement);
        for (auto& b : data) b = static_cast<uint8_t>(random());
        for (int i = 0; i < kElements; ++i) {
            PackElement e;
            e.name = "item" + std::to_string(i);
            e.folder = "set" + std::to_string(i % 20);
            e.data = data;
            bank.elements.emplace_back(std::move(e));
        }
        module.banks.push_back(std::move(bank));
        params.modules.push_back(std::move(module));
        CFileOutStream out;
        out.Create(path, 1 << 20);
        WritePack(params, out);
    }
    return made.emplace(bytesPerElement, path).first->second;
}

long PeakRssKB() {
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void BM_OpenPack(benchmark::State& state) {
    const std::string& path = MakePack(static_cast<size_t>(state.range(0)));
    long before = PeakRssKB();
    for (auto _ : state) {
        CPackReader reader;
        if (reader.Open(nullptr, path.c_str()) != kOk) state.SkipWithError("open failed");
        benchmark::DoNotOptimize(reader.Modules().size());
    }
    state.counters["pack_MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1048576.0;
    state.counters["peak_rss_growth_KB"] = static_cast<double>(PeakRssKB() - before);
}
BENCHMARK(BM_OpenPack)->Arg(1024)->Arg(20480)->Unit(benchmark::kMillisecond);

void BM_FindElement(benchmark::State& state) {
    CPackReader reader;
    reader.Open(nullptr, MakePack(20480).c_str());
    std::vector<std::string> names;
    for (int i = 0; i < kElements; i += 7) names.push_back("SET" + std::to_string(i % 20) + "/Item" + std::to_string(i));
    size_t at = 0;
    for (auto _ : state) {
        CElement* e = reader.FindElement(names[at].c_str(), kBankBinary);
        if (e == nullptr) state.SkipWithError("not found");
        benchmark::DoNotOptimize(e);
        if (++at == names.size()) at = 0;
    }
}
BENCHMARK(BM_FindElement);

void BM_LoadElement(benchmark::State& state) {
    CPackReader reader;
    reader.Open(nullptr, MakePack(20480).c_str());
    CBank* bank = reader.CurrentBank(kBankBinary);
    int32_t i = 0;
    for (auto _ : state) {
        bank->LoadElement(i, 0);
        bank->UnloadElement(i);
        if (++i == kElements) i = 0;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 20480);
}
BENCHMARK(BM_LoadElement);

}  // namespace

BENCHMARK_MAIN();
