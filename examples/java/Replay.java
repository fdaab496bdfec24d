import com.kolvantra.alglibrary.AlgorithmTarget;
import com.kolvantra.alglibrary.Coherence;
import com.kolvantra.alglibrary.EegInfo;
import com.kolvantra.alglibrary.FocusStruct;
import com.kolvantra.alglibrary.MindScore;
import com.kolvantra.alglibrary.NativeLib;
import java.io.IOException;
import java.math.BigDecimal;
import java.math.RoundingMode;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

/**
 * Replays headband frame logs through {@link NativeLib} the way an app does, and prints the same
 * summary as {@code alg-replay} (without the theta/beta-ratio rows, which have no Java entry).
 *
 * <pre>
 * java -cp alglibrary.jar:replay-example.jar -Djava.library.path=DIR Replay [--layout main|rv7345]
 *      [--device NAME] [--exact] LOG...
 * </pre>
 *
 * <p>Per line of the log: {@code getEegData} (or {@code getEegDataRV7345}); the decoded samples
 * are collected into blocks of 29 per channel for {@code algorithm} and of 16 for {@code
 * sleepDetect}; at the end the report entries run on the curves of the evaluated windows.
 */
public final class Replay {
    static final double RATE = 250.0;
    static final int BLOCK = 29;
    static final int SLEEP_BLOCK = 16;
    static final int STRETCH = 512;
    static final int[] QUALITY_CODES = {0, 1, 2, 3, 4, 5, 11, 12};
    static final String[] INDEX_NAMES = {
            "mindfulness", "focus", "emotion", "stress", "fatigue", "relaxation"};
    static final int FOCUS = 1, STRESS = 3, FATIGUE = 4;
    static final String TOO_SHORT = "too short";

    /** Thrown for a file that cannot be replayed; main prints it and exits with status 2. */
    static final class ReplayException extends Exception {
        ReplayException(String message) {
            super(message);
        }
    }

    /** A growable array of doubles. */
    static final class Samples {
        double[] values = new double[1024];
        int size;

        void add(double v) {
            if (size == values.length)
                values = Arrays.copyOf(values, size * 2);
            values[size++] = v;
        }
    }

    /** A decoded frame log. */
    static final class Recording {
        String name;
        String format;
        Samples[] samples = {new Samples(), new Samples()};
        long frames, rejected, timeMarkers;
        long[] leadOff = new long[2];

        int length() {
            return samples[0].size;
        }
    }

    /** One evaluated window (sqdValid 1). */
    static final class Window {
        double time;
        int[] sqd;
        int isValid;
        double[] index;
        double[] relative; // alpha, beta, theta

        Window(double time, AlgorithmTarget r) {
            this.time = time;
            sqd = r.sqd.clone();
            isValid = r.isValid;
            index = new double[] {
                    r.mindfulness, r.focus, r.emotion, r.stress, r.fatigue, r.relaxation};
            relative = new double[] {
                    r.energy.alphaRelative, r.energy.betaRelative, r.energy.thetaRelative};
        }
    }

    // ---- reading --------------------------------------------------------------------------

    static boolean isSpace(char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\u000B' || c == '\f' || c == '\r';
    }

    static boolean isFrameText(String s) {
        if (s.length() % 2 != 0)
            return false;
        for (int i = 0; i < s.length(); i++)
            if (Character.digit(s.charAt(i), 16) < 0 || s.charAt(i) > 'f')
                return false;
        return true;
    }

