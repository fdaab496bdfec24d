// get_algorithm_result and sleep_detect on arbitrary sample streams, with slot
// indices -5..15 and EEG-M bound slots, interleaved. Checks: flags and codes in
// range; an index outside 0..9 changes no slot; a real-time block leaves the
// sleep detector alone and a sleep block the real-time state; the sleep clock
// and the sleep point behave.
//
// Every input is a short stream (up to 32 blocks), so that a run takes about a
// millisecond, from one of three starting states restored from snapshots: the
// load-time state; every slot 60 blocks (13 windows) into a recording and the
// sleep detector six minutes in (counting spindles, none yet); and the same
// after six spindles, with the sleep point found.
//
// Input: 16-bit header (steps, starting state; see below), script length, the
// script (one byte per step, repeated), then the samples (two bytes each, repeated).
#include <cmath>
#include <cstdint>
#include <cstring>

#include "alg_algorithm.h"
#include "fuzz_input.h"
#include "slots/slots_internal.h"

namespace {

using fuzz::Buffer;
using fuzz::require;

constexpr char kEegmName[] = "Tarn-EEGM-fuzz";

template <typename T>
void copy(T &to, const T &from) {
    std::memcpy(&to, &from, sizeof to);
}

// Every record of the real-time and sleep state.
struct State {
    struct_cfg cfg_;
    struct_cfg_window window_;
    decltype(filt1_zf) filt1_;
    decltype(filt2_zf) filt2_;
    decltype(g_data_raw) raw_;
    decltype(g_data_filt1) filt1_data_;
    decltype(g_data_filt2) filt2_data_;
    struct_cfg slot_cfg[10];
    struct_cfg_window slot_window[10];
    struct_data_buffer slot_data[10];
    decltype(filt1_zf_sleep) sleep_zf1;
    decltype(filt2_zf_s) sleep_zf2;
    decltype(g_data_filt1_s) sleep_filt1;
    decltype(g_data_filt2_s) sleep_filt2;
    struct_cfg_s cfg_s_;
    struct_cfg_spindle spindle;
    int clock;

    // Calls f(saved, live) for every record: one list for take and restore.
    template <typename Self, typename F>
    static void each(Self &state, F f) {
        f(state.cfg_, cfg);
        f(state.window_, cfg_time_step);
        f(state.filt1_, filt1_zf);
        f(state.filt2_, filt2_zf);
        f(state.raw_, g_data_raw);
        f(state.filt1_data_, g_data_filt1);
        f(state.filt2_data_, g_data_filt2);
        for (int s = 0; s < 10; ++s) {
            f(state.slot_cfg[s], *alg::slot_cfg_of(s));
            f(state.slot_window[s], *alg::slot_window_of(s));
            f(state.slot_data[s], *alg::slot_buffer_of(s));
        }
        f(state.sleep_zf1, filt1_zf_sleep);
        f(state.sleep_zf2, filt2_zf_s);
        f(state.sleep_filt1, g_data_filt1_s);
        f(state.sleep_filt2, g_data_filt2_s);
        f(state.cfg_s_, cfg_s);
        f(state.spindle, cfg_spindle);
        f(state.clock, g_time_index);
    }
    void take() {
        each(*this, [](auto &saved, const auto &live) { copy(saved, live); });
    }
    void restore() const {
        each(*this, [](const auto &saved, auto &live) { copy(live, saved); });
    }
};

// Every real-time and sleep record as at load, then init and a sleep reset.
void load_state() {
    alg_reset();
    initAll();
    reset_sleep();
}

constexpr double kPi = 3.14159265358979323846;
constexpr double kRate = 250.0;

// A steady recording: 30 Hz and 9 Hz rhythms and noise, FP8 0.8 times FP7,
// with a 13 Hz spindle of 1.2 s every 10 s from 380 s on.
double night_sample(int n, uint32_t &seed) {
    const double t = n / kRate;
    seed = seed * 1664525u + 1013904223u;
    double x = 2 * std::sin(2 * kPi * 30 * t) + 6 * std::sin(2 * kPi * 9 * t) +
               2.0 * ((seed >> 8) / 16777216.0 - 0.5);
    const double since = t - 380;
    if (since >= 0 && std::fmod(since, 10.0) < 1.2) x += 20 * std::sin(2 * kPi * 13 * t);
    return x;
}

// The three starting states, prepared once.
struct Starts {
    State load, primed, found;
    Starts() {
        load_state();
        load.take();
        // Every slot 60 blocks in, 13 windows evaluated.
        uint32_t seed = 7;
        for (int s = 0; s < 10; ++s)
            for (int b = 0; b < 60; ++b) {
                double block[58];
                for (int i = 0; i < 29; ++i) {
                    block[i] = night_sample(b * 29 + i, seed) * 5;
                    block[29 + i] = block[i] * 0.8;
                }
                get_algorithm_result(block, s);
            }
        uint32_t sleep_seed = 1;
        int n = 0;
        auto feed_until = [&](double seconds) {
            for (; n + 16 <= seconds * kRate; n += 16) {
                double block[2][16];
                for (int j = 0; j < 16; ++j) {
                    block[0][j] = night_sample(n + j, sleep_seed);
                    block[1][j] = 0.8 * block[0][j];
                }
                sleep_detect(block);
            }
        };
        feed_until(379);
        require(cfg_spindle.start_count != 0 && cfg_spindle.sleep_point == 0);
        primed.take();
        feed_until(440);
        require(cfg_spindle.sleep_point != 0);
        found.take();
    }
};

State &start_state(int which) {
    static Starts starts;  // large: static storage
    return which == 1 ? starts.primed : which == 2 ? starts.found : starts.load;
}

struct SlotSnapshot {
    struct_cfg cfg[10];
    struct_cfg_window window[10];
    struct_data_buffer data[10];
    void take() {
        for (int s = 0; s < 10; ++s) {
            cfg[s] = *alg::slot_cfg_of(s);
            window[s] = *alg::slot_window_of(s);
            data[s] = *alg::slot_buffer_of(s);
        }
    }
    bool unchanged() const {
        for (int s = 0; s < 10; ++s) {
            if (std::memcmp(&cfg[s], alg::slot_cfg_of(s), sizeof cfg[s]) != 0 ||
                std::memcmp(&window[s], alg::slot_window_of(s), sizeof window[s]) != 0 ||
                std::memcmp(&data[s], alg::slot_buffer_of(s), sizeof data[s]) != 0)
                return false;
        }
        return true;
    }
};

SlotSnapshot snapshot;  // large: static storage

bool valid_code(int code) { return (code >= 0 && code <= 5) || code == 11 || code == 12; }

class Samples {
  public:
    Samples(fuzz::Input &in) : pool_(in.remaining() / 2) {
        for (size_t i = 0; i < pool_.size(); ++i) pool_[i] = in.sample();
    }
    double next() { return pool_.size() ? pool_[pos_++ % pool_.size()] : 0.0; }

