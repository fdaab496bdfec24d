// Inter-channel coherence: the whole analysis over several channel offsets,
// and its spectra and transforms on their own.
#include <cstring>
#include <string>
#include <vector>

#include "alg_algorithm.h"
#include "suite.h"

namespace conformance {
namespace {

// Two channels sharing a 10 Hz rhythm (`shared` of it in the second) over noise.
std::vector<double> channels(int len, int shared, uint64_t seed) {
    // The first channel starts at index 0 and the second at index len, 512 samples each, hence len
    // + 512 values. A len below 512 makes them overlap: with 100 they share indices 100 to 511,
    // with 0 they are the same samples.
    std::vector<double> x(static_cast<size_t>(len) + 512);
    Osc alpha(20, kHz10), theta(8, kHz6), beta(5, kHz18);
    Gen gen(seed);
    for (size_t i = 0; i < x.size(); ++i) {
        // The rhythm is advanced on both sides of the boundary, so its phase runs on into the
        // second channel. From index len it is scaled by shared / 4: 4 keeps it whole, 2 halves
        // it, 0 removes it.
        const double a = alpha.next();
        x[i] = (i < static_cast<size_t>(len) ? a : shared * 0.25 * a) + theta.next() + beta.next() +
               4.0 * gen.unit();
    }
    return x;
}

}  // namespace

void coherence_family(Recorder &r) {
    r.family("coherence");
    r.entry("get_alg_coherence");
    const int offsets[][2] = {{512, 0}, {512, 4}, {600, 2}, {1000, 3}, {100, 1}, {0, 4}};
    for (const auto &o : offsets) {
        r.begin("len" + std::to_string(o[0]) + ".shared" + std::to_string(o[1]));
        const std::vector<double> x = channels(o[0], o[1], 70 + static_cast<uint64_t>(o[1]));
        const energyCoherence e = get_alg_coherence(x.data(), o[0]);
        const double bands[] = {e.delta, e.theta, e.alpha, e.beta, e.gamma};
        r.put_all("bands", bands, 5);
    }

    const std::vector<double> x = channels(512, 2, 80);
    const double *a = x.data(), *b = x.data() + 512;
    static const double zeros[512] = {};
    r.entry("pwelch_fun.cpsd_fun.mscohere_fun.freq_coh_cal");
    for (int k = 0; k < 3; ++k) {
        r.begin(k == 0 ? "pair" : k == 1 ? "same" : "zero_channel");
        // A channel of zeros has no power, so the normalisation of the coherence meets a zero
        // denominator; a paired with itself is the other extreme, full coherence.
        const double *second = k == 0 ? b : k == 1 ? a : zeros;
        double pxx[129], pxy[129], coh[129];
        pwelch_fun(a, pxx);
        cpsd_fun(a, second, pxy);
        mscohere_fun(a, second, coh);
        r.put_all("Pxx", pxx, 129);
        r.put_all("Pxy", pxy, 129);
        r.put_all("coherence", coh, 129);
        double bands[5];
        freq_coh_cal(coh, &bands[0], &bands[1], &bands[2], &bands[3], &bands[4]);
        r.put_all("bands", bands, 5);
    }

    r.entry("alg_fft_s.alg_fft_cpsd.kfft_s");
    r.begin("segment");
    double seg[256], fr[256], fi[256];
    // The transform gets a copy because its buffer is writable and is recorded after the call; a
    // and b must stay intact for the later steps.
    std::memcpy(seg, a, sizeof seg);
    alg_fft_s(seg);
    r.put_all("alg_fft_s", seg, 256);
    std::memcpy(seg, b, sizeof seg);
    alg_fft_cpsd(seg, fr, fi);
    r.put_all("alg_fft_cpsd", seg, 256);
    r.put_all("fr", fr, 256);
    r.put_all("fi", fi, 256);
    double pr[256], pi[256];
    std::memcpy(pr, a, sizeof pr);
    std::memcpy(pi, b, sizeof pi);
    // The size and its exponent must agree: 256 = 2^8.
    kfft_s(pr, pi, 256, 8, fr, fi);
    r.put_all("kfft_s.pr", pr, 256);
    r.put_all("kfft_s.pi", pi, 256);
    r.put_all("kfft_s.fr", fr, 256);
    r.put_all("kfft_s.fi", fi, 256);
}

}  // namespace conformance
