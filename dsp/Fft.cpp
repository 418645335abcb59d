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
#include <cstring>
#include <utility>

namespace {

// The ten-decimal value of 2 pi the program has always used, so the tables keep their exact entries.
constexpr double dTwoPi = 6.2831853072;

// A twiddle factor: its cosine and its sine, the latter times the direction.
struct Twiddle {
    double dWr;
    double dWi;
};

// Two doubles side by side, operated on lane by lane: each lane's result is the one a lone double gives.
using Pair = double __attribute__((vector_size(2 * sizeof(double))));

template <class T>
T Load(const double* pd)
{
    T t;
    std::memcpy(&t, pd, sizeof t);
    return t;
}

template <class T>
void Store(double* pd, T t)
{
    std::memcpy(pd, &t, sizeof t);
}

// One butterfly, or two side by side (T a Pair): with a the top entry p, c the bottom entry q and w the twiddle,
// the top becomes a + c w and the bottom a - c w.
template <class T>
void Butterfly(double* adRe, double* adIm, size_t p, size_t q, T wr, T wi)
{
    const T cRe = Load<T>(adRe + q);
    const T cIm = Load<T>(adIm + q);
    const T tr = cRe * wr + cIm * wi;
    const T ti = cIm * wr - cRe * wi;
    const T aRe = Load<T>(adRe + p);
    const T aIm = Load<T>(adIm + p);
    Store(adRe + p, aRe + tr);
    Store(adIm + p, aIm + ti);
    Store(adRe + q, aRe - tr);
    Store(adIm + q, aIm - ti);
}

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

    // The twiddle of index k = (j - 1) x blocks, angle 2 pi k / N, in the first half turn, where cosine and sine
    // both come from the quarter wave of the table (entries 0 ... N/4 only).
    const auto twiddle = [&](size_t k) {
        return k < cQuarter ? Twiddle{adSin[cQuarter - k], dDirection * adSin[k]}
                            : Twiddle{-adSin[k - cQuarter], dDirection * adSin[cPoints / 2 - k]};
    };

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
        // cache sets and the transform takes three times as long. From the second stage on, a block's twiddles
        // come in neighbouring pairs, taken together.
        for (size_t i = 1; i <= cBlocks; ++i) {
            const size_t iTop = (i - 1) * 2 * cHalfSpan;
            if (cHalfSpan == 1) {
                const Twiddle w = twiddle(0);
                Butterfly(adRe, adIm, iTop + 1, iTop + 2, w.dWr, w.dWi);
                continue;
            }
            for (size_t j = 1; j <= cHalfSpan; j += 2) {
                const Twiddle w0 = twiddle((j - 1) * cBlocks);
                const Twiddle w1 = twiddle(j * cBlocks);
                Butterfly(adRe, adIm, iTop + j, iTop + j + cHalfSpan, Pair{w0.dWr, w1.dWr}, Pair{w0.dWi, w1.dWi});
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
