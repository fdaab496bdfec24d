// The pages' script: draws a recording's page or a study's index from the JSON of the
// element "alg-data". Every text from the data goes into the page as text (textContent,
// attributes set one by one), never as markup.
(function () {
  "use strict";
  var SVG = "http://www.w3.org/2000/svg";
  var data = JSON.parse(document.getElementById("alg-data").textContent);
  var page = document.getElementById("page");
  window.algCharts = {};

  // An element with attributes and children (strings become text nodes).
  function el(tag, attrs, children, ns) {
    var e = ns ? document.createElementNS(ns, tag) : document.createElement(tag);
    Object.keys(attrs || {}).forEach(function (k) { e.setAttribute(k, attrs[k]); });
    (children || []).forEach(function (c) {
      if (c !== null && c !== undefined)
        e.appendChild(typeof c === "object" ? c : document.createTextNode(String(c)));
    });
    return e;
  }
  function svg(tag, attrs, children) { return el(tag, attrs, children, SVG); }
  function section(id, title, hint) {
    var s = el("section", { id: id }, [el("h2", {}, [title])]);
    if (hint) s.appendChild(el("p", { "class": "hint" }, [hint]));
    page.appendChild(s);
    return s;
  }
  function isNumber(v) { return typeof v === "number" && isFinite(v); }
  function shown(v) {
    if (v === null || v === undefined) return "none";
    if (typeof v === "number") return String(+v.toPrecision(6));
    if (typeof v === "object") return JSON.stringify(v);
    return String(v);
  }
  // Rows of [label, value] as a two-column table.
  function pairTable(rows, id) {
    var t = el("table", id ? { id: id } : {});
    rows.forEach(function (r) {
      t.appendChild(el("tr", { "data-label": r[0] },
                       [el("th", {}, [r[0]]), el("td", {}, [shown(r[1])])]));
    });
    return t;
  }
  function clock(s) {
    var neg = s < 0;
    s = Math.round(Math.abs(s));
    var text = Math.floor(s / 3600) + ":" + ("0" + Math.floor(s / 60) % 60).slice(-2) + ":" +
               ("0" + s % 60).slice(-2);
    return (neg ? "-" : "") + text;
  }
  function legend(items) {
    return el("div", { "class": "legend" }, items.map(function (i) {
      return el("span", { style: "--c:" + i[1] }, [i[0]]);
    }));
  }

  // An x scale and y scale over a frame of an SVG.
  function frame(width, height, left, right, top, bottom, x0, x1, y0, y1) {
    return {
      w: width, h: height, l: left, r: width - right, t: top, b: height - bottom,
      x: function (v) { return left + (width - left - right) * (v - x0) / ((x1 - x0) || 1); },
      y: function (v) { return top + (height - top - bottom) * (y1 - v) / ((y1 - y0) || 1); }
    };
  }
  function niceStep(range, count) {
    var raw = range / count, p = Math.pow(10, Math.floor(Math.log10(raw || 1)));
    return [1, 2, 2.5, 5, 10].map(function (m) { return m * p; })
      .filter(function (s) { return s >= raw; })[0];
  }
  function timeAxis(g, f, seconds, label) {
    var step = niceStep(seconds, 8);
    if (step > 30)  // whole minutes and hours
      step = [60, 120, 300, 600, 900, 1800, 3600, 7200, 10800, 21600].filter(function (s) {
        return s >= step; })[0] || step;
    for (var t = 0; t <= seconds + 1e-9; t += step) {
      g.appendChild(svg("line", { "class": "grid", x1: f.x(t), x2: f.x(t), y1: f.t, y2: f.b }));
      g.appendChild(svg("text", { x: f.x(t), y: f.b + 14, "text-anchor": "middle" },
                        [seconds > 600 ? clock(t) : String(+t.toFixed(1))]));
    }
    g.appendChild(svg("text", { x: (f.l + f.r) / 2, y: f.h - 2, "text-anchor": "middle" },
                      [label || (seconds > 600 ? "time (h:mm:ss)" : "time (s)")]));
  }

  // ---- a recording ----

  function decodeWindows(meta) {
    var n = meta.count, text = document.getElementById("alg-windows").textContent.trim();
    var raw = atob(text), bytes = new Uint8Array(raw.length);
    for (var i = 0; i < raw.length; ++i) bytes[i] = raw.charCodeAt(i);
    var view = new DataView(bytes.buffer), w = { n: n, time: new Float64Array(n), curves: [] };
    for (i = 0; i < n; ++i) w.time[i] = view.getUint32(4 * i, true) / meta.rate;
    var at = 4 * n;
    meta.curves.forEach(function (c) {
      var v = new Float64Array(n);
      for (var i = 0; i < n; ++i) {
        var q = view.getUint16(at + 2 * i, true);
        v[i] = q === meta.no_value ? NaN : c.min + q * c.step;
      }
      w.curves.push(v);
      at += 2 * n;
    });
    w.sqd = [bytes.subarray(at, at + n), bytes.subarray(at + n, at + 2 * n)];
    w.valid = bytes.subarray(at + 2 * n, at + 3 * n);
    return w;
  }

  // The spans [from, to] of windows with bad signal, each window covering the step before it.
  function badSpans(w, step) {
    var spans = [];
    for (var i = 0; i < w.n; ++i) {
      if (w.valid[i]) continue;
      var from = Math.max(0, w.time[i] - step), last = spans[spans.length - 1];
      if (last && from <= last[1] + 1e-9) last[1] = w.time[i];
      else spans.push([from, w.time[i]]);
    }
    return spans;
  }

  var charts = [], syncing = false;
  // Zooming or panning one time chart moves the others with it.
  function follow(g, initial) {
    if (syncing || initial) return;
    syncing = true;
    var range = g.xAxisRange();
    charts.forEach(function (o) { if (o !== g) o.updateOptions({ dateWindow: range }); });
    syncing = false;
  }

  function timeChart(parent, id, w, series, opts, marks) {
    var div = el("div", { "class": "chart" + (opts.small ? " small" : ""), id: id });
    parent.appendChild(div);
    var rows = new Array(w.n);
    for (var i = 0; i < w.n; ++i) {
      var row = [w.time[i]];
      for (var k = 0; k < series.length; ++k) {
        var v = series[k].values[i];
        row.push(isNaN(v) ? null : v);
      }
      rows[i] = row;
    }
    var g = new Dygraph(div, rows, {
      labels: ["time"].concat(series.map(function (s) { return s.name; })),
      colors: series.map(function (s) { return s.colour; }),
      xlabel: w.span > 600 ? "time (h:mm:ss)" : "time (s)",
      ylabel: opts.ylabel,
      stepPlot: !!opts.step,
      valueRange: opts.range || null,
      strokeWidth: 1.2,
      legend: "always",
      labelsSeparateLines: false,
      labelsKMB: false,
      connectSeparatedPoints: false,
      interactionModel: Dygraph.defaultInteractionModel,
      axes: { x: { axisLabelFormatter: function (t) {
                     return w.span > 600 ? clock(t) : String(+t.toFixed(1)); },
                   valueFormatter: function (t) { return clock(t) + " (" + t.toFixed(1) + " s)"; } } },
      underlayCallback: function (ctx, area, g) {
        ctx.fillStyle = "rgba(128,128,128,0.25)";
        var lo = g.xAxisRange()[0], hi = g.xAxisRange()[1];
        w.bad.forEach(function (s) {
          if (s[1] < lo || s[0] > hi) return;
          var a = g.toDomXCoord(s[0]), b = g.toDomXCoord(s[1]);
          ctx.fillRect(a, area.y, Math.max(1, b - a), area.h);
        });
        (marks || []).forEach(function (m) {
          var x = g.toDomXCoord(m.t);
          ctx.strokeStyle = m.colour;
          ctx.setLineDash([6, 4]);
          ctx.lineWidth = 2;
          ctx.beginPath(); ctx.moveTo(x, area.y); ctx.lineTo(x, area.y + area.h); ctx.stroke();
          ctx.setLineDash([]);
          ctx.fillStyle = m.colour;
          ctx.fillText(m.label, x + 4, area.y + 12);
          ctx.fillStyle = "rgba(128,128,128,0.25)";
        });
      },
      drawCallback: follow
    });
    charts.push(g);
    window.algCharts[id] = g;
    return g;
  }

  function coherencePlot(parent, coherence) {
    var bands = ["delta", "theta", "alpha", "beta", "gamma"];
    var f = frame(460, 220, 44, 10, 12, 36, 0, bands.length, 0, 1);
    var s = svg("svg", { "class": "plot small", id: "coherence-plot", viewBox: "0 0 460 220",
                         role: "img", "aria-label": "coherence per band" });
    for (var v = 0; v <= 1.0001; v += 0.25) {
      s.appendChild(svg("line", { "class": "grid", x1: f.l, x2: f.r, y1: f.y(v), y2: f.y(v) }));
      s.appendChild(svg("text", { x: f.l - 4, y: f.y(v) + 4, "text-anchor": "end" }, [v]));
    }
    bands.forEach(function (b, i) {
      var v = coherence[b];
      if (isNumber(v))
        s.appendChild(svg("rect", { x: f.x(i + 0.15), width: f.x(0.7) - f.x(0), y: f.y(Math.max(0, v)),
                                    height: Math.max(0, f.y(0) - f.y(Math.max(0, v))), fill: "#1f77b4" },
                          [svg("title", {}, [b + ": " + shown(v)])]));
      s.appendChild(svg("text", { x: f.x(i + 0.5), y: f.b + 14, "text-anchor": "middle" }, [b]));
    });
    s.appendChild(svg("text", { x: 10, y: (f.t + f.b) / 2, transform: "rotate(-90 10 " + (f.t + f.b) / 2 + ")",
                                "text-anchor": "middle" }, ["coherence (0 to 1)"]));
    s.appendChild(svg("text", { x: (f.l + f.r) / 2, y: f.h - 2, "text-anchor": "middle" }, ["band"]));
    s.appendChild(svg("rect", { "class": "axis", x: f.l, y: f.t, width: f.r - f.l, height: f.b - f.t }));
    parent.appendChild(s);
  }

  function tbrPlot(parent, tbr) {
    var names = ["above the band", "inside", "below", "missing"];
    var colours = ["#d62728", "#2ca02c", "#1f77b4", "#999999"];
    var total = tbr.sections.reduce(function (a, b) { return a + b; }, 0) || 1;
    var f = frame(460, 70, 10, 10, 8, 40, 0, total, 0, 1);
    var s = svg("svg", { "class": "plot small", id: "tbr-plot", viewBox: "0 0 460 70", role: "img",
                         "aria-label": "theta/beta ratio: windows per section" });
    var at = 0;
    tbr.sections.forEach(function (n, i) {
      s.appendChild(svg("rect", { x: f.x(at), width: f.x(n) - f.x(0), y: f.t, height: f.b - f.t,
                                  fill: colours[i] }, [svg("title", {}, [names[i] + ": " + n])]));
      at += n;
    });
    s.appendChild(svg("text", { x: (f.l + f.r) / 2, y: f.h - 4, "text-anchor": "middle" },
                      ["points: red above, green inside, blue below the band, grey missing"]));
    parent.appendChild(s);
  }

  // The sleep detector against the experts: rows of detected and annotated spindles, the
  // hypnogram, the search start and the sleep point, over the whole recording.
  function sleepPlot(parent, rec, seconds) {
    var stages = ["W", "REM", "N1", "N2", "N3"];
    var hyp = data.hypnogram, annotated = data.annotated_spindles;
    var height = 110 + (annotated.length || hyp.length ? 40 : 0) + (hyp.length ? 110 : 0);
    var f = frame(1200, height, 110, 16, 10, 34, 0, seconds, 0, 1);
    var s = svg("svg", { "class": "plot", id: "sleep-plot", viewBox: "0 0 1200 " + height,
                         role: "img", "aria-label": "sleep detector and annotations" });
    timeAxis(s, f, seconds);
    function band(y, label, spans, colour, cls) {
      s.appendChild(svg("text", { x: f.l - 6, y: y + 14, "text-anchor": "end" }, [label]));
      spans.forEach(function (sp) {
        s.appendChild(svg("rect", { "class": cls, x: f.x(sp[0]), y: y, height: 20, fill: colour,
                                    width: Math.max(1, f.x(sp[1]) - f.x(sp[0])) },
                          [svg("title", {}, [label + ": " + shown(sp[0]) + " to " + shown(sp[1]) + " s"])]));
      });
    }
    var detected = rec.events.filter(function (e) { return e.kind === "spindle"; })
      .map(function (e) { return [e.start_s, e.end_s]; });
    band(f.t + 20, "detected", detected, "#008c8c", "detected");
    var y = f.t + 60;
    if (annotated.length || hyp.length) {
      band(y, "annotated", annotated, "#e377c2", "annotated");
      // Each detection matched to the first scorer's spindle: a line between the two.
      var matches = Array.isArray(rec.matches) ? rec.matches : [];
      var first = matches.length ? matches[0].scorer : null, scored = {};
      matches.forEach(function (m) {
        if (m.scorer === first && m.source !== "detected") scored[m.index] = m;
      });
      matches.forEach(function (m) {
        var a = scored[m.partner];
        if (m.scorer !== first || m.source !== "detected" || m.status !== "TP" || !a) return;
        s.appendChild(svg("line", { x1: f.x(m.start_s), y1: f.t + 40, x2: f.x(a.start_s), y2: y,
                                    stroke: "#555", "class": "match" },
                          [svg("title", {}, ["matched: IoU " + shown(m.iou)])]));
      });
      y += 40;
    }
    if (hyp.length) {
      var top = y + 10, row = 18;
      stages.forEach(function (st, i) {
        s.appendChild(svg("text", { x: f.l - 6, y: top + row * i + 4, "text-anchor": "end" }, [st]));
        s.appendChild(svg("line", { "class": "grid", x1: f.l, x2: f.r, y1: top + row * i, y2: top + row * i }));
      });
      var d = "";
      hyp.forEach(function (h) {
        var level = stages.indexOf(h[2]), yy = top + row * level;
        d += (d ? "L" : "M") + f.x(h[0]) + "," + yy + "L" + f.x(h[1]) + "," + yy;
      });
      s.appendChild(svg("path", { d: d, stroke: "#333", fill: "none", "stroke-width": 1.5, id: "hypnogram" }));
      s.appendChild(svg("text", { x: 8, y: top + 2 * row, transform: "rotate(-90 8 " + (top + 2 * row) + ")",
                                  "text-anchor": "middle" }, ["hypnogram"]));
    }
    function mark(t, label, colour) {
      if (!isNumber(t)) return;
      s.appendChild(svg("line", { x1: f.x(t), x2: f.x(t), y1: f.t, y2: f.b, stroke: colour,
                                  "stroke-width": 2, "stroke-dasharray": "6 4" }));
      s.appendChild(svg("text", { x: f.x(t) + 4, y: f.t + 12, fill: colour }, [label]));
    }
    mark(rec.search_start_s, "search start", "#ff7f0e");
    mark(rec.report.sleep_time_s, "sleep point", "#cc0099");
    s.appendChild(svg("rect", { "class": "axis", x: f.l, y: f.t, width: f.r - f.l, height: f.b - f.t }));
    parent.appendChild(s);
  }

  // An object of the JSON as tables: its plain members in one, each list of objects and each
  // object member in one of its own.
  function objectTables(parent, obj, id) {
    var keys = Object.keys(obj);
    function nested(v) { return v && typeof v === "object" && !(Array.isArray(v) && typeof v[0] !== "object"); }
    var plain = keys.filter(function (k) { return !nested(obj[k]); });
    if (plain.length) parent.appendChild(pairTable(plain.map(function (k) { return [k, obj[k]]; }), id));
    keys.filter(function (k) { return nested(obj[k]); }).forEach(function (k) {
      var v = obj[k];
      if (!Array.isArray(v)) {
        parent.appendChild(el("h3", {}, [k]));
        objectTables(parent, v, id + "-" + k);
        return;
      }
      if (!v.length) return;
      var cols = Object.keys(v[0]);
      var t = el("table", { id: id + "-" + k }, [el("caption", {}, [k]),
        el("tr", {}, cols.map(function (c) { return el("th", {}, [c]); }))]);
      v.forEach(function (r) {
        t.appendChild(el("tr", {}, cols.map(function (c) {
          return el("td", { "class": typeof r[c] === "number" ? "num" : "" }, [shown(r[c])]); })));
      });
      parent.appendChild(el("div", { "class": "wide" }, [t]));
    });
  }

  function recordingPage() {
    var rec = data.document.recordings[0], rep = rec.report;
    var seconds = Math.max(1, rec.samples / data.windows.rate);
    page.appendChild(el("p", { "class": "sub" }, [
      rec.format + ", channels " + rec.channels.join(" and ") + ", " + clock(seconds) +
      " (" + seconds.toFixed(1) + " s), " + rep.windows + " windows, " + rep.valid +
      " with good signal. alglibrary " + data.version + ", conformance " + data.conformance]));

    var sum = section("summary", "Summary");
    sum.appendChild(el("div", { "class": "wide" }, [pairTable(data.summary, "summary-table")]));

    var input = section("input", "Input and options");
    var rows = [["file", rec.file], ["format", rec.format], ["channels", rec.channels.join(", ")],
                ["source rate (Hz)", rec.source_rate],
                ["rate from the time column", rec.rate_from_time_column ? "yes" : "no"],
                ["source samples", rec.source_samples], ["samples at 250 Hz", rec.samples],
                ["samples filled", rec.filled], ["device", data.document.device]];
    rec.warnings.forEach(function (m) { rows.push(["warning", m]); });
    input.appendChild(el("div", { "class": "wide" }, [pairTable(rows.concat(data.options), "input-table")]));

    var w = decodeWindows(data.windows);
    w.span = seconds;
    w.bad = badSpans(w, 125 / data.windows.rate);
    var curves = data.windows.curves.map(function (c, i) {
      return { name: c.name, colour: c.colour, values: w.curves[i] };
    });
    var marks = [];
    if (isNumber(rec.search_start_s)) marks.push({ t: rec.search_start_s, label: "search start", colour: "#ff7f0e" });
    if (isNumber(rep.sleep_time_s)) marks.push({ t: rep.sleep_time_s, label: "sleep", colour: "#cc0099" });
    var precision = "Values are kept to 1/" + data.windows.steps +
      " of each curve's range (16 bits), every window at full time resolution (" +
      (125 / data.windows.rate) + " s).";
    var ix = section("indices", "Indices over time",
                     "Drag to zoom, shift-drag to pan, double-click to show all. Grey: windows with bad signal. " + precision);
    if (!w.n) ix.appendChild(el("p", {}, ["No window was evaluated."]));
    else timeChart(ix, "chart-indices", w, curves.slice(0, 6), { ylabel: "index (unitless)" }, marks);
    var q = section("quality", "Signal quality per channel", "The quality code of each window (0: good).");
    if (w.n) timeChart(q, "chart-quality", w, [
      { name: rec.channels[0] + " (FP7)", colour: "#1f77b4", values: w.sqd[0] },
      { name: rec.channels[1] + " (FP8)", colour: "#ff7f0e", values: w.sqd[1] }],
      { ylabel: "quality code", step: true, small: true });
    var bands = section("bands", "Relative band powers", "Each band's share of the power, in percent.");
    if (w.n) timeChart(bands, "chart-bands", w, curves.slice(6), { ylabel: "relative power (%)" }, marks);

    var coh = section("coherence", "Coherence per band",
                      rep.coherence_stretches + " stretches of 512 samples.");
    if (rep.coherence && typeof rep.coherence === "object") {
      coherencePlot(coh, rep.coherence);
    } else coh.appendChild(el("p", {}, ["Too short for coherence."]));

    var tb = section("tbr", "Theta/beta-ratio analysis");
    if (rep.tbr && typeof rep.tbr === "object") {
      tbrPlot(tb, rep.tbr);
      tb.appendChild(pairTable([["index (% at or below the band)", rep.tbr.index],
        ["above / inside / below / missing", rep.tbr.sections.join(" / ")],
        ["band low .. high", shown(rep.tbr.baseLow) + " .. " + shown(rep.tbr.baseHigh)],
        ["ratio min .. max", shown(rep.tbr.min) + " .. " + shown(rep.tbr.max)],
        ["drops / rises", rep.tbr.bn + " / " + rep.tbr.dn], ["null length", rep.tbr.nulllength]], "tbr-table"));
    } else tb.appendChild(el("p", {}, ["The recording is too short for the ratio analysis."]));

    var sl = section("sleep", "Sleep detector",
                     rec.spindles_accepted + " spindles accepted" +
                     (isNumber(rec.spindles_per_minute) ? ", " + shown(rec.spindles_per_minute) + " per minute" : "") +
                     "; sleep point " + (isNumber(rep.sleep_time_s) ? clock(rep.sleep_time_s) : "none") + ".");
    sleepPlot(sl, rec, seconds);
    if (rec.events.length) objectTables(sl, { events: rec.events }, "events");

    if (rec.agreement) {
      var ag = section("agreement", "Agreement with the annotations");
      objectTables(ag, rec.agreement, "agreement");
    }
  }

  // ---- a study ----

  function parseCsv(text) {
    var rows = [], row = [], cell = "", quoted = false;
    for (var i = 0; i < text.length; ++i) {
      var c = text[i];
      if (quoted) {
        if (c === '"' && text[i + 1] === '"') { cell += '"'; ++i; }
        else if (c === '"') quoted = false;
        else cell += c;
      } else if (c === '"') quoted = true;
      else if (c === ",") { row.push(cell); cell = ""; }
      else if (c === "\n") { row.push(cell); rows.push(row); row = []; cell = ""; }
      else cell += c;
    }
    if (cell || row.length) { row.push(cell); rows.push(row); }
    return rows;
  }

  function studyPage() {
    var all = parseCsv(data.table), head = all[0], rows = all.slice(1);
    var col = {};
    head.forEach(function (h, i) { col[h] = i; });
    var failed = rows.filter(function (r) { return r[col.status] !== "ok"; }).length;
    page.appendChild(el("p", { "class": "sub" }, [rows.length + " recordings, " + failed +
      " failed. alglibrary " + data.version + ", conformance " + data.conformance +
      ". Every column is in study.csv."]));
    var main = ["good_share_pct", "mean_mindfulness", "mean_focus", "mean_emotion", "mean_stress",
                "mean_fatigue", "mean_relaxation", "sleep_time_s"]
      .concat(head.filter(function (h) { return /f1/.test(h); }))
      .filter(function (h) { return h in col; });
    var shownCols = ["name", "status", "error", "duration_s", "windows"].concat(main)
      .filter(function (h) { return h in col; });
    function link(r) { return encodeURIComponent(r[col.name]) + ".html"; }
    function value(r, h) { var v = r[col[h]]; return v === "" ? NaN : +v; }

    var ts = section("recordings", "Recordings", "Click a column's name to sort by it.");
    var table = el("table", { id: "study-table" });
    var body = el("tbody");
    var numeric = {};
    shownCols.forEach(function (h) {
      numeric[h] = h !== "name" && h !== "status" && h !== "error";
    });
    var headRow = el("tr", {}, shownCols.map(function (h) {
      return el("th", { "class": "sortable" + (numeric[h] ? " num" : ""), "data-column": h, tabindex: "0" }, [h]);
    }));
    table.appendChild(el("thead", {}, [headRow]));
    table.appendChild(body);
    function fill(order) {
      body.textContent = "";
      order.forEach(function (r) {
        var ok = r[col.status] === "ok";
        body.appendChild(el("tr", { "class": ok ? "" : "failed" }, shownCols.map(function (h) {
          var v = r[col[h]];
          if (h === "name" && ok) return el("td", {}, [el("a", { href: link(r) }, [v])]);
          return el("td", { "class": numeric[h] ? "num" : (h === "error" ? "error" : "") },
                    [numeric[h] && v !== "" ? shown(+v) : v]);
        })));
      });
    }
    var sorted = { by: null, up: true };
    function sortBy(h) {
      sorted.up = sorted.by === h ? !sorted.up : true;
      sorted.by = h;
      var sign = sorted.up ? 1 : -1;
      var order = rows.slice().sort(function (a, b) {
        if (numeric[h]) {
          var x = value(a, h), y = value(b, h);
          if (isNaN(x) || isNaN(y)) return isNaN(x) - isNaN(y);  // no number: last
          return sign * (x - y);
        }
        return sign * a[col[h]].localeCompare(b[col[h]]);
      });
      Array.prototype.forEach.call(headRow.children, function (th) {
        th.removeAttribute("aria-sort");
        if (th.getAttribute("data-column") === h) th.setAttribute("aria-sort", sorted.up ? "ascending" : "descending");
      });
      fill(order);
    }
    headRow.addEventListener("click", function (e) {
      var h = e.target.getAttribute("data-column");
      if (h) sortBy(h);
    });
    headRow.addEventListener("keydown", function (e) {
      var h = e.target.getAttribute("data-column");
      if (h && (e.key === "Enter" || e.key === " ")) { e.preventDefault(); sortBy(h); }
    });
    fill(rows);
    ts.appendChild(el("div", { "class": "wide" }, [table]));

    var ds = section("distributions", "Distributions",
                     "One point per recording; click a point to open its page.");
    var grid = el("div", { "class": "columns" });
    ds.appendChild(grid);
    main.forEach(function (h) {
      var pts = rows.filter(function (r) { return r[col.status] === "ok" && !isNaN(value(r, h)); });
      var vals = pts.map(function (r) { return value(r, h); });
      var lo = Math.min.apply(null, vals.concat([Infinity])), hi = Math.max.apply(null, vals.concat([-Infinity]));
      if (!vals.length) { lo = 0; hi = 1; }
      if (hi - lo < 1e-12) { lo -= 0.5; hi += 0.5; }
      var f = frame(560, 110, 16, 16, 8, 36, lo, hi, 0, 1);
      var s = svg("svg", { "class": "plot distribution", "data-column": h, viewBox: "0 0 560 110",
                           role: "img", "aria-label": "distribution of " + h });
      var step = niceStep(hi - lo, 6);
      for (var t = Math.ceil(lo / step) * step; t <= hi + 1e-9; t += step) {
        s.appendChild(svg("line", { "class": "grid", x1: f.x(t), x2: f.x(t), y1: f.t, y2: f.b }));
        s.appendChild(svg("text", { x: f.x(t), y: f.b + 14, "text-anchor": "middle" }, [shown(+t.toPrecision(6))]));
      }
      s.appendChild(svg("text", { x: (f.l + f.r) / 2, y: f.h - 4, "text-anchor": "middle" },
                        [h + " (" + vals.length + " recordings)"]));
      pts.forEach(function (r, i) {
        var jitter = ((i * 0.618034) % 1) * 0.8 + 0.1;
        s.appendChild(svg("a", { href: link(r) }, [svg("circle", {
          cx: f.x(value(r, h)), cy: f.y(jitter), r: 4, fill: "#1f77b4", "fill-opacity": 0.7 },
          [svg("title", {}, [r[col.name] + ": " + shown(value(r, h))])])]));
      });
      s.appendChild(svg("rect", { "class": "axis", x: f.l, y: f.t, width: f.r - f.l, height: f.b - f.t }));
      grid.appendChild(el("div", { style: "flex: 1 1 480px; min-width: 0" }, [s]));
    });
  }

  try {
    if (data.page === "study") studyPage();
    else recordingPage();
  } finally {
    window.algReadyMs = performance.now();
    document.documentElement.setAttribute("data-ready", "true");
  }
})();
