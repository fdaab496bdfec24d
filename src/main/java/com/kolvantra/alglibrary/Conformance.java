package com.kolvantra.alglibrary;

import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.StandardCopyOption;
import java.security.MessageDigest;
import java.security.NoSuchAlgorithmException;
import java.util.ArrayList;
import java.util.List;

/**
 * The conformance suite of the Java entries: fixed inputs for all eighteen methods of {@link
 * NativeLib}, the bit patterns of every result, and their digests compared with the ones
 * checked in with the library (the resources {@code conformance-java.txt} and {@code
 * conformance-promise.txt} beside this class). A build whose results differ in any bit fails.
 *
 * <p>Run it in a fresh process (a new JVM, or an instrumented test that makes no other call of
 * the library first): the library keeps its state between calls, and the inputs assume the
 * state at load. Run it once per process.
 *
 * <p>The inputs come from integers only (splitmix64, integer oscillators, exact scaling by
 * powers of two), with the same generator as the native runner {@code alg-conformance}.
 */
public final class Conformance {
    private Conformance() {}

    /** The outcome of a run: whether every family passed, and the text report. */
    public static final class Report {
        /** True when every family's results equal the checked-in digests. */
        public final boolean passed;
        /**
         * One PASS or FAIL line per family (with the first differing output), then the overall
         * digest.
         */
        public final String text;

        Report(boolean passed, String text) {
            this.passed = passed;
            this.text = text;
        }

        @Override
        public String toString() {
            return text;
        }
    }

    /**
     * Runs the suite and compares its results with the checked-in digests.
     *
     * @return whether every family passed, and the report
     */
    public static Report run() {
        StringBuilder out = new StringBuilder();
        Set java;
        String promise;
        try {
            java = Digests.parse(resource("conformance-java.txt"));
            promise = resource("conformance-promise.txt");
        } catch (IOException | RuntimeException e) {
            return new Report(false, "the checked-in digests are unusable: " + e + "\n");
        }
        if (!java.digest.equals(Digests.promisedSet(promise, "java")))
            return new Report(false,
                    "the checked-in digests are unusable: conformance-java.txt is not"
                            + " the one conformance-promise.txt promises\n");
        String promised = Digests.sha256Hex(promise);
        out.append("alglibrary ")
                .append(NativeLib.VERSION)
                .append(" conformance ")
                .append(promised, 0, 16)
                .append(" (java families here; the native families by alg-conformance)\n");
        Set actual = compute();
        int failures = Digests.compare(java, actual, out);
        String computed = Digests.sha256Hex(Digests.withSet(promise, "java", actual.digest));
        out.append(failures == 0 ? "PASS" : "FAIL")
                .append(" overall ")
                .append(computed, 0, 16)
                .append(computed.equals(promised) ? ", as promised"
                                                  : ", promised " + promised.substring(0, 16))
                .append('\n');
        return new Report(failures == 0, out.toString());
    }

    /** The results of this build as a set of digests (what {@code --write} stores). */
    static Set compute() {
        Recorder r = new Recorder("java");
        ConformanceCases.run(r);
        return r.finish();
    }

    private static String resource(String name) throws IOException {
        // An absolute name: found even when a shrinker has renamed or moved this class.
        try (InputStream in = Conformance.class.getResourceAsStream(
                     "/com/kolvantra/alglibrary/" + name)) {
            if (in == null)
                throw new IOException("resource " + name + " not found beside the class");
            ByteArrayOutputStream bytes = new ByteArrayOutputStream();
            byte[] buf = new byte[8192];
            for (int n; (n = in.read(buf)) > 0;) bytes.write(buf, 0, n);
            return new String(bytes.toByteArray(), StandardCharsets.UTF_8);
        }
    }

    /** Writes text to path through a temporary file beside it, renamed into place when complete. */
    private static void replaceFile(Path path, String text) throws IOException {
        Path temporary = path.resolveSibling(path.getFileName() + ".tmp");
        try (OutputStream o = Files.newOutputStream(temporary)) {
            o.write(text.getBytes(StandardCharsets.UTF_8));
        } catch (IOException e) {
            Files.deleteIfExists(temporary);
            throw e;
        }
        Files.move(temporary, path, StandardCopyOption.REPLACE_EXISTING);
    }

