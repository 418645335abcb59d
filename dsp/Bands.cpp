// The nine octave-band levels of the Equalizer display: Hamming window, forward transform, log-magnitudes and
// the mean of their integer parts per band.
//
// Runs on the spectrum thread only, which owns AppState.adRe, AppState.adIm and AppState.aulBandLevel and, in the
// generator functions, the start of the capture buffer it analyses. The function and buffer index are read once,
// whole, because the window thread changes them while a pass runs; the samples are read one by one (LoadSample),
// because the device may refill the buffer, or a sweep step regenerate the tone, while a late pass reads it.
#include "dsp/Bands.h"

#include "core/AppState.h"
#include "dsp/Fft.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <type_traits>

namespace {

constexpr USHORT cCaptureBuffers = std::extent_v<decltype(SampleStore::asCapture)>;

}  // namespace

void ComputeBandLevels()
{
    // Sizes and indices of the block loops are machine words, which index the arrays without first widening.
    const size_t cPoints = FftPoints();
    const USHORT usBuffer = LoadShared(pAppState->usCurBuffer);
    // An index past the last buffer would read and write beyond the sample store; there is no block to analyse.
    if (cPoints == 0 || usBuffer >= cCaptureBuffers) {
        return;
    }
    AppState* pState = pAppState;
    double* adRe = pState->adRe;
    double* adIm = pState->adIm;

    // In the generator functions nothing is recorded: the played signal takes the capture buffer's place, so the
    // display window and this pass see the same block.
    SHORT* psBlock = pSampleStore->asCapture[usBuffer];
    const SHORT* psPlayed = nullptr;
    switch (LoadShared(pState->usFunction)) {
    case usFunctionSine: psPlayed = pSampleStore->asSine[usBuffer]; break;
    case usFunctionNoise: psPlayed = pSampleStore->asNoise; break;
    default: break;
    }
    if (psPlayed != nullptr) {
        for (size_t i = 0; i < cPoints; ++i) {
            StoreSample(psBlock[i], LoadSample(psPlayed[i]));
        }
    }

    // Periodic Hamming window, then a gain of 1/32 that keeps a full-scale level near 120.
    for (size_t i = 1; i <= cPoints; ++i) {
        adRe[i] = (LoadSample(psBlock[i - 1]) * (0.54 - 0.46 * pState->adCosTable[i - 1])) * 0.03125;
        adIm[i] = 0.0;
    }

    Fft(1);

    // Magnitudes below 1.0 are floored to 1.0, whose logarithm is exactly 0, so those bins skip the logarithm;
    // most bins of a real signal lie there.
    for (size_t i = 1; i <= cPoints; ++i) {
        const double dMagnitude = std::sqrt(adRe[i] * adRe[i] + adIm[i] * adIm[i]);
        adRe[i] = dMagnitude < 1.0 ? 0.0 : std::log(dMagnitude);
    }

    // Index j stands for the frequency j x binHz, binHz the bin width truncated to whole hertz. It carries over
    // from band to band, so each index belongs to the first band whose upper edge lies above its frequency, and
    // it stops at N, past which there are no bins.
    const ULONG ulBinHz = LoadShared(pState->usSamplesPerSec) / static_cast<ULONG>(cPoints);
    ULONG j = 1;
    for (int iBand = 0; iBand < cBands; ++iBand) {
        // 1.5 x 2^(b + 6): 96, 192, ... 24576 Hz.
        const ULONG ulEdge = 3u << (iBand + 5);
        ULONG ulSum = 0;
        ULONG cCounted = 0;
        while (j * ulBinHz < ulEdge && j <= cPoints) {
            // Only bins above the floor count, in the mean's divisor as well as in its sum.
            if (adRe[j] > 0.0) {
                ulSum += static_cast<ULONG>(adRe[j]);
                ++cCounted;
            }
            ++j;
        }
        ULONG ulLevel = 20 * ulSum;
        if (cCounted > 0) {
            ulLevel /= cCounted;
        }
        pState->aulBandLevel[iBand] = ulLevel;
    }
}
