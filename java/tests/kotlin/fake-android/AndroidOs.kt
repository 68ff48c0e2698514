// A stand-in for android.os.IBinder (see AndroidApp.kt).
package android.os

interface IBinder