    /**
     * Runs the suite (exit status 0 only when every family passes); {@code --version} prints the
     * version and the digest it promises; {@code --write DIR} writes this build's digests
     * (maintainers, after a change of results) to DIR/conformance-java.txt and its line of
     * DIR/conformance-promise.txt.
     *
     * @param args none, {@code --version}, or {@code --write DIR}
     * @throws IOException if the digests cannot be read or written
     */
    public static void main(String[] args) throws IOException {
        if (args.length == 1 && args[0].equals("--version")) {
            System.out.println("alglibrary " + NativeLib.VERSION + " conformance "
                    + Digests.sha256Hex(resource("conformance-promise.txt")).substring(0, 16));
            return;
        }
        if (args.length == 2 && args[0].equals("--write")) {
            Path dir = Paths.get(args[1]).toAbsolutePath();
            Set set = compute();
            Path promisePath = dir.resolve("conformance-promise.txt");
            String promise = Files.exists(promisePath)
                    ? new String(Files.readAllBytes(promisePath), StandardCharsets.UTF_8)
                    : Digests.withSet("", "java", "none");
            replaceFile(dir.resolve("conformance-java.txt"), Digests.write(set));
            replaceFile(promisePath, Digests.withSet(promise, "java", set.digest));
            return;
        }
        if (args.length != 0) {
            System.err.println("usage: java -cp alglibrary.jar com.kolvantra.alglibrary.Conformance"
                    + " [--version | --write DIR]\n"
                    + "The suite assumes the library's state at load: run it in a fresh JVM, once.");
            System.exit(2);
        }
        Report report = run();
        System.out.print(report.text);
        System.exit(report.passed ? 0 : 1);
    }

    // ---- the generator (the same as tools/conformance/record.cpp) ----------------------------

    /** splitmix64, and doubles made from it without rounding. */
    static final class Gen {
        private long state;

        Gen(long seed) {
            state = seed;
        }

        long next() {
            long z = (state += 0x9e3779b97f4a7c15L);
            z = (z ^ (z >>> 30)) * 0xbf58476d1ce4e5b9L;
            z = (z ^ (z >>> 27)) * 0x94d049bb133111ebL;
            return z ^ (z >>> 31);
        }

        /** A multiple of 2^-52 in [-1, 1). */
        double unit() {
            return (double) ((next() >>> 11) - (1L << 52)) * 0x1p-52;
        }

        /** 0 .. n-1. */
        int below(int n) {
            return (int) Long.remainderUnsigned(next(), n);
        }

        double bits() {
            return Double.longBitsToDouble(next());
        }
    }

    /** The circle algorithm in integers: a sine-like oscillation of the given amplitude. */
    static final class Osc {
        private long x;
        private long y;
        private final long step;

        Osc(long microvolts, long step) {
            this.x = microvolts * 65536;
            this.step = step;
        }

        double next() {
            x -= step * y / 65536;
            y += step * x / 65536;
            return (double) y * 0x1p-16;
        }
    }

    static final long HZ6 = 9873, HZ9 = 14792, HZ10 = 16428, HZ13 = 21317, HZ18 = 29396,
                      HZ25 = 40503, HZ30 = 48251, HZ50 = 77042, HZ2 = 3294;

    /** Every NaN as one pattern: sign and payload are the processor's choice. */
    static long canonical(double v) {
        return v != v ? 0x7ff8000000000000L : Double.doubleToRawLongBits(v);
    }

    // ---- recording and digests ---------------------------------------------------------------

    static final int INLINE_VALUES = 16;
    static final int CHUNK = 64;

    static final class Field {
        final String name;
        final int first;
        int count;

        Field(String name, int first) {
            this.name = name;
            this.first = first;
        }
    }

    static final class Case {
        String label;
        long count;
        long[] values = new long[0];
        int size;
        long[] chunks;
        final List<Field> fields = new ArrayList<>();
        String digest;

