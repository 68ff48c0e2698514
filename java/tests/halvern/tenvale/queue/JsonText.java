package halvern.tenvale.queue;

import java.math.BigDecimal;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;

/**
 * A strict reader of the JSON texts the library writes, for the tests to compare typed
 * answers with those texts: objects as ordered maps, arrays as lists, strings (every
 * escape, surrogate pairs included), numbers as {@link BigDecimal}, true, false and null.
 * Anything else, or anything after the value, throws {@link IllegalArgumentException}.
 */
final class JsonText {
  private final String s;
  private int at;

  private JsonText(String s) {
    this.s = s;
  }

  static Object parse(String text) {
    JsonText r = new JsonText(text);
    Object v = r.value();
    if (r.at != text.length()) throw r.bad("text after the value");
    return v;
  }

  @SuppressWarnings("unchecked")
  static Map<String, Object> object(String text) {
    return (Map<String, Object>) parse(text);
  }

  private IllegalArgumentException bad(String what) {
    return new IllegalArgumentException(what + " at " + at + " of " + s);
  }

  private char peek() {
    if (at >= s.length()) throw bad("end of text");
    return s.charAt(at);
  }

  private void expect(char c) {
    if (peek() != c) throw bad("'" + c + "' expected");
    at++;
  }

  private Object value() {
    char c = peek();
    switch (c) {
      case '{':
        return object();
      case '[':
        return array();
      case '"':
        return string();
      case 't':
        return word("true", Boolean.TRUE);
      case 'f':
        return word("false", Boolean.FALSE);
      case 'n':
        return word("null", null);
      default:
        return number();
    }
  }

  private Object word(String w, Object v) {
    if (!s.startsWith(w, at)) throw bad(w + " expected");
    at += w.length();
    return v;
  }

  private Map<String, Object> object() {
    Map<String, Object> m = new LinkedHashMap<>();
    expect('{');
    if (peek() == '}') {
      at++;
      return m;
    }
    while (true) {
      String key = string();
      expect(':');
      if (m.put(key, value()) != null) throw bad("member " + key + " twice");
      if (peek() == '}') {
        at++;
        return m;
      }
      expect(',');
    }
  }

  private List<Object> array() {
    List<Object> l = new ArrayList<>();
    expect('[');
    if (peek() == ']') {
      at++;
      return l;
    }
    while (true) {
      l.add(value());
      if (peek() == ']') {
        at++;
        return l;
      }
      expect(',');
    }
  }

  private String string() {
    expect('"');
    StringBuilder b = new StringBuilder();
    while (true) {
      char c = peek();
      at++;
      if (c == '"') return b.toString();
      if (c < 0x20) throw bad("control character in a string");
      if (c != '\\') {
        b.append(c);
        continue;
      }
      char e = peek();
      at++;
      switch (e) {
        case '"': case '\\': case '/': b.append(e); break;
        case 'b': b.append('\b'); break;
        case 'f': b.append('\f'); break;
        case 'n': b.append('\n'); break;
        case 'r': b.append('\r'); break;
        case 't': b.append('\t'); break;
        case 'u':
          if (at + 4 > s.length()) throw bad("short \\u escape");
          b.append((char) Integer.parseInt(s.substring(at, at + 4), 16));
          at += 4;
          break;
        default:
          throw bad("unknown escape");
      }
    }
  }

  private BigDecimal number() {
    int start = at;
    while (at < s.length() && "+-0123456789.eE".indexOf(s.charAt(at)) >= 0) at++;
    if (start == at) throw bad("value expected");
    return new BigDecimal(s.substring(start, at));
  }
}
