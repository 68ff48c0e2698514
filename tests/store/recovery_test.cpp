// What an open does with a file that holds no whole store, and with the
// ".tmp" beside it. Nothing is thrown away: a file is cut, overwritten or
// replaced only when it provably holds no record a returned call depended
// on (a torn creation); anything else damaged is first kept byte for byte
// as path + ".corrupt", the copy and its name durable. And the search for
// a good record behind a bad one is linear in the bytes, crafted ones too.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "store/store_format.h"
#include "store/store_resync.h"
#include "store_script.h"
#include "store_world.h"

using namespace store_test;

namespace {

const pbk_store_options k_options{PBK_STORE_SYNC_EACH, 0, PBK_STORE_CHECKPOINT_MANUAL, 0};
const op k_open{op_kind::open, 0, 0, 0, 0, k_library, ""};

// The first snapshot's end in a store file: the header and its record.
size_t first_end(const std::vector<uint8_t>& b) {
  store_header_t h;
  store_record_view v;
  if (store_header_get(b.data(), b.size(), &h) != header_check::ok ||
      !store_record_get(b.data() + STORE_HEADER_SIZE, b.size() - STORE_HEADER_SIZE, h.salt, &v))
    return 0;
  return STORE_HEADER_SIZE + v.size;
}

// A store with a few calls, then a checkpoint (a header and a snapshot,
// nothing behind), and the state it holds; with records, more calls after.
struct stored {
  std::vector<uint8_t> bytes;
  std::string state;
};
stored make_store(bool records_behind, int seed, const std::string& library = k_library) {
  fault_world w;
  twin t;
  store_side s(w.path, k_options);
  EXPECT_EQ(s.apply(k_open).rc, 0);
  std::vector<op> ops{{op_kind::load, seed % 9, 0, 0, static_cast<uint64_t>(seed), library},
                      {op_kind::next},
                      {op_kind::note, 0, 0, 10.0 + seed},
                      {op_kind::checkpoint, 0, 0, 12.0 + seed}};
  if (records_behind) {
    ops.push_back({op_kind::move, 0, 2});
    ops.push_back({op_kind::note, 0, 0, 30.0 + seed});
  }
  for (const op& o : ops) {
    s.apply(o);
    t.apply(o);
  }
  return stored{w.fs.contents(w.path), t.expected()};
}

// The cases of files that no longer hold their store, with what the open
// must do: the state it opens to (empty: a new store), and the copy it
// keeps as ".corrupt" (empty: none).
struct recovery_case {
  const char* name;
  std::vector<uint8_t> file;  // the path's file; none when absent
  bool file_absent;
  std::vector<uint8_t> tmp;   // path + ".tmp"; none when empty
  std::string state;          // the state the open must give
  std::vector<uint8_t> kept;  // what ".corrupt" must hold
  int32_t result;
};

std::vector<recovery_case> recovery_cases() {
  const stored a = make_store(false, 1), b = make_store(true, 2), old = make_store(true, 3);
  const std::string fresh = fresh_text();
  auto flipped = [](std::vector<uint8_t> bytes, size_t at) {
    bytes[at] ^= 0x04;
    return bytes;
  };
  const size_t mid_a = (STORE_HEADER_SIZE + first_end(a.bytes)) / 2;
  const size_t mid_b = (STORE_HEADER_SIZE + first_end(b.bytes)) / 2;
  std::vector<recovery_case> cases;
  cases.push_back({"a checkpointed file, a byte of its snapshot flipped", flipped(a.bytes, mid_a),
                   false, {}, fresh, flipped(a.bytes, mid_a), PBK_STORE_NEW});
  cases.push_back({"the same with records behind", flipped(b.bytes, mid_b), false, {}, fresh,
                   flipped(b.bytes, mid_b), PBK_STORE_NEW});
  cases.push_back({"a snapshot whose check byte is flipped", flipped(a.bytes, STORE_HEADER_SIZE),
                   false, {}, fresh, flipped(a.bytes, STORE_HEADER_SIZE), PBK_STORE_NEW});
  // A checkpoint's name exchange on the disk before the new file's data: the
  // path names a file of zeros, ".tmp" the old store.
  cases.push_back({"a file of zeros, the old store at .tmp", std::vector<uint8_t>(a.bytes.size(), 0),
                   false, old.bytes, old.state, {}, PBK_SESSION_EXACT});
  cases.push_back({"a damaged file, the old store at .tmp", flipped(b.bytes, mid_b), false,
                   old.bytes, old.state, flipped(b.bytes, mid_b), PBK_SESSION_EXACT});
  cases.push_back({"no file, the old store at .tmp", {}, true, old.bytes, old.state, {},
                   PBK_SESSION_EXACT});
  cases.push_back({"an empty file, the old store at .tmp", {}, false, old.bytes, old.state, {},
                   PBK_SESSION_EXACT});
  // A whole store with a .tmp beside it: a checkpoint cut short, or the file
  // a killed store's last checkpoint replaced; the path's file is the latest.
  cases.push_back({"a whole file and a whole .tmp", b.bytes, false, old.bytes, b.state, {},
                   PBK_SESSION_EXACT});
  std::vector<uint8_t> half_tmp(old.bytes.begin(), old.bytes.begin() + 40);
  cases.push_back({"a file of zeros and a .tmp cut short", std::vector<uint8_t>(600, 0), false,
                   half_tmp, fresh, {}, PBK_STORE_NEW});
  return cases;
}

TEST(StoreRecovery, NothingIsThrownAway) {
  for (const recovery_case& rc : recovery_cases()) {
    SCOPED_TRACE(rc.name);
    fault_world w;
    if (!rc.file_absent) w.fs.put_file(w.path, rc.file);
    if (!rc.tmp.empty()) w.fs.put_file(w.path + ".tmp", rc.tmp);
    store_side s(w.path, k_options);
    ASSERT_EQ(s.apply(k_open).rc, 0) << pbk_last_error();
    EXPECT_EQ(s.report.result, rc.result);
    EXPECT_EQ(state_text(s.ctx.get(), s.resume_time), rc.state);
    EXPECT_EQ(s.report.corruption, rc.kept.empty() ? 0 : 1);
    if (rc.kept.empty()) {
      EXPECT_FALSE(w.fs.exists(w.path + ".corrupt"));
    } else {
      EXPECT_EQ(w.fs.contents(w.path + ".corrupt"), rc.kept);
      EXPECT_TRUE(w.fs.durable(w.path + ".corrupt")) << "the copy or its name may be lost";
    }
    EXPECT_FALSE(w.fs.exists(w.path + ".tmp"));
    // The store goes on from there, and a power cut keeps what it synced.
    s.apply(op{op_kind::next});
    s.apply(op{op_kind::note, 0, 0, 7.0});
    const std::string want = restored_text(s.ctx.get(), 7.0, k_library);
    w.fs.crash();
    s.ctx.reset();
    s.store = nullptr;
    store_side r(w.path, k_options);
    ASSERT_EQ(r.apply(k_open).rc, 0) << pbk_last_error();
    EXPECT_EQ(state_text(r.ctx.get(), r.resume_time), want);
    EXPECT_EQ(r.report.corruption, 0);
  }
}

// Both files damaged: the path's first snapshot, and a record in the
// middle of the store at ".tmp" that takes its place. Neither copy
// replaces the other: the path's file is kept as ".corrupt", the store
// from ".tmp" as ".tmp.corrupt", both durable, and the state is the one
// before the bad record.
TEST(StoreRecovery, TwoDamagedFilesInOneOpenAreBothKept) {
  const stored b = make_store(true, 2), old = make_store(true, 3);
  std::vector<uint8_t> path_file = b.bytes, tmp_file = old.bytes;
  path_file[(STORE_HEADER_SIZE + first_end(b.bytes)) / 2] ^= 0x04;
  const size_t old_end = first_end(old.bytes);
  tmp_file[old_end + 6] ^= 0x10;  // in the record after the snapshot, one behind it
  fault_world w;
  w.fs.put_file(w.path, path_file);
  w.fs.put_file(w.path + ".tmp", tmp_file);
  store_side s(w.path, k_options);
  ASSERT_EQ(s.apply(k_open).rc, 0) << pbk_last_error();
  EXPECT_EQ(s.report.corruption, 1);
  EXPECT_EQ(s.report.records_applied, 0u);
  EXPECT_EQ(w.fs.contents(w.path + ".corrupt"), path_file);
  EXPECT_EQ(w.fs.contents(w.path + ".tmp.corrupt"), tmp_file);
  EXPECT_TRUE(w.fs.durable(w.path + ".corrupt"));
  EXPECT_TRUE(w.fs.durable(w.path + ".tmp.corrupt"));
  EXPECT_FALSE(w.fs.exists(w.path + ".tmp"));
  EXPECT_EQ(w.fs.contents(w.path), std::vector<uint8_t>(tmp_file.begin(), tmp_file.begin() + static_cast<long>(old_end)));
}

// What a new store's first write leaves when a power cut tears it, sector
// by sector, before its sync: no call had returned, so the open starts a
// new store over it and keeps no copy. What is not such a tear is damage.
TEST(StoreRecovery, ATornCreationOpensAsNewAndOnlyIt) {
  // A library large enough for a snapshot of a few sectors.
  const std::string library = library_of(200, "torn");
  const stored a = make_store(false, 4, library), b = make_store(true, 5, library);
  const size_t end = first_end(a.bytes);
  ASSERT_GT(end, 1600u) << "the snapshot should span a few sectors";
  auto zeroed = [](std::vector<uint8_t> bytes, size_t from, size_t to) {
    for (size_t i = from; i < to && i < bytes.size(); i++) bytes[i] = 0;
    return bytes;
  };
  const struct {
    const char* name;
    std::vector<uint8_t> file;
    bool torn;
  } cases[] = {
      {"a first sector of zeros, the snapshot's text behind", zeroed(a.bytes, 0, 512), true},
      {"the snapshot's second sector lost", zeroed(a.bytes, 512, 1024), true},
      {"the size grown, the last sectors' data lost", zeroed(a.bytes, 1024, end), true},
      {"the file cut in the snapshot", std::vector<uint8_t>(a.bytes.begin(), a.bytes.begin() + 1000), true},
      {"only the header", std::vector<uint8_t>(a.bytes.begin(), a.bytes.begin() + 32), true},
      {"the header cut short", std::vector<uint8_t>(a.bytes.begin(), a.bytes.begin() + 5), true},
      {"a sector of zeros in a snapshot with records behind", zeroed(b.bytes, 512, 1024), false},
      {"a byte of zeros in the snapshot", zeroed(a.bytes, 700, 701), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fault_world w;
    w.fs.put_file(w.path, c.file);
    store_side s(w.path, k_options);
    ASSERT_EQ(s.apply(k_open).rc, 0) << pbk_last_error();
    EXPECT_EQ(s.report.result, PBK_STORE_NEW);
    EXPECT_EQ(s.report.corruption, c.torn ? 0 : 1);
    EXPECT_EQ(w.fs.exists(w.path + ".corrupt"), !c.torn);
    if (!c.torn) {
      EXPECT_EQ(w.fs.contents(w.path + ".corrupt"), c.file);
    }
  }
  // Records behind a lost first sector: no store can be read, and the file
  // stays as it is.
  fault_world w;
  const std::vector<uint8_t> file = zeroed(b.bytes, 0, 512);
  w.fs.put_file(w.path, file);
  store_side s(w.path, k_options);
  EXPECT_NE(s.apply(k_open).rc, 0);
  EXPECT_STREQ(pbk_last_error(), "store unreadable");
  EXPECT_EQ(w.fs.contents(w.path), file);
}

// Every tear of a new store's one write, as a power cut leaves it: the
// file cut at each byte of its snapshot (a sector boundary or within one),
// and each sector of it lost with the size kept, alone or with all those
// after it. No call had returned: each opens as new, with no copy and no
// corruption reported, however the snapshot's text ends where it is cut.
TEST(StoreRecovery, EveryTearOfANewStoresWriteOpensAsNew) {
  const stored a = make_store(false, 8, library_of(120, "tear"));
  const size_t end = first_end(a.bytes);
  ASSERT_GT(end, 1024u) << "the snapshot should span a few sectors";
  std::vector<std::pair<std::string, std::vector<uint8_t>>> tears;
  for (size_t len = 0; len < end; len++)
    tears.emplace_back("cut at " + std::to_string(len),
                       std::vector<uint8_t>(a.bytes.begin(), a.bytes.begin() + static_cast<long>(len)));
  for (size_t from = 512; from < end; from += 512) {
    for (bool rest : {false, true}) {
      std::vector<uint8_t> file = a.bytes;
      std::fill(file.begin() + static_cast<long>(from),
                file.begin() + static_cast<long>(rest ? end : std::min(end, from + 512)), 0);
      tears.emplace_back("sector at " + std::to_string(from) + (rest ? " and after" : "") + " lost",
                         file);
    }
  }
  for (const auto& t : tears) {
    fault_world w;
    w.fs.put_file(w.path, t.second);
    store_side s(w.path, k_options);
    ASSERT_EQ(s.apply(k_open).rc, 0) << t.first << ": " << pbk_last_error();
    EXPECT_EQ(s.report.result, PBK_STORE_NEW) << t.first;
    EXPECT_EQ(s.report.corruption, 0) << t.first;
    EXPECT_FALSE(w.fs.exists(w.path + ".corrupt")) << t.first;
  }
}

// A whole store as a reader meets it: a file, the flips of it to try (the
// bytes before flip_to), the library it was written with, and the state it
// opens to as it is.
struct whole_store {
  const char* name;
  std::vector<uint8_t> bytes;
  size_t flip_to;
  std::string library;
  std::string state;
};

// The store of from written again by hand so that the record behind its
// snapshot holds no 0 byte (a sequence number past 2^24, a position and
// CRCs without one): bytes that look like the snapshot's text.
std::vector<uint8_t> without_zeros(const std::vector<uint8_t>& from) {
  store_header_t h;
  store_record_view snap;
  EXPECT_EQ(store_header_get(from.data(), from.size(), &h), header_check::ok);
  EXPECT_TRUE(store_record_get(from.data() + STORE_HEADER_SIZE, from.size() - STORE_HEADER_SIZE,
                               h.salt, &snap));
  const uint32_t seq = 0x01010101u;
  uint8_t at[8];
  put_u64(at, f64_bits(1.1));
  for (uint32_t salt = 1;; salt++) {
    std::vector<uint8_t> file(STORE_HEADER_SIZE);
    store_header_put(file.data(), store_header_t{STORE_FORMAT_VERSION, salt, seq});
    auto append = [&](uint8_t type, uint32_t sq, const uint8_t* payload, size_t n) {
      uint8_t head[STORE_FRAME_MAX];
      std::vector<uint8_t> rec(head, head + store_frame_put(head, type, sq, n));
      rec.insert(rec.end(), payload, payload + n);
      store_frame_seal(rec.data(), rec.size(), salt);
      file.insert(file.end(), rec.begin(), rec.end());
    };
    append(STORE_RECORD_SNAPSHOT, seq, snap.payload, snap.payload_len);
    append(STORE_RECORD_POSITION, seq + 1, at, sizeof at);
    if (std::find(file.begin() + STORE_HEADER_SIZE + STORE_FRAME_MAX, file.end(), 0) == file.end())
      return file;
  }
}

// A whole store, synced long ago, with one bit rotted on the disk: what
// a torn creation can never be, since no tear flips a bit. Every bit of
// the header and the first frame, and a bit of every other byte up to the
// last record (whose damage the open takes for a torn tail, which it cuts
// without a copy): the open recovers the state, keeps the file byte for
// byte as ".corrupt" (the state before the damage, or a new store), or
// refuses the file and leaves it as it was; it never drops a record
// without a copy.
TEST(StoreRecovery, ARottedBitIsNeverTakenForATear) {
  const stored a = make_store(false, 6), b = make_store(true, 7);
  const std::string rot = library_of(120, "rot");
  const stored big = make_store(false, 9, rot);
  const size_t a_end = first_end(a.bytes), b_end = first_end(b.bytes);
  ASSERT_GT(first_end(big.bytes), 1024u) << "a snapshot over a few sectors";
  ASSERT_EQ(a_end, a.bytes.size());
  ASSERT_EQ(a.bytes[a_end - 1], '}') << "a snapshot's text ends at its closing brace";
  size_t b_last = b_end;  // where b's last record starts
  for (size_t at = b_end; at < b.bytes.size();) {
    store_record_view v;
    ASSERT_TRUE(store_record_get(b.bytes.data() + at, b.bytes.size() - at,
                                 get_u32(b.bytes.data() + 12), &v));
    b_last = at;
    at += v.size;
  }
  std::vector<uint8_t> zero_tail = a.bytes;
  zero_tail.insert(zero_tail.end(), 1536, 0);
  const std::vector<uint8_t> plain = without_zeros(a.bytes);
  std::vector<whole_store> stores{
      {"checkpointed", a.bytes, a.bytes.size(), k_library, ""},
      {"checkpointed, its snapshot over a few sectors", big.bytes, big.bytes.size(), rot, ""},
      // Records appended after it and lost to a power cut, their size kept.
      {"checkpointed, a tail of zeros behind", zero_tail, a.bytes.size(), k_library, ""},
      {"with records behind", b.bytes, b_last, k_library, ""},
      {"with a record without a 0 byte behind", plain, first_end(plain), k_library, ""}};
  for (whole_store& st : stores) {
    fault_world w;
    w.fs.put_file(w.path, st.bytes);
    store_side s(w.path, k_options);
    ASSERT_EQ(s.apply(op{op_kind::open, 0, 0, 0, 0, st.library, ""}).rc, 0)
        << st.name << ": " << pbk_last_error();
    ASSERT_NE(s.report.result, PBK_STORE_NEW) << st.name;
    st.state = state_text(s.ctx.get(), s.resume_time);
  }
  EXPECT_EQ(stores[0].state, a.state);
  EXPECT_EQ(stores[1].state, big.state);
  EXPECT_EQ(stores[3].state, b.state);
  for (const whole_store& st : stores) {
    const op open{op_kind::open, 0, 0, 0, 0, st.library, ""};
    std::vector<std::string> lost;  // the flips whose records went without a copy
    for (size_t at = 0; at < st.flip_to; at++) {
      for (unsigned bit = 0; bit < 8; bit++) {
        if (at >= STORE_HEADER_SIZE + STORE_FRAME_MAX && bit != at % 8) continue;
        std::vector<uint8_t> file = st.bytes;
        file[at] ^= static_cast<uint8_t>(1u << bit);
        const std::string flip = std::string(st.name) + ", byte " + std::to_string(at) + " bit " +
                                 std::to_string(bit);
        fault_world w;
        w.fs.put_file(w.path, file);
        store_side s(w.path, k_options);
        if (s.apply(open).rc != 0) {
          EXPECT_STREQ(pbk_last_error(), "store unreadable") << flip;
          EXPECT_EQ(w.fs.contents(w.path), file) << flip;
          EXPECT_FALSE(w.fs.exists(w.path + ".corrupt")) << flip;
          continue;
        }
        if (w.fs.exists(w.path + ".corrupt")) {
          EXPECT_EQ(s.report.corruption, 1) << flip;
          EXPECT_EQ(w.fs.contents(w.path + ".corrupt"), file) << flip;
          EXPECT_TRUE(w.fs.durable(w.path + ".corrupt")) << flip;
        } else if (s.report.result == PBK_STORE_NEW ||
                   state_text(s.ctx.get(), s.resume_time) != st.state) {
          lost.push_back(flip + (s.report.result == PBK_STORE_NEW ? ": new" : ": older state"));
        }
      }
    }
    EXPECT_TRUE(lost.empty()) << lost.size() << " flips lost records, the first "
                              << (lost.empty() ? "" : lost.front()) << ", the last "
                              << (lost.empty() ? "" : lost.back());
  }
}

// ---- the search behind a bad record ----

// Frames that look like records of the store at every few bytes, each
// claiming len bytes, with a sequence number just past after.
std::vector<uint8_t> crafted(size_t n, size_t step, uint64_t len, uint32_t after) {
  std::vector<uint8_t> out(n, 0x20);
  for (size_t at = 0; at + STORE_RESYNC_LOOKAHEAD < n; at += step) {
    uint8_t* p = out.data() + at;
    put_u32(p, 0x12345678u ^ static_cast<uint32_t>(at));
    const size_t v = put_varint(p + 4, len);
    p[4 + v] = STORE_RECORD_CHANGE;
    put_u32(p + 5 + v, after + 1 + static_cast<uint32_t>(at % 1000));
  }
  return out;
}

struct search_result {
  bool found;
  uint64_t crc_bytes, candidates;
};

// Feeds bytes (the file's from offset 1000) to a search in pieces.
search_result search(const std::vector<uint8_t>& bytes, uint32_t salt, uint32_t after, size_t piece) {
  store_resync rs(salt, after, 1000);
  std::vector<uint8_t> pending;
  size_t at = 0;
  while (!rs.done()) {
    const size_t add = std::min(piece, bytes.size() - at);
    pending.insert(pending.end(), bytes.begin() + at, bytes.begin() + at + add);
    at += add;
    size_t used = 0;
    EXPECT_TRUE(rs.feed(pending.data(), pending.size(), at == bytes.size(), &used));
    pending.erase(pending.begin(), pending.begin() + used);
    if (at == bytes.size()) break;
  }
  return search_result{rs.holds_record(), rs.crc_bytes(), rs.candidates()};
}

// A record of seq under salt, as the store writes one.
std::vector<uint8_t> record(uint8_t type, uint32_t seq, uint32_t salt, size_t payload) {
  std::vector<uint8_t> r(STORE_FRAME_MAX + payload, 0);
  uint8_t head[STORE_FRAME_MAX];
  const size_t f = store_frame_put(head, type, seq, payload);
  std::copy(head, head + f, r.begin());
  r.resize(f + payload);
  if (type == STORE_RECORD_SNAPSHOT) r[f] = '{';
  for (size_t i = 1; i < payload; i++) r[f + i] = static_cast<uint8_t>('a' + i % 26);
  store_frame_seal(r.data(), r.size(), salt);
  return r;
}

TEST(StoreResync, AGoodRecordIsFoundWhereverItIsAndOnlyAGoodOne) {
  const uint32_t salt = 0xC0FFEE11u, after = 0x00FFFF00u;  // the top byte turns within the window
  std::mt19937_64 rng(9);
  for (uint8_t type : {STORE_RECORD_SNAPSHOT, STORE_RECORD_CHANGE, STORE_RECORD_POSITION}) {
    for (size_t payload : {size_t{8}, size_t{300}, size_t{70000}}) {
      if (type == STORE_RECORD_POSITION && payload != 8) continue;
      for (size_t lead : {size_t{0}, size_t{1}, size_t{13}, size_t{65530}, size_t{200000}}) {
        SCOPED_TRACE(std::to_string(type) + ", payload " + std::to_string(payload) + ", at " +
                     std::to_string(lead));
        std::vector<uint8_t> bytes(lead);
        for (uint8_t& c : bytes) c = static_cast<uint8_t>(rng());
        const std::vector<uint8_t> r = record(type, after + 300, salt, payload);
        bytes.insert(bytes.end(), r.begin(), r.end());
        bytes.insert(bytes.end(), 50, 0);
        for (size_t piece : {size_t{7}, size_t{65536}}) {
          if (piece == 7 && bytes.size() > 100000) continue;
          EXPECT_TRUE(search(bytes, salt, after, piece).found);
          std::vector<uint8_t> bad = bytes;
          bad[lead + r.size() - 1] ^= 1;
          EXPECT_FALSE(search(bad, salt, after, piece).found) << "a record that does not check out";
          EXPECT_FALSE(search(bytes, salt ^ 1, after, piece).found) << "a record of another salt";
          EXPECT_FALSE(search(bytes, salt, after + 300, piece).found) << "a record of a seq seen";
        }
      }
    }
  }
}

// The file the search is quadratic on when it checks each candidate by its
// own CRC: frames everywhere, each claiming much of the rest. The search
// runs the CRC over each byte once and does constant work a candidate.
TEST(StoreResync, ACraftedTailIsSearchedInLinearWork) {
  const uint32_t salt = 77, after = 5000;
  const size_t n = 8u << 20;
  const struct {
    const char* name;
    size_t step;
    uint64_t len;
  } cases[] = {{"short frames every 16 bytes", 16, 40},
               {"long frames every 64 bytes", 64, 3u << 20}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = crafted(n, c.step, c.len, after);
    const search_result r = search(bytes, salt, after, 65536);
    EXPECT_FALSE(r.found && c.len < 100) << "no frame there checks out";
    EXPECT_LE(r.crc_bytes, n + 4 * (n / c.step) + 64);
    EXPECT_LE(r.candidates, n / c.step + 1);
    // A good record at the end is still found behind the short frames.
    if (c.len < 100) {
      EXPECT_GT(r.candidates, n / c.step / 2) << "the frames should be candidates";
      const std::vector<uint8_t> good = record(STORE_RECORD_POSITION, after + 7, salt, 8);
      bytes.insert(bytes.end(), good.begin(), good.end());
      EXPECT_TRUE(search(bytes, salt, after, 65536).found);
    }
  }
}

// The open of a store file whose torn tail is 8 MiB crafted so: a few
// seconds at most even under emulation and sanitizers, where the search by
// each candidate's own CRC took minutes.
TEST(StoreResync, AStoreWithACraftedTailOpensAndCutsIt) {
  fault_world w;
  twin t;
  {
    store_side s(w.path, k_options);
    ASSERT_EQ(s.apply(k_open).rc, 0);
    for (const op& o : {op{op_kind::load, 2, 0, 0, 3, k_library}, op{op_kind::next},
                        op{op_kind::note, 0, 0, 4.5}}) {
      s.apply(o);
      t.apply(o);
    }
  }
  std::vector<uint8_t> file = w.fs.contents(w.path);
  const size_t whole = file.size();
  file.insert(file.end(), 20, 0xEE);  // a bad record
  const std::vector<uint8_t> tail = crafted(8u << 20, 16, 40, 3);
  file.insert(file.end(), tail.begin(), tail.end());
  w.fs.put_file(w.path, file);
  store_side r(w.path, k_options);
  ASSERT_EQ(r.apply(k_open).rc, 0) << pbk_last_error();
  EXPECT_EQ(state_text(r.ctx.get(), r.resume_time), t.expected());
  EXPECT_EQ(r.report.torn_bytes, file.size() - whole);
  EXPECT_EQ(r.report.corruption, 0);
  EXPECT_EQ(w.fs.contents(w.path).size(), whole);
}

}  // namespace