        void add(long v) {
            if (size == values.length)
                values = java.util.Arrays.copyOf(values, Math.max(16, 2 * size));
            values[size++] = v;
            fields.get(fields.size() - 1).count++;
        }
    }

    static final class Entry {
        final String name;
        final List<Case> cases = new ArrayList<>();
        String digest;

        Entry(String name) {
            this.name = name;
        }
    }

    static final class Family {
        final String name;
        final List<Entry> entries = new ArrayList<>();
        String digest;

        Family(String name) {
            this.name = name;
        }
    }

    static final class Set {
        String name;
        final List<Family> families = new ArrayList<>();
        String digest;
    }

    /** Collects the results of a run in order. */
    static final class Recorder {
        private final Set set = new Set();

        Recorder(String name) {
            set.name = name;
        }

        void family(String name) {
            set.families.add(new Family(name));
        }

        void entry(String name) {
            last(set.families).entries.add(new Entry(name));
        }

        void begin(String label) {
            Case c = new Case();
            c.label = label;
            last(last(set.families).entries).cases.add(c);
        }

        private Case current() {
            return last(last(last(set.families).entries).cases);
        }

        private void group(String field) {
            Case c = current();
            c.fields.add(new Field(field, c.size));
        }

        void put(String field, double v) {
            group(field);
            current().add(canonical(v));
        }

        void put(String field, long v) {
            group(field);
            current().add(v);
        }

        void putAll(String field, double[] v) {
            group(field);
            Case c = current();
            for (double x : v) c.add(canonical(x));
        }

        void putAll(String field, int[] v) {
            group(field);
            Case c = current();
            for (int x : v) c.add(x);
        }

        Set finish() {
            for (Family f : set.families)
                for (Entry e : f.entries)
                    for (Case c : e.cases) c.count = c.size;
            Digests.complete(set);
            return set;
        }
    }

    static <T> T last(List<T> list) {
        return list.get(list.size() - 1);
    }

    /** Digests, the checked-in text form and the comparison, as in the native runner. */
    static final class Digests {
        private Digests() {}

        static MessageDigest sha256() {
            try {
                return MessageDigest.getInstance("SHA-256");
            } catch (NoSuchAlgorithmException e) {
                throw new IllegalStateException("SHA-256 is missing from this Java platform", e);
            }
        }

        static void text(MessageDigest h, String s) {
            h.update(s.getBytes(StandardCharsets.UTF_8));
            h.update((byte) 0);
        }

        static void u64(MessageDigest h, long v) {
            for (int i = 0; i < 8; ++i) h.update((byte) (v >>> (8 * i)));
        }

        static String hex(byte[] d) {
            StringBuilder s = new StringBuilder();
            for (byte b : d) s.append(String.format("%02x", b & 0xff));
            return s.toString();
        }

        static String hex64(long v) {
            return String.format("%016x", v);
        }

        static String hex32(long v) {
            return String.format("%08x", v);
        }

        static long chunkDigest(long[] v, int from, int to) {
            MessageDigest h = sha256();
            for (int i = from; i < to; ++i) u64(h, v[i]);
            byte[] d = h.digest();
            long r = 0;
            for (int i = 0; i < 4; ++i) r = r << 8 | (d[i] & 0xff);
            return r;
        }

        static void complete(Set set) {
            MessageDigest hs = sha256();
            text(hs, set.name);
            for (Family f : set.families) {
                MessageDigest hf = sha256();
                text(hf, f.name);
                for (Entry e : f.entries) {
                    MessageDigest he = sha256();
                    text(he, e.name);
                    for (Case c : e.cases) {
                        if (c.chunks == null) {
                            c.chunks = new long[(c.size + CHUNK - 1) / CHUNK];
                            for (int k = 0; k < c.chunks.length; ++k)
                                c.chunks[k] = chunkDigest(
                                        c.values, k * CHUNK, Math.min(c.size, (k + 1) * CHUNK));
                        }
                        MessageDigest hc = sha256();
                        text(hc, c.label);
                        u64(hc, c.count);
                        for (long k : c.chunks) u64(hc, k);
                        c.digest = hex(hc.digest());
                        text(he, c.digest);
                    }
                    e.digest = hex(he.digest());
                    text(hf, e.digest);
                }
                f.digest = hex(hf.digest());
                text(hs, f.digest);
            }
            set.digest = hex(hs.digest());
        }

