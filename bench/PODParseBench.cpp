// POD model parsing throughput: a large generated model read from memory (bytes per second),
// in the bundle's plain layout and in the interleaved layout exporters write (every vertex
// stream copied out of one block, transforms as one-value tracks), at 8, 64 and 512 meshes,
// as time per MB; "interleaved/plain" is the ratio of their rates. The first parse of a file through a fresh model loader (file read,
// parse, checks, as when a scene loads) is timed apart from a lookup of a parsed one; its
// "first_ms" is the process's very first such load (cold).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <filesystem>

#include <sys/resource.h>

#include "PODWriter.h"
#include "engine3d/M3DCPODScene.h"
#include "engine3d/M3DPODFileLoader.h"
#include "platform/Files.h"

namespace {

// A track-sized model: meshes of a 100 x 100 vertex grid with normals and two UV sets, one
// node each, under a few groups.
std::vector<std::uint8_t> largeModel(int meshes,
                                     bundle::PodLayout layout = bundle::PodLayout::Plain) {
    bundle::PodScene scene;
    scene.layout = layout;
    bundle::PodMesh grid;
    const int side = 100;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            grid.positions.insert(grid.positions.end(),
                                  {float(x), std::sin(x * 0.1f) * std::cos(y * 0.1f), float(y)});
            grid.normals.insert(grid.normals.end(), {0, 1, 0});
        }
    }
    grid.uvSets.assign(2, {});
    for (int i = 0; i < side * side; ++i) {
        grid.uvSets[0].insert(grid.uvSets[0].end(),
                              {float(i % side) / side, float(i / side) / side});
        grid.uvSets[1].insert(grid.uvSets[1].end(), {float(i % side), float(i / side)});
    }
    for (int y = 0; y + 1 < side; ++y) {
        for (int x = 0; x + 1 < side; ++x) {
            const auto v = static_cast<std::uint16_t>(y * side + x);
            grid.indices.insert(
                grid.indices.end(),
                {v, static_cast<std::uint16_t>(v + side), static_cast<std::uint16_t>(v + 1),
                 static_cast<std::uint16_t>(v + 1), static_cast<std::uint16_t>(v + side),
                 static_cast<std::uint16_t>(v + side + 1)});
        }
    }
    bundle::PodMaterial material;
    material.name = "Ground";
    scene.materials.push_back(material);
    for (int g = 0; g < 4; ++g) {
        scene.nodes.push_back({"Group" + std::to_string(g), bundle::PodNodeKind::Other});
    }
    for (int m = 0; m < meshes; ++m) {
        scene.meshes.push_back(grid);
        bundle::PodNode node{"Tile" + std::to_string(m), bundle::PodNodeKind::Mesh, m, 0, m % 4};
        node.position[0] = float(m * side);
        scene.nodes.push_back(node);
    }
    return bundle::writePod(scene);
}

bool parse(benchmark::State& state, const std::vector<std::uint8_t>& bytes) {
    M3DCPODScene scene;
    if (!scene.ReadFromMemory(bytes.data(), bytes.size())) {
        state.SkipWithError(scene.GetError().c_str());
        return false;
    }
    benchmark::DoNotOptimize(scene.pMesh);
    return true;
}

double megabytes(const std::vector<std::uint8_t>& bytes) {
    return double(bytes.size()) / (1024.0 * 1024.0);
}

long minorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Parses of one layout; "ms_per_MB" is the parse time over the model's size, which stays flat
// from 8 to 512 meshes when parsing is linear in the file's size.
void parseLayout(benchmark::State& state, bundle::PodLayout layout) {
    const std::vector<std::uint8_t> bytes = largeModel(static_cast<int>(state.range(0)), layout);
    using Clock = std::chrono::steady_clock;
    double seconds = 0;
    long faults = 0;
    for (auto _ : state) {
        const long faults0 = minorFaults();
        const auto t0 = Clock::now();
        if (!parse(state, bytes)) {
            break;
        }
        seconds += std::chrono::duration<double>(Clock::now() - t0).count();
        faults += minorFaults() - faults0;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(bytes.size()));
    state.counters["model_MB"] = megabytes(bytes);
    // Pages the parse touched for the first time (fresh memory from the system).
    state.counters["faults_per_MB"] =
        state.iterations() > 0 ? double(faults) / double(state.iterations()) / megabytes(bytes)
                               : 0.0;
    state.counters["ms_per_MB"] =
        state.iterations() > 0 ? 1000.0 * seconds / double(state.iterations()) / megabytes(bytes)
                               : 0.0;
}

