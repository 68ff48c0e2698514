// Compares the Media3 stand-ins of fake-android/ with Media3 itself: every public class,
// constructor, method and field that the stand-ins declare (as the compiled classes show
// them, the Kotlin compiler's own companions and default-method holders left out) must be
// a line of the list of a Media3 release's signatures (java/tests/media3/, written by
// list-signatures.sh from Media3's sources), with its types and its constant's value.
// Prints what differs and exits 1, or prints "stand-ins: N members as in Media3 TAG".
//
// Usage: StandInsCheckKt SIGNATURES_FILE STAND_INS_JAR
import java.io.File
import java.lang.reflect.Modifier
import java.lang.reflect.Type
import java.util.jar.JarFile
import kotlin.system.exitProcess

fun typeName(t: Type) = t.typeName.replace(", ", ",")

fun params(types: Array<Type>) = types.joinToString(",") { typeName(it) }

fun constant(value: Any?) = if (value is String) "\"$value\"" else value.toString()

// The lines of one stand-in class, in the list's form.
fun signatures(c: Class<*>): List<String> {
    val name = c.name
    val kind = when {
        c.isAnnotation -> "annotation_type"
        c.isInterface -> "interface"
        c.isEnum -> "enum"
        else -> "class"
    }
    val lines = mutableListOf("$name $kind")
    for (k in c.declaredConstructors) {
        if (!Modifier.isPublic(k.modifiers) || k.isSynthetic) continue
        lines.add("$name constructor (${params(k.genericParameterTypes)})")
    }
    for (m in c.declaredMethods) {
        if (!Modifier.isPublic(m.modifiers) || m.isSynthetic || m.isBridge) continue
        val static = if (Modifier.isStatic(m.modifiers)) "static " else ""
        lines.add("$name method $static${typeName(m.genericReturnType)} ${m.name}" +
            "(${params(m.genericParameterTypes)})")
    }
    for (f in c.declaredFields) {
        if (!Modifier.isPublic(f.modifiers) || f.isSynthetic || f.name == "Companion") continue
        val static = Modifier.isStatic(f.modifiers)
        val value = if (static && Modifier.isFinal(f.modifiers)) " = " + constant(f.get(null)) else ""
        lines.add("$name field ${if (static) "static " else ""}${typeName(f.genericType)} " +
            "${f.name}$value")
    }
    return lines
}

fun main(args: Array<String>) {
    val listFile = File(args[0])
    val real = listFile.readLines().filter { !it.startsWith("#") }.toSet()
    val tag = Regex("at the tag (\\S+)").find(listFile.readText())?.groupValues?.get(1) ?: "?"
    val classes = JarFile(args[1]).use { jar ->
        jar.entries().toList().map { it.name }
            .filter { it.startsWith("androidx/media3/") && it.endsWith(".class") }
            .map { it.removeSuffix(".class").replace('/', '.') }
            .filter { !it.endsWith("\$Companion") && !it.endsWith("\$DefaultImpls") }
    }
    val checked = classes.flatMap { signatures(Class.forName(it)) }.sorted()
    val missing = checked.filter { it !in real }
    if (classes.isEmpty() || missing.isNotEmpty()) {
        if (classes.isEmpty()) System.err.println("stand-ins: no Media3 stand-ins found")
        missing.forEach { System.err.println("stand-ins: not in Media3 $tag: $it") }
        exitProcess(1)
    }
    println("stand-ins: ${checked.size} members as in Media3 $tag")
}