        static String sha256Hex(String text) {
            return hex(sha256().digest(text.getBytes(StandardCharsets.UTF_8)));
        }

        /** The digest on a set's line of the promise text ("" when there is none). */
        static String promisedSet(String promise, String set) {
            for (String line : promise.split("\n")) {
                String[] w = line.trim().split(" +");
                if (w.length == 2 && w[0].equals(set))
                    return w[1];
            }
            return "";
        }

        /** The promise text with a set's line changed to digest. */
        static String withSet(String promise, String set, String digest) {
            String nativeDigest = set.equals("native") ? digest : promisedSet(promise, "native");
            String javaDigest = set.equals("java") ? digest : promisedSet(promise, "java");
            return "alglibrary conformance\nnative "
                    + (nativeDigest.isEmpty() ? "none" : nativeDigest) + "\njava "
                    + (javaDigest.isEmpty() ? "none" : javaDigest) + "\n";
        }

        static String write(Set set) {
            StringBuilder s = new StringBuilder();
            s.append("# Conformance digests of the ")
                    .append(set.name)
                    .append(" runner: regenerate, never edit (see the README, \"Check your build\").\n");
            s.append("set ").append(set.name).append(' ').append(set.digest).append('\n');
            for (Family f : set.families) {
                s.append("family ").append(f.name).append(' ').append(f.digest).append('\n');
                for (Entry e : f.entries) {
                    s.append("entry ").append(e.name).append(' ').append(e.digest).append('\n');
                    for (Case c : e.cases) {
                        boolean inline = c.count <= INLINE_VALUES;
                        s.append("case ").append(c.label).append(' ').append(c.count).append(
                                inline ? " =" : " #");
                        if (inline) {
                            for (int i = 0; i < c.size; ++i)
                                s.append(' ').append(hex64(c.values[i]));
                        } else {
                            for (long k : c.chunks) s.append(' ').append(hex32(k));
                        }
                        s.append('\n');
                    }
                }
            }
            return s.toString();
        }

        /**
         * Parses a checked-in text; a text without records gives an empty set with digest "none".
         */
        static Set parse(String text) {
            Set set = new Set();
            String setDigest = null;
            List<String> familyDigests = new ArrayList<>();
            List<String> entryDigests = new ArrayList<>();
            String[] lines = text.split("\n");
            for (int n = 0; n < lines.length; ++n) {
                String line = lines[n];
                if (line.isEmpty() || line.startsWith("#"))
                    continue;
                String[] w = line.trim().split(" +");
                String where = "line " + (n + 1) + ": ";
                switch (w[0]) {
                    case "set":
                        set.name = w[1];
                        setDigest = w[2];
                        break;
                    case "family":
                        set.families.add(new Family(w[1]));
                        familyDigests.add(w[2]);
                        break;
                    case "entry":
                        if (set.families.isEmpty())
                            throw new IllegalArgumentException(where + "entry outside a family");
                        last(set.families).entries.add(new Entry(w[1]));
                        entryDigests.add(w[2]);
                        break;
                    case "case": {
                        if (set.families.isEmpty() || last(set.families).entries.isEmpty())
                            throw new IllegalArgumentException(where + "case outside an entry");
                        Case c = new Case();
                        c.label = w[1];
                        c.count = Long.parseLong(w[2]);
                        boolean inline = w[3].equals("=");
                        long[] list = new long[w.length - 4];
                        for (int i = 4; i < w.length; ++i)
                            list[i - 4] = Long.parseUnsignedLong(w[i], 16);
                        long want = inline ? c.count : (c.count + CHUNK - 1) / CHUNK;
                        if (list.length != want || inline != (c.count <= INLINE_VALUES))
                            throw new IllegalArgumentException(where + "wrong number of values");
                        if (inline) {
                            c.values = list;
                            c.size = list.length;
                        } else {
                            c.chunks = list;
                        }
                        last(last(set.families).entries).cases.add(c);
                        break;
                    }
                    default:
                        throw new IllegalArgumentException(where + "unknown record");
                }
            }
            if (setDigest == null && set.families.isEmpty()) {
                set.digest = "none";
                return set;
            }
            complete(set);
            int fi = 0;
            int ei = 0;
            for (Family f : set.families) {
                if (!f.digest.equals(familyDigests.get(fi++)))
                    throw new IllegalArgumentException(
                            "family " + f.name + ": recorded digest disagrees with its cases");
                for (Entry e : f.entries)
                    if (!e.digest.equals(entryDigests.get(ei++)))
                        throw new IllegalArgumentException(
                                "entry " + e.name + ": recorded digest disagrees with its cases");
            }
            if (!set.digest.equals(setDigest))
                throw new IllegalArgumentException(
                        "set " + set.name + ": recorded digest disagrees with its families");
            return set;
        }