  private:
    Buffer<double> pool_;
    size_t pos_ = 0;
};

// Blocks with an index outside 0..9 of this input still to check against a
// snapshot of every slot (a few per input: the copy is large).
int outside_checks;

void realtime_block(Samples &samples, int index) {
    Buffer<double> block(58);
    for (int i = 0; i < 58; ++i) block[size_t(i)] = samples.next();
    const bool outside = (index < 0 || index > 9) && outside_checks > 0;
    if (outside) {
        --outside_checks;
        snapshot.take();
    }
    const int clock = g_time_index;
    const algorithmTarget r = get_algorithm_result(block.get(), index);
    require(r.isValid == 0 || r.isValid == 1);
    require(r.sqdValid == 0 || r.sqdValid == 1);
    require(!r.isValid || r.sqdValid);
    require(valid_code(r.sqd[0]) && valid_code(r.sqd[1]));
    require(!outside || snapshot.unchanged());
    require(g_time_index == clock);
}

void sleep_block(Samples &samples, int &sleep_point) {
    double block[2][16];
    for (auto &row : block)
        for (double &v : row) v = samples.next();
    const struct_cfg working = cfg;
    const int clock = g_time_index;
    const int point = sleep_detect(block);
    require(g_time_index == clock + 16);
    require(point == cfg_spindle.sleep_point && point >= 0 && point <= g_time_index);
    require(sleep_point == 0 || point == sleep_point);
    sleep_point = point;
    require(std::memcmp(&working, &cfg, sizeof cfg) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::Input in(data, size);
    // Header: bits 0..4 the steps less one, bits 13..14 the starting state.
    const uint16_t header = in.u16();
    const int steps = 1 + (header & 0x1F);
    const State &start = start_state((header >> 13) & 3);
    const size_t script_len = 1 + in.byte();
    Buffer<uint8_t> script(script_len);
    for (size_t i = 0; i < script_len; ++i) script[i] = in.byte();
    Samples samples(in);

    start.restore();
    outside_checks = 2;
    int eegm_slot = -1;
    int sleep_point = cfg_spindle.sleep_point;
    for (int step = 0; step < steps; ++step) {
        const uint8_t op = script[size_t(step) % script_len];
        switch (op & 3) {
            case 0:
            case 1:
                realtime_block(samples, (op >> 2) % 21 - 5);
                break;
            case 2:
                sleep_block(samples, sleep_point);
                break;
            default:
                if (eegm_slot < 0) eegm_slot = add_device(kEegmName);
                realtime_block(samples, eegm_slot);
                break;
        }
    }
    while (delete_device(kEegmName) >= 0) {
    }
    return 0;
}