void BM_PODParse(benchmark::State& state) {
    parseLayout(state, bundle::PodLayout::Plain);
}
BENCHMARK(BM_PODParse)->Arg(8)->Arg(64)->Arg(512)->Unit(benchmark::kMillisecond);

void BM_PODParseInterleaved(benchmark::State& state) {
    parseLayout(state, bundle::PodLayout::Exporter);
}
BENCHMARK(BM_PODParseInterleaved)->Arg(8)->Arg(64)->Arg(512)->Unit(benchmark::kMillisecond);

// The same scene in both layouts, parsed in turn each iteration: "interleaved/plain" is the
// ratio of their times per MB.
void BM_PODInterleavedOverPlain(benchmark::State& state) {
    const int meshes = static_cast<int>(state.range(0));
    const std::vector<std::uint8_t> plain = largeModel(meshes);
    const std::vector<std::uint8_t> interleaved = largeModel(meshes, bundle::PodLayout::Exporter);
    using Clock = std::chrono::steady_clock;
    double plainTime = 0, interleavedTime = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        if (!parse(state, plain)) {
            break;
        }
        const auto t1 = Clock::now();
        if (!parse(state, interleaved)) {
            break;
        }
        const auto t2 = Clock::now();
        plainTime += std::chrono::duration<double>(t1 - t0).count();
        interleavedTime += std::chrono::duration<double>(t2 - t1).count();
    }
    const double plainRate = plainTime / megabytes(plain);
    const double interleavedRate = interleavedTime / megabytes(interleaved);
    state.counters["interleaved/plain"] = plainRate > 0 ? interleavedRate / plainRate : 0.0;
}
BENCHMARK(BM_PODInterleavedOverPlain)->Arg(8)->Arg(64)->Arg(512)->Unit(benchmark::kMillisecond);

// A model file on disk, for the loader benchmarks; removed at the end.
struct ModelFile {
    std::string path;
    explicit ModelFile(const std::vector<std::uint8_t>& bytes)
        : path((std::filesystem::temp_directory_path() / "qorj5-parse-bench.pod").string()) {
        if (!platform::writeFileAtomically(path, bytes.data(), bytes.size())) {
            path.clear();
        }
    }
    ~ModelFile() {
        if (!path.empty()) {
            std::filesystem::remove(path);
        }
    }
};

// First use of a file in a scene: a fresh loader reads and parses it.
void BM_PODFirstLoad(benchmark::State& state) {
    const ModelFile file(
        largeModel(static_cast<int>(state.range(0)), bundle::PodLayout(state.range(1))));
    if (file.path.empty()) {
        state.SkipWithError("cannot write the model file");
        return;
    }
    // The very first load of each layout in the process (cold allocator and caches), apart.
    static double first[2] = {-1, -1};
    double& firstTime = first[state.range(1) == 0 ? 0 : 1];
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        M3DPODFileLoader loader;
        if (!loader.loadScene(file.path)) {
            state.SkipWithError("model refused");
            break;
        }
        if (firstTime < 0) {
            firstTime =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                    .count();
        }
    }
    state.counters["first_ms"] = firstTime;
    state.SetLabel(state.range(1) == 0 ? "plain" : "interleaved");
}
BENCHMARK(BM_PODFirstLoad)
    ->Args({8, int(bundle::PodLayout::Plain)})
    ->Args({8, int(bundle::PodLayout::Exporter)})
    ->Unit(benchmark::kMillisecond);

// Every later use in the scene: the parsed file is looked up.
void BM_PODCachedLookup(benchmark::State& state) {
    const ModelFile file(largeModel(8));
    M3DPODFileLoader loader;
    if (file.path.empty() || !loader.loadScene(file.path)) {
        state.SkipWithError("no model");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(loader.loadScene(file.path));
    }
}
BENCHMARK(BM_PODCachedLookup);

}  // namespace
