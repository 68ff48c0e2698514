// A store file read at every byte: a snapshot and a few hundred records
// written by random calls, then the file cut at every length, given tails
// of zeros, garbage and stale records, and a bit flipped in a record. A cut
// or a tail is the writer's death: the state after the longest whole-record
// prefix, the rest reported as torn and cut off before the next record. A
// bad record with good ones behind it is corruption: reported, the state
// before it, and the damaged file kept beside the store.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "store/store_format.h"
#include "store_script.h"
#include "store_world.h"

using namespace store_test;

namespace {

const pbk_store_options k_options{PBK_STORE_SYNC_NONE, 0, PBK_STORE_CHECKPOINT_MANUAL, 0};
const op k_open{op_kind::open, 0, 0, 0, 0, k_library, ""};

// A store file and what each of its prefixes must open to.
struct written_store {
  std::vector<uint8_t> bytes;
  std::vector<size_t> ends;        // the end of every whole record, the snapshot's first
  plan p;                          // the calls that wrote it, the open first
  std::vector<size_t> size_after;  // [i]: the file's size after calls [0, i)
};

// Random calls with loads and restores of the library the store reopens with,
// and no checkpoint, which would start the file again.
std::vector<op> long_session() {
  std::mt19937_64 rng(20240611);
  std::vector<op> ops{k_open, op{op_kind::load, 3, 0, 0, 7, k_library}};
  while (ops.size() < 300) {
    op o = random_op(rng);
    if (o.kind == op_kind::checkpoint) o = op{op_kind::note, 0, 0, o.t};
    if (o.kind == op_kind::load_typed) o = op{op_kind::load, o.a, 0, 0, o.seed, k_library};
    if (o.kind == op_kind::load) o.text = k_library;
    if (o.kind == op_kind::restore_session || o.kind == op_kind::restore_resume) o.library = k_library;
    ops.push_back(o);
  }
  return ops;
}

std::vector<size_t> record_ends(const std::vector<uint8_t>& b) {
  std::vector<size_t> ends;
  store_header_t h;
  if (store_header_get(b.data(), b.size(), &h) != header_check::ok) return ends;
  size_t at = STORE_HEADER_SIZE;
  store_record_view v;
  while (at < b.size() && store_record_get(b.data() + at, b.size() - at, h.salt, &v)) {
    at += v.size;
    ends.push_back(at);
  }
  return ends;
}

const written_store& the_store() {
  static const written_store ws = [] {
    written_store out;
    twin t;
    out.p = make_plan(long_session(), t, k_library);
    fault_world w;
    store_side s(w.path, k_options);
    out.size_after.push_back(0);
    for (const op& o : out.p.ops) {
      s.apply(o);
      out.size_after.push_back(w.fs.contents(w.path).size());
    }
    EXPECT_EQ(s.figures().failed, 0);
    out.bytes = w.fs.contents(w.path);
    out.ends = record_ends(out.bytes);
    return out;
  }();
  return ws;
}

// The states a file whose whole records end at end may hold: the state
// after the calls that had written exactly that much, or, inside a call
// that wrote two records, the state before it or after it.
bool holds_state_at(const written_store& ws, size_t end, const std::string& state) {
  for (size_t i = 0; i < ws.size_after.size(); i++) {
    if (ws.size_after[i] == end && ws.p.expected[i] == state) return true;
    if (ws.size_after[i] < end && i + 1 < ws.size_after.size() && ws.size_after[i + 1] > end)
      return ws.p.expected[i] == state || ws.p.expected[i + 1] == state;
  }
  return false;
}

struct opened {
  bool ok = false;
  std::string state;  // or the failure's message
  pbk_store_report report{};
  std::string after;  // the state a further open gives after one more call
  std::string after_want;
};

// Opens bytes as the store's file; with go_on, makes one more call and a
// position, and opens the file again.
// The file stays in w.
opened open_bytes(fault_world& w, const std::vector<uint8_t>& bytes, bool go_on) {
  w.fs.put_file(w.path, bytes);
  opened out;
  store_side s(w.path, k_options);
  const outcome o = s.apply(k_open);
  if (o.rc != 0) {
    out.state = o.message;
    return out;
  }
  out.ok = true;
  out.state = state_text(s.ctx.get(), s.resume_time);
  out.report = s.report;
  if (!go_on) return out;
  s.apply(op{op_kind::next});
  s.apply(op{op_kind::note, 0, 0, 5.5});
  out.after_want = restored_text(s.ctx.get(), 5.5, k_library);
  s.apply(op{op_kind::close});
  store_side again(w.path, k_options);
  const outcome o2 = again.apply(k_open);
  out.after = o2.rc == 0 ? state_text(again.ctx.get(), again.resume_time) : o2.message;
  if (again.report.torn_bytes != 0 || again.report.corruption != 0)
    out.after += "\n(and the second open found a torn tail or corruption)";
  return out;
}

opened open_bytes(const std::vector<uint8_t>& bytes, bool go_on) {
  fault_world w;
  return open_bytes(w, bytes, go_on);
}

// Collects the lengths that fail, to report the first and how many.
struct failures {
  size_t count = 0;
  std::string first;
  void add(const std::string& what) {
    if (count++ == 0) first = what;
  }
  void report(const char* test) const {
    if (count > 0) ADD_FAILURE() << test << ": " << count << " cases fail; the first:\n" << first;
  }
};

TEST(StoreTruncation, EveryLengthOpensToItsLongestWholePrefix) {
  const written_store& ws = the_store();
  ASSERT_FALSE(ws.ends.empty());
  ASSERT_EQ(ws.ends.back(), ws.bytes.size()) << "the file does not parse as whole records";
  ASSERT_GT(ws.ends.size(), 200u);
  failures f;
  size_t whole = 0;  // the end of the longest whole-record prefix of the cut
  for (size_t len = 0; len <= ws.bytes.size(); len++) {
    while (whole < ws.ends.size() && ws.ends[whole] <= len) whole++;
    const size_t end = whole > 0 ? ws.ends[whole - 1] : 0;
    const std::vector<uint8_t> cut(ws.bytes.begin(), ws.bytes.begin() + static_cast<long>(len));
    const opened o = open_bytes(cut, len % 8 == 0 || len == end || len == end + 1);
    const std::string at = "cut at " + std::to_string(len) + " of " +
                           std::to_string(ws.bytes.size()) + " bytes (whole records end at " +
                           std::to_string(end) + "): ";
    if (!o.ok) {
      f.add(at + "the open failed: " + o.state);
      continue;
    }
    const bool state_ok = end == 0 ? o.state == fresh_text() : holds_state_at(ws, end, o.state);
    if (!state_ok) f.add(at + "the state recovered is another:\n" + o.state);
    else if (o.report.torn_bytes != len - end)
      f.add(at + "torn_bytes " + std::to_string(o.report.torn_bytes));
    else if (o.report.corruption != 0) f.add(at + "reported as corruption");
    else if (end > 0 && o.report.records_applied != whole - 1)
      f.add(at + "records_applied " + std::to_string(o.report.records_applied) + ", not " +
            std::to_string(whole - 1));
    else if (end == 0 && o.report.result != PBK_STORE_NEW) f.add(at + "not opened as new");
    else if (o.after != o.after_want)
      f.add(at + "a call after the open was not recovered:\n" + o.after);
  }
  f.report("truncation");
}

std::vector<uint8_t> with_tail(std::vector<uint8_t> b, const std::vector<uint8_t>& tail) {
  b.insert(b.end(), tail.begin(), tail.end());
  return b;
}

TEST(StoreTruncation, TailsOfZerosGarbageAndStaleRecordsAreTorn) {
  const written_store& ws = the_store();
  ASSERT_GE(ws.ends.size(), 2u);
  const std::vector<uint8_t> last(ws.bytes.begin() + static_cast<long>(ws.ends[ws.ends.size() - 2]),
                                  ws.bytes.end());
  // A record of another file, whose salt differs.
  std::vector<uint8_t> foreign;
  {
    fault_world w;
    store_side s(w.path, k_options);
    s.apply(k_open);
    s.apply(op{op_kind::add, 0, 0, 0, 0, track_text(1, false)});
    const std::vector<uint8_t> other = w.fs.contents(w.path);
    const std::vector<size_t> ends = record_ends(other);
    ASSERT_GE(ends.size(), 2u);
    foreign.assign(other.begin() + static_cast<long>(ends[0]), other.begin() + static_cast<long>(ends[1]));
  }
  std::mt19937_64 rng(5);
  struct tail_case {
    std::string name;
    std::vector<uint8_t> bytes;
  };
  std::vector<tail_case> tails;
  for (size_t n : {1, 7, 100, 4096, 65536}) {
    tails.push_back({std::to_string(n) + " zeros", std::vector<uint8_t>(n, 0)});
    std::vector<uint8_t> g(n);
    for (uint8_t& b : g) b = static_cast<uint8_t>(rng());
    tails.push_back({std::to_string(n) + " bytes of garbage", g});
  }
  tails.push_back({"the last record again", last});
  tails.push_back({"a record of another store", foreign});
  std::vector<uint8_t> half_last(last.begin(), last.begin() + static_cast<long>(last.size() / 2));
  tails.push_back({"the last record again, cut", half_last});
  for (const tail_case& t : tails) {
    SCOPED_TRACE(t.name);
    const opened o = open_bytes(with_tail(ws.bytes, t.bytes), true);
    ASSERT_TRUE(o.ok) << o.state;
    EXPECT_EQ(o.state, ws.p.expected.back());
    EXPECT_EQ(o.report.torn_bytes, t.bytes.size());
    EXPECT_EQ(o.report.corruption, 0);
    EXPECT_EQ(o.after, o.after_want);
  }
}

// Flips one bit at each byte of a record in the middle of the log, and of
// its last record, and of its snapshot.
TEST(StoreTruncation, AFlippedBitInTheMiddleIsCorruptionAndKeptAside) {
  const written_store& ws = the_store();
  const size_t m = ws.ends.size() / 2;
  const size_t start = ws.ends[m - 1], stop = ws.ends[m];
  failures f;
  for (size_t at = start; at < stop; at++) {
    std::vector<uint8_t> damaged = ws.bytes;
    damaged[at] ^= static_cast<uint8_t>(1u << (at % 8));
    fault_world w;
    const opened o = open_bytes(w, damaged, true);
    const std::string where = "bit " + std::to_string(at % 8) + " of byte " + std::to_string(at) +
                              " (record " + std::to_string(m) + ", bytes " + std::to_string(start) +
                              " to " + std::to_string(stop) + "): ";
    if (!o.ok) f.add(where + "the open failed: " + o.state);
    else if (o.report.corruption != 1) f.add(where + "not reported as corruption");
    else if (!holds_state_at(ws, start, o.state)) f.add(where + "the state is not the one before it:\n" + o.state);
    else if (o.report.torn_bytes != ws.bytes.size() - start)
      f.add(where + "torn_bytes " + std::to_string(o.report.torn_bytes));
    else if (w.fs.contents(w.path + ".corrupt") != damaged) f.add(where + "the damaged file is not kept aside");
    else if (o.after != o.after_want) f.add(where + "a call after the open was not recovered:\n" + o.after);
  }
  f.report("a bit flipped in the middle");
}

TEST(StoreTruncation, AFlippedBitInTheLastRecordIsATornTail) {
  const written_store& ws = the_store();
  const size_t start = ws.ends[ws.ends.size() - 2];
  failures f;
  for (size_t at = start; at < ws.bytes.size(); at++) {
    std::vector<uint8_t> damaged = ws.bytes;
    damaged[at] ^= static_cast<uint8_t>(1u << (at % 8));
    fault_world w;
    const opened o = open_bytes(w, damaged, true);
    const std::string where = "byte " + std::to_string(at) + ": ";
    if (!o.ok) f.add(where + "the open failed: " + o.state);
    else if (o.report.corruption != 0 || w.fs.exists(w.path + ".corrupt")) f.add(where + "read as corruption");
    else if (!holds_state_at(ws, start, o.state)) f.add(where + "the state is not the one before it");
    else if (o.report.torn_bytes != ws.bytes.size() - start) f.add(where + "torn_bytes " + std::to_string(o.report.torn_bytes));
    else if (o.after != o.after_want) f.add(where + "a call after the open was not recovered");
  }
  f.report("a bit flipped in the last record");
}

// A damaged snapshot with good records behind it holds no state to open
// to: the open must refuse the file and leave it as it is, or report the
// corruption and keep the damaged file aside; never start over on it
// silently.
TEST(StoreTruncation, AFlippedBitInTheSnapshotLosesNothingSilently) {
  const written_store& ws = the_store();
  failures f;
  for (size_t at = STORE_HEADER_SIZE; at < ws.ends[0]; at += 7) {
    std::vector<uint8_t> damaged = ws.bytes;
    damaged[at] ^= 0x10;
    fault_world w;
    const opened o = open_bytes(w, damaged, false);
    const std::string where = "byte " + std::to_string(at) + " of the snapshot's " +
                              std::to_string(ws.ends[0]) + ": ";
    if (!o.ok) {
      if (o.state != "store unreadable") f.add(where + "refused with \"" + o.state + "\"");
      else if (w.fs.contents(w.path) != damaged) f.add(where + "refused, and the file changed");
    } else if (o.report.corruption != 1 || w.fs.contents(w.path + ".corrupt") != damaged) {
      f.add(where + "opened (result " + std::to_string(o.report.result) +
            ") without reporting the corruption or keeping the damaged file");
    }
  }
  f.report("a bit flipped in the snapshot");
}

}  // namespace
