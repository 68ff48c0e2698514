// A stand-in for android.net.Uri (see AndroidApp.kt): a URI's text, as parse() took it.
package android.net

abstract class Uri {
    companion object {
        @JvmStatic
        fun parse(uriString: String): Uri = Text(uriString)
    }

    private class Text(val text: String) : Uri() {
        override fun toString() = text
    }
}
