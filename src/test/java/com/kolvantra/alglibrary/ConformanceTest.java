package com.kolvantra.alglibrary;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.List;
import org.junit.jupiter.api.Test;

/**
 * The Java conformance runner: the suite passes in a fresh JVM under -Xcheck:jni, its
 * generator gives the values the native runner's test checks (splitmix64's reference outputs,
 * the oscillator's first steps worked by hand), and one changed bit is named.
 */
class ConformanceTest {
    @Test
    void theSuitePassesInAFreshJvmAndPrintsThePromisedDigest() throws Exception {
        String out = ChildJvm.run(Conformance.class, List.of());
        assertFalse(out.contains("FAIL"), out);
        String version = ChildJvm.run(Conformance.class, List.of(), "--version").trim();
        assertTrue(version.matches("alglibrary " + NativeLib.VERSION.replace(".", "\\.")
                           + " conformance [0-9a-f]{16}"),
                version);
        String promised = version.substring(version.length() - 16);
        assertTrue(out.contains("PASS overall " + promised + ", as promised"), out);
    }

    @Test
    void generatorGivesSplitmix64AndExactDoubles() {
        Conformance.Gen gen = new Conformance.Gen(0);
        for (long want : new long[] {0xe220a8397b1dcdafL, 0x6e789e6aa1b965f4L, 0x06c45d188009454fL,
                     0xf88bb8a8724c81ecL})
            assertEquals(want, gen.next());
        assertEquals(((double) (0xe220a8397b1dcdafL >>> 11) - 0x1p52) * 0x1p-52,
                new Conformance.Gen(0).unit());
        assertEquals((int) Long.remainderUnsigned(0xe220a8397b1dcdafL, 1000),
                new Conformance.Gen(0).below(1000));
        Conformance.Osc osc = new Conformance.Osc(1, Conformance.HZ10);
        assertEquals(16428.0 / 65536, osc.next());
        assertEquals(31823.0 / 65536, osc.next());
        assertEquals(0x7ff8000000000000L,
                Conformance.canonical(Double.longBitsToDouble(0xfff0000000000123L)));
    }

    private static Conformance.Set oneCase(double third) {
        Conformance.Recorder r = new Conformance.Recorder("java");
        r.family("fam");
        r.entry("ent");
        r.begin("small");
        r.putAll("x", new double[] {1.0, 2.0, third});
        return r.finish();
    }

    @Test
    void oneChangedBitFailsAndIsNamed() {
        Conformance.Set expected =
                Conformance.Digests.parse(Conformance.Digests.write(oneCase(3.0)));
        StringBuilder same = new StringBuilder();
        assertEquals(0, Conformance.Digests.compare(expected, oneCase(3.0), same), same.toString());
        StringBuilder changed = new StringBuilder();
        assertEquals(
                1, Conformance.Digests.compare(expected, oneCase(0x1.8000000000001p+1), changed));
        assertTrue(changed.toString().startsWith("FAIL fam "), changed.toString());
        assertTrue(
                changed.toString().contains(
                        "entry ent, case small: field x[2]: expected 4008000000000000, actual 4008000000000001"),
                changed.toString());
    }
}
