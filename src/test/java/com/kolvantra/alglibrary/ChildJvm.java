package com.kolvantra.alglibrary;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;

import java.io.File;
import java.lang.management.ManagementFactory;
import java.net.URISyntaxException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.function.Predicate;
import org.junit.jupiter.api.Test;

/**
 * Runs a main class of the tests in a fresh JVM with -Xcheck:jni and the library of this JVM: a
 * library state of its own, untouched by the other tests of this JVM.
 */
final class ChildJvm {
    private ChildJvm() {}

    private static String classPathOf(Class<?> type) throws URISyntaxException {
        return Path.of(type.getProtectionDomain().getCodeSource().getLocation().toURI()).toString();
    }

    /**
     * The standard output and error of {@code main} run with the JVM options {@code options} and
     * {@code args}; fails unless it exits with 0 and without a JNI warning.
     */
    static String run(Class<?> main, List<String> options, String... args) throws Exception {
        return run(main, options, Map.of(), args);
    }

    /** {@link #run(Class, List, String...)} with {@code env} added to the child's environment. */
    static String run(Class<?> main, List<String> options, Map<String, String> env, String... args)
            throws Exception {
        List<String> command = new ArrayList<>();
        command.add(Path.of(System.getProperty("java.home"), "bin", "java").toString());
        command.add("-Xcheck:jni");
        // The native access this JVM was given (JDK 24 and later warn without it).
        for (String option : ManagementFactory.getRuntimeMXBean().getInputArguments())
            if (option.startsWith("--enable-native-access"))
                command.add(option);
        command.add("-Djava.library.path=" + System.getProperty("java.library.path"));
        command.addAll(options);
        command.add("-cp");
        command.add(String.join(File.pathSeparator, classPathOf(NativeLib.class),
                classPathOf(ChildJvm.class), classPathOf(Test.class)));
        command.add(main.getName());
        command.addAll(List.of(args));
        ProcessBuilder builder = new ProcessBuilder(command).redirectErrorStream(true);
        builder.environment().putAll(env);
        Process p = builder.start();
        String out = new String(p.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
        assertEquals(0, p.waitFor(), out);
        for (String warning : List.of(
                     "WARNING in native method", "FATAL ERROR in native method", "JNI local refs"))
            assertFalse(out.contains(warning), out);
        return out;
    }

    /** The lines of the output of {@code main} run with {@code arg} that {@code keep} accepts. */
    static List<String> lines(Class<?> main, String arg, Predicate<String> keep) throws Exception {
        List<String> kept = new ArrayList<>();
        for (String line : run(main, List.of(), arg).split("\n"))
            if (keep.test(line))
                kept.add(line);
        return kept;
    }
}
