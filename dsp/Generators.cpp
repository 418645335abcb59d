// The sine tone and the white noise of the generator functions, written into the sample store.
//
// GenerateSine runs on the window thread, GenerateNoise on the main thread during start-up.
// The flags and the buffer index are read whole because the window thread may change them meanwhile; the tone's
// samples are stored one by one (StoreSample) since the band display may be copying the buffer meanwhile.
#include "dsp/Generators.h"

#include "core/AppState.h"

#include <cmath>
#include <type_traits>

namespace {

// The ten-decimal value the program has always used, so tones keep their exact sample values.
constexpr double dPi = 3.1415926536;

constexpr USHORT cSineBuffers = std::extent_v<decltype(SampleStore::asSine)>;

}  // namespace

void GenerateSine(USHORT usFrequency)
{
    if (!LoadShared(pAppState->fDeviceOpen) || !LoadShared(pAppState->fCanPlay)) {
        return;
    }
    const USHORT usRate = LoadShared(pAppState->usSamplesPerSec);
    const USHORT usBuffer = LoadShared(pAppState->usCurBuffer);
    // A rate of 0 would make every phase NaN, and an index past the last buffer would write into the noise;
    // neither is a tone, so the buffer stays as it was, as when the device cannot play.
    if (usRate == 0 || usBuffer >= cSineBuffers) {
        return;
    }

    // An 8-bit device takes unsigned samples around 128, still one value per 16-bit word.
    const bool f16Bits = LoadShared(pAppState->usBitsPerSample) == 16;
    const LONG lOffset = f16Bits ? 0 : 128;
    // A tone at or above half the rate cannot be played: its samples would sound as a lower tone (30 kHz at
    // 44.1 kHz is heard near 14 kHz). The buffer then holds silence rather than a frequency nobody asked for.
    const bool fPlayable = 2 * static_cast<ULONG>(usFrequency) < usRate;
    const double dAmplitude = !fPlayable ? 0.0 : f16Bits ? 32767.0 : 127.0;

    // 2 x f as an integer first, then the rest in double: the order fixes the last bit of every sample.
    const double dStep = static_cast<double>(2 * static_cast<ULONG>(usFrequency)) * dPi / usRate;

    SHORT* psSample = pSampleStore->asSine[usBuffer];
    for (int i = 0; i < cSamplesPerBuffer; ++i) {
        const double dPhase = i * dStep;
        StoreSample(psSample[i], static_cast<SHORT>(static_cast<LONG>(std::sin(dPhase) * dAmplitude) + lOffset));
    }
    StoreShared(pAppState->ausSineLoop[usBuffer], SineLoopSamples(usFrequency, usRate));
}

USHORT SineLoopSamples(USHORT usFrequency, USHORT usRate)
{
    // The buffer always starts at phase 0, so looping it over a length that is not a whole number of periods jumps
    // the phase at every pass: the sound then repeats with the loop, not with the tone. n periods last
    // n * rate / f samples; the nearest whole length misses them by |c * f - n * rate| / f, compared exactly.
    const ULONG ulMaxPeriods = static_cast<ULONG>(usFrequency) * cSamplesPerBuffer / (usRate != 0 ? usRate : 1);
    if (usFrequency == 0 || usRate == 0 || ulMaxPeriods == 0) {
        return cSamplesPerBuffer;
    }
    ULONG ulBestMiss = 0;
    ULONG cBest = 0;
    for (ULONG n = ulMaxPeriods; n >= 1; --n) {
        const ULONG c = (2 * n * usRate + usFrequency) / (2 * static_cast<ULONG>(usFrequency));
        const LONG lMiss = static_cast<LONG>(c * usFrequency) - static_cast<LONG>(n * usRate);
        const ULONG ulMiss = static_cast<ULONG>(lMiss < 0 ? -lMiss : lMiss);
        if (cBest == 0 || ulMiss < ulBestMiss) {
            ulBestMiss = ulMiss;
            cBest = c;
        }
    }
    return static_cast<USHORT>(cBest);
}

void GenerateNoise()
{
    // A linear congruential sequence modulo 65536; its full period means no word repeats within the buffer.
    USHORT usState = 1;
    for (int i = 0; i < cNoiseSamples; ++i) {
        usState = static_cast<USHORT>(usState * 20077u + 12345u);
        pSampleStore->asNoise[i] = static_cast<SHORT>(usState);
    }
}
