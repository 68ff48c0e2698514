package halvern.tenvale.queue;

import java.nio.charset.StandardCharsets;

/**
 * Texts on their way between Java strings and the library's standard UTF-8, which the
 * glue passes as byte arrays both ways.
 */
final class Utf8 {
  private Utf8() {}

  /**
   * The UTF-8 form of a Java string, refusing the strings whose UTF-8 would not be the
   * same text: U+0000 would end the C string early, and an unpaired surrogate has no
   * UTF-8 form (the encoder would put '?' in its place).
   *
   * @param text the string to encode
   * @param name the argument's name, for the messages
   * @return the bytes of {@code text} in UTF-8
   * @throws NullPointerException {@code text} is null: "NAME is null"
   * @throws InvalidUtf8Exception {@code text} holds U+0000 or an unpaired surrogate;
   *     the message names the argument and the index
   */
  static byte[] encode(String text, String name) {
    if (text == null) throw new NullPointerException(name + " is null");
    int n = text.length();
    for (int i = 0; i < n; i++) {
      char ch = text.charAt(i);
      if (ch == 0) {
        throw new InvalidUtf8Exception(name + " holds U+0000 at index " + i);
      }
      if (Character.isHighSurrogate(ch) && i + 1 < n
          && Character.isLowSurrogate(text.charAt(i + 1))) {
        i++;
      } else if (Character.isSurrogate(ch)) {
        throw new InvalidUtf8Exception(name + " holds an unpaired surrogate at index " + i);
      }
    }
    return text.getBytes(StandardCharsets.UTF_8);
  }

  /**
   * A text that the library wrote.
   *
   * @param bytes the text in UTF-8, as the glue copied it
   * @return the text as a Java string
   */
  static String decode(byte[] bytes) {
    return new String(bytes, StandardCharsets.UTF_8);
  }
}
