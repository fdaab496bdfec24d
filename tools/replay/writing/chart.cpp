// The chart of one replay, drawn with cairo.
#include <cairo-svg.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <memory>
#include <new>

#include "writing/chart.h"
#include "writing/number.h"
#include "writing/palette.h"

namespace replay {

namespace {

const char *const kBandNames[3] = {"alpha", "beta", "theta"};
constexpr double kStepSeconds = 125.0 / kRate;  // from one window to the next
constexpr double kLeft = 70, kRight = 170, kTop = 60;

struct Panel {
    double x0, y0, w, h;   // frame on the page
    double t_max, lo, hi;  // data ranges
    double x(double t) const { return x0 + w * t / t_max; }
    double y(double v) const { return y0 + h * (hi - v) / (hi - lo); }
};

void colour(cairo_t *cr, const Rgb &c) { cairo_set_source_rgb(cr, c.r, c.g, c.b); }

void text(cairo_t *cr, double x, double y, const std::string &s, double size, bool right = false) {
    cairo_set_font_size(cr, size);
    cairo_text_extents_t e;
    cairo_text_extents(cr, s.c_str(), &e);
    cairo_move_to(cr, right ? x - e.x_advance : x, y);
    cairo_show_text(cr, s.c_str());
}

// Round step of about a fifth of the range.
double tick_step(double range) {
    double raw = range / 5.0;
    double p = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (raw <= m * p) return m * p;
    return 10 * p;
}

void axes(cairo_t *cr, const Panel &p, const std::string &title) {
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, p.x0, p.y0, p.w, p.h);
    cairo_stroke(cr);
    text(cr, p.x0, p.y0 - 8, title, 14);
    double ys = tick_step(p.hi - p.lo);
    for (double v = std::ceil(p.lo / ys) * ys; v <= p.hi + 1e-9; v += ys) {
        cairo_set_source_rgba(cr, 0, 0, 0, 0.15);
        cairo_move_to(cr, p.x0, p.y(v));
        cairo_line_to(cr, p.x0 + p.w, p.y(v));
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        char buf[32];
        std::snprintf(buf, sizeof buf, "%g", std::fabs(v) < 1e-12 ? 0.0 : v);
        text(cr, p.x0 - 6, p.y(v) + 4, buf, 11, true);
    }
    const TimeTicks ticks = time_ticks(p.t_max);
    for (int i = 0;; ++i) {
        double t = i * ticks.step * ticks.unit_seconds;
        if (t > p.t_max * (1 + 1e-9)) break;
        cairo_move_to(cr, p.x(t), p.y0 + p.h);
        cairo_line_to(cr, p.x(t), p.y0 + p.h + 4);
        cairo_stroke(cr);
        char buf[32];
        std::snprintf(buf, sizeof buf, "%g", i * ticks.step);
        text(cr, p.x(t) - 8, p.y0 + p.h + 17, buf, 11);
    }
}

void shade_bad(cairo_t *cr, const Panel &p, const WindowList &ws) {
    cairo_set_source_rgba(cr, 0.5, 0.5, 0.5, 0.25);
    ws.for_each([cr, &p](const Window &w) {
        if (w.is_valid) return;
        double t0 = std::max(0.0, w.time - kStepSeconds);
        cairo_rectangle(cr, p.x(t0), p.y0, p.x(w.time) - p.x(t0), p.h);
    });
    cairo_fill(cr);
}

// A curve through every window, or for long recordings each pixel column's range of values.
template <class Value>
void line(cairo_t *cr, const Panel &p, const WindowList &ws, Value value, const Rgb &c) {
    colour(cr, c);
    if (ws.size() > kEnvelopeWindows) {
        cairo_set_line_width(cr, 1.0);
        long column = -1;
        double lo = 0, hi = 0;
        auto flush = [&]() {
            if (column < 0) return;
            double x = p.x0 + static_cast<double>(column) + 0.5;
            cairo_move_to(cr, x, p.y(hi) - 0.5);
            cairo_line_to(cr, x, p.y(lo) + 0.5);
        };
        ws.for_each([&](const Window &w) {
            double v = value(w);
            if (!std::isfinite(v)) return;
            v = std::min(p.hi, std::max(p.lo, v));
            long col = static_cast<long>(std::floor(p.x(w.time) - p.x0));
            if (col != column) {
                flush();
                column = col;
                lo = hi = v;
            }
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        });
        flush();
        cairo_stroke(cr);
        return;
    }
    cairo_set_line_width(cr, 1.5);
    bool pen = false;
    ws.for_each([&](const Window &w) {
        double v = value(w);
        if (!std::isfinite(v)) {
            pen = false;
            return;
        }
        v = std::min(p.hi, std::max(p.lo, v));
        if (pen)
            cairo_line_to(cr, p.x(w.time), p.y(v));
        else
            cairo_move_to(cr, p.x(w.time), p.y(v));
        pen = true;
    });
    cairo_stroke(cr);
}

void legend(cairo_t *cr, const Panel &p, int i, const std::string &name, const Rgb &c) {
    double y = p.y0 + 14 + 18 * i;
    colour(cr, c);
    cairo_set_line_width(cr, 3);
    cairo_move_to(cr, p.x0 + p.w + 12, y - 4);
    cairo_line_to(cr, p.x0 + p.w + 32, y - 4);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    text(cr, p.x0 + p.w + 38, y, name, 12);
}

void sleep_mark(cairo_t *cr, const Panel &p, const std::optional<double> &t) {
    if (!t || *t > p.t_max) return;
    const double dash[] = {6, 4};
    cairo_set_dash(cr, dash, 2, 0);
    cairo_set_source_rgb(cr, 0.8, 0, 0.6);
    cairo_set_line_width(cr, 2);
    cairo_move_to(cr, p.x(*t), p.y0);
    cairo_line_to(cr, p.x(*t), p.y0 + p.h);
    cairo_stroke(cr);
    cairo_set_dash(cr, nullptr, 0, 0);
    text(cr, p.x(*t) + 4, p.y0 + 14, "sleep", 12);
}

// The accepted spindles as bars along the foot of the panel, at least a pixel wide.
void spindle_marks(cairo_t *cr, const Panel &p, const SleepEvents &e, int legend_row) {
    if (e.spindles.empty()) return;
    const Rgb teal{0.0, 0.55, 0.55};
    colour(cr, teal);
    for (const Spindle &s : e.spindles) {
        const double a = p.x(s.start / kRate), b = p.x(s.end / kRate);
        if (a > p.x0 + p.w) continue;
        cairo_rectangle(cr, a, p.y0 + p.h - 10, std::max(1.0, std::min(b, p.x0 + p.w) - a), 10);
    }
    cairo_fill(cr);
    legend(cr, p, legend_row, "spindles", teal);
}

void draw(cairo_t *cr, const Replayed &r, const std::string &study_name) {
    const WindowList &ws = r.analysis.windows;
    const Report &rep = r.analysis.report;
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_source_rgb(cr, 0, 0, 0);
    char title[512];
    const std::string file = study_name.empty() ? r.rec.name : study_name + ": " + r.rec.name;
    std::snprintf(title, sizeof title, "%s  (%s %s/%s, %.1f s, %zu windows, %zu with good signal)",
                  file.c_str(), r.rec.format.c_str(), r.rec.labels[0].c_str(),
                  r.rec.labels[1].c_str(), static_cast<double>(r.rec.length()) / kRate, rep.windows,
                  rep.valid);
    text(cr, kLeft, 28, title, 16);

    double t_max = std::max(1.0, static_cast<double>(r.rec.length()) / kRate);
    double lo = 0, hi = 0;
    bool any = false;
    bool bad = false;  // any window with bad signal
    ws.for_each([&](const Window &w) {
        bad = bad || !w.is_valid;
        for (double v : w.index)
            if (std::isfinite(v)) {
                lo = any ? std::min(lo, v) : v;
                hi = any ? std::max(hi, v) : v;
                any = true;
            }
    });
    lo = std::max(-5.0, std::floor(lo * 2) / 2);
    hi = std::min(5.0, std::ceil(hi * 2) / 2);
    if (hi - lo < 1) hi = lo + 1;
    const double w = kChartWidth - kLeft - kRight;
    Panel top{kLeft, kTop + 10, w, 380, t_max, lo, hi};
    shade_bad(cr, top, ws);
    for (int k = 0; k < kIndexCount; ++k) {
        line(
            cr, top, ws, [k](const Window &x) { return x.index[k]; }, kIndexColours[k]);
        legend(cr, top, k, kIndexNames[k], kIndexColours[k]);
    }
    // The shading's legend only when there is shading.
    if (bad) {
        cairo_set_source_rgba(cr, 0.5, 0.5, 0.5, 0.25);
        cairo_rectangle(cr, top.x0 + top.w + 12, top.y0 + 14 + 18 * kIndexCount - 10, 20, 10);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        text(cr, top.x0 + top.w + 38, top.y0 + 14 + 18 * kIndexCount, "bad signal", 12);
    }
    sleep_mark(cr, top, rep.sleep_time);
    axes(cr, top, "indices");

    double rel_hi = 10;
    ws.for_each([&rel_hi](const Window &x) {
        for (int k = 0; k < 3; ++k)
            if (std::isfinite(x.energy[k])) rel_hi = std::max(rel_hi, x.energy[k]);
    });
    rel_hi = std::min(100.0, std::ceil(rel_hi / 10) * 10);
    Panel bottom{kLeft, top.y0 + top.h + 60, w, kChartHeight - (top.y0 + top.h + 60) - 50, t_max, 0,
                 rel_hi};
    shade_bad(cr, bottom, ws);
    for (int k = 0; k < 3; ++k) {
        line(
            cr, bottom, ws, [k](const Window &x) { return x.energy[k]; }, kBandColours[k]);
        legend(cr, bottom, k, kBandNames[k], kBandColours[k]);
    }
    sleep_mark(cr, bottom, rep.sleep_time);
    spindle_marks(cr, bottom, r.analysis.sleep_events, 3);
    axes(cr, bottom, "relative power (%)");
    cairo_set_source_rgb(cr, 0, 0, 0);
    text(cr, bottom.x0 + bottom.w / 2 - 30, bottom.y0 + bottom.h + 38,
         std::string("time (") + time_ticks(t_max).unit + ")", 13);
}

bool ends_with(const std::string &s, const std::string &suffix) {
    if (s.size() < suffix.size()) return false;
    for (std::size_t i = 0; i < suffix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - suffix.size() + i])) != suffix[i])
            return false;
    return true;
}

}  // namespace

