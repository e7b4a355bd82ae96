import com.veltra.corvane.accessibility.auralift.audio.DynamicsProcessorCoefficients;
import com.veltra.knowledge.sorvel.chat.search.impl.NativeSynonymTable;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Arrays;

/**
 * Drives synotab and dynacoef as their Java hosts do: looks up synonyms in a fresh
 * table, then asks for the band count, one coefficient set and the limiter, and
 * writes the serialized messages to files for protoc to decode.
 *
 * Arguments: output folder, then the words to look up.
 */
public final class SynoDynDriver {
  public static void main(String[] args) throws Exception {
    Path out = Path.of(args[0]);

    long table = NativeSynonymTable.nativeCreate();
    System.out.println("synotab: table created");
    for (String word : Arrays.copyOfRange(args, 1, args.length)) {
      String[] synonyms = NativeSynonymTable.nativeGetSynonyms(table, word);
      System.out.println("synotab: synonyms of \"" + word + "\": " + Arrays.toString(synonyms));
    }
    NativeSynonymTable.nativeDestroy(table);
    System.out.println("synotab: table destroyed");

    System.out.println("dynacoef: band count " + DynamicsProcessorCoefficients.nativeGetChannelCount());
    byte[] channel = DynamicsProcessorCoefficients.nativeGetCoefficients(true, 0.5f, 0.5f);
    Files.write(out.resolve("dynacoef-channel.bin"), channel);
    System.out.println("dynacoef: coefficients(true, 0.5, 0.5): " + channel.length + " bytes");
    byte[] limiter = DynamicsProcessorCoefficients.nativeGetLimiterInfo();
    Files.write(out.resolve("dynacoef-limiter.bin"), limiter);
    System.out.println("dynacoef: limiter: " + limiter.length + " bytes");
  }
}
