// The libraries the store's tests and its fuzz target open stores with; the
// fuzz target's seed corpus was written with k_library.
#ifndef PBK_STORE_LIBRARIES_H
#define PBK_STORE_LIBRARIES_H

namespace store_test {

// Nine tracks: artwork and none, durations, a repeated URL, non-ASCII text.
inline constexpr const char* k_library = R"([
{"streamURL":"file:///m/01.m4a","title":"\u00dcber \"\u00e9t\u00e9\"","artist":"A1","artworkURL":"file:///art/01.jpg","duration":201.5},
{"streamURL":"file:///m/02.m4a","title":"T2","artist":"A2","duration":180},
{"streamURL":"file:///m/03.m4a","title":"T3 \ud83c\udfb5","artworkURL":"file:///art/03.jpg"},
{"streamURL":"file:///m/04.m4a","title":"T4","artist":"A4","duration":1e-300},
{"streamURL":"file:///m/05.m4a","title":"T5","duration":240},
{"streamURL":"file:///m/02.m4a","title":"T2 again"},
{"streamURL":"file:///m/06.m4a","title":"T6","duration":61},
{"streamURL":"file:///m/07.m4a","title":"T7","artworkURL":"file:///art/07.jpg"},
{"streamURL":"file:///m/08.m4a","title":"T8","duration":33.25}
])";

// k_library with one track gone, one new, two swapped.
inline constexpr const char* k_library_changed = R"([
{"streamURL":"file:///m/10.m4a","title":"T10 new"},
{"streamURL":"file:///m/01.m4a","title":"T1"},
{"streamURL":"file:///m/02.m4a","title":"T2"},
{"streamURL":"file:///m/03.m4a","title":"T3"},
{"streamURL":"file:///m/05.m4a","title":"T5"},
{"streamURL":"file:///m/02.m4a","title":"T2 again"},
{"streamURL":"file:///m/07.m4a","title":"T7"},
{"streamURL":"file:///m/06.m4a","title":"T6"},
{"streamURL":"file:///m/08.m4a","title":"T8"}
])";

// Three other tracks.
inline constexpr const char* k_library_small = R"([
{"streamURL":"file:///s/1.m4a","title":"S1","duration":100},
{"streamURL":"file:///s/2.m4a","title":"S2","artworkURL":"file:///art/s2.jpg"},
{"streamURL":"file:///s/3.m4a","title":"S3"}
])";

}  // namespace store_test

#endif
