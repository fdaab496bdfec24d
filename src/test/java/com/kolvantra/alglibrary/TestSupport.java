package com.kolvantra.alglibrary;

import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import java.util.stream.Collectors;
import org.junit.jupiter.api.function.Executable;

/** Helpers shared by the JVM tests. */
final class TestSupport {
    private TestSupport() {}

    /** The lines the native library wrote to standard error so far. */
    static List<String> nativeStderrLines() throws IOException {
        String path = System.getProperty("alg.stderr.log");
        if (path == null)
            return List.of();
        return Files.readAllLines(Path.of(path), StandardCharsets.UTF_8)
                .stream()
                .collect(Collectors.toList());
    }

    /**
     * Whether one of {@code lines} is a log line of {@code priority} (its letter: E, W, ...) and
     * {@code tag} whose message is {@code text}, whatever else the log library puts before the
     * message (date, time, process and thread ids) and in which order: one library prints
     * "tag E date time pid tid text", another "date time pid tid E tag: text".
     */
    static boolean hasLogLine(List<String> lines, char priority, String tag, String text) {
        for (String line : lines) {
            if (!line.endsWith(" " + text))
                continue;
            List<String> fields =
                    List.of(line.substring(0, line.length() - text.length()).trim().split("\\s+"));
            if (fields.contains(String.valueOf(priority))
                    && (fields.contains(tag) || fields.contains(tag + ":")))
                return true;
        }
        return false;
    }

    /** Asserts that {@code call} throws {@code type} with a message naming method and parameter. */
    static <T extends Throwable> T assertRejects(
            Class<T> type, String method, String param, Executable call) {
        T thrown = assertThrows(type, call);
        String message = String.valueOf(thrown.getMessage());
        assertTrue(message.contains("NativeLib." + method), message);
        assertTrue(message.contains(param), message);
        return thrown;
    }
}
