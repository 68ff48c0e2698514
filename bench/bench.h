/*
 * bench.h - what the parts of pbk_bench share: the synthetic libraries and
 * loaded contexts every run starts from (inputs.cpp), the timed runs of the
 * library (library_bench.cpp), of the session (session_bench.cpp), of its
 * floors (floors.cpp) and of the peer (peer_bench.cpp), the checks that they
 * all do the same work (same_work.cpp, peer_check.cpp), the heap of a load
 * (heap_figures.cpp), and the collected times with the tables and the
 * picture's data made from them (table.cpp, plot_data.cpp). main.cpp runs
 * them in order.
 */
#ifndef PBK_BENCH_BENCH_H
#define PBK_BENCH_BENCH_H

#include <benchmark/benchmark.h>
#include <stddef.h>
#include <stdint.h>

#include <map>
#include <string>
#include <vector>

#include "fresh.h"
#include "pbk.h"
#include "pbk_store.h"
#include "synth.h"

namespace bench {

/* ---- inputs.cpp ---- */

/* The library sizes every run is registered at; main sets them once,
 * before anything reads them. */
extern std::vector<size_t> g_sizes;
/* The sizes of the read-out's runs, whose calls cost the same at every
 * size: apart from g_sizes, so that they reach 1,000,000 tracks in every
 * run without the other runs' setup at that size. Empty: no read-out runs. */
extern std::vector<size_t> g_readout_sizes;

/* The synthetic library of n tracks, made on first use and kept. */
const synth_library& library(size_t n);

/* Releases library(n) and typed_library(n), when the runs no longer need
 * them: the next library(n) makes them again. */
void forget_library(size_t n);

/* The tracks of library(n) as pbk_track_in structs, pointing into its
 * strings: the values that its JSON text holds, as a host that has them in
 * its own records hands them over. Made on first use and kept. */
const std::vector<pbk_track_in>& typed_library(size_t n);

/* The N of a run registered with one argument, the library size. */
size_t arg_n(const benchmark::State& state);

/* A context holding lib in library order with the middle track current;
 * nullptr (and the run failed) when the load fails. */
pbk_ctx* loaded_ctx(const synth_library& lib, benchmark::State& state);

/* Reports lib's tracks once per iteration, for the tracks-per-second figure. */
void set_tracks(benchmark::State& state, const synth_library& lib);

/* The resume record that the restore runs hand in: lib's middle track. */
std::string resume_record(const synth_library& lib);

/* ---- library_bench.cpp: the library's operations ---- */

void bm_load_off(benchmark::State& state);
void bm_load_on(benchmark::State& state);
void bm_load_typed_off(benchmark::State& state);
void bm_load_typed_on(benchmark::State& state);
void bm_shuffle_toggle(benchmark::State& state);
void bm_add_to_queue(benchmark::State& state);
void bm_play_next(benchmark::State& state);
void bm_navigation(benchmark::State& state);
void bm_restore(benchmark::State& state);
void bm_snapshot(benchmark::State& state);

/* The read-out's runs read one context per size, loaded once before the
 * timing (a load of 1,000,000 tracks per run would take longer than the
 * runs) and never changed by them. */
bool load_readout(size_t n);
void release_readout();
void bm_track_at_in_order(benchmark::State& state);
void bm_track_at_far(benchmark::State& state);
void bm_status_json(benchmark::State& state);

/* ---- session_bench.cpp: the session's export and restores ---- */

/* A context holding lib as loaded_ctx does, then shuffled and edited as a
 * listener leaves it (20 tracks played next and moved, the current track
 * moved on); nullptr when that fails. */
pbk_ctx* make_edited_ctx(const synth_library& lib);
/* make_edited_ctx(lib); nullptr (and the run failed) when that fails. */
pbk_ctx* edited_ctx(const synth_library& lib, benchmark::State& state);

void bm_session_export(benchmark::State& state);
void bm_session_restore(benchmark::State& state);
void bm_session_restore_changed(benchmark::State& state);

/* The length of a session text of n tracks: following the library (loaded,
 * nothing edited) and shuffled and edited; zeros when making them failed. */
struct session_size {
  size_t tracks = 0;
  size_t following = 0;
  size_t edited = 0;
};
session_size session_sizes(size_t n);

/* ---- store_mix.cpp: a listening session's calls on a context with a store ---- */

/* The kinds of call of the mix, with their share of every 100 calls. */
struct mix_kind {
  const char* label;
  int weight;
};
extern const std::vector<mix_kind> k_store_mix;

/* What one call of the mix did. */
struct mix_call {
  size_t kind = 0;     /* its row of k_store_mix */
  size_t texts = 0;    /* bytes of the texts of the track it handed in; 0: none */
  bool replay = false; /* it restarted the current track, whose position a host then notes as 0 */
  bool ok = false;     /* false: the library refused a call the mix made to succeed */
};

/* Makes the call number step of the mix on ctx, whose store is s, drawn
 * with *rng from lib's tracks and new ones. */
mix_call store_mix_call(pbk_ctx* ctx, pbk_store* s, const synth_library& lib, uint64_t* rng,
                        size_t step);

/* The folder that the store runs write their files in: made with mkdtemp in
 * $PBK_BENCH_DIR (else $TMPDIR, else /tmp) on first use, and removed with
 * what it holds when the process exits. "" when it cannot be made. */
const std::string& store_folder();

/* The file system of store_folder(), by name ("ext4", "tmpfs", ...). */
std::string store_folder_fs();

/* The options of every store the runs open: no sync, and no checkpoint but
 * the ones a run makes. */
pbk_store_options bench_store_options();

/* The bytes that each call of the mix added to the store's file, the texts
 * of a track it carries not counted, on an edited context of n tracks. */
struct store_records {
  bool ok = false;
  size_t tracks = 0;
  size_t calls = 0;
  std::vector<uint64_t> bytes;                /* one per record, in the mix's order */
  std::vector<std::vector<uint64_t>> by_kind; /* the same, by row of k_store_mix */
  uint64_t first_bytes = 0;                   /* the header and the first snapshot */
};
store_records measure_store_records(size_t n, size_t calls);

/* ---- store_bench.cpp: the store's costs beside their floors ---- */

/* Records after the snapshot of the file that the open runs open. */
extern size_t g_store_open_records;

void bm_pair_navigation(benchmark::State& state);
void bm_store_pair_navigation(benchmark::State& state);
void bm_store_pair_navigation_auto(benchmark::State& state);
void bm_floor_append_navigation(benchmark::State& state);
void bm_pair_move(benchmark::State& state);
void bm_store_pair_move(benchmark::State& state);
void bm_floor_append_move(benchmark::State& state);
void bm_host_save(benchmark::State& state);
void bm_store_open(benchmark::State& state);
/* ---- store_open_bench.cpp: the open by file size, beside read + CRC ---- */
/* The bytes of one unit of the sized files' sizes: 1 MiB, less in smoke. */
extern size_t g_store_open_unit;
/* The peak heap of one open, by file ("log1", "log16", "crafted8"). */
struct store_open_memory {
  uint64_t file_bytes;
  uint64_t session_bytes; /* the recovered session's text */
  uint64_t peak_heap;
};
extern std::map<std::string, store_open_memory> g_store_open_memory;
void bm_store_open_sized(benchmark::State& state);
void bm_floor_read_crc(benchmark::State& state);
void bm_store_open_crafted(benchmark::State& state);
void bm_floor_read_crc_crafted(benchmark::State& state);
void bm_store_open_floor(benchmark::State& state);
void bm_store_checkpoint(benchmark::State& state);
void bm_floor_checkpoint(benchmark::State& state);

class table_reporter;

/* ---- edit_bench.cpp: a queue screen's edits beside their floors ---- */
void bm_edit_insert_store(benchmark::State& state);
void bm_edit_single_adds_store(benchmark::State& state);
void bm_edit_remove_range(benchmark::State& state);
void bm_floor_remove_shift(benchmark::State& state);
void bm_floor_remove_shift_hot(benchmark::State& state);
void bm_edit_move_range(benchmark::State& state);
void bm_floor_move_shift(benchmark::State& state);
void bm_edit_peek_ahead(benchmark::State& state);
/* Their table at N = n (peek_ahead also at the smallest size) and, with
 * goals, the goals. */
void print_edits(const table_reporter& rep, size_t n, bool goals);

/* ---- floors.cpp: what the same results cost without the library ---- */

/* Plain arrays of the values a snapshot shows. Each string is a heap block
 * of its own, allocated track by track as a load allocates a context's, so
 * that the floor reads memory laid out like the library's, not the
 * generator's. */
struct plain_tracks {
  std::vector<const char*> url, title, artist, artwork;
  std::vector<double> duration;
  std::vector<char*> owned;

