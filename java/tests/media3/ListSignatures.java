import com.sun.source.tree.AnnotatedTypeTree;
import com.sun.source.tree.ArrayTypeTree;
import com.sun.source.tree.ClassTree;
import com.sun.source.tree.CompilationUnitTree;
import com.sun.source.tree.ExpressionTree;
import com.sun.source.tree.IdentifierTree;
import com.sun.source.tree.ImportTree;
import com.sun.source.tree.LiteralTree;
import com.sun.source.tree.MemberSelectTree;
import com.sun.source.tree.MethodTree;
import com.sun.source.tree.ParameterizedTypeTree;
import com.sun.source.tree.PrimitiveTypeTree;
import com.sun.source.tree.Tree;
import com.sun.source.tree.TypeParameterTree;
import com.sun.source.tree.UnaryTree;
import com.sun.source.tree.VariableTree;
import com.sun.source.tree.WildcardTree;
import com.sun.source.util.JavacTask;
import java.io.File;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.HashMap;
import java.util.HashSet;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.TreeSet;
import javax.lang.model.element.Modifier;
import javax.tools.JavaCompiler;
import javax.tools.StandardJavaFileManager;
import javax.tools.ToolProvider;

/**
 * Lists the public signatures that Java source files declare, one a line, in the form that
 * StandInsCheck.kt reads the compiled stand-ins in: every public class, constructor, method
 * and field, with its types named in full (binary names, generics kept), and the value of
 * a constant whose initializer is a literal. The sources are only parsed, never compiled,
 * so that they need none of the classes they refer to.
 *
 * <p>Run by list-signatures.sh on the files of a Media3 release.
 *
 * <p>Usage: java ListSignatures.java FILE.java...
 */
public final class ListSignatures {
  /** java.lang's classes that the parsed files name without an import. */
  private static final Set<String> JAVA_LANG = new HashSet<>(Arrays.asList(
      "Object", "String", "CharSequence", "Integer", "Long", "Short", "Byte", "Boolean",
      "Character", "Float", "Double", "Void", "Number", "Class", "Runnable", "Iterable",
      "Throwable", "Exception", "RuntimeException", "Error", "Comparable", "Enum",
      "Deprecated", "Override", "SuppressWarnings", "Thread", "Cloneable", "AutoCloseable"));

  private final Set<String> lines = new TreeSet<>();
  private String pkg;
  private final Map<String, String> imports = new HashMap<>();

  public static void main(String[] args) throws Exception {
    JavaCompiler javac = ToolProvider.getSystemJavaCompiler();
    StandardJavaFileManager files = javac.getStandardFileManager(null, null, null);
    List<File> sources = new ArrayList<>();
    for (String a : args) sources.add(new File(a));
    JavacTask task = (JavacTask) javac.getTask(null, files, null, null, null,
        files.getJavaFileObjectsFromFiles(sources));
    ListSignatures out = new ListSignatures();
    for (CompilationUnitTree unit : task.parse()) out.unit(unit);
    for (String line : out.lines) System.out.println(line);
  }

  private void unit(CompilationUnitTree unit) {
    pkg = unit.getPackageName().toString();
    imports.clear();
    for (ImportTree i : unit.getImports()) {
      if (i.isStatic()) continue;
      String name = i.getQualifiedIdentifier().toString();
      String simple = name.substring(name.lastIndexOf('.') + 1);
      if (!simple.equals("*")) imports.put(simple, binaryName(name));
    }
    for (Tree t : unit.getTypeDecls()) {
      if (t instanceof ClassTree) type((ClassTree) t, pkg + "." + ((ClassTree) t).getSimpleName(),
          new ArrayList<>(), false);
    }
  }

  /** "a.b.Outer.Inner" as "a.b.Outer$Inner": class names start with a capital. */
  private static String binaryName(String qualified) {
    String[] parts = qualified.split("\\.");
    StringBuilder b = new StringBuilder(parts[0]);
    boolean inClass = Character.isUpperCase(parts[0].charAt(0));
    for (int i = 1; i < parts.length; i++) {
      b.append(inClass ? '$' : '.').append(parts[i]);
      if (Character.isUpperCase(parts[i].charAt(0))) inClass = true;
    }
    return b.toString();
  }

  /** One type and its members; scopes are the enclosing types, innermost last. */
  private void type(ClassTree c, String name, List<ClassTree> scopes, boolean inInterface) {
    Set<Modifier> mods = c.getModifiers().getFlags();
    if (!inInterface && !mods.contains(Modifier.PUBLIC)) return;
    boolean isInterface = c.getKind() == Tree.Kind.INTERFACE;
    List<ClassTree> inner = new ArrayList<>(scopes);
    inner.add(c);
    Set<String> typeVars = new HashSet<>();
    for (TypeParameterTree p : c.getTypeParameters()) typeVars.add(p.getName().toString());
    lines.add(name + " " + c.getKind().toString().toLowerCase());
    for (Tree m : c.getMembers()) {
      if (m instanceof ClassTree) {
        ClassTree n = (ClassTree) m;
        type(n, name + "$" + n.getSimpleName(), inner, isInterface);
      } else if (m instanceof MethodTree) {
        method((MethodTree) m, name, inner, isInterface, typeVars);
      } else if (m instanceof VariableTree) {
        field((VariableTree) m, name, inner, isInterface, typeVars);
      }
    }
  }

