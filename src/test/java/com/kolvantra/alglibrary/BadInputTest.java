package com.kolvantra.alglibrary;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.List;
import java.util.stream.Stream;
import org.junit.jupiter.api.DynamicTest;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.TestFactory;
import org.junit.jupiter.api.function.Executable;

/**
 * Every out-of-contract form of every entry (the one table of them): the exception class, a message
 * naming the method and the parameter (and the position of a value that is not finite), and no
 * change of library state. The state check runs the same valid stream in two
 * fresh JVMs, one with every rejected call interleaved and one without, and compares the outputs
 * bit for bit.
 */
class BadInputTest {
    private static final int MIN = Integer.MIN_VALUE;
    private static final int MAX = Integer.MAX_VALUE;
    private static final Class<NullPointerException> NPE = NullPointerException.class;
    private static final Class<IllegalArgumentException> IAE = IllegalArgumentException.class;

    /** One rejected call: which exception, naming which method and parameter. */
    record Case(String method, String param, Class<? extends Throwable> type, String form,
            Executable call) {
        @Override
        public String toString() {
            return method + "(" + form + ")";
        }
    }

    private static Case npe(String method, String param, String form, Executable call) {
        return new Case(method, param, NPE, form, call);
    }

    private static Case iae(String method, String param, String form, Executable call) {
        return new Case(method, param, IAE, form, call);
    }

    private static double[] zeros(int n) {
        return new double[n];
    }

    private static double[][] rows(int count, int length) {
        return new double[count][length];
    }

    private static final double NAN = Double.NaN;
    private static final double INF = Double.POSITIVE_INFINITY;
    /** The next double beyond the largest accepted sample magnitude. */
    private static final double BEYOND = Math.nextUp(NativeLib.MAX_SAMPLE);

    /** A real-time block of zeros with {@code v} at {@code at}. */
    private static double[] block(int at, double v) {
        double[] b = zeros(58);
        b[at] = v;
        return b;
    }

    /** A sleep block of zeros with {@code v} at row {@code row}, column {@code col}. */
    private static double[][] sleepBlock(int row, int col, double v) {
        double[][] b = rows(2, 16);
        b[row][col] = v;
        return b;
    }

