// A stand-in for the Android framework's android.app.Service, which this machine does not
// have, so that PlaybackService.kt (docs/android.md) compiles and runs as it would in an
// app: the members it uses, with the framework's names and types, and no more.
package android.app

import android.content.Context
import android.content.Intent
import android.os.IBinder

abstract class Service : Context() {
    open fun onCreate() {}

    open fun onDestroy() {}

    abstract fun onBind(intent: Intent?): IBinder?
}
