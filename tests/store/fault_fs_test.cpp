// The fault layer's own test: what a crash keeps and drops, the locks, the
// appends and the injected failures, through the I/O table as the store
// calls it.
#include "fault_fs.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>

#include <cerrno>
#include <string>
#include <vector>

using fault_fs::FaultFs;

namespace {

// Calls made through here act on whichever FaultFs is current, so a test has to construct its
// FaultFs first; that object is not named again in the calls themselves.
const store_io& io() { return *FaultFs::table(); }

// With O_APPEND a write lands at the end of the file wherever the descriptor's offset stands, and
// without O_TRUNC an existing file keeps its bytes when opened again.
constexpr int k_store_flags = O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC;
// O_DIRECTORY gives a descriptor whose fsync makes directory entries durable; on a plain file this
// open fails with ENOTDIR.
constexpr int k_dir_flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

std::vector<uint8_t> bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Demands that the whole string is taken, so the tests that expect a failed or short write call
// write directly. A failed ASSERT here leaves only this helper; the calling test runs on.
void put(int fd, const std::string& s) {
  ASSERT_EQ(io().write(fd, s.data(), s.size()), static_cast<ssize_t>(s.size()));
}

// Makes the directory's visible entries durable. It spends an open, an fsync and a close, which
// count towards any armed fault or power cut, so where it stands among those matters.
void sync_dir(const char* dir) {
  const int d = io().open(dir, k_dir_flags, 0);
  ASSERT_GE(d, 0);
  ASSERT_EQ(io().fsync(d), 0);
  ASSERT_EQ(io().close(d), 0);
}

TEST(FaultFs, CrashKeepsOnlyWhatWasSynced) {
  FaultFs fs;
  fs.mkdir("/d");
  const int fd = io().open("/d/f", k_store_flags, 0600);
  ASSERT_GE(fd, 0);
  put(fd, "abc");
  ASSERT_EQ(io().fdatasync(fd), 0);
  // The file's fdatasync saved its bytes but not its name; without this step the crash would take
  // the entry and contents would come back empty.
  sync_dir("/d");
  // Written after both syncs, so six bytes are visible while the disk still holds three.
  put(fd, "def");
  EXPECT_EQ(fs.contents("/d/f"), bytes("abcdef"));
  EXPECT_FALSE(fs.durable("/d/f"));
  fs.crash();
  EXPECT_EQ(fs.contents("/d/f"), bytes("abc"));
  EXPECT_EQ(fs.open_fds(), 0u);
  char c;
  EXPECT_EQ(io().read(fd, &c, 1), -1) << "a descriptor outlived the crash";
  EXPECT_EQ(errno, EBADF);
}

// Entries: a creation, a rename and an unlink are lost without an fsync of
// the directory, and kept with one; the file's own sync does not save them.
TEST(FaultFs, DirectoryEntriesNeedTheDirectorysSync) {
  for (bool dir_synced : {false, true}) {
    SCOPED_TRACE(dir_synced ? "directory synced" : "directory not synced");
    FaultFs fs;
    fs.mkdir("/d");
    fs.put_file("/d/store", bytes("old"));
    fs.put_file("/d/gone", bytes("g"));
    const int fd = io().open("/d/store.tmp", O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0600);
    ASSERT_GE(fd, 0);
    put(fd, "new");
    ASSERT_EQ(io().fdatasync(fd), 0);
    ASSERT_EQ(io().close(fd), 0);
    // Only the visible entry moves here: the durable one for store still names the file holding
    // "old", which is what comes back when the directory is not synced.
    ASSERT_EQ(io().rename("/d/store.tmp", "/d/store"), 0);
    ASSERT_EQ(io().unlink("/d/gone"), 0);
    const int other = io().open("/d/created", k_store_flags, 0600);
    ASSERT_GE(other, 0);
    // Syncing the new file makes its bytes durable, yet its name is still lost when the directory
    // is not synced.
    ASSERT_EQ(io().fdatasync(other), 0);
    if (dir_synced) sync_dir("/d");
    EXPECT_EQ(fs.contents("/d/store"), bytes("new"));
    fs.crash();
    EXPECT_EQ(fs.contents("/d/store"), bytes(dir_synced ? "new" : "old"));
    // Gone either way: unsynced, its creation did not reach the disk; synced, the rename had
    // already taken the name away.
    EXPECT_EQ(fs.exists("/d/store.tmp"), false);
    EXPECT_EQ(fs.exists("/d/gone"), !dir_synced);
    EXPECT_EQ(fs.exists("/d/created"), dir_synced);
  }
}

// A torn tail is a prefix of what was appended; a zero tail is such a
// prefix and then zeros, never longer than what was appended.
TEST(FaultFs, CrashTailsKeepAPrefixOrZeros) {
  const std::string synced = "0123456789", appended = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  bool saw_torn = false, saw_zeros = false;
  for (fault_fs::tail t : {fault_fs::tail::torn, fault_fs::tail::zeros}) {
    // A single seed may keep nothing or everything, so the flags gather over 64 seeds and are
    // checked only after the loops.
    for (uint64_t seed = 0; seed < 64; seed++) {
      FaultFs fs;
      fs.put_file("/f", bytes(synced));
      const int fd = io().open("/f", k_store_flags, 0);
      put(fd, appended);
      fs.crash(t, seed);
      const std::vector<uint8_t> left = fs.contents("/f");
      // With 10 synced bytes and 26 appended ones, what is left must measure from 10 to 36 bytes.
      ASSERT_GE(left.size(), synced.size());
      ASSERT_LE(left.size(), synced.size() + appended.size());
      ASSERT_TRUE(std::equal(synced.begin(), synced.end(), left.begin()));
      bool zeros = false;
      for (size_t i = synced.size(); i < left.size(); i++) {
        const uint8_t want = static_cast<uint8_t>(appended[i - synced.size()]);
        // No appended letter is zero, so the first zero marks the end of the prefix, and from
        // there on each byte has to be zero too.
        if (left[i] == 0) zeros = true;
        ASSERT_EQ(left[i], zeros ? 0 : want) << "byte " << i << " seed " << seed;
      }
      if (t == fault_fs::tail::torn) {
        ASSERT_FALSE(zeros);
        // Counts as torn only strictly between the two ends, 11 to 35 bytes here; keeping all or
        // nothing of the tail would not show a tear.
        saw_torn |= left.size() > synced.size() && left.size() < synced.size() + appended.size();
      } else {
        saw_zeros |= zeros;
      }
    }
  }
  EXPECT_TRUE(saw_torn);
  EXPECT_TRUE(saw_zeros);
}

// Pages (4096 bytes) or sectors (512) of what changed since the last
// sync, in place or appended: each new or old on its own, the size the
// new one or the old, zeros where the size grew without its data.
TEST(FaultFs, CrashKeepsEachPageOrSectorNewOrOld) {
  for (fault_fs::tail t : {fault_fs::tail::pages, fault_fs::tail::sectors}) {
    const size_t unit = t == fault_fs::tail::pages ? 4096 : 512;
    SCOPED_TRACE(unit);
    bool later_kept_earlier_lost = false, grown_to_zeros = false, old_size = false;
    for (uint64_t seed = 0; seed < 64; seed++) {
      FaultFs fs;
      fs.put_file("/f", std::vector<uint8_t>(3 * unit, 'o'));
      // Opened without O_APPEND, so the first write starts at offset 0 and replaces the old bytes,
      // and the second carries on from where it ended.
      const int fd = io().open("/f", O_RDWR, 0);
      ASSERT_GE(fd, 0);
      put(fd, std::string(3 * unit, 'n'));          // written over in place
      // The extra half unit makes the new size 4.5 units (18432 bytes for pages, 2304 for
      // sectors), so the last block is a partial one.
      put(fd, std::string(unit + unit / 2, 'a'));   // and appended
      fs.crash(t, seed);
      const std::vector<uint8_t> left = fs.contents("/f");
      ASSERT_TRUE(left.size() == 3 * unit || left.size() == 4 * unit + unit / 2) << left.size();
      old_size |= left.size() == 3 * unit;
      std::vector<char> kinds;
      for (size_t at = 0; at < left.size(); at += unit) {
        const size_t end = std::min(left.size(), at + unit);
        const char first = static_cast<char>(left[at]);
        for (size_t i = at; i < end; i++) ASSERT_EQ(left[i], left[at]) << "a block torn inside";
        // Past the old end there are no old bytes to fall back on, so a block there that was not
        // kept reads as zeros.
        const char want_new = at < 3 * unit ? 'n' : 'a', want_old = at < 3 * unit ? 'o' : 0;
        ASSERT_TRUE(first == want_new || first == want_old) << "block at " << at << ": " << first;
        kinds.push_back(first == want_new ? 'N' : 'O');
        grown_to_zeros |= at >= 3 * unit && first == 0;
      }
      // An old block right before a new one shows that blocks survive independently, not as a
      // prefix. Writing i + 1 < size avoids the unsigned wrap of size - 1.
      for (size_t i = 0; i + 1 < kinds.size(); i++)
        later_kept_earlier_lost |= kinds[i] == 'O' && kinds[i + 1] == 'N';
      // After a crash what is visible is exactly what the disk holds, whichever blocks were kept.
      EXPECT_TRUE(fs.durable("/f"));
    }
    EXPECT_TRUE(later_kept_earlier_lost);
    EXPECT_TRUE(grown_to_zeros);
    EXPECT_TRUE(old_size);
  }
}

// The exchange swaps two names at once; like a rename it needs the
// directory's sync to outlive a crash. It sets O_APPEND through its table.
TEST(FaultFs, TheExchangeSwapsTwoNames) {
  const store_io& x = *FaultFs::table_with_exchange();
  ASSERT_NE(x.rename_exchange, nullptr);
  EXPECT_EQ(FaultFs::table()->rename_exchange, nullptr);
  for (bool dir_synced : {false, true}) {
    SCOPED_TRACE(dir_synced ? "directory synced" : "directory not synced");
    FaultFs fs;
    fs.mkdir("/d");
    fs.put_file("/d/a", bytes("A"));
    fs.put_file("/d/b", bytes("B"));
    // Both names must exist. The failed call still counts, which is why the loop ends with two
    // exchanges.
    EXPECT_EQ(x.rename_exchange("/d/a", "/d/none"), -1);
    EXPECT_EQ(errno, ENOENT);
    ASSERT_EQ(x.rename_exchange("/d/a", "/d/b"), 0);
    EXPECT_EQ(fs.contents("/d/a"), bytes("B"));
    EXPECT_EQ(fs.contents("/d/b"), bytes("A"));
    if (dir_synced) sync_dir("/d");
    fs.crash();
    EXPECT_EQ(fs.contents("/d/a"), bytes(dir_synced ? "B" : "A"));
    EXPECT_EQ(fs.contents("/d/b"), bytes(dir_synced ? "A" : "B"));
    EXPECT_EQ(fs.calls(fault_fs::k_exchange), 2);
  }
  FaultFs fs;
  fs.put_file("/f", bytes("ab"));
  const int fd = x.open("/f", O_RDWR, 0);
  put(fd, "X");
  ASSERT_EQ(x.set_append(fd), 0);
  // The offset stands at 1 after "X", so without the append flag this would overwrite the b and
  // give "XY".
  put(fd, "Y");
  EXPECT_EQ(fs.contents("/f"), bytes("XbY"));
}

// A disk kept as an image gives the same files again, all durable.
TEST(FaultFs, AnImageRestoresTheFiles) {
  FaultFs fs;
  fs.mkdir("/d");
  fs.put_file("/d/a", bytes("A"));
  const int fd = io().open("/d/b", k_store_flags, 0600);
  put(fd, "B");
  // The image takes visible bytes, so it includes "B" although neither that file nor its directory
  // was synced.
  const FaultFs::image disk = fs.files();
  ASSERT_EQ(io().unlink("/d/a"), 0);
  fs.restore(disk);
  EXPECT_EQ(fs.contents("/d/a"), bytes("A"));
  EXPECT_EQ(fs.contents("/d/b"), bytes("B"));
  // Restoring makes durable what was only visible when the image was taken.
  EXPECT_TRUE(fs.durable("/d/b"));
  EXPECT_EQ(fs.open_fds(), 0u);
}

TEST(FaultFs, FlockConflictsBetweenTwoOpensOfOneFile) {
  FaultFs fs;
  // Two opens give two descriptions of one file, and the lock belongs to the description, not to
  // the process.
  const int a = io().open("/f", k_store_flags, 0600);
  const int b = io().open("/f", k_store_flags, 0600);
  const int other = io().open("/g", k_store_flags, 0600);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  EXPECT_EQ(io().flock(a, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(io().flock(a, LOCK_EX | LOCK_NB), 0) << "a description conflicts with itself";
  EXPECT_EQ(io().flock(b, LOCK_EX | LOCK_NB), -1);
  EXPECT_EQ(errno, EWOULDBLOCK);
  EXPECT_EQ(io().flock(other, LOCK_EX | LOCK_NB), 0) << "another file is another lock";
  EXPECT_EQ(io().flock(a, LOCK_UN), 0);
  EXPECT_EQ(io().flock(b, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(io().flock(a, LOCK_EX | LOCK_NB), -1);
  ASSERT_EQ(io().close(b), 0);
  EXPECT_EQ(io().flock(a, LOCK_EX | LOCK_NB), 0) << "close released the lock";
  // One lock is held on /f through a and one on /g through other.
  EXPECT_EQ(fs.locks_held(), 2u);
  fs.crash();
  EXPECT_EQ(fs.locks_held(), 0u);
}

TEST(FaultFs, SameFileFollowsThePath) {
  FaultFs fs;
  const int fd = io().open("/f", k_store_flags, 0600);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(io().same_file(fd, "/f"), 1);
  // A path that names nothing answers 0, not an error; only a bad descriptor gives -1.
  EXPECT_EQ(io().same_file(fd, "/g"), 0);
  fs.put_file("/g", bytes("x"));
  // The descriptor stays on the file it opened, while the path now leads to the one that was /g.
  ASSERT_EQ(io().rename("/g", "/f"), 0);
  EXPECT_EQ(io().same_file(fd, "/f"), 0) << "the path names the file renamed over it";
  ASSERT_EQ(io().unlink("/f"), 0);
  EXPECT_EQ(io().same_file(fd, "/f"), 0);
  EXPECT_EQ(io().same_file(12345, "/f"), -1);
  EXPECT_EQ(errno, EBADF);
}

TEST(FaultFs, AppendReadAndTruncate) {
  FaultFs fs;
  fs.put_file("/f", bytes("hello"));
  const int fd = io().open("/f", k_store_flags, 0);
  char buf[16] = {};
  EXPECT_EQ(io().read(fd, buf, 3), 3);
  // The read left the offset at 3, yet the bytes go to the end.
  put(fd, "!!");
  EXPECT_EQ(fs.contents("/f"), bytes("hello!!")) << "O_APPEND writes at the end";
  ASSERT_EQ(io().ftruncate(fd, 4), 0);
  put(fd, "X");
  EXPECT_EQ(fs.contents("/f"), bytes("hellX"));
  // Growing from 5 to 7 bytes fills the gap with zeros.
  ASSERT_EQ(io().ftruncate(fd, 7), 0);
  EXPECT_EQ(fs.contents("/f"), (std::vector<uint8_t>{'h', 'e', 'l', 'l', 'X', 0, 0}));
  const int ro = io().open("/f", O_RDONLY, 0);
  EXPECT_EQ(io().ftruncate(ro, 0), -1);
  EXPECT_EQ(io().write(ro, "x", 1), -1);
  fs.set_read_limit(4);
  // The file has 7 bytes: 4 come under the limit, then the remaining 3, then 0 for the end of the
  // file.
  EXPECT_EQ(io().read(ro, buf, sizeof buf), 4) << "a read cut short";
  fs.set_read_limit(0);
  EXPECT_EQ(io().read(ro, buf, sizeof buf), 3);
  EXPECT_EQ(io().read(ro, buf, sizeof buf), 0);
  const int tmp = io().open("/f", O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0600);
  EXPECT_TRUE(fs.contents("/f").empty()) << "O_TRUNC";
  EXPECT_EQ(io().read(tmp, buf, 1), -1);
  EXPECT_EQ(io().open("/nowhere/f", k_store_flags, 0600), -1);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(io().open("/f", k_dir_flags, 0), -1);
  EXPECT_EQ(errno, ENOTDIR);
}

TEST(FaultFs, FailsTheNthCallOfAKind) {
  FaultFs fs;
  const int fd = io().open("/f", k_store_flags, 0600);
  // Counting starts here, so "a" is the first write and "b" the second, the one that fails.
  fs.set_fault({fault_fs::k_write, 2, ENOSPC, false, false});
  EXPECT_EQ(io().write(fd, "a", 1), 1);
  EXPECT_EQ(io().fdatasync(fd), 0) << "another kind is not counted";
  EXPECT_EQ(io().write(fd, "b", 1), -1);
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_EQ(io().write(fd, "c", 1), 1) << "only the nth fails";
  EXPECT_EQ(fs.faults_fired(), 1);
  EXPECT_EQ(fs.contents("/f"), bytes("ac"));

  // Setting a fault starts the count afresh, so the very next write is cut to 2 of its 4 bytes.
  fs.set_fault({fault_fs::k_write, 1, EIO, true, false});
  EXPECT_EQ(io().write(fd, "wxyz", 4), 2) << "a short write writes half";
  EXPECT_EQ(fs.contents("/f"), bytes("acwx"));

  // With every kind counted, the fdatasync is first, same_file second and the rename third; being
  // sticky, the fault then fails the write and the close as well.
  fs.set_fault({fault_fs::k_any, 3, EIO, false, true});
  EXPECT_EQ(io().fdatasync(fd), 0);
  EXPECT_EQ(io().same_file(fd, "/f"), 1);
  EXPECT_EQ(io().rename("/f", "/g"), -1);
  EXPECT_EQ(errno, EIO);
  EXPECT_EQ(io().write(fd, "d", 1), -1) << "a sticky fault keeps failing";
  EXPECT_EQ(io().close(fd), -1) << "close fails, and closes";
  EXPECT_EQ(fs.open_fds(), 0u);
  fs.clear_fault();
  EXPECT_GE(io().open("/f", k_store_flags, 0600), 0);
  // Failed and shortened writes count too: a, b, c, wxyz and d.
  EXPECT_EQ(fs.calls(fault_fs::k_write), 5);
}

TEST(FaultFs, PowerCutBeforeTheNthCall) {
  FaultFs fs;
  fs.mkdir("/d");
  const int fd = io().open("/d/f", k_store_flags, 0600);
  // The name is made durable before any bytes are written, so the later fdatasync is enough to
  // keep "kept".
  sync_dir("/d");
  put(fd, "kept");
  ASSERT_EQ(io().fdatasync(fd), 0);
  // The write of "lost" is the first mutating call and the fdatasync the second. Power fails
  // before that sync acts, so "lost" does not reach the disk.
  fs.power_cut_at(fault_fs::k_mutating, 2);
  put(fd, "lost");
  EXPECT_EQ(io().fdatasync(fd), -1) << "the call the power cut stops";
  EXPECT_EQ(errno, EIO);
  EXPECT_TRUE(fs.power_is_cut());
  EXPECT_EQ(io().open("/d/f", k_store_flags, 0600), -1) << "nothing works until the reboot";
  // The test's own view already shows the crash image, without waiting for the reboot.
  EXPECT_EQ(fs.contents("/d/f"), bytes("kept"));
  fs.reboot();
  // The error changes from EIO to EBADF: calls work again, but the crash closed this descriptor.
  EXPECT_EQ(io().write(fd, "x", 1), -1) << "a descriptor from before the cut";
  EXPECT_EQ(errno, EBADF);
  EXPECT_GE(io().open("/d/f", k_store_flags, 0600), 0);
}

TEST(FaultFs, TheClockIsTheTests) {
  FaultFs fs;
  fs.set_now(5000);
  EXPECT_EQ(io().now_ms(), 5000u);
  fs.advance(250);
  EXPECT_EQ(io().now_ms(), 5250u);
}

}  // namespace
