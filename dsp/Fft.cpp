// The transform of the band analysis: trigonometric tables, bit reversal and the decimation-in-time stages.
//
// BuildSinTable and BuildCosTable run on the main thread during start-up; BitReverse and Fft on the spectrum
// thread only, which owns AppState.adRe and AppState.adIm as scratch space. The transform allocates nothing and
// evaluates no trigonometric function. Its indices are machine words: with 32-bit ones every access of the arrays
// first widens its index, which took a third of the transform's time.
#include "dsp/Fft.h"

#include "core/AppState.h"

#include <cmath>
#include <cstddef>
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
    const size_t cPoints = FftPoints();
    double* adRe = pAppState->adRe;
    double* adIm = pAppState->adIm;
    // j runs through the bit-reversed counterpart of i, both 1-based; each pair is exchanged once, from below.
    size_t j = 1;
    for (size_t i = 1; i < cPoints; ++i) {
        if (i < j) {
            std::swap(adRe[i], adRe[j]);
            std::swap(adIm[i], adIm[j]);
        }
        size_t k = cPoints / 2;
        while (k < j) {
            j -= k;
            k /= 2;
        }
        j += k;
    }
}

void Fft(LONG lDirection)
{
    const size_t cPoints = FftPoints();
    if (cPoints == 0) {
        return;
    }
    const USHORT usOrder = pAppState->usFftOrder;
    const size_t cQuarter = cPoints / 4;
    const double* adSin = pAppState->adSinTable;
    const double dDirection = lDirection;
    double* adRe = pAppState->adRe;
    double* adIm = pAppState->adIm;

    BitReverse();

    size_t cHalfSpan = 1;
    size_t cBlocks = cPoints;
    for (USHORT usStage = 1; usStage <= usOrder; ++usStage) {
        if (usStage > 1) {
            cHalfSpan *= 2;
        }
        cBlocks /= 2;
        // Block by block, and within a block along its contiguous twiddles: the butterflies of a stage are
        // independent, so the result is the same in any order, and walking the other way round strides by
        // multiples of 4 KiB in the late stages, where every access of a twiddle's pass lands in the same few
        // cache sets and the transform takes three times as long. The angle 2 pi k / N lies in the first half turn, where
        // cosine and sine both come from the quarter wave of the table (entries 0 ... N/4 only).
        for (size_t i = 1; i <= cBlocks; ++i) {
            const size_t iTop = (i - 1) * 2 * cHalfSpan;
            for (size_t j = 1; j <= cHalfSpan; ++j) {
                const size_t k = (j - 1) * cBlocks;
                double dWr;
                double dWi;
                if (k < cQuarter) {
                    dWr = adSin[cQuarter - k];
                    dWi = dDirection * adSin[k];
                } else {
                    dWr = -adSin[k - cQuarter];
                    dWi = dDirection * adSin[cPoints / 2 - k];
                }
                const size_t p = iTop + j;
                const size_t q = p + cHalfSpan;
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
        const double dScale = 1.0 / cPoints;
        for (size_t i = 1; i <= cPoints; ++i) {
            adRe[i] *= dScale;
            adIm[i] *= dScale;
        }
    }
}
