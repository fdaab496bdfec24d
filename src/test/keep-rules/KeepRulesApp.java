import com.kolvantra.alglibrary.AlgorithmTarget;
import com.kolvantra.alglibrary.Coherence;
import com.kolvantra.alglibrary.EegInfo;
import com.kolvantra.alglibrary.FocusStruct;
import com.kolvantra.alglibrary.MindScore;
import com.kolvantra.alglibrary.NativeLib;
import java.util.Arrays;

/**
 * A small application that reads every field of every result class the library creates, to be
 * shrunk and obfuscated like an app's release build: its output must not change.
 */
public final class KeepRulesApp {
    private KeepRulesApp() {}

    /** Two channels of a 10 Hz and a 20 Hz sine, microvolts, 250 samples per second. */
    private static double sample(int channel, int i) {
        return 20 * Math.sin(2 * Math.PI * (10 + 10 * channel) * i / 250.0) + 3 * channel;
    }

    public static void main(String[] args) {
        NativeLib.init();
        int slot = NativeLib.addDevice("keep-rules");
        AlgorithmTarget r = null;
        for (int block = 0; block < 20; ++block) {
            double[] in = new double[58];
            for (int i = 0; i < 29; ++i) {
                in[i] = sample(0, block * 29 + i);
                in[29 + i] = sample(1, block * 29 + i);
            }
            AlgorithmTarget t = NativeLib.algorithm(in, slot);
            if (t.sqdValid == 1)
                r = t;
        }
        System.out.println("target " + r.isValid + " " + r.sqdValid + " " + r.mindfulness + " "
                + r.focus + " " + r.emotion + " " + r.stress + " " + r.fatigue + " " + r.relaxation
                + " " + Arrays.toString(r.sqd));
        System.out.println("energy " + r.energy.alphaRelative + " " + r.energy.betaRelative + " "
                + r.energy.thetaRelative + " " + r.energy.deltaRelative + " "
                + r.energy.gammaRelative + " " + r.energy.alphaAbsolute + " "
                + r.energy.betaAbsolute + " " + r.energy.thetaAbsolute + " "
                + r.energy.deltaAbsolute + " " + r.energy.gammaAbsolute);
        NativeLib.deleteDevice("keep-rules");

        // One sample group and one time marker of the main layout.
        EegInfo f = NativeLib.getEegData("0113"
                + "00a5000100fffffe"
                + "80a5060504030201"
                + "5a");
        System.out.println("frame " + f.frameDetect + " " + f.frameIndex + " " + f.groupCount + " "
                + Arrays.toString(f.eegDataFp7) + " " + Arrays.toString(f.eegDataFp8) + " "
                + Arrays.toString(f.leadOffFp7) + " " + Arrays.toString(f.leadOffFp8) + " "
                + f.timeFlag + " " + f.timeFlagPosition + " " + f.timeCounter);

        double[] curve = new double[60];
        for (int i = 0; i < curve.length; ++i) curve[i] = 0.5 + 0.4 * Math.sin(i / 7.0);
        FocusStruct s = NativeLib.focusScoreCalculate(curve, 0);
        System.out.println(
                "focus " + s.mean + " " + s.max + " " + s.rank + " " + Arrays.toString(s.focuses));
        MindScore m = NativeLib.getMindfulnessScore(curve, curve.length);
        System.out.println(
                "mind " + m.stability + " " + m.potential + " " + m.percent + " " + m.score);

        double[] both = new double[1024];
        for (int i = 0; i < 512; ++i) {
            both[i] = sample(0, i);
            both[512 + i] = sample(0, i) + sample(1, i);
        }
        Coherence c = NativeLib.getCoherence(both, 512);
        System.out.println("coherence " + c.delta + " " + c.theta + " " + c.alpha + " " + c.beta
                + " " + c.gamma);
    }
}
