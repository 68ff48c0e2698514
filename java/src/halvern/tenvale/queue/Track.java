package halvern.tenvale.queue;

import org.jetbrains.annotations.NotNull;
import org.jetbrains.annotations.Nullable;

/**
 * One track as the queue holds it: its stream URL (its identity: the library compares
 * stream URLs byte for byte, never titles), title, artist, artwork URL and duration. A
 * value: two tracks with the same fields are equal. Its fields are public and final, as
 * Media3's {@code MediaItem} has them, so Kotlin reads them as properties
 * ({@code track.title}); the methods of the same names return the same values.
 */
public final class Track {
  /** The stream URL, the track's identity; never empty for a track read from a queue. */
  public final @NotNull String streamUrl;
  /** The title, "" when it has none. */
  public final @NotNull String title;
  /** The artist, "" when it has none. */
  public final @NotNull String artist;
  /** The artwork URL, or {@code null} when the track has none. */
  public final @Nullable String artworkUrl;
  /** The duration in seconds, 0 when unknown. */
  public final double duration;

  /**
   * A track. A {@code null} title or artist is read as "", and a {@code null} artwork URL
   * means none; a duration that is not finite and above 0 is 0, as the library stores it.
   *
   * @param streamUrl the stream URL, the track's identity
   * @param title the title, or {@code null} for none
   * @param artist the artist, or {@code null} for none
   * @param artworkUrl the artwork URL, or {@code null} for none
   * @param duration the duration in seconds, 0 when unknown
   * @throws NullPointerException {@code streamUrl} is null
   */
  public Track(@NotNull String streamUrl, @Nullable String title, @Nullable String artist,
      @Nullable String artworkUrl, double duration) {
    if (streamUrl == null) throw new NullPointerException("streamUrl is null");
    this.streamUrl = streamUrl;
    this.title = title != null ? title : "";
    this.artist = artist != null ? artist : "";
    this.artworkUrl = artworkUrl;
    this.duration = duration > 0 && !Double.isInfinite(duration) ? duration : 0.0;
  }

  /**
   * The stream URL, the track's identity.
   *
   * @return the stream URL, never empty for a track read from a queue
   */
  public @NotNull String streamUrl() {
    return streamUrl;
  }

  /**
   * The title.
   *
   * @return the title, "" when it has none
   */
  public @NotNull String title() {
    return title;
  }

  /**
   * The artist.
   *
   * @return the artist, "" when it has none
   */
  public @NotNull String artist() {
    return artist;
  }

  /**
   * The artwork URL.
   *
   * @return the artwork URL, or {@code null} when the track has none
   */
  public @Nullable String artworkUrl() {
    return artworkUrl;
  }

  /**
   * The duration.
   *
   * @return the duration in seconds, 0 when unknown
   */
  public double duration() {
    return duration;
  }

  @Override
  public boolean equals(@Nullable Object o) {
    if (this == o) return true;
    if (!(o instanceof Track)) return false;
    Track t = (Track) o;
    return streamUrl.equals(t.streamUrl) && title.equals(t.title) && artist.equals(t.artist)
        && (artworkUrl == null ? t.artworkUrl == null : artworkUrl.equals(t.artworkUrl))
        && Double.compare(duration, t.duration) == 0;
  }

  @Override
  public int hashCode() {
    int h = streamUrl.hashCode();
    h = 31 * h + title.hashCode();
    h = 31 * h + artist.hashCode();
    h = 31 * h + (artworkUrl != null ? artworkUrl.hashCode() : 0);
    long bits = Double.doubleToLongBits(duration);
    return 31 * h + (int) (bits ^ (bits >>> 32));
  }

  @Override
  public @NotNull String toString() {
    return "Track{streamUrl=" + streamUrl + ", title=" + title + ", artist=" + artist
        + ", artworkUrl=" + artworkUrl + ", duration=" + duration + "}";
  }
}
