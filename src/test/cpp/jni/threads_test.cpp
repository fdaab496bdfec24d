// Six threads through the Java entries at once: two streaming into slots 2
// and 7, one feeding the sleep detector, one binding and freeing names in all
// ten slots (names that select no EEG-M rules, so the streams' results do not
// depend on them), and two calling the stateless entries, which take no lock.
// Every thread's results must equal those of the same calls made one at a
// time from the same starting state. Built with
// -fsanitize=thread (ALG_TSAN) this also shows that the serialised entries
// race on nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "alg_algorithm.h"
#include "jni/entries.h"
#include "jni/fake_jni.h"
#include "slots/slots_internal.h"

namespace {

constexpr int kBlocks = 3000;     // per stream: about 6 minutes of signal
constexpr int kNameRounds = 100;  // ten adds and ten deletes each (a log line each)
constexpr int kSlotsUsed[2] = {2, 7};
constexpr double kPi = 3.14159265358979323846;

// 29 samples per channel of a 10 Hz rhythm in noise, different per slot.
std::vector<double> realtime_block(int slot, int k) {
    std::vector<double> v(2 * ALG_BLOCK);
    uint32_t seed = static_cast<uint32_t>(slot * 7919 + k);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < ALG_BLOCK; ++i) {
            seed = seed * 1664525u + 1013904223u;
            const double t = (k * ALG_BLOCK + i) / 250.0;
            v[static_cast<size_t>(c * ALG_BLOCK + i)] =
                ((seed >> 8) / 16777216.0 - 0.5) * 30.0 +
                20.0 * std::sin(2 * kPi * 10 * t + slot + c);
        }
    return v;
}

// Every field of a result object, in hexadecimal floating point.
std::string describe(const fake::Object *o) {
    if (!o) return "null";
    std::string s;
    char text[64];
    for (const auto &[name, v] : o->int_fields) s += name + "=" + std::to_string(v) + " ";
    for (const auto &[name, v] : o->double_fields) {
        std::snprintf(text, sizeof text, "%a", v);
        s += name + "=" + text + " ";
    }
    for (const auto &[name, v] : o->object_fields) {
        s += name + "={";
        if (v->kind == fake::Object::Kind::instance) s += describe(v);
        for (jint x : v->ints) s += std::to_string(x) + ",";
        s += "} ";
    }
    return s;
}

std::vector<std::string> stream(int slot) {
    fake::Jvm jvm;
    std::vector<std::string> out;
    for (int k = 0; k < kBlocks; ++k) {
        const jobject r =
            NATIVE(algorithm)(jvm.env(), nullptr, jvm.doubles(realtime_block(slot, k)), slot);
        out.push_back(describe(fake::Jvm::object(r)));
    }
    return out;
}

std::vector<std::string> sleep_stream() {
    fake::Jvm jvm;
    std::vector<std::string> out;
    NATIVE(sleepReset)(jvm.env(), nullptr);
    for (int k = 0; k < kBlocks; ++k) {
        const std::vector<double> v = realtime_block(11, k);
        const jobject rows = jvm.rows({jvm.doubles({v.begin(), v.begin() + 16}),
                                       jvm.doubles({v.begin() + 29, v.begin() + 45})});
        out.push_back(std::to_string(NATIVE(sleepDetect)(jvm.env(), nullptr,
                                                         static_cast<jobjectArray>(rows), 16)) +
                      " " + std::to_string(g_time_index));
    }
    return out;
}

std::vector<std::string> names() {
    fake::Jvm jvm;
    std::vector<std::string> out;
    for (int round = 0; round < kNameRounds; ++round) {
        for (int s = 0; s < ALG_SLOTS; ++s)
            out.push_back(std::to_string(
                NATIVE(addDevice)(jvm.env(), nullptr, jvm.string("Thread-" + std::to_string(s)))));
        for (int s = 0; s < ALG_SLOTS; ++s)
            out.push_back(std::to_string(NATIVE(deleteDevice)(
                jvm.env(), nullptr, jvm.string("Thread-" + std::to_string(s)))));
    }
    return out;
}

