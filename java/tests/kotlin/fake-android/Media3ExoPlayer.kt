// A stand-in for Media3's ExoPlayer (androidx.media3.exoplayer; see Media3Common.kt). Its
// builder builds a FakeExoPlayer (FakePlayer.kt), which plays nothing.
package androidx.media3.exoplayer

import android.content.Context
import androidx.media3.common.Player
import fakeplayer.FakeExoPlayer

interface ExoPlayer : Player {
    class Builder(@Suppress("UNUSED_PARAMETER") context: Context) {
        fun build(): ExoPlayer = FakeExoPlayer().also { FakeExoPlayer.built.add(it) }
    }
}
