package com.kolvantra.alglibrary;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.List;
import org.junit.jupiter.api.Test;

class DeviceSlotsTest {
    /** Log line of liblog on Linux: "tag E mm-dd hh:mm:ss pid tid text". */
    private static boolean hasLogLine(List<String> lines, String tag, String text) {
        return lines.stream().anyMatch(l -> l.startsWith(tag + " E ") && l.endsWith(" " + text));
    }

    @Test
    void addAndDeleteBindSlotsAndLogTheName() throws Exception {
        NativeLib.init();
        String name = "JUnit-slot-" + System.nanoTime();
        int slot = NativeLib.addDevice(name);
        assertTrue(slot >= 0 && slot < 10, "slot " + slot);
        assertEquals(slot, NativeLib.addDevice(name), "a bound name is found again");
        assertEquals(slot, NativeLib.deleteDevice(name));
        assertEquals(-1, NativeLib.deleteDevice(name + "-never-added"));

        List<String> lines = TestSupport.nativeStderrLines();
        assertTrue(hasLogLine(lines, "addDevice", name), String.join("\n", lines));
        assertTrue(hasLogLine(lines, "deleteDevice", name), String.join("\n", lines));
    }

    @Test
    void nonAsciiNamesRoundTrip() {
        String name = "Kopfband-\u00e4\u4e2d-" + System.nanoTime();
        int slot = NativeLib.addDevice(name);
        assertTrue(slot >= 0);
        assertEquals(slot, NativeLib.deleteDevice(name));
    }
}
