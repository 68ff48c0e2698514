package halvern.tenvale.queue;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertSame;
import static org.junit.jupiter.api.Assertions.assertThrows;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.HashMap;
import java.util.Map;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/** Each enum constant carries the code that pbk.h gives its C name, whatever its ordinal. */
class CodesTest {
  /** The codes of pbk.h and of pbk_store.h, which lies beside it. */
  static Map<String, Integer> headerCodes() throws IOException {
    Map<String, Integer> codes = new HashMap<>();
    Path pbk = Paths.get(CInterface.property("pbk.header"));
    for (Path header : new Path[] {pbk, pbk.resolveSibling("pbk_store.h")}) {
      String text = new String(Files.readAllBytes(header), StandardCharsets.UTF_8);
      Matcher m = Pattern.compile("\\b(PBK_[A-Z_]+) = (-?\\d+)").matcher(text);
      while (m.find()) codes.put(m.group(1), Integer.parseInt(m.group(2)));
    }
    return codes;
  }

  static Stream<Arguments> constants() {
    return Stream.of(
        Arguments.of(Outcome.MOVED, "PBK_OUTCOME_MOVED"),
        Arguments.of(Outcome.NOTHING, "PBK_OUTCOME_NOTHING"),
        Arguments.of(Outcome.REPLAY, "PBK_OUTCOME_REPLAY"),
        Arguments.of(Outcome.SLEEP_FIRED, "PBK_OUTCOME_SLEEP_FIRED"),
        Arguments.of(RepeatMode.OFF, "PBK_REPEAT_OFF"),
        Arguments.of(RepeatMode.ALL, "PBK_REPEAT_ALL"),
        Arguments.of(RepeatMode.ONE, "PBK_REPEAT_ONE"),
        Arguments.of(SleepMode.OFF, "PBK_SLEEP_NONE"),
        Arguments.of(SleepMode.TIMED, "PBK_SLEEP_TIMED"),
        Arguments.of(SleepMode.END_OF_TRACK, "PBK_SLEEP_END_OF_TRACK"),
        Arguments.of(StoreOptions.SyncMode.INTERVAL, "PBK_STORE_SYNC_INTERVAL"),
        Arguments.of(StoreOptions.SyncMode.NONE, "PBK_STORE_SYNC_NONE"),
        Arguments.of(StoreOptions.SyncMode.EACH, "PBK_STORE_SYNC_EACH"),
        Arguments.of(StoreOptions.CheckpointMode.AUTO, "PBK_STORE_CHECKPOINT_AUTO"),
        Arguments.of(StoreOptions.CheckpointMode.MANUAL, "PBK_STORE_CHECKPOINT_MANUAL"),
        Arguments.of(StoreReport.Result.EXACT, "PBK_SESSION_EXACT"),
        Arguments.of(StoreReport.Result.RECONCILED, "PBK_SESSION_RECONCILED"),
        Arguments.of(StoreReport.Result.NEW, "PBK_STORE_NEW"));
  }

  @ParameterizedTest(name = "{0} is {1}")
  @MethodSource("constants")
  void constantCarriesTheHeadersCode(Codes.Coded constant, String cName) throws IOException {
    Integer code = headerCodes().get(cName);
    assertEquals(code, Integer.valueOf(constant.code()), cName + " in pbk.h");
  }

  @Test
  void codesMapBackToTheirConstants() {
    for (Outcome o : Outcome.values()) assertSame(o, Outcome.fromCode(o.code()));
    for (RepeatMode r : RepeatMode.values()) assertSame(r, RepeatMode.fromCode(r.code()));
    assertThrows(IllegalStateException.class, () -> Outcome.fromCode(4));
    assertThrows(IllegalStateException.class, () -> RepeatMode.fromCode(-1));
  }
}
