package halvern.tenvale.queue;

/**
 * The arrays into which a session restore's native writes its answer, and the
 * {@link SessionRestore} made of them. A native that throws writes nothing.
 */
final class SessionAnswer {
  /**
   * The library's report of the restore: result, dropped, added, current kept (the
   * fields of {@code pbk_session_report}, in their order).
   */
  final int[] report = new int[4];

  /** The position in the current track to resume from, in seconds. */
  final double[] resumeTimeSec = new double[1];

  /**
   * The answer that the native wrote.
   *
   * @return the restore as the binding answers it
   * @throws IllegalStateException the report holds a result that no restore gives
   */
  SessionRestore restore() {
    return SessionRestore.fromReport(report[0], report[1], report[2], report[3],
        resumeTimeSec[0]);
  }
}