// The entries without state, on curves that differ per thread.
std::vector<std::string> stateless(int seed) {
    fake::Jvm jvm;
    std::vector<std::string> out;
    for (int k = 0; k < kBlocks / 20; ++k) {
        std::vector<double> curve(300);
        for (size_t i = 0; i < curve.size(); ++i)
            curve[i] = realtime_block(seed, k + static_cast<int>(i / 58))[i % 58];
        auto values = [&out](jobject array) {
            const fake::Object *o = fake::Jvm::object(array);
            char text[32];
            for (double v : o->doubles)
                std::snprintf(text, sizeof text, "%a,", v), out.back() += text;
            for (jint v : o->ints) out.back() += std::to_string(v) + ",";
        };
        out.emplace_back();
        values(NATIVE(radarMap)(jvm.env(), nullptr, jvm.doubles(curve)));
        values(NATIVE(smoothArray)(jvm.env(), nullptr, jvm.doubles(curve), 300, k & 1));
        out.back() += describe(fake::Jvm::object(
            NATIVE(focusScoreCalculate)(jvm.env(), nullptr, jvm.doubles(curve), 0)));
        curve.resize(1024, 1.0);
        out.back() += describe(
            fake::Jvm::object(NATIVE(getCoherence)(jvm.env(), nullptr, jvm.doubles(curve), 512)));
    }
    return out;
}

template <typename T>
void zero(T &record) {
    std::memset(&record, 0, sizeof record);
}

// The used slots and the sleep detector as at load, and init.
void fresh_state() {
    for (int slot : kSlotsUsed) {
        zero(*alg::slot_cfg_of(slot));
        zero(*alg::slot_window_of(slot));
        zero(*alg::slot_buffer_of(slot));
    }
    fake::Jvm jvm;
    NATIVE(init)(jvm.env(), nullptr);
    zero(filt1_zf_sleep);
    zero(filt2_zf_s);
    zero(g_data_filt1_s);
    zero(g_data_filt2_s);
    zero(cfg_s);
    zero(cfg_spindle);
}

struct Results {
    std::vector<std::string> slot[2], sleep, names, stateless[2];
};

TEST(Threads, OverlappingThreadsGetTheResultsOfOneAtATime) {
    Results alone, together;
    fresh_state();
    alone.slot[0] = stream(kSlotsUsed[0]);
    alone.slot[1] = stream(kSlotsUsed[1]);
    alone.sleep = sleep_stream();
    alone.names = names();
    alone.stateless[0] = stateless(21);
    alone.stateless[1] = stateless(22);

    fresh_state();
    std::atomic<int> ready{0};
    auto start = [&ready] {
        ready.fetch_add(1);
        while (ready.load() < 6) std::this_thread::yield();
    };
    std::thread a([&] { start(), together.slot[0] = stream(kSlotsUsed[0]); });
    std::thread b([&] { start(), together.slot[1] = stream(kSlotsUsed[1]); });
    std::thread c([&] { start(), together.sleep = sleep_stream(); });
    std::thread d([&] { start(), together.names = names(); });
    std::thread e([&] { start(), together.stateless[0] = stateless(21); });
    std::thread f([&] { start(), together.stateless[1] = stateless(22); });
    a.join(), b.join(), c.join(), d.join(), e.join(), f.join();

    int good = 0;
    for (const std::string &r : alone.slot[0]) good += r.find("isValid=1 ") != std::string::npos;
    EXPECT_GT(good, kBlocks / 8) << "too few good windows for a strong comparison";
    for (int s = 0; s < 2; ++s)
        for (int k = 0; k < kBlocks; ++k)
            ASSERT_EQ(alone.slot[s][size_t(k)], together.slot[s][size_t(k)])
                << "slot " << kSlotsUsed[s] << " block " << k;
    EXPECT_EQ(alone.sleep, together.sleep);
    EXPECT_EQ(alone.names, together.names);
    EXPECT_EQ(alone.stateless[0], together.stateless[0]);
    EXPECT_EQ(alone.stateless[1], together.stateless[1]);
}

}  // namespace