    /*
     * init, sleepReset, mapStress, mapFocus and mapFatigue take no argument that can be out of
     * contract; entriesWithoutBadFormsAcceptEveryValue covers them.
     */
    static final List<Case> CASES = List.of(
            // real-time
            npe("algorithm", "inData", "null", () -> NativeLib.algorithm(null, 0)),
            iae("algorithm", "inData", "empty", () -> NativeLib.algorithm(zeros(0), 0)),
            iae("algorithm", "inData", "57 values", () -> NativeLib.algorithm(zeros(57), 3)),
            iae("algorithm", "inData", "57 values, slot -1",
                    () -> NativeLib.algorithm(zeros(57), -1)),
            iae("algorithm", "inData[31]", "NaN at 31",
                    () -> NativeLib.algorithm(block(31, NAN), 2)),
            iae("algorithm", "inData[31]", "+inf at 31",
                    () -> NativeLib.algorithm(block(31, INF), 7)),
            iae("algorithm", "inData[12]", "-inf at 12",
                    () -> NativeLib.algorithm(block(12, -INF), 2)),
            iae("algorithm", "inData[20]", "NaN at 40, +inf at 20, first named",
                    () -> {
                        double[] b = block(40, NAN);
                        b[20] = INF;
                        NativeLib.algorithm(b, 7);
                    }),
            iae("algorithm", "inData[3]", "just beyond the sample bound at 3",
                    () -> NativeLib.algorithm(block(3, BEYOND), 2)),
            iae("algorithm", "inData[57]", "just beyond minus the sample bound at 57",
                    () -> NativeLib.algorithm(block(57, -BEYOND), 7)),
            iae("algorithm", "inData[9]", "Double.MAX_VALUE at 9",
                    () -> NativeLib.algorithm(block(9, Double.MAX_VALUE), 2)),
            // device slots
            npe("addDevice", "mac_address", "null", () -> NativeLib.addDevice(null)),
            npe("deleteDevice", "mac_address", "null", () -> NativeLib.deleteDevice(null)),
            // frames
            npe("getEegData", "ble_str", "null", () -> NativeLib.getEegData(null)),
            npe("getEegDataRV7345", "ble_str", "null", () -> NativeLib.getEegDataRV7345(null)),
            // reports
            npe("smoothArray", "data", "null", () -> NativeLib.smoothArray(null, 30, 0)),
            iae("smoothArray", "len", "len -1", () -> NativeLib.smoothArray(zeros(40), -1, 1)),
            iae("smoothArray", "len", "len MIN", () -> NativeLib.smoothArray(zeros(40), MIN, 1)),
            iae("smoothArray", "len", "len beyond", () -> NativeLib.smoothArray(zeros(40), 41, 1)),
            iae("smoothArray", "len", "len MAX", () -> NativeLib.smoothArray(zeros(40), MAX, 0)),
            iae("smoothArray", "len", "type 0, len 26",
                    () -> NativeLib.smoothArray(zeros(40), 26, 0)),
            iae("smoothArray", "len", "type 0, len 0", () -> NativeLib.smoothArray(zeros(0), 0, 0)),
            npe("quantizationAlgorithm", "input_arr", "null",
                    () -> NativeLib.quantizationAlgorithm(null, 2, 1)),
            npe("focusScoreCalculate", "input_arr", "null",
                    () -> NativeLib.focusScoreCalculate(null, 0)),
            iae("focusScoreCalculate", "input_arr", "empty",
                    () -> NativeLib.focusScoreCalculate(zeros(0), 0)),
            iae("focusScoreCalculate", "type", "type 1",
                    () -> NativeLib.focusScoreCalculate(zeros(10), 1)),
            iae("focusScoreCalculate", "type", "type 5",
                    () -> NativeLib.focusScoreCalculate(zeros(10), 5)),
            iae("focusScoreCalculate", "type", "type -1",
                    () -> NativeLib.focusScoreCalculate(zeros(10), -1)),
            iae("focusScoreCalculate", "type", "type MIN",
                    () -> NativeLib.focusScoreCalculate(zeros(10), MIN)),
            iae("focusScoreCalculate", "type", "type MAX",
                    () -> NativeLib.focusScoreCalculate(zeros(10), MAX)),
            npe("radarMap", "data", "null", () -> NativeLib.radarMap(null)),
            iae("radarMap", "data", "empty", () -> NativeLib.radarMap(zeros(0))),
            iae("radarMap", "data", "178 values", () -> NativeLib.radarMap(zeros(178))),
            npe("getAlgorithmK", "x", "x null", () -> NativeLib.getAlgorithmK(null, zeros(3), 1)),
            npe("getAlgorithmK", "y", "y null", () -> NativeLib.getAlgorithmK(zeros(3), null, 1)),
            iae("getAlgorithmK", "y", "y shorter",
                    () -> NativeLib.getAlgorithmK(zeros(3), zeros(2), 1)),
            iae("getAlgorithmK", "poly_n", "poly_n 0",
                    () -> NativeLib.getAlgorithmK(zeros(3), zeros(3), 0)),
            iae("getAlgorithmK", "poly_n", "poly_n 2",
                    () -> NativeLib.getAlgorithmK(zeros(3), zeros(3), 2)),
            iae("getAlgorithmK", "poly_n", "poly_n MIN",
                    () -> NativeLib.getAlgorithmK(zeros(3), zeros(3), MIN)),
            iae("getAlgorithmK", "poly_n", "poly_n MAX",
                    () -> NativeLib.getAlgorithmK(zeros(3), zeros(3), MAX)),
            npe("getMindfulnessScore", "input", "null",
                    () -> NativeLib.getMindfulnessScore(null, 0)),
            iae("getMindfulnessScore", "len", "len -1",
                    () -> NativeLib.getMindfulnessScore(zeros(4), -1)),
            iae("getMindfulnessScore", "len", "len beyond",
                    () -> NativeLib.getMindfulnessScore(zeros(4), 5)),
            iae("getMindfulnessScore", "len", "len MIN",
                    () -> NativeLib.getMindfulnessScore(zeros(4), MIN)),
            iae("getMindfulnessScore", "len", "len MAX",
                    () -> NativeLib.getMindfulnessScore(zeros(4), MAX)),
            // coherence
            npe("getCoherence", "input", "null", () -> NativeLib.getCoherence(null, 512)),
            iae("getCoherence", "len", "len -1", () -> NativeLib.getCoherence(zeros(1024), -1)),
            iae("getCoherence", "len", "len MIN", () -> NativeLib.getCoherence(zeros(1024), MIN)),
            iae("getCoherence", "input", "len + 512 beyond",
                    () -> NativeLib.getCoherence(zeros(1023), 512)),
            iae("getCoherence", "input", "empty, len 0", () -> NativeLib.getCoherence(zeros(0), 0)),
            iae("getCoherence", "input", "511 values, len 0",
                    () -> NativeLib.getCoherence(zeros(511), 0)),
            iae("getCoherence", "input", "len MAX", () -> NativeLib.getCoherence(zeros(1024), MAX)),
            // sleep
            npe("sleepDetect", "input", "null", () -> NativeLib.sleepDetect(null, 16)),
            npe("sleepDetect", "input[1]", "null row",
                    () -> NativeLib.sleepDetect(new double[][] {new double[16], null}, 16)),
            iae("sleepDetect", "input", "no rows", () -> NativeLib.sleepDetect(rows(0, 16), 16)),
            iae("sleepDetect", "input", "one row", () -> NativeLib.sleepDetect(rows(1, 16), 16)),
            iae("sleepDetect", "input", "three rows", () -> NativeLib.sleepDetect(rows(3, 16), 16)),
            iae("sleepDetect", "input[0]", "rows of 15",
                    () -> NativeLib.sleepDetect(rows(2, 15), 16)),
            iae("sleepDetect", "input[0]", "rows of 17",
                    () -> NativeLib.sleepDetect(rows(2, 17), 16)),
            iae("sleepDetect", "input[1]", "second row of 17",
                    ()
                            -> NativeLib.sleepDetect(
                                    new double[][] {new double[16], new double[17]}, 16)),
            iae("sleepDetect", "len", "len 15", () -> NativeLib.sleepDetect(rows(2, 16), 15)),
            iae("sleepDetect", "len", "len 0", () -> NativeLib.sleepDetect(rows(2, 16), 0)),
            iae("sleepDetect", "len", "len 32", () -> NativeLib.sleepDetect(rows(2, 16), 32)),
            iae("sleepDetect", "len", "len MIN", () -> NativeLib.sleepDetect(rows(2, 16), MIN)),
            iae("sleepDetect", "len", "len MAX", () -> NativeLib.sleepDetect(rows(2, 16), MAX)),
            iae("sleepDetect", "input[1][8]", "NaN at [1][8]",
                    () -> NativeLib.sleepDetect(sleepBlock(1, 8, NAN), 16)),
            iae("sleepDetect", "input[0][7]", "+inf at [0][7]",
                    () -> NativeLib.sleepDetect(sleepBlock(0, 7, INF), 16)),
            iae("sleepDetect", "input[1][8]", "-inf at [1][8]",
                    () -> NativeLib.sleepDetect(sleepBlock(1, 8, -INF), 16)),
            iae("sleepDetect", "input[0][15]", "just beyond the sample bound at [0][15]",
                    () -> NativeLib.sleepDetect(sleepBlock(0, 15, BEYOND), 16)),
            iae("sleepDetect", "input[1][0]", "-1e308 at [1][0]",
                    () -> NativeLib.sleepDetect(sleepBlock(1, 0, -1e308), 16)));