  plain_tracks() = default;
  plain_tracks(const plain_tracks&) = delete;
  plain_tracks& operator=(const plain_tracks&) = delete;
  ~plain_tracks();

  /* A heap copy of s, released with the arrays. */
  const char* keep(const std::string& s);
};

void fill_plain(const synth_library& lib, plain_tracks* p);

/* The snapshot of a context that holds p in library order with track cur
 * current, repeat off, shuffle off, rate 1.0 and no sleep timer, built
 * straight from the arrays and written with flags 0; released with free. */
char* plain_snapshot(const plain_tracks& p, size_t cur);

/* The snapshot and its floor share one setup, a loaded context and the plain
 * arrays, made in the same order: glibc's dynamic mmap threshold and heap
 * trimming make the same writing cost up to half as much again depending on
 * what the heap held before, and the two should see the same heap. */
struct snapshot_setup {
  pbk_ctx* ctx = nullptr;
  plain_tracks plain;

  snapshot_setup(const synth_library& lib, benchmark::State& state);
  ~snapshot_setup();
  snapshot_setup(const snapshot_setup&) = delete;
  snapshot_setup& operator=(const snapshot_setup&) = delete;
};

void bm_floor_parse(benchmark::State& state);
void bm_floor_track_parse(benchmark::State& state);
void bm_floor_snapshot(benchmark::State& state);
void bm_floor_refs(benchmark::State& state);

/* ---- peer_bench.cpp: the same operations on the peer ---- */

void bm_peer_load_off(benchmark::State& state);
void bm_peer_load_on(benchmark::State& state);
void bm_peer_snapshot(benchmark::State& state);
void bm_peer_shuffle_toggle(benchmark::State& state);
void bm_peer_add_to_queue(benchmark::State& state);
void bm_peer_play_next(benchmark::State& state);
void bm_peer_navigation(benchmark::State& state);
void bm_peer_restore(benchmark::State& state);

/* ---- same_work.cpp, peer_check.cpp ---- */

/* Whether the runs at n tracks time the same work: the generator keeps its
 * URL lengths, the snapshot floor writes the library's text, the typed load
 * gives the JSON load's snapshot, and check_peer holds. Says on stderr what
 * differs. */
bool check_inputs(size_t n);

/* Whether the peer, driven through the same calls as a context on
 * library(n), gives the same results and texts after every call. */
bool check_peer(size_t n);

/* ---- heap_figures.cpp ---- */

struct heap_result {
  size_t text = 0; /* bytes of the tracks text; 0: the load failed */
  int64_t after = 0;
  int64_t peak = 0;
};

/* Heap held by a fresh context after one load of lib, and the peak of the
 * load, both counted from just before the load. */
heap_result measure_heap(const synth_library& lib, bool shuffled);

/* The heap of the bare parse: the document alone, counted while it is
 * alive (its peak), as a floor for the load's peak. */
heap_result measure_parse_heap(const synth_library& lib);

/* measure_heap of the typed load of the same tracks (typed_library),
 * shuffle off, with text the UTF-8 bytes of the texts it passes: what a
 * binding's typed load costs the native heap beyond its own copies. */
heap_result measure_typed_heap(size_t n);

/* ---- table.cpp ---- */

struct op_row {
  const char* key;
  const char* label;
  const char* floor; /* key of the floor, or nullptr */
  int calls;         /* library calls per iteration */
  bool per_track;    /* whether a call's work grows with the N tracks */
  const char* peer;  /* key of the peer's run of the same operation, or nullptr */
};

/* Every run the table shows, in the table's order. */
extern const std::vector<op_row> k_rows;

/* Collects the time per iteration of every run (the median when the runs
 * are repeated) and prints nothing itself. */
class table_reporter : public benchmark::BenchmarkReporter {
 public:
  std::map<std::string, double> ns; /* "key/N" -> ns per iteration */
  std::map<std::string, bool> from_median;
  bool failed = false;

  bool ReportContext(const Context&) override { return true; }
  void ReportRuns(const std::vector<Run>& runs) override;
};

/* The time per iteration of run key at N; NaN when it did not run. */
double lookup(const table_reporter& rep, const char* key, size_t n);

/* A time in ns, in the unit that reads best; "-" for NaN. */
std::string fmt_time(double ns);

void print_table(const table_reporter& rep);
void print_heap(const heap_result& off, const heap_result& on, const heap_result& parse,
                const heap_result& typed, size_t n);
void print_fresh(const rss_result& rss, const soak_result& soak, size_t n, size_t soak_n);
void print_goals(const table_reporter& rep, const rss_result& rss, const soak_result& soak,
                 const session_size& session);

/* ---- store_table.cpp ---- */

/* The store's bytes per record by kind of call, its times beside their
 * floors at n tracks, and, with goals, whether each goal is met. */
void print_store(const table_reporter& rep, const store_records& records, size_t n, bool goals);

/* ---- plot_data.cpp ---- */

/* Writes the times of every operation at every size as a gnuplot script
 * for bench/scaling.gp; false when the file cannot be written. */
bool write_plot_data(const table_reporter& rep, const char* path);

}  // namespace bench

#endif