TimeTicks time_ticks(double seconds) {
    TimeTicks t{"s", 1, 1};
    if (seconds > 3 * 3600)
        t = {"h", 3600, 1};
    else if (seconds > 3 * 60)
        t = {"min", 60, 1};
    // Steps at most doubling: the first with at most 10 ticks gives at least 6 (a recording
    // is at most a day, 24 h, so the largest step is enough).
    static const double kSteps[] = {0.1, 0.2, 0.25, 0.5, 1, 2, 2.5, 5, 10, 15, 30, 60};
    const double range = seconds / t.unit_seconds;
    for (double step : kSteps) {
        t.step = step;
        if (std::floor(range / step * (1 + 1e-9)) + 1 <= 10) break;
    }
    return t;
}

namespace {

// Throws for a chart that could not be drawn or written. Cairo and the PNG library report
// memory that ran out as their own errors ("error occurred in libpng"); errno tells.
void chart_failed(cairo_status_t status) {
    if (status == CAIRO_STATUS_SUCCESS) return;
    if (status == CAIRO_STATUS_NO_MEMORY || errno == ENOMEM) throw std::bad_alloc();
    if (status == CAIRO_STATUS_WRITE_ERROR && errno != 0) write_failed();
    throw Error(cairo_status_to_string(status));
}

}  // namespace

void write_chart(const Replayed &r, const std::string &name, const std::string &path,
                 const std::string &study_name) {
    bool svg = ends_with(name, ".svg");
    if (!svg && !ends_with(name, ".png")) throw Error("the chart file must end in .png or .svg");
    cairo_surface_t *surface =
        svg ? cairo_svg_surface_create(path.c_str(), kChartWidth, kChartHeight)
            : cairo_image_surface_create(CAIRO_FORMAT_RGB24, kChartWidth, kChartHeight);
    errno = 0;
    cairo_t *cr = cairo_create(surface);
    draw(cr, r, study_name);
    cairo_status_t status = cairo_status(cr);  // a drawing that failed is not written
    cairo_destroy(cr);
    if (status == CAIRO_STATUS_SUCCESS && svg) {
        cairo_surface_finish(surface);
        status = cairo_surface_status(surface);
    } else if (status == CAIRO_STATUS_SUCCESS) {
        status = cairo_surface_write_to_png(surface, path.c_str());
    }
    cairo_surface_destroy(surface);
    chart_failed(status);
}

void release_chart_fonts() {
    cairo_debug_reset_static_data();
    FcFini();
}

}  // namespace replay
