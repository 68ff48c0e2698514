// The snapshot's guards against a state that no call stores: a current index
// past the end, and reals that JSON cannot hold.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "context.h"
#include "internal_support.h"
#include "track.h"
#include "track_list.h"

using namespace pbk_internal_test;

// ---- the snapshot guards a current index that names no track ----

TEST(StateSnapshot, StaleCurrentIndexNamesNoTrack) {
  for (int32_t idx : {-1, 2, 3, 1000}) {
    SCOPED_TRACE(testing::Message() << "current_index " << idx);
    pbk_ctx* ctx = pbk_create();
    ASSERT_NE(ctx, nullptr);
    ASSERT_EQ(pbk_set_tracks_json(ctx, R"([{"streamURL":"a"},{"streamURL":"b"}])", 0, 0), 0);
    ctx->repeat_mode = PBK_REPEAT_ALL;
    ctx->current_index = idx;
    char* s = pbk_state_json(ctx);
    ASSERT_NE(s, nullptr);
    std::string want = "{\"currentIndex\":" + std::to_string(idx) +
                       ",\"queueCount\":2,\"upNextCount\":0,\"repeatMode\":1,\"isShuffled\":false,"
                       "\"playbackRate\":1.0,\"sleepMode\":0,\"hasNext\":false,\"hasPrevious\":"
                       "false,\"currentTrack\":null,\"queue\":[{\"streamURL\":\"a\",\"title\":"
                       "\"\",\"artist\":\"\",\"artworkURL\":null,\"duration\":0.0},{\"streamURL\":"
                       "\"b\",\"title\":\"\",\"artist\":\"\",\"artworkURL\":null,\"duration\":0.0}]}";
    EXPECT_EQ(std::string(s), want);
    free(s);
    pbk_destroy(ctx);
  }
}

// JSON holds no NaN or infinity: a snapshot that would have to write one is
// not handed out, as yyjson's writer refused it. Stored values never are,
// so the records are set by hand.
TEST(StateSnapshot, NonFiniteRealsGiveNoSnapshot) {
  for (double bad : {NAN, INFINITY, -INFINITY}) {
    SCOPED_TRACE(testing::Message() << bad);
    pbk_ctx* ctx = pbk_create();
    ASSERT_NE(ctx, nullptr);
    ctx->playback_rate = static_cast<float>(bad);
    EXPECT_EQ(pbk_state_json(ctx), nullptr) << "rate";
    ctx->playback_rate = 1.0f;
    pbk_track_t* t = make_track("u", "t", "a", nullptr, bad);
    ASSERT_EQ(list_reserve(&ctx->library_order, 1), 0);
    list_insert(&ctx->library_order, 0, ref_owning(t), 0);
    ASSERT_EQ(list_reserve(&ctx->play_order, 1), 0);
    list_insert(&ctx->play_order, 0, ref_borrowing(t), ctx_new_ids(ctx, 1));
    ctx->current_index = -1;  // only in the queue array
    EXPECT_EQ(pbk_state_json(ctx), nullptr) << "duration";
    pbk_destroy(ctx);
  }
}
