package halvern.tenvale.queue;

import java.util.List;

/**
 * Tracks on their way into the library, packed so that a whole load crosses into native
 * code in one call: every text as standard UTF-8 followed by a NUL in one byte array (so
 * the glue hands the library pointers into it and copies nothing), the offset of each
 * text, four a track (stream URL, title, artist, artwork URL), and the durations. A
 * {@code null} text is packed as "", which the library reads the same way (an unusable
 * stream URL; no title, artist or artwork).
 */
final class PackedTracks {
  final byte[] texts;
  final int[] offsets;
  final double[] durations;

  private PackedTracks(byte[] texts, int[] offsets, double[] durations) {
    this.texts = texts;
    this.offsets = offsets;
    this.durations = durations;
  }

  /**
   * Packs {@code tracks}.
   *
   * @throws NullPointerException the list or one of its tracks is null
   * @throws InvalidUtf8Exception a text holds U+0000 or an unpaired surrogate, which
   *     no UTF-8 text can say; the message names the track and the field
   * @throws OutOfMemoryError the packed texts would not fit one Java array
   */
  static PackedTracks of(List<Track> tracks) {
    if (tracks == null) throw new NullPointerException("tracks is null");
    int n = tracks.size();
    if (n > Integer.MAX_VALUE / 4) throw new OutOfMemoryError("too many tracks: " + n);
    // The exact size first (UTF-8 takes at most 3 bytes per char), so that the texts are
    // encoded once, straight into their final array.
    long size = 0;
    for (int i = 0; i < n; i++) {
      Track t = tracks.get(i);
      if (t == null) throw new NullPointerException("track " + i + " is null");
      size += utf8Length(t.streamUrl()) + utf8Length(t.title()) + utf8Length(t.artist())
          + utf8Length(t.artworkUrl()) + 4;
    }
    if (size > Integer.MAX_VALUE - 8) throw new OutOfMemoryError("tracks too large: " + size);
    byte[] texts = new byte[(int) size];
    int[] offsets = new int[4 * n];
    double[] durations = new double[n];
    int at = 0;
    for (int i = 0; i < n; i++) {
      Track t = tracks.get(i);
      String[] fields = {t.streamUrl(), t.title(), t.artist(), t.artworkUrl()};
      for (int f = 0; f < 4; f++) {
        offsets[4 * i + f] = at;
        at = encode(fields[f], texts, at, i, f);
        texts[at++] = 0;
      }
      durations[i] = t.duration();
    }
    return new PackedTracks(texts, offsets, durations);
  }

  private static final String[] FIELD = {"streamUrl", "title", "artist", "artworkUrl"};

  /**
   * The UTF-8 length of s ("" for null): a surrogate pair takes 4 bytes; an unpaired
   * surrogate counts 3 until encode refuses it.
   */
  private static long utf8Length(String s) {
    if (s == null) return 0;
    long n = 0;
    for (int i = 0, len = s.length(); i < len; i++) {
      char c = s.charAt(i);
      if (Character.isHighSurrogate(c) && i + 1 < len
          && Character.isLowSurrogate(s.charAt(i + 1))) {
        n += 4;
        i++;
      } else {
        n += c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
      }
    }
    return n;
  }

  /** Writes s as UTF-8 at out[at..]; returns the index after it. */
  private static int encode(String s, byte[] out, int at, int track, int field) {
    if (s == null) return at;
    for (int i = 0, len = s.length(); i < len; i++) {
      char c = s.charAt(i);
      if (c < 0x80) {
        if (c == 0) throw bad(track, field, "U+0000", i);
        out[at++] = (byte) c;
      } else if (c < 0x800) {
        out[at++] = (byte) (0xC0 | (c >> 6));
        out[at++] = (byte) (0x80 | (c & 0x3F));
      } else if (!Character.isSurrogate(c)) {
        out[at++] = (byte) (0xE0 | (c >> 12));
        out[at++] = (byte) (0x80 | ((c >> 6) & 0x3F));
        out[at++] = (byte) (0x80 | (c & 0x3F));
      } else if (Character.isHighSurrogate(c) && i + 1 < len
          && Character.isLowSurrogate(s.charAt(i + 1))) {
        int cp = Character.toCodePoint(c, s.charAt(++i));
        out[at++] = (byte) (0xF0 | (cp >> 18));
        out[at++] = (byte) (0x80 | ((cp >> 12) & 0x3F));
        out[at++] = (byte) (0x80 | ((cp >> 6) & 0x3F));
        out[at++] = (byte) (0x80 | (cp & 0x3F));
      } else {
        throw bad(track, field, "an unpaired surrogate", i);
      }
    }
    return at;
  }

  private static InvalidUtf8Exception bad(int track, int field, String what, int index) {
    return new InvalidUtf8Exception(
        "track " + track + " " + FIELD[field] + " holds " + what + " at index " + index);
  }
}
