// A stand-in for androidx.core's ContextCompat (see AndroidApp.kt): the main thread's
// executor, here the queue of tasks that FakeMainThread runs when the test says.
package androidx.core.content

import android.content.Context
import fakeplayer.FakeMainThread
import java.util.concurrent.Executor

object ContextCompat {
    @JvmStatic
    fun getMainExecutor(@Suppress("UNUSED_PARAMETER") context: Context): Executor = FakeMainThread
}