    @TestFactory
    Stream<DynamicTest> everyRejectedFormThrowsNamingMethodAndParameter() {
        return CASES.stream().map(c
                -> DynamicTest.dynamicTest(c.toString(),
                        ()
                                -> TestSupport.assertRejects(
                                        c.type(), c.method(), c.param(), c.call())));
    }

    @Test
    void tableCoversEveryEntryWithParameters() {
        List<String> withParameters =
                List.of("algorithm", "addDevice", "deleteDevice", "getEegData", "getEegDataRV7345",
                        "smoothArray", "quantizationAlgorithm", "focusScoreCalculate", "radarMap",
                        "getAlgorithmK", "getMindfulnessScore", "getCoherence", "sleepDetect");
        for (String method : withParameters)
            assertTrue(CASES.stream().anyMatch(c -> c.method().equals(method)), method);
    }

    @Test
    void entriesWithoutBadFormsAcceptEveryValue() {
        double[] extremes = {Double.NaN, Double.POSITIVE_INFINITY, Double.NEGATIVE_INFINITY,
                -Double.MAX_VALUE, Double.MAX_VALUE, Double.MIN_VALUE, -0.0};
        for (double v : extremes) {
            for (double score : new double[] {
                         NativeLib.mapStress(v), NativeLib.mapFocus(v), NativeLib.mapFatigue(v)}) {
                assertTrue(score >= 0 && score <= 100 && score == Math.rint(score),
                        v + " -> " + score);
            }
        }
    }

