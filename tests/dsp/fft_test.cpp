// The transform and its tables: entries written, the permutation, known spectra, agreement with a direct sum,
// the round trip, every butterfly's arithmetic, and orders the arrays cannot hold.
#include "dsp/Fft.h"

#include "dsp_fixture.h"

#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

namespace {

using Transform = DspBlocks;
using Complex = std::complex<double>;

// Marks table entries that must not be written or read. An untouched entry still tests as NaN, and
// one that is read spreads through the sums into the results.
constexpr double dNaN = std::numeric_limits<double>::quiet_NaN();

// Plain power of two without a range check, 4096 for order 12. FftPoints() differs: it gives 0 for
// an order the arrays cannot serve.
ULONG Points(USHORT usOrder)
{
    return 1u << usOrder;
}

// Sample n goes to entry n + 1, since the transform's arrays count from 1; the checks read bin m
// from entry m + 1 for the same reason. Entry 0 and the entries behind the block keep what they
// held.
void Load(const std::vector<Complex>& ax)
{
    for (size_t n = 0; n < ax.size(); ++n) {
        pAppState->adRe[n + 1] = ax[n].real();
        pAppState->adIm[n + 1] = ax[n].imag();
    }
}

// The fixed seed gives the same block on every run, so a failure can be repeated. The braces below
// evaluate left to right, so the real part is always drawn before the imaginary one.
std::vector<Complex> RandomBlock(ULONG cPoints, unsigned uSeed)
{
    std::mt19937 rng(uSeed);
    std::uniform_real_distribution<double> dist(-1000.0, 1000.0);
    std::vector<Complex> ax(cPoints);
    for (Complex& x : ax) {
        x = {dist(rng), dist(rng)};
    }
    return ax;
}

// The stages as the transform is defined, on entries already permuted: twiddle by twiddle, each over all blocks,
// one butterfly at a time. However the transform orders its work, each entry is to come out to the last bit as here:
// the band levels take the integer parts of logarithms of these values.
void DefinedStages(LONG lDirection)
{
    // The caller must have set a servable order and built the sine table for it, as the twiddles
    // are read from that table.
    const ULONG N = FftPoints();
    const ULONG N4 = N / 4;
    const double* S = pAppState->adSinTable;
    double* adRe = pAppState->adRe;
    double* adIm = pAppState->adIm;
    // h is the distance between the two entries of a butterfly, b the number of blocks. From the
    // first stage on h x b = N / 2: for N = 8 the stages run with (1, 4), (2, 2) and (4, 1).
    ULONG h = 1;
    ULONG b = N;
    for (USHORT usStage = 1; usStage <= pAppState->usFftOrder; ++usStage) {
        if (usStage > 1) {
            h *= 2;
        }
        b /= 2;
        for (ULONG j = 1; j <= h; ++j) {
            const ULONG k = (j - 1) * b;
            // Cosine and sine of 2 pi k / N, both folded into the first quarter of the sine table.
            // For N = 16, k = 6 gives wr = -S[2] and wi = S[2], the values at 135 degrees. The
            // highest index used is N / 4, reached at k = 0 and k = N / 4.
            const double wr = k < N4 ? S[N4 - k] : -S[k - N4];
            const double wi = static_cast<double>(lDirection) * (k < N4 ? S[k] : S[N / 2 - k]);
            for (ULONG i = 1; i <= b; ++i) {
                // Counted from 1: with h = 2 and j = 1 the pairs are (1, 3), (5, 7) and so on.
                const ULONG p = (i - 1) * 2 * h + j;
                const ULONG q = p + h;
                // Entry q times (wr - i wi), so direction 1 turns with the negative exponent. The
                // order of the operations is part of the definition here, because regrouping them
                // could change the last bit.
                const double tr = adRe[q] * wr + adIm[q] * wi;
                const double ti = adIm[q] * wr - adRe[q] * wi;
                // Both outputs need the old entry p, which the next lines overwrite.
                const double are = adRe[p];
                const double aim = adIm[p];
                adRe[p] = are + tr;
                adIm[p] = aim + ti;
                adRe[q] = are - tr;
                adIm[q] = aim - ti;
            }
        }
    }
    // Only the forward direction divides by N. N is a power of two, so 1.0 / N is exact.
    if (lDirection > 0) {
        for (ULONG i = 1; i <= N; ++i) {
            adRe[i] *= 1.0 / N;
            adIm[i] *= 1.0 / N;
        }
    }
}

TEST_F(Transform, TablesFillExactlyTheirEntries)
{
    for (USHORT usOrder : {2, 5, 12}) {
        SCOPED_TRACE(usOrder);
        const ULONG cPoints = Points(usOrder);
        std::fill(std::begin(pAppState->adSinTable), std::end(pAppState->adSinTable), dNaN);
        std::fill(std::begin(pAppState->adCosTable), std::end(pAppState->adCosTable), dNaN);
        pAppState->usFftOrder = usOrder;
        BuildSinTable();
        BuildCosTable();

        // The quarter wave with its peak at N / 4 and one entry beyond: 3 entries for 4 points, 10
        // for 32.
        const ULONG cSinEntries = cPoints / 4 + 2;  // 1026 for 4096 points
        for (ULONG i = 0; i < std::size(pAppState->adSinTable); ++i) {
            if (i < cSinEntries) {
                // The bound leaves room for a 2 pi rounded to ten decimals, which shifts an angle
                // by at most 5e-11 within one turn.
                ASSERT_NEAR(pAppState->adSinTable[i], std::sin(2 * std::numbers::pi * i / cPoints), 1e-10) << i;
            } else {
                ASSERT_TRUE(std::isnan(pAppState->adSinTable[i])) << "entry " << i << " written";
            }
        }
        for (ULONG i = 0; i < std::size(pAppState->adCosTable); ++i) {
            if (i < cPoints) {
                ASSERT_NEAR(pAppState->adCosTable[i], std::cos(2 * std::numbers::pi * i / cPoints), 1e-10) << i;
            } else {
                ASSERT_TRUE(std::isnan(pAppState->adCosTable[i])) << "entry " << i << " written";
            }
        }
    }
    EXPECT_EQ(pAppState->adSinTable[0], 0.0);
    EXPECT_EQ(pAppState->adCosTable[0], 1.0);
}

TEST_F(Transform, BitReverseMovesEachEntryToItsReversedIndex)
{
    for (USHORT usOrder = usFftOrderMin; usOrder <= usFftOrderMax; ++usOrder) {
        SCOPED_TRACE(usOrder);
        const ULONG cPoints = Points(usOrder);
        pAppState->usFftOrder = usOrder;
        // Entry 0 lies outside the block; the marks show at the end of the pass that the
        // permutation did not touch it.
        pAppState->adRe[0] = pAppState->adIm[0] = -1.0;
        for (ULONG n = 0; n < cPoints; ++n) {
            // Each entry carries its own index, negated in the imaginary part, so an entry that
            // moved in only one of the arrays is found.
            pAppState->adRe[n + 1] = n;
            pAppState->adIm[n + 1] = -static_cast<double>(n);
        }
        BitReverse();
        for (ULONG n = 0; n < cPoints; ++n) {
            ULONG r = 0;
            for (USHORT b = 0; b < usOrder; ++b) {
                // Bit b goes to bit order - 1 - b: at order 3, n = 3 (011) gives r = 6 (110), so
                // the value 3 must be in entry 7.
                r |= ((n >> b) & 1u) << (usOrder - 1 - b);
            }
            ASSERT_EQ(pAppState->adRe[r + 1], n) << "n " << n;
            ASSERT_EQ(pAppState->adIm[r + 1], -static_cast<double>(n)) << "n " << n;
        }
        EXPECT_EQ(pAppState->adRe[0], -1.0);
        EXPECT_EQ(pAppState->adIm[0], -1.0);
    }
}

TEST_F(Transform, ForwardGivesTheKnownSpectra)
{
    const ULONG N = Points(12);
    const double dTurn = 2 * std::numbers::pi / N;
    struct SpectrumCase {
        const char* pszName;
        // A plain function pointer takes only lambdas without captures, so the angle per sample is
        // handed in as an argument.
        Complex (*pfnSample)(ULONG n, double dTurn);
        // A cosine of amplitude A and m cycles gives A / 2 in bin m and in its mirror N - m:
        // amplitude 3 at 100 cycles is 1.5 in bins 100 and 3996. At 2048 cycles the two bins are
        // the same one, which then holds the full amplitude.
        std::vector<std::pair<ULONG, Complex>> aBins;
        Complex xOther = 0.0;  // every bin not listed
    };
    const SpectrumCase aCases[] = {
        {"unit impulse", [](ULONG n, double) { return Complex(n == 0 ? 1.0 : 0.0); }, {}, 1.0 / N},
        {"constant 0.75", [](ULONG, double) { return Complex(0.75); }, {{0, 0.75}}},
        {"cosine, 1 cycle, amplitude 2",
         [](ULONG n, double d) { return Complex(2 * std::cos(d * n)); },
         {{1, 1.0}, {4095, 1.0}}},
        {"cosine, 100 cycles, amplitude 3",
         [](ULONG n, double d) { return Complex(3 * std::cos(100 * d * n)); },
         {{100, 1.5}, {3996, 1.5}}},
        {"cosine, 2047 cycles",
         [](ULONG n, double d) { return Complex(std::cos(2047 * d * n)); },
         {{2047, 0.5}, {2049, 0.5}}},
        {"cosine at half the points", [](ULONG n, double d) { return Complex(std::cos(2048 * d * n)); }, {{2048, 1.0}}},
        // A sine tells the direction of the kernel apart, which no cosine does.
        {"sine, 5 cycles, amplitude 2",
         [](ULONG n, double d) { return Complex(2 * std::sin(5 * d * n)); },
         {{5, Complex(0, -1)}, {4091, Complex(0, 1)}}},
        {"complex exponential, 9 cycles", [](ULONG n, double d) { return std::polar(1.0, 9 * d * n); }, {{9, 1.0}}},
    };
    for (const SpectrumCase& c : aCases) {
        SCOPED_TRACE(c.pszName);
        std::vector<Complex> ax(N);
        for (ULONG n = 0; n < N; ++n) {
            ax[n] = c.pfnSample(n, dTurn);
        }
        Load(ax);
        Fft(1);
        std::vector<Complex> aExpected(N, c.xOther);
        for (const auto& [m, x] : c.aBins) {
            aExpected[m] = x;
        }
        for (ULONG m = 0; m < N; ++m) {
            ASSERT_NEAR(pAppState->adRe[m + 1], aExpected[m].real(), 1e-9) << "bin " << m;
            ASSERT_NEAR(pAppState->adIm[m + 1], aExpected[m].imag(), 1e-9) << "bin " << m;
        }
    }
}

TEST_F(Transform, ForwardAgreesWithTheDirectSumAtEveryOrder)
{
    for (USHORT usOrder = usFftOrderMin; usOrder <= usFftOrderMax; ++usOrder) {
        SCOPED_TRACE(usOrder);
        const ULONG N = Points(usOrder);
        pAppState->usFftOrder = usOrder;
        // The step of the table depends on the order, so it is built anew each time the order
        // changes.
        BuildSinTable();
        const std::vector<Complex> ax = RandomBlock(N, usOrder);
        Load(ax);
        Fft(1);

        std::vector<Complex> aw(N);
        for (ULONG k = 0; k < N; ++k) {
            aw[k] = std::polar(1.0, -2 * std::numbers::pi * k / N);
        }
        for (ULONG m = 0; m < N; ++m) {
            Complex sum = 0;
            for (ULONG n = 0; n < N; ++n) {
                // The kernel repeats every N steps, so the product is reduced to an index into the
                // N prepared values: for N = 8, m = n = 3 gives 9 % 8 = 1.
                sum += ax[n] * aw[(static_cast<unsigned long long>(m) * n) % N];
            }
            // The forward transform includes this division, so the direct sum needs it as well.
            sum /= N;
            ASSERT_NEAR(pAppState->adRe[m + 1], sum.real(), 1e-8) << "bin " << m;
            ASSERT_NEAR(pAppState->adIm[m + 1], sum.imag(), 1e-8) << "bin " << m;
        }
    }
}

TEST_F(Transform, EveryEntryComesOutAsTheDefinedButterfliesGiveIt)
{
#if defined(__FP_FAST_FMA)
    // Where multiply-adds may be fused, either side may fuse differently: bit equality says nothing there.
    GTEST_SKIP() << "this build may fuse multiply-adds";
#endif
    for (USHORT usOrder = usFftOrderMin; usOrder <= usFftOrderMax; ++usOrder) {
        for (LONG lDirection : {1, -1}) {
            SCOPED_TRACE(testing::Message() << "order " << usOrder << ", direction " << lDirection);
            pAppState->usFftOrder = usOrder;
            BuildSinTable();
            const std::vector<Complex> ax = RandomBlock(Points(usOrder), 200 + usOrder);
            Load(ax);
            // DefinedStages() starts from permuted entries, whereas Fft() below gets the block in
            // natural order and permutes it itself.
            BitReverse();
            DefinedStages(lDirection);
            // Kept as a copy because the transform works in place, in the same arrays.
            const auto pExpected = CopyOfState();

            Load(ax);
            Fft(lDirection);
            // The whole arrays are compared bit by bit, entry 0 and the entries behind the block
            // included, so a stray write by Fft() fails here too.
            EXPECT_EQ(std::memcmp(pAppState->adRe, pExpected->adRe, sizeof(pExpected->adRe)), 0);
            EXPECT_EQ(std::memcmp(pAppState->adIm, pExpected->adIm, sizeof(pExpected->adIm)), 0);
        }
    }
}

TEST_F(Transform, InverseOfForwardReturnsTheInput)
{
    for (USHORT usOrder : {2, 3, 12}) {
        SCOPED_TRACE(usOrder);
        const ULONG N = Points(usOrder);
        pAppState->usFftOrder = usOrder;
        BuildSinTable();
        const std::vector<Complex> ax = RandomBlock(N, 100 + usOrder);
        Load(ax);
        Fft(1);
        Fft(-1);
        // The ten-decimal 2 pi leaves the pair a few parts in 10^12 short of exact, on samples up to 1000.
        for (ULONG n = 0; n < N; ++n) {
            ASSERT_NEAR(pAppState->adRe[n + 1], ax[n].real(), 1e-7) << n;
            ASSERT_NEAR(pAppState->adIm[n + 1], ax[n].imag(), 1e-7) << n;
        }
    }
}

TEST_F(Transform, ReadsOnlyTheQuarterWaveOfTheSineTable)
{
    const ULONG N = Points(12);
    const std::vector<Complex> ax = RandomBlock(N, 7);
    Load(ax);
    Fft(1);
    const auto pIntact = CopyOfState();

    // Starts one past the peak at N / 4 = 1024, which the transform does need. Any read from here
    // on would turn results into NaN and break the bit comparison with the intact run.
    std::fill(std::begin(pAppState->adSinTable) + N / 4 + 1, std::end(pAppState->adSinTable), dNaN);
    Load(ax);
    Fft(1);
    EXPECT_EQ(std::memcmp(pAppState->adRe, pIntact->adRe, sizeof(pIntact->adRe)), 0);
    EXPECT_EQ(std::memcmp(pAppState->adIm, pIntact->adIm, sizeof(pIntact->adIm)), 0);
}

TEST_F(Transform, OrdersTheArraysCannotServeChangeNothing)
{
    // Two orders too small and three too large. At 40 even the shift that gives the number of
    // points would be undefined for a 32-bit value, so the order has to be checked before it is
    // used.
    for (USHORT usOrder : {0, 1, 13, 15, 40}) {
        SCOPED_TRACE(usOrder);
        pAppState->usFftOrder = usOrder;
        EXPECT_EQ(FftPoints(), 0u);
        // A full block of 4096 random points, whatever the order under test, so that a write into
        // the arrays would change something visible.
        Load(RandomBlock(Points(12), 3));
        // Taken after the order and the block are set. The tables still hold their values for
        // order 12 from the set-up, so a rebuild with a refused order would show as well.
        const auto pBefore = CopyOfState();
        BuildSinTable();
        BuildCosTable();
        BitReverse();
        Fft(1);
        Fft(-1);
        EXPECT_EQ(std::memcmp(pAppState, pBefore.get(), sizeof(AppState)), 0);
    }
}

}  // namespace
