package halvern.tenvale.queue;

/**
 * One track as the queue holds it: its stream URL (its identity: the library compares
 * stream URLs byte for byte, never titles), title, artist, artwork URL and duration. A
 * value: two tracks with the same fields are equal.
 */
public final class Track {
  private final String streamUrl;
  private final String title;
  private final String artist;
  private final String artworkUrl;
  private final double duration;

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
  public Track(String streamUrl, String title, String artist, String artworkUrl,
      double duration) {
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
  public String streamUrl() {
    return streamUrl;
  }

  /**
   * The title.
   *
   * @return the title, "" when it has none
   */
  public String title() {
    return title;
  }

  /**
   * The artist.
   *
   * @return the artist, "" when it has none
   */
  public String artist() {
    return artist;
  }

  /**
   * The artwork URL.
   *
   * @return the artwork URL, or {@code null} when the track has none
   */
  public String artworkUrl() {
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
  public boolean equals(Object o) {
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
  public String toString() {
    return "Track{streamUrl=" + streamUrl + ", title=" + title + ", artist=" + artist
        + ", artworkUrl=" + artworkUrl + ", duration=" + duration + "}";
  }
}