    // ---- state: a touched and an untouched run in two fresh JVMs ------------------------------

    /** Slots of the probe's real-time streams: two bound-or-not slots, fed alternately. */
    private static final int[] PROBE_SLOTS = {2, 7};

    /**
     * The probe: runs the valid stream, and in "touched" mode every rejected call of the table
     * before each round. Prints one result line per valid call; a rejected call prints nothing
     * unless it did not throw.
     */
    static final class Probe {
        public static void main(String[] args) {
            boolean touched = args.length > 0 && args[0].equals("touched");
            NativeLib.init();
            NativeLib.sleepReset();
            int[] blocks = new int[PROBE_SLOTS.length];
            int sleepBlocks = 0;
            for (int round = 0; round < CASES.size(); ++round) {
                if (touched) {
                    for (Case c : CASES) {
                        try {
                            c.call().execute();
                            System.out.println("NOT REJECTED " + c);
                        } catch (Throwable expected) {
                            // the exception is what the table test checks
                        }
                    }
                }
                for (int s = 0; s < PROBE_SLOTS.length; ++s) {
                    int slot = PROBE_SLOTS[s];
                    for (int b = 0; b < 2; ++b, ++blocks[s]) {
                        AlgorithmTarget r = NativeLib.algorithm(
                                TestStreams.realtimeBlock(slot, blocks[s]), slot);
                        System.out.println("R " + slot + " " + TestStreams.describe(r));
                    }
                }
                for (int b = 0; b < 4; ++b, ++sleepBlocks)
                    System.out.println(
                            "S " + NativeLib.sleepDetect(TestStreams.sleepBlock(sleepBlocks), 16));
            }
            // The rest of the sleep stream, to its sleep point: a block consumed or a clock moved
            // by a rejected call shifts that point.
            for (; sleepBlocks < TestStreams.SLEEP_FOUND_BY; ++sleepBlocks) {
                int point = NativeLib.sleepDetect(TestStreams.sleepBlock(sleepBlocks), 16);
                if (sleepBlocks % 64 == 0 || point != 0)
                    System.out.println("S " + point);
            }
            // The name table: a fresh name binds to the first free slot, and is freed again.
            String name = "BadInputTest-probe";
            System.out.println(
                    "N " + NativeLib.addDevice(name) + " " + NativeLib.deleteDevice(name));
        }
    }

    private static boolean isResult(String line) {
        return line.startsWith("R ") || line.startsWith("S ") || line.startsWith("N ")
                || line.startsWith("NOT REJECTED");
    }

    /** The result lines of the probe, run in a fresh JVM. */
    private static List<String> runProbe(String mode) throws Exception {
        return ChildJvm.lines(Probe.class, mode, BadInputTest::isResult);
    }

    @Test
    void rejectedCallsLeaveEveryStateUnchanged() throws Exception {
        List<String> untouched = runProbe("untouched");
        List<String> touched = runProbe("touched");
        // The streams must reach evaluated windows with good signal, or the comparison is weak.
        assertTrue(untouched.stream().anyMatch(l -> l.startsWith("R ") && l.contains(" 1 1 0,0 ")),
                "no good window in the probe stream");
        String lastSleep =
                untouched.stream().filter(l -> l.startsWith("S ")).reduce("", (a, b) -> b);
        assertFalse(lastSleep.equals("S 0"), "the sleep stream found no sleep point");
        assertEquals(untouched.size(), touched.size());
        for (int i = 0; i < untouched.size(); ++i)
            assertEquals(untouched.get(i), touched.get(i), "line " + i);
    }
}