    static Recording readFrameLog(String path, boolean rv7345) throws ReplayException {
        String text;
        try {
            text = new String(Files.readAllBytes(Paths.get(path)), StandardCharsets.ISO_8859_1);
        } catch (IOException e) {
            throw new ReplayException(path + ": cannot open file");
        }
        Recording rec = new Recording();
        rec.name = Paths.get(path).getFileName().toString();
        rec.format = rv7345 ? "frames rv7345" : "frames main";
        String[] lines = text.split("\n", -1);
        int count = text.endsWith("\n") ? lines.length - 1 : lines.length;
        for (int n = 0; n < count; n++) {
            String line = lines[n];
            int b = 0, e = line.length();
            while (b < e && isSpace(line.charAt(b))) b++;
            while (e > b && isSpace(line.charAt(e - 1))) e--;
            if (b == e || line.charAt(b) == '#')
                continue;
            String frame = line.substring(b, e);
            if (!isFrameText(frame))
                throw new ReplayException(path + ":" + (n + 1)
                        + ": malformed frame line (expected an even number of"
                        + " hexadecimal digits)");
            EegInfo info = rv7345 ? NativeLib.getEegDataRV7345(frame) : NativeLib.getEegData(frame);
            if (info.frameDetect == 0) {
                rec.rejected++;
                continue;
            }
            rec.frames++;
            if (info.timeFlag != 0)
                rec.timeMarkers++;
            for (int j = 0; j < info.groupCount; j++) {
                rec.samples[0].add(info.eegDataFp7[j]);
                rec.samples[1].add(info.eegDataFp8[j]);
                rec.leadOff[0] += info.leadOffFp7[j];
                rec.leadOff[1] += info.leadOffFp8[j];
            }
        }
        return rec;
    }

    // ---- replay ---------------------------------------------------------------------------

    /** What the library made of one recording. */
    static final class Analysis {
        List<Window> windows = new ArrayList<>();
        int sleepPoint;
    }

    static Analysis analyse(Recording rec, String device) throws ReplayException {
        Analysis a = new Analysis();
        int slot = NativeLib.addDevice(device);
        if (slot < 0)
            throw new ReplayException("all ten device slots are busy");
        double[][] s = {rec.samples[0].values, rec.samples[1].values};
        int blocks = rec.length() / BLOCK;
        for (int b = 0; b < blocks; b++) {
            double[] data = new double[2 * BLOCK];
            for (int i = 0; i < BLOCK; i++) {
                data[i] = s[0][b * BLOCK + i];
                data[BLOCK + i] = s[1][b * BLOCK + i];
            }
            AlgorithmTarget r = NativeLib.algorithm(data, slot);
            if (r.sqdValid == 1)
                a.windows.add(new Window((double) ((b + 1) * BLOCK) / RATE, r));
        }
        NativeLib.sleepReset();
        for (int b = 0; b < rec.length() / SLEEP_BLOCK; b++) {
            double[][] block = new double[2][SLEEP_BLOCK];
            for (int c = 0; c < 2; c++)
                System.arraycopy(s[c], b * SLEEP_BLOCK, block[c], 0, SLEEP_BLOCK);
            a.sleepPoint = NativeLib.sleepDetect(block, SLEEP_BLOCK);
        }
        return a;
    }

    // ---- the summary ----------------------------------------------------------------------

    static boolean exact;

    /** printf "%.Nf" of the exact binary value, or the 64-bit pattern in hex with --exact. */
    static String number(double v, int decimals) {
        if (exact)
            return String.format("%016x", Double.doubleToRawLongBits(v));
        if (Double.isNaN(v))
            return "nan";
        if (Double.isInfinite(v))
            return v > 0 ? "inf" : "-inf";
        String s = new BigDecimal(v).setScale(decimals, RoundingMode.HALF_EVEN).toPlainString();
        boolean negative = v < 0 || (v == 0 && 1 / v < 0);
        return negative && !s.startsWith("-") ? "-" + s : s;
    }

    static String percentOf(long part, long whole) {
        return number(100.0 * (double) part / (double) whole, 1);
    }

    static double[] curve(List<Window> ws, int index) {
        double[] out = new double[ws.size()];
        for (int i = 0; i < out.length; i++) out[i] = ws.get(i).index[index];
        return out;
    }

    /** Mean of the finite values in index order, or null when there is none. */
    static Double finiteMean(double[] values, int n) {
        double sum = 0;
        long count = 0;
        for (int i = 0; i < n; i++)
            if (Double.isFinite(values[i])) {
                sum += values[i];
                count++;
            }
        return count == 0 ? null : sum / (double) count;
    }

    static String scoreCell(double[] curve, int type, boolean withRank) {
        if (curve.length == 0)
            return TOO_SHORT;
        FocusStruct s = NativeLib.focusScoreCalculate(curve, type);
        String cell = number(s.mean, 1) + "/" + number(s.max, 1);
        return withRank ? cell + "/" + s.rank : cell;
    }

