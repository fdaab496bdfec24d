// Pooled agreement over a study's recordings.
#include "study/pooled.h"

#include <cmath>
#include <cstdlib>
#include <optional>

#include "writing/number.h"

namespace replay {

namespace {

constexpr char kDetector[] = "detector";

std::string cell(const std::optional<double> &v) {
    if (!v) return "";
    TextStream t;
    put_number(t.f, *v);
    return t.str();
}

std::optional<double> ratio(std::size_t part, std::size_t whole) {
    if (whole == 0) return std::nullopt;
    return static_cast<double>(part) / static_cast<double>(whole);
}

// One comparison over the recordings.
struct Pool {
    std::string reference, test;
    std::size_t recordings = 0, tp = 0, fp = 0, fn = 0;
    std::vector<double> f1;  // per recording, where defined
};

std::string row_of(const Pool &p) {
    std::optional<double> mean, sd;
    if (!p.f1.empty()) {
        double sum = 0;
        for (double x : p.f1) sum += x;
        mean = sum / static_cast<double>(p.f1.size());
    }
    if (p.f1.size() > 1) {
        double squares = 0;
        for (double x : p.f1) squares += (x - *mean) * (x - *mean);
        sd = std::sqrt(squares / static_cast<double>(p.f1.size() - 1));
    }
    return p.reference + "," + p.test + "," + std::to_string(p.recordings) + "," +
           std::to_string(p.tp) + "," + std::to_string(p.fp) + "," + std::to_string(p.fn) + "," +
           cell(ratio(p.tp, p.tp + p.fp)) + "," + cell(ratio(p.tp, p.tp + p.fn)) + "," +
           cell(ratio(2 * p.tp, 2 * p.tp + p.fp + p.fn)) + "," + cell(mean) + "," + cell(sd);
}

}  // namespace

std::string comparisons_text(const Replayed &r) {
    std::string out;
    auto line = [&out](const std::string &reference, const std::string &test, std::size_t tp,
                       std::size_t fp, std::size_t fn) {
        out += reference + "," + test + "," + std::to_string(tp) + "," + std::to_string(fp) + "," +
               std::to_string(fn) + "\n";
    };
    std::vector<const Agreement *> scorers;
    if (r.agreement) scorers.push_back(&*r.agreement);
    for (const Agreement &g : r.other_scorers) scorers.push_back(&g);
    for (const Agreement *g : scorers)
        if (g->searched) line(g->scorer, kDetector, g->tp, g->fp, g->fn);
    for (const ScorerPair &p : r.scorer_pairs)
        if (p.searched) line(p.reference, p.test, p.matched.tp, p.matched.fp, p.matched.fn);
    return out;
}

std::vector<Comparison> comparisons_of(const std::string &text) {
    std::vector<Comparison> out;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t end = text.find('\n', from);
        if (end == std::string::npos) end = text.size();
        std::vector<std::string> f;
        for (std::size_t at = from; at <= end;) {
            std::size_t comma = text.find(',', at);
            if (comma == std::string::npos || comma > end) comma = end;
            f.push_back(text.substr(at, comma - at));
            at = comma + 1;
        }
        from = end + 1;
        if (f.size() != 5) continue;
        Comparison c{f[0], f[1]};
        char *rest = nullptr;
        std::size_t *counts[3] = {&c.tp, &c.fp, &c.fn};
        bool ok = true;
        for (std::size_t k = 0; k < 3; ++k) {
            *counts[k] = std::strtoul(f[2 + k].c_str(), &rest, 10);
            ok = ok && !f[2 + k].empty() && *rest == '\0';
        }
        if (ok) out.push_back(c);
    }
    return out;
}

std::string pooled_csv(const std::vector<Comparison> &all) {
    std::vector<Pool> pools;
    for (const Comparison &c : all) {
        Pool *p = nullptr;
        for (Pool &q : pools)
            if (q.reference == c.reference && q.test == c.test) p = &q;
        if (!p) {
            pools.emplace_back();
            p = &pools.back();
            p->reference = c.reference;
            p->test = c.test;
        }
        ++p->recordings;
        p->tp += c.tp;
        p->fp += c.fp;
        p->fn += c.fn;
        if (2 * c.tp + c.fp + c.fn > 0)
            p->f1.push_back(static_cast<double>(2 * c.tp) /
                            static_cast<double>(2 * c.tp + c.fp + c.fn));
    }
    std::string out = "reference,test,recordings,tp,fp,fn,precision,recall,f1,f1_mean,f1_sd\n";
    for (const Pool &p : pools) out += row_of(p) + "\n";
    return out;
}

}  // namespace replay
