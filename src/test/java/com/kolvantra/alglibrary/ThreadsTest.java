package com.kolvantra.alglibrary;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.CountDownLatch;
import java.util.function.Consumer;
import org.junit.jupiter.api.Test;

/**
 * Overlapping calls from four threads: two streaming into slots 2 and 7, one feeding the sleep
 * detector to its sleep point, one binding and freeing names in all ten slots (names that select
 * no EEG-M rules, so that the streams' results do not depend on when they are bound). Every
 * thread's results must equal those of the same calls made one at a time. Both runs start from the
 * load-time state in a fresh JVM.
 */
class ThreadsTest {
    private static final int[] SLOTS = {2, 7};
    /** Blocks per stream: about 39 minutes of signal. */
    private static final int BLOCKS = 20_000;
    private static final int NAME_ROUNDS = 1_000;
    /** Results are printed as one digest per chunk of calls, so a difference can be placed. */
    private static final int CHUNK = 1_000;

    /** The results of one thread's calls, folded into digests (FNV-1a) per chunk. */
    static final class Recorder {
        final String label;
        final List<String> lines = new ArrayList<>();
        long hash = 0xcbf29ce484222325L;
        int calls = 0;

        Recorder(String label) {
            this.label = label;
        }

        void add(String result) {
            for (int i = 0; i < result.length(); ++i)
                hash = (hash ^ result.charAt(i)) * 0x100000001b3L;
            if (++calls % CHUNK == 0)
                flush();
        }

        void flush() {
            lines.add(label + " " + calls + " " + Long.toHexString(hash));
        }
    }

    static void stream(int slot, Recorder out) {
        int good = 0;
        for (int k = 0; k < BLOCKS; ++k) {
            AlgorithmTarget r = NativeLib.algorithm(TestStreams.realtimeBlock(slot, k), slot);
            good += r.isValid;
            out.add(TestStreams.describe(r));
        }
        out.flush();
        out.lines.add(out.label + " good " + good);
    }

    static void sleep(Recorder out) {
        NativeLib.sleepReset();
        int point = 0;
        for (int k = 0; k < TestStreams.SLEEP_FOUND_BY; ++k) {
            point = NativeLib.sleepDetect(TestStreams.sleepBlock(k), 16);
            out.add(Integer.toString(point));
        }
        out.flush();
        out.lines.add(out.label + " point " + point);
    }

    static void names(Recorder out) {
        for (int round = 0; round < NAME_ROUNDS; ++round) {
            for (int s = 0; s < 10; ++s) out.add(NativeLib.addDevice("Threads-" + s) + " ");
            for (int s = 0; s < 10; ++s) out.add(NativeLib.deleteDevice("Threads-" + s) + " ");
        }
        out.flush();
    }

    /** Runs the four tasks one after the other ("alone") or in four threads at once. */
    static final class Probe {
        public static void main(String[] args) throws Exception {
            NativeLib.init();
            List<Recorder> recorders = List.of(
                    new Recorder("A"), new Recorder("B"), new Recorder("S"), new Recorder("N"));
            List<Consumer<Recorder>> tasks = List.of(r
                    -> stream(SLOTS[0], r),
                    r -> stream(SLOTS[1], r), ThreadsTest::sleep, ThreadsTest::names);
            long start = System.nanoTime();
            if (args[0].equals("alone")) {
                for (int t = 0; t < tasks.size(); ++t) tasks.get(t).accept(recorders.get(t));
            } else {
                CountDownLatch go = new CountDownLatch(1);
                List<Thread> threads = new ArrayList<>();
                for (int t = 0; t < tasks.size(); ++t) {
                    Consumer<Recorder> task = tasks.get(t);
                    Recorder r = recorders.get(t);
                    threads.add(new Thread(() -> {
                        try {
                            go.await();
                        } catch (InterruptedException e) {
                            throw new IllegalStateException(e);
                        }
                        task.accept(r);
                    }));
                }
                threads.forEach(Thread::start);
                go.countDown();
                for (Thread t : threads) t.join();
            }
            System.out.println("time " + (System.nanoTime() - start) / 1_000_000 + " ms");
            for (Recorder r : recorders) r.lines.forEach(System.out::println);
        }
    }

    private static List<String> run(String mode) throws Exception {
        return ChildJvm.lines(Probe.class, mode, line -> line.matches("[ABSN] .*"));
    }

    @Test
    void fourOverlappingThreadsGetTheResultsOfOneAtATime() throws Exception {
        List<String> alone = run("alone");
        List<String> together = run("together");
        // The streams must reach good windows and the sleep point, or the comparison is weak.
        assertTrue(alone.stream().anyMatch(l -> l.matches("[AB] good [1-9][0-9]{3,}")),
                String.join("\n", alone));
        assertTrue(alone.stream().anyMatch(l -> l.matches("S point [1-9][0-9]*")),
                String.join("\n", alone));
        assertEquals(String.join("\n", alone), String.join("\n", together));
    }
}
