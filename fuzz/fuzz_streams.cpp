// get_algorithm_result and sleep_detect on arbitrary sample streams, with slot
// indices -5..15 and EEG-M bound slots, interleaved. Every input starts from the
// load-time state. Checks: flags and codes in range; an index outside 0..9
// changes no slot; a real-time block leaves the sleep detector alone and a sleep
// block the real-time state; the sleep clock and the sleep point behave.
//
// Input: 16-bit step count (see below), script length, the script (one byte per step,
// repeated), then the samples (two bytes each, repeated).
#include <cstdint>
#include <cstring>

#include "alg_algorithm.h"
#include "fuzz_input.h"

namespace {

using fuzz::Buffer;
using fuzz::require;

constexpr char kEegmName[] = "Tarn-EEGM-fuzz";

struct_cfg *const kSlotCfg[10] = {&dev0_cfg, &dev1_cfg, &dev2_cfg, &dev3_cfg, &dev4_cfg,
                                  &dev5_cfg, &dev6_cfg, &dev7_cfg, &dev8_cfg, &dev9_cfg};
struct_cfg_window *const kSlotWindow[10] = {
    &dev0_cfg_time_step, &dev1_cfg_time_step, &dev2_cfg_time_step, &dev3_cfg_time_step,
    &dev4_cfg_time_step, &dev5_cfg_time_step, &dev6_cfg_time_step, &dev7_cfg_time_step,
    &dev8_cfg_time_step, &dev9_cfg_time_step};
struct_data_buffer *const kSlotData[10] = {
    &data_device0, &data_device1, &data_device2, &data_device3, &data_device4,
    &data_device5, &data_device6, &data_device7, &data_device8, &data_device9};

template <typename T>
void zero(T &record) {
    std::memset(&record, 0, sizeof record);
}

// Every real-time and sleep record as at load, then init and a sleep reset.
void load_state() {
    zero(cfg);
    zero(cfg_time_step);
    zero(filt1_zf);
    zero(filt2_zf);
    zero(g_data_raw);
    zero(g_data_filt1);
    zero(g_data_filt2);
    for (int s = 0; s < 10; ++s) {
        zero(*kSlotCfg[s]);
        zero(*kSlotWindow[s]);
        zero(*kSlotData[s]);
    }
    initAll();
    zero(filt1_zf_sleep);
    zero(filt2_zf_s);
    zero(g_data_filt1_s);
    zero(g_data_filt2_s);
    zero(cfg_s);
    zero(cfg_spindle);
    reset_sleep();
}

struct SlotSnapshot {
    struct_cfg cfg[10];
    struct_cfg_window window[10];
    struct_data_buffer data[10];
    void take() {
        for (int s = 0; s < 10; ++s) {
            cfg[s] = *kSlotCfg[s];
            window[s] = *kSlotWindow[s];
            data[s] = *kSlotData[s];
        }
    }
    bool unchanged() const {
        for (int s = 0; s < 10; ++s) {
            if (std::memcmp(&cfg[s], kSlotCfg[s], sizeof cfg[s]) != 0 ||
                std::memcmp(&window[s], kSlotWindow[s], sizeof window[s]) != 0 ||
                std::memcmp(&data[s], kSlotData[s], sizeof data[s]) != 0)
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

void realtime_block(Samples &samples, int index) {
    Buffer<double> block(58);
    for (int i = 0; i < 58; ++i) block[size_t(i)] = samples.next();
    const bool outside = index < 0 || index > 9;
    if (outside) snapshot.take();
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
    // Mostly short streams (up to 256 steps, several windows of every slot); one
    // input in eight runs up to 8192 steps, long enough for the sleep detector's
    // spectral tests.
    const uint16_t count = in.u16();
    const int steps = 1 + ((count >> 13) == 7 ? (count & 0x1FFF) : (count & 0xFF));
    const size_t script_len = 1 + in.byte();
    Buffer<uint8_t> script(script_len);
    for (size_t i = 0; i < script_len; ++i) script[i] = in.byte();
    Samples samples(in);

    load_state();
    int eegm_slot = -1;
    int sleep_point = 0;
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