    static String qualityCell(List<Window> ws, int channel) {
        if (ws.isEmpty())
            return "-";
        StringBuilder cell = new StringBuilder();
        for (int code : QUALITY_CODES) {
            long count = 0;
            for (Window w : ws)
                if (w.sqd[channel] == code)
                    count++;
            if (count == 0)
                continue;
            if (cell.length() > 0)
                cell.append(' ');
            cell.append(code).append(':').append(percentOf(count, ws.size()));
        }
        return cell.toString();
    }

    static List<String[]> summaryRows(Recording rec, Analysis a) {
        List<String[]> rows = new ArrayList<>();
        List<Window> ws = a.windows;
        int n = ws.size();
        long valid = ws.stream().filter(w -> w.isValid != 0).count();
        rows.add(new String[] {"file", rec.name});
        rows.add(new String[] {"format", rec.format});
        rows.add(new String[] {"channels", "FP7/FP8"});
        rows.add(new String[] {"source rate (Hz)", number(RATE, 1)});
        rows.add(new String[] {"duration (s)", number((double) rec.length() / RATE, 1)});
        rows.add(new String[] {"samples filled", "0"}); // a frame log has no missing samples
        rows.add(new String[] {"frames decoded/rejected", rec.frames + "/" + rec.rejected});
        rows.add(new String[] {"lead-off samples FP7/FP8", rec.leadOff[0] + "/" + rec.leadOff[1]});
        rows.add(new String[] {"time markers", Long.toString(rec.timeMarkers)});
        rows.add(new String[] {"windows evaluated", Integer.toString(n)});
        rows.add(new String[] {"windows with good signal",
                n == 0 ? "0" : valid + " (" + percentOf(valid, n) + "%)"});
        rows.add(new String[] {"quality FP7 (code:% of windows)", qualityCell(ws, 0)});
        rows.add(new String[] {"quality FP8 (code:% of windows)", qualityCell(ws, 1)});
        Double[] means = new Double[INDEX_NAMES.length];
        for (int k = 0; k < INDEX_NAMES.length; k++) {
            means[k] = finiteMean(curve(ws, k), n);
            rows.add(new String[] {
                    "mean " + INDEX_NAMES[k], means[k] == null ? TOO_SHORT : number(means[k], 3)});
        }
        String[] bands = {"alpha", "beta", "theta"};
        for (int k = 0; k < 3; k++) {
            double[] rel = new double[n];
            int m = 0;
            for (Window w : ws)
                if (w.isValid != 0)
                    rel[m++] = w.relative[k];
            Double mean = finiteMean(rel, m);
            rows.add(new String[] {"rel. " + bands[k] + " % (good windows)",
                    mean == null ? TOO_SHORT : number(mean, 2)});
        }
        double[] focus = curve(ws, FOCUS);
        rows.add(new String[] {"focus score mean/max/rank", scoreCell(focus, 0, true)});
        rows.add(new String[] {"stress score mean/max", scoreCell(curve(ws, STRESS), 2, false)});
        rows.add(new String[] {"fatigue score mean/max", scoreCell(curve(ws, FATIGUE), 3, false)});
        String mf = means[FOCUS] == null ? TOO_SHORT : "" + (int) NativeLib.mapFocus(means[FOCUS]);
        String ms =
                means[STRESS] == null ? TOO_SHORT : "" + (int) NativeLib.mapStress(means[STRESS]);
        String mg = means[FATIGUE] == null ? TOO_SHORT
                                           : "" + (int) NativeLib.mapFatigue(means[FATIGUE]);
        rows.add(new String[] {"mapFocus/mapStress/mapFatig", mf + "/" + ms + "/" + mg});
        String radar = TOO_SHORT;
        if (n >= NativeLib.RADAR_MIN_LEN) {
            int[] r = NativeLib.radarMap(focus);
            radar = r[0] + " " + r[1] + " " + r[2] + " " + r[3] + " " + r[4];
        }
        rows.add(new String[] {"radar stab/dur/trend/best/mean", radar});
        String mind = TOO_SHORT;
        if (n >= 1) {
            MindScore m = NativeLib.getMindfulnessScore(curve(ws, 0), n);
            mind = m.stability + " " + number(m.potential, 1) + " " + number(m.percent, 1) + " "
                    + m.score;
        }
        rows.add(new String[] {"mindfulness stab/pot/%/score", mind});
        String fit = TOO_SHORT;
        if (n >= 2) {
            double[] t = new double[n];
            for (int i = 0; i < n; i++) t[i] = ws.get(i).time;
            double[] k = NativeLib.getAlgorithmK(t, focus, 1);
            fit = number(k[0], 4) + " " + number(k[1], 6);
        }
        rows.add(new String[] {"focus line a0 a1 (per s)", fit});
        double[] sum = new double[5];
        int used = 0;
        for (int s = 0; s < rec.length() / STRETCH; s++) {
            double[] both = new double[2 * STRETCH];
            System.arraycopy(rec.samples[0].values, s * STRETCH, both, 0, STRETCH);
            System.arraycopy(rec.samples[1].values, s * STRETCH, both, STRETCH, STRETCH);
            Coherence c = NativeLib.getCoherence(both, STRETCH);
            double[] v = {c.delta, c.theta, c.alpha, c.beta, c.gamma};
            boolean finite = true;
            for (double x : v) finite = finite && Double.isFinite(x);
            if (!finite)
                continue; // a stretch with a silent channel has no coherence
            for (int k = 0; k < 5; k++) sum[k] += v[k];
            used++;
        }
        String coherence = TOO_SHORT;
        if (used > 0) {
            StringBuilder cell = new StringBuilder();
            for (int k = 0; k < 5; k++)
                cell.append(k > 0 ? " " : "").append(number(sum[k] / (double) used, 3));
            coherence = cell.toString();
        }
        rows.add(new String[] {"coherence d/t/a/b/g", coherence});
        rows.add(new String[] {"coherence stretches", Integer.toString(used)});
        rows.add(new String[] {
                "sleep point", a.sleepPoint > 0 ? number(a.sleepPoint / RATE, 1) + " s" : "none"});
        return rows;
    }

