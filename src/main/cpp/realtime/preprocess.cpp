// The two preprocessing filters of the real-time analysis and the routine that
// runs one of them over both channels of a block, carrying the state in
// filt1_zf / filt2_zf (laid out as dsp/filter_state.h describes).
#include "alg_algorithm.h"
#include "dsp/sosfilt.h"

// Each row is one section's coefficients to 15 significant digits. The gain is
// spread unevenly over the rows and only their product shapes the response, so
// moving gain between rows would change the last bits of every output.
extern "C" const double filt1_sos[8][6] = {
    {0.311538774228124, 0.623077548456248, 0.311538774228124, 1.0, 0.0736238463849783,
     0.172531250527518},
    {0.00335294643902567, -0.00670589287805134, 0.00335294643902567, 1.0, -1.90886497891192,
     0.911279007236065},
    {279.284972009193, -558.569944018386, 279.284972009193, 1.0, -1.95979168899663,
     0.962270121310565},
    {0.0594633014335182, -0.0367619511873464, 0.0594633014335182, 1.0, -0.603069256508999,
     0.950956781501069},
    {1.60037263931895, -0.989397147986892, 1.60037263931895, 1.0, -0.578174027308896,
     0.959957449423027},
    {0.329557556928536, -0.203742115374692, 0.329557556928536, 1.0, -0.633385592112332,
     0.960332677301608},
    {1.79017169208869, -1.10673647064671, 1.79017169208869, 1.0, -0.567968771835226,
     0.984473568901825},
    {16.4201677630197, -10.1514277081815, 16.4201677630197, 1.0, -0.658268694604014,
     0.984711116556859},
};

extern "C" const double filt2_sos[6] = {0.67487816786204,  -1.34975633572408, 0.67487816786204, 1.0,
                                        -1.24110061349823, 0.458412057949929};

extern "C" void alg_preprocess(const double (*indata)[ALG_BLOCK], double (*outdata)[ALG_BLOCK],
                               int pre_flag) noexcept {
    if (pre_flag == 2) {
        alg::filter_two_channels(&filt2_sos, filt2_zf, indata, outdata);
    } else {
        alg::filter_two_channels(filt1_sos, filt1_zf, indata, outdata);
    }
}