        static String fieldName(Case c, long index) {
            for (Field g : c.fields)
                if (index >= g.first && index < g.first + g.count)
                    return g.count == 1 ? g.name : g.name + "[" + (index - g.first) + "]";
            return "value " + index;
        }

        static String firstDifference(Entry e, Case want, Case got) {
            String where = "entry " + e.name + ", case " + got.label + ": ";
            if (want.count != got.count)
                return where + got.count + " values, expected " + want.count;
            if (want.count <= INLINE_VALUES) {
                for (int i = 0; i < got.size; ++i)
                    if (want.values[i] != got.values[i])
                        return where + "field " + fieldName(got, i) + ": expected "
                                + hex64(want.values[i]) + ", actual " + hex64(got.values[i]);
            }
            for (int k = 0; k < got.chunks.length; ++k) {
                if (want.chunks[k] == got.chunks[k])
                    continue;
                int first = k * CHUNK;
                int last = Math.min(first + CHUNK, got.size) - 1;
                return where + "a field among " + fieldName(got, first) + " .. "
                        + fieldName(got, last) + " (values " + first + ".." + last
                        + "): expected digest " + hex32(want.chunks[k]) + ", actual "
                        + hex32(got.chunks[k]);
            }
            return where + "digest differs";
        }

        static String familyDifference(Family want, Family got) {
            for (int i = 0; i < Math.max(want.entries.size(), got.entries.size()); ++i) {
                if (i >= want.entries.size() || i >= got.entries.size()
                        || !want.entries.get(i).name.equals(got.entries.get(i).name))
                    return "the list of entries differs at entry " + i;
                Entry we = want.entries.get(i);
                Entry ge = got.entries.get(i);
                if (we.digest.equals(ge.digest))
                    continue;
                for (int k = 0; k < Math.max(we.cases.size(), ge.cases.size()); ++k) {
                    if (k >= we.cases.size() || k >= ge.cases.size()
                            || !we.cases.get(k).label.equals(ge.cases.get(k).label))
                        return "entry " + ge.name + ": the list of cases differs at case " + k;
                    if (!we.cases.get(k).digest.equals(ge.cases.get(k).digest))
                        return firstDifference(ge, we.cases.get(k), ge.cases.get(k));
                }
            }
            return "digest differs";
        }

        static int compare(Set expected, Set actual, StringBuilder report) {
            int failures = 0;
            for (Family got : actual.families) {
                Family want = null;
                for (Family f : expected.families)
                    if (f.name.equals(got.name))
                        want = f;
                if (want != null && want.digest.equals(got.digest)) {
                    report.append("PASS ")
                            .append(got.name)
                            .append(' ')
                            .append(got.digest, 0, 16)
                            .append('\n');
                    continue;
                }
                ++failures;
                report.append("FAIL ")
                        .append(got.name)
                        .append(' ')
                        .append(got.digest, 0, 16)
                        .append(": ")
                        .append(want != null ? familyDifference(want, got)
                                             : "no checked-in digests")
                        .append('\n');
            }
            if (actual.families.size() != expected.families.size()) {
                ++failures;
                report.append("FAIL the set of families differs from the checked-in one\n");
            }
            return failures;
        }
    }
}