    static void printTable(List<List<String[]>> columns) {
        int labelWidth = 0;
        for (String[] row : columns.get(0)) labelWidth = Math.max(labelWidth, row[0].length());
        int[] width = new int[columns.size()];
        for (int c = 0; c < columns.size(); c++)
            for (String[] row : columns.get(c)) width[c] = Math.max(width[c], row[1].length());
        StringBuilder out = new StringBuilder();
        for (int i = 0; i < columns.get(0).size(); i++) {
            StringBuilder line = new StringBuilder(columns.get(0).get(i)[0]);
            while (line.length() < labelWidth + 2) line.append(' ');
            for (int c = 0; c < columns.size(); c++) {
                StringBuilder cell = new StringBuilder(columns.get(c).get(i)[1]);
                if (c + 1 < columns.size())
                    while (cell.length() < width[c] + 2) cell.append(' ');
                line.append(cell);
            }
            out.append(line).append('\n');
        }
        System.out.print(out);
    }

    public static void main(String[] args) {
        boolean rv7345 = false;
        String device = "alg-replay";
        List<String> files = new ArrayList<>();
        try {
            for (int i = 0; i < args.length; i++) {
                if (args[i].equals("--exact"))
                    exact = true;
                else if (args[i].equals("--layout") && i + 1 < args.length)
                    rv7345 = args[++i].equals("rv7345");
                else if (args[i].equals("--device") && i + 1 < args.length)
                    device = args[++i];
                else if (args[i].startsWith("--"))
                    throw new ReplayException("unknown option " + args[i]);
                else
                    files.add(args[i]);
            }
            if (files.isEmpty())
                throw new ReplayException("no frame log given");
            if (files.size() > 10)
                throw new ReplayException("at most ten files per run");
            List<Recording> recs = new ArrayList<>();
            for (String f : files) recs.add(readFrameLog(f, rv7345));
            NativeLib.init();
            List<List<String[]>> columns = new ArrayList<>();
            for (int k = 0; k < recs.size(); k++) {
                String name = k == 0 ? device : device + "#" + (k + 1);
                columns.add(summaryRows(recs.get(k), analyse(recs.get(k), name)));
            }
            System.out.println("alg-replay summary, device \"" + device + "\"");
            printTable(columns);
        } catch (ReplayException e) {
            System.err.println("Replay: " + e.getMessage());
            System.exit(2);
        }
    }
}
