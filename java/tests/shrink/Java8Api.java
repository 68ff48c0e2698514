import java.io.ByteArrayOutputStream;
import java.io.File;
import java.io.FileOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.util.Collections;
import java.util.HashSet;
import java.util.Set;
import java.util.zip.ZipEntry;
import java.util.zip.ZipFile;
import java.util.zip.ZipOutputStream;

/**
 * Writes the Java 8 platform API, as {@code javac --release 8} sees it, as a jar of class
 * files for ProGuard 6's -libraryjars: ProGuard 6.2 reads class files up to Java 13, not
 * this JDK's own (jmods/java.base.jmod holds version 61).
 *
 * <p>The running JDK's lib/ct.sym holds the API of each older release as signature-only
 * class files ({@code .sig}: no method bodies) in folders named by the releases they
 * serve ("8", "89A", ...: one character a release, A for 10). The entries of the folders
 * whose name has an 8 are written under their class names, their version set to 52
 * (Java 8), which is what their contents are.
 *
 * <p>Usage: {@code java Java8Api OUT_JAR}
 */
public final class Java8Api {
  private Java8Api() {}

  public static void main(String[] args) throws IOException {
    if (args.length != 1) throw new IllegalArgumentException("usage: Java8Api OUT_JAR");
    File ctSym = new File(System.getProperty("java.home"), "lib/ct.sym");
    Set<String> written = new HashSet<>();
    try (ZipFile in = new ZipFile(ctSym);
        ZipOutputStream out = new ZipOutputStream(new FileOutputStream(args[0]))) {
      for (ZipEntry entry : Collections.list(in.entries())) {
        // RELEASES/MODULE/PATH.sig
        String[] parts = entry.getName().split("/", 3);
        if (parts.length < 3 || parts[0].indexOf('8') < 0 || !parts[2].endsWith(".sig")) continue;
        String name = parts[2].substring(0, parts[2].length() - ".sig".length()) + ".class";
        if (!written.add(name)) throw new IOException("two entries for release 8's " + name);
        byte[] bytes = readAll(in.getInputStream(entry));
        if (bytes.length < 8 || (bytes[0] & 0xff) != 0xca || (bytes[1] & 0xff) != 0xfe) {
          throw new IOException(entry.getName() + " is not a class file");
        }
        bytes[6] = 0;  // the major version, big-endian at offset 6
        bytes[7] = 52;
        out.putNextEntry(new ZipEntry(name));
        out.write(bytes);
        out.closeEntry();
      }
    }
    if (!written.contains("java/lang/Object.class")) {
      throw new IOException(ctSym + " holds no Java 8 API");
    }
    System.out.println("Java 8 API: " + written.size() + " classes");
  }

  private static byte[] readAll(InputStream in) throws IOException {
    try (InputStream s = in) {
      ByteArrayOutputStream out = new ByteArrayOutputStream();
      byte[] buffer = new byte[8192];
      for (int n; (n = s.read(buffer)) > 0; ) out.write(buffer, 0, n);
      return out.toByteArray();
    }
  }
}
