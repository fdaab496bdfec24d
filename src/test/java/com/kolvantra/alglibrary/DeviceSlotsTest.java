package com.kolvantra.alglibrary;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.List;
import org.junit.jupiter.api.Test;

class DeviceSlotsTest {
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
        assertTrue(TestSupport.hasLogLine(lines, 'E', "addDevice", name), String.join("\n", lines));
        assertTrue(
                TestSupport.hasLogLine(lines, 'E', "deleteDevice", name), String.join("\n", lines));
    }

    @Test
    void logLinesAreMatchedInEitherLayoutOfTheLogLibrary() {
        List<String> lines = List.of("addDevice E 12-25 11:45:50   641   644 band-1",
                "12-25 11:45:50.542   641   644 E deleteDevice: band-2");
        assertTrue(TestSupport.hasLogLine(lines, 'E', "addDevice", "band-1"));
        assertTrue(TestSupport.hasLogLine(lines, 'E', "deleteDevice", "band-2"));
        assertFalse(TestSupport.hasLogLine(lines, 'W', "addDevice", "band-1"), "priority");
        assertFalse(TestSupport.hasLogLine(lines, 'E', "deleteDevice", "band-1"), "tag");
        assertFalse(TestSupport.hasLogLine(lines, 'E', "addDevice", "band-"), "whole message");
    }

    @Test
    void nonAsciiNamesRoundTrip() {
        String name = "Kopfband-\u00e4\u4e2d-" + System.nanoTime();
        int slot = NativeLib.addDevice(name);
        assertTrue(slot >= 0);
        assertEquals(slot, NativeLib.deleteDevice(name));
    }
}
