// Figures of the signal functions at the program's settings: 4096 points, 44100 Hz, 16 bits. One band analysis
// is to stay under 100 microseconds.
#include "core/AppState.h"
#include "core/WindowData.h"
#include "dsp/Bands.h"
#include "dsp/Fft.h"
#include "dsp/Generators.h"
#include "tests/support/SharedBlocks.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

namespace {

// The blocks as start-up leaves them, with the noise and a 1000 Hz tone in sine buffer 0.
struct Blocks {
    vtx::test::SharedBlocks blocks;

    Blocks()
    {
        pAppState->usBitsPerSample = 16;
        pAppState->usSamplesPerSec = 44100;
        pAppState->usFftOrder = 12;
        pAppState->fDeviceOpen = TRUE;
        pAppState->fCanPlay = TRUE;
        BuildSinTable();
        BuildCosTable();
        GenerateNoise();
        GenerateSine(1000);
    }
};

void BM_Fft(benchmark::State& state)
{
    const Blocks blocks;
    for (ULONG i = 1; i <= FftPoints(); ++i) {
        pAppState->adRe[i] = pSampleStore->asNoise[i - 1];
    }
    // Each forward pass divides by N; restoring the input keeps the figures off denormal numbers. The copy is
    // part of the time (a few percent).
    auto pInput = std::make_unique<AppState>();
    std::memcpy(pInput.get(), pAppState, sizeof(AppState));
    for (auto _ : state) {
        std::memcpy(pAppState->adRe, pInput->adRe, sizeof(pInput->adRe));
        std::memcpy(pAppState->adIm, pInput->adIm, sizeof(pInput->adIm));
        Fft(1);
        benchmark::DoNotOptimize(pAppState->adRe[1]);
    }
}
BENCHMARK(BM_Fft)->Unit(benchmark::kMicrosecond);

// Argument: the function, so the block is a recorded 1000 Hz tone (scope), the generator's tone with its copy
// (sine) or the noise, whose every bin needs its logarithm (noise).
void BM_ComputeBandLevels(benchmark::State& state)
{
    const Blocks blocks;
    pAppState->usFunction = static_cast<USHORT>(state.range(0));
    std::memcpy(pSampleStore->asCapture[0], pSampleStore->asSine[0], sizeof(pSampleStore->asCapture[0]));
    for (auto _ : state) {
        ComputeBandLevels();
        benchmark::DoNotOptimize(pAppState->aulBandLevel[0]);
    }
}
BENCHMARK(BM_ComputeBandLevels)
    ->ArgName("function")
    ->Arg(usFunctionScope)
    ->Arg(usFunctionSine)
    ->Arg(usFunctionNoise)
    ->Unit(benchmark::kMicrosecond);

void BM_GenerateSine(benchmark::State& state)
{
    const Blocks blocks;
    for (auto _ : state) {
        GenerateSine(1000);
        benchmark::DoNotOptimize(pSampleStore->asSine[0][1]);
    }
}
BENCHMARK(BM_GenerateSine)->Unit(benchmark::kMicrosecond);

void BM_GenerateNoise(benchmark::State& state)
{
    const Blocks blocks;
    for (auto _ : state) {
        GenerateNoise();
        benchmark::DoNotOptimize(pSampleStore->asNoise[1]);
    }
}
BENCHMARK(BM_GenerateNoise)->Unit(benchmark::kMicrosecond);

}  // namespace