  private void method(MethodTree m, String owner, List<ClassTree> scopes, boolean inInterface,
      Set<String> classVars) {
    Set<Modifier> mods = m.getModifiers().getFlags();
    if (!(mods.contains(Modifier.PUBLIC) || (inInterface && !mods.contains(Modifier.PRIVATE)))) {
      return;
    }
    Set<String> vars = new HashSet<>(classVars);
    for (TypeParameterTree p : m.getTypeParameters()) vars.add(p.getName().toString());
    StringBuilder params = new StringBuilder();
    for (VariableTree p : m.getParameters()) {
      if (params.length() > 0) params.append(',');
      params.append(typeName(p.getType(), scopes, vars));
    }
    String stat = mods.contains(Modifier.STATIC) ? "static " : "";
    if (m.getReturnType() == null) {
      lines.add(owner + " constructor (" + params + ")");
    } else {
      lines.add(owner + " method " + stat + typeName(m.getReturnType(), scopes, vars) + " "
          + m.getName() + "(" + params + ")");
    }
  }

  private void field(VariableTree v, String owner, List<ClassTree> scopes, boolean inInterface,
      Set<String> vars) {
    Set<Modifier> mods = v.getModifiers().getFlags();
    if (!inInterface && !mods.contains(Modifier.PUBLIC)) return;
    boolean stat = inInterface || mods.contains(Modifier.STATIC);
    String value = "";
    if (stat && (inInterface || mods.contains(Modifier.FINAL)) && v.getInitializer() != null) {
      value = " = " + constant(v.getInitializer());
    }
    lines.add(owner + " field " + (stat ? "static " : "")
        + typeName(v.getType(), scopes, vars) + " " + v.getName() + value);
  }

  /** A literal's value as Java prints it; "?" for anything else. */
  private static String constant(ExpressionTree e) {
    if (e instanceof LiteralTree) {
      Object value = ((LiteralTree) e).getValue();
      return value instanceof String ? "\"" + value + "\"" : String.valueOf(value);
    }
    if (e instanceof UnaryTree && e.getKind() == Tree.Kind.UNARY_MINUS
        && ((UnaryTree) e).getExpression() instanceof LiteralTree) {
      return "-" + ((LiteralTree) ((UnaryTree) e).getExpression()).getValue();
    }
    return "?";
  }

  private String typeName(Tree t, List<ClassTree> scopes, Set<String> vars) {
    if (t instanceof AnnotatedTypeTree) {
      return typeName(((AnnotatedTypeTree) t).getUnderlyingType(), scopes, vars);
    }
    if (t instanceof PrimitiveTypeTree) return t.toString();
    if (t instanceof ArrayTypeTree) {
      return typeName(((ArrayTypeTree) t).getType(), scopes, vars) + "[]";
    }
    if (t instanceof ParameterizedTypeTree) {
      ParameterizedTypeTree p = (ParameterizedTypeTree) t;
      StringBuilder b = new StringBuilder(typeName(p.getType(), scopes, vars)).append('<');
      for (int i = 0; i < p.getTypeArguments().size(); i++) {
        if (i > 0) b.append(',');
        b.append(typeName(p.getTypeArguments().get(i), scopes, vars));
      }
      return b.append('>').toString();
    }
    if (t instanceof WildcardTree) {
      WildcardTree w = (WildcardTree) t;
      if (w.getBound() == null) return "?";
      String bound = typeName(w.getBound(), scopes, vars);
      return (w.getKind() == Tree.Kind.EXTENDS_WILDCARD ? "? extends " : "? super ") + bound;
    }
    if (t instanceof IdentifierTree) return simple(t.toString(), scopes, vars);
    if (t instanceof MemberSelectTree) {
      MemberSelectTree s = (MemberSelectTree) t;
      String left = s.getExpression().toString();
      String first = left.contains(".") ? left.substring(0, left.indexOf('.')) : left;
      if (Character.isUpperCase(first.charAt(0))) {
        return typeName(s.getExpression(), scopes, vars) + "$" + s.getIdentifier();
      }
      return binaryName(t.toString());
    }
    return t.toString();
  }

  /** A simple name: a type variable, a nested type in scope, an import, java.lang, or the package's. */
  private String simple(String n, List<ClassTree> scopes, Set<String> vars) {
    if (vars.contains(n)) return n;
    for (int i = scopes.size() - 1; i >= 0; i--) {
      String found = nested(scopes, i, n);
      if (found != null) return found;
    }
    if (imports.containsKey(n)) return imports.get(n);
    if (JAVA_LANG.contains(n)) return "java.lang." + n;
    return pkg + "." + n;
  }

  /** The binary name of a type called n declared in scopes[i] (or scopes[i] itself). */
  private String nested(List<ClassTree> scopes, int i, String n) {
    StringBuilder owner = new StringBuilder(pkg);
    for (int k = 0; k <= i; k++) {
      owner.append(k == 0 ? '.' : '$').append(scopes.get(k).getSimpleName());
    }
    if (scopes.get(i).getSimpleName().contentEquals(n)) return owner.toString();
    for (Tree m : scopes.get(i).getMembers()) {
      if (m instanceof ClassTree && ((ClassTree) m).getSimpleName().contentEquals(n)) {
        return owner + "$" + n;
      }
    }
    return null;
  }
}
