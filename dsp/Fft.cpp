// The transform of the band analysis: trigonometric tables, bit reversal and the decimation-in-time stages.
//
// BuildSinTable and BuildCosTable run on the main thread during start-up; BitReverse and Fft on the spectrum
// thread only, which owns AppState.adRe and AppState.adIm as scratch space. The transform allocates nothing and
// evaluates no trigonometric function.
#include "dsp/Fft.h"

#include "core/AppState.h"

#include <cmath>
#include <utility>

namespace {

// The ten-decimal value of 2 pi the program has always used, so the tables keep their exact entries.
constexpr double dTwoPi = 6.2831853072;

}  // namespace

ULONG FftPoints()
{
    const USHORT usOrder = pAppState->usFftOrder;
    if (usOrder < usFftOrderMin || usOrder > usFftOrderMax) {
        return 0;
    }
    return 1u << usOrder;
}

void BuildSinTable()
{
    const ULONG ulPoints = FftPoints();
    if (ulPoints == 0) {
        return;
    }
    const ULONG cEntries = ulPoints / 4 + 2;
    for (ULONG i = 0; i < cEntries; ++i) {
        pAppState->adSinTable[i] = std::sin((i * dTwoPi) / ulPoints);
    }
}

void BuildCosTable()
{
    const ULONG ulPoints = FftPoints();
    if (ulPoints == 0) {
        return;
    }
    for (ULONG i = 0; i < ulPoints; ++i) {
        pAppState->adCosTable[i] = std::cos((i * dTwoPi) / ulPoints);
    }
}

void BitReverse()
{
    const ULONG ulPoints = FftPoints();
    double* adRe = pAppState->adRe;
    double* adIm = pAppState->adIm;
    // j runs through the bit-reversed counterpart of i, both 1-based; each pair is exchanged once, from below.
    ULONG j = 1;
    for (ULONG i = 1; i < ulPoints; ++i) {
        if (i < j) {
            std::swap(adRe[i], adRe[j]);
            std::swap(adIm[i], adIm[j]);
        }
        ULONG k = ulPoints / 2;
        while (k < j) {
            j -= k;
            k /= 2;
        }
        j += k;
    }
}

void Fft(LONG lDirection)
{
    const ULONG ulPoints = FftPoints();
    if (ulPoints == 0) {
        return;
    }
    const USHORT usOrder = pAppState->usFftOrder;
    const ULONG ulQuarter = ulPoints / 4;
    const double* adSin = pAppState->adSinTable;
    const double dDirection = lDirection;
    double* adRe = pAppState->adRe;
    double* adIm = pAppState->adIm;

    BitReverse();

    ULONG ulHalfSpan = 1;
    ULONG cBlocks = ulPoints;
    for (USHORT usStage = 1; usStage <= usOrder; ++usStage) {
        if (usStage > 1) {
            ulHalfSpan *= 2;
        }
        cBlocks /= 2;
        // Block by block, and within a block along its contiguous twiddles: the butterflies of a stage are
        // independent, so the result is the same in any order, and walking the other way round strides by
        // multiples of 4 KiB in the late stages, where every access of a twiddle's pass lands in the same few
        // cache sets and the transform takes three times as long. The angle 2 pi k / N lies in the first half turn, where
        // cosine and sine both come from the quarter wave of the table (entries 0 ... N/4 only).
        for (ULONG i = 1; i <= cBlocks; ++i) {
            const ULONG ulTop = (i - 1) * 2 * ulHalfSpan;
            for (ULONG j = 1; j <= ulHalfSpan; ++j) {
                const ULONG k = (j - 1) * cBlocks;
                double dWr;
                double dWi;
                if (k < ulQuarter) {
                    dWr = adSin[ulQuarter - k];
                    dWi = dDirection * adSin[k];
                } else {
                    dWr = -adSin[k - ulQuarter];
                    dWi = dDirection * adSin[ulPoints / 2 - k];
                }
                const ULONG p = ulTop + j;
                const ULONG q = p + ulHalfSpan;
                const double dTr = adRe[q] * dWr + adIm[q] * dWi;
                const double dTi = adIm[q] * dWr - adRe[q] * dWi;
                const double dRe = adRe[p];
                const double dIm = adIm[p];
                adRe[p] = dRe + dTr;
                adIm[p] = dIm + dTi;
                adRe[q] = dRe - dTr;
                adIm[q] = dIm - dTi;
            }
        }
    }

    if (lDirection > 0) {
        const double dScale = 1.0 / ulPoints;
        for (ULONG i = 1; i <= ulPoints; ++i) {
            adRe[i] *= dScale;
            adIm[i] *= dScale;
        }
    }
}
