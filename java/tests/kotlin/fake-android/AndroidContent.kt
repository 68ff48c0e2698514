// Stand-ins for android.content's Context and Intent (see AndroidApp.kt). The files folder
// is what the test names, where Android gives the app's own.
package android.content

import java.io.File

abstract class Context {
    val filesDir: File
        get() = filesFolder

    companion object {
        var filesFolder = File(".")
    }
}

class Intent
