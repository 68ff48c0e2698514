/*
 * fresh.cpp - the fresh-process measurements: the parent writes what the
 * child needs to a temporary file, runs this binary again with --child and
 * reads one line of figures from its standard output.
 */
#include "fresh.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <vector>

#include "pbk.h"
#include "synth.h"

namespace {

/* A field of /proc/self/status in bytes ("VmRSS", "VmHWM"), or -1. */
long status_bytes(const char* field) {
  FILE* f = fopen("/proc/self/status", "r");
  if (f == nullptr) return -1;
  char line[256];
  long kb = -1;
  size_t n = strlen(field);
  while (fgets(line, sizeof line, f) != nullptr) {
    if (strncmp(line, field, n) == 0 && line[n] == ':') {
      kb = strtol(line + n + 1, nullptr, 10);
      break;
    }
  }
  fclose(f);
  return kb < 0 ? -1 : kb * 1024;
}

/* Resets VmHWM to the current VmRSS, so that the next reading is the peak
 * of what follows. Linux 4.0 and later. */
bool reset_peak() {
  FILE* f = fopen("/proc/self/clear_refs", "w");
  if (f == nullptr) return false;
  bool ok = fputs("5", f) >= 0;
  return fclose(f) == 0 && ok;
}

double now_sec() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

/* The whole file at path as one heap block with a terminating NUL. */
char* read_file(const char* path, size_t* size) {
  FILE* f = fopen(path, "rb");
  if (f == nullptr) return nullptr;
  std::vector<char> chunk(1 << 16);
  char* buf = nullptr;
  size_t len = 0;
  size_t got;
  while ((got = fread(chunk.data(), 1, chunk.size(), f)) > 0) {
    char* grown = static_cast<char*>(realloc(buf, len + got + 1));
    if (grown == nullptr) {
      free(buf);
      fclose(f);
      return nullptr;
    }
    buf = grown;
    memcpy(buf + len, chunk.data(), got);
    len += got;
  }
  fclose(f);
  if (buf != nullptr) buf[len] = '\0';
  *size = len;
  return buf;
}

/* Child: load the text at path into a fresh context, then toggle shuffle
 * ten times; prints "text before after_load peak_load after_toggles". */
int child_rss(const char* path) {
  size_t size = 0;
  char* text = read_file(path, &size);
  if (text == nullptr) return 1;
  pbk_ctx* ctx = pbk_create();
  if (ctx == nullptr) return 1;
  long before = status_bytes("VmRSS");
  if (!reset_peak()) fprintf(stderr, "pbk_bench: VmHWM cannot be reset; the peak is the process's\n");
  if (pbk_set_tracks_json(ctx, text, 0, 7) != 0) return 1;
  long peak = status_bytes("VmHWM");
  long after_load = status_bytes("VmRSS");
  for (uint64_t seed = 1; seed <= 10; seed++)
    if (pbk_set_shuffle(ctx, 1, seed) != 0 || pbk_set_shuffle(ctx, 0, 0) != 0) return 1;
  long after_toggles = status_bytes("VmRSS");
  printf("%zu %ld %ld %ld %ld\n", size, before, after_load, peak, after_toggles);
  pbk_destroy(ctx);
  free(text);
  return 0;
}

/* The soak's state beside the context: the library, tracks to add, and
 * the last resume record exported. */
struct soak {
  synth_library lib;
  std::vector<std::string> known;  /* track objects whose URLs the library holds */
  uint64_t rng = 0x50A4;
  pbk_ctx* ctx = nullptr;
  char* record = nullptr;
  long fresh_urls = 0;

  uint64_t below(uint64_t n) { return n == 0 ? 0 : next_rand(&rng) % n; }
  int small_int(int n) { return static_cast<int>(below(static_cast<uint64_t>(n))); }

  std::string new_track() {
    /* A bounded set of URLs, so adds repeat some of them over time. */
    return "{\"streamURL\":\"https://soak.invalid/new/" + std::to_string(fresh_urls++ % 40000) +
           ".m4a\",\"title\":\"Guest\",\"duration\":200}";
  }
};

/* One seeded random call, every entry point among them; the calls whose
 * work grows with the library (loads, restores, snapshots) are rare, as in
 * a player. Returns false when a call fails that must not. */
bool soak_step(soak* s) {
  pbk_ctx* c = s->ctx;
  int n = static_cast<int>(s->lib.size());
  uint64_t pick = s->below(1000);
  if (pick < 120) return pbk_next(c) >= -1;
  if (pick < 200) return pbk_on_track_ended(c) >= -1;
  if (pick < 280) return pbk_previous(c, static_cast<double>(s->small_int(10))) >= -1;
  if (pick < 340) return pbk_jump(c, s->small_int(n + 100)) >= -1;
  if (pick < 440) {
    std::string t = s->below(2) ? s->known[s->below(s->known.size())] : s->new_track();
    return pbk_play_next_json(c, t.c_str()) >= 0;
  }
  if (pick < 540) {
    std::string t = s->below(2) ? s->known[s->below(s->known.size())] : s->new_track();
    return pbk_add_to_queue_json(c, t.c_str()) >= 0;
  }
  if (pick < 640) return pbk_remove_up_next(c, s->small_int(50)) >= -1;
  if (pick < 700) return pbk_move_up_next(c, s->small_int(50), s->small_int(50)) >= -1;
  if (pick < 705) return pbk_clear_up_next(c) == 0;
  if (pick < 735) return pbk_set_repeat(c, s->small_int(4)) >= -1;
  if (pick < 765) return pbk_cycle_repeat(c) >= -1;
  if (pick < 825) return pbk_set_shuffle(c, static_cast<int>(s->below(2)), next_rand(&s->rng)) == 0;
  if (pick < 855) return pbk_set_rate(c, 0.25f + static_cast<float>(s->small_int(10)) / 4) > 0;
  if (pick < 875) return pbk_set_sleep_timer(c, s->small_int(3), s->small_int(3600), 1000) >= -1;
  if (pick < 905) return pbk_check_sleep_timer(c, 1000 + s->small_int(4000)) >= -1;
  if (pick < 925) {
    char* r = pbk_export_resume_json(c, static_cast<double>(s->small_int(300)));
    if (r == nullptr) return false;
    pbk_free(s->record);
    s->record = r;
    return true;
  }
  if (pick < 945) return pbk_last_error() != nullptr && pbk_version() != nullptr;
  if (pick < 965) return pbk_abi_version() == 1;
  if (pick < 975) {
    pbk_destroy(pbk_create()); /* another context comes and goes */
    return true;
  }
  if (pick < 985) return pbk_jump(nullptr, 0) == -1 && pbk_set_tracks_json(c, "[", 0, 0) == -1;
  if (pick < 990) return pbk_selftest() == 0;
  /* The heavy calls over the whole library: one in a thousand picks. */
  if (s->below(10) != 0) return pbk_next(c) >= -1;
  switch (s->below(4)) {
    case 0: {
      char* st = pbk_state_json(c);
      pbk_free(st);
      return st != nullptr;
    }
    case 1:
      return pbk_set_tracks_json(c, s->lib.json.c_str(), s->small_int(n), next_rand(&s->rng)) == 0;
    case 2: {
      if (s->record == nullptr) return true;
      double t = 0;
      return pbk_restore_resume_json(c, s->record, s->lib.json.c_str(), &t) >= 0;
    }
    default: {
      /* Replace the context altogether, as a host does on a new session. */
      pbk_destroy(s->ctx);
      s->ctx = pbk_create();
      return s->ctx != nullptr &&
             pbk_set_tracks_json(s->ctx, s->lib.json.c_str(), s->small_int(n), 7) == 0;
    }
  }
}

/* Child: calls random calls on an n-track context; prints
 * "calls rss_early rss_end seconds". */
int child_soak(size_t n, long calls) {
  soak s;
  s.lib = make_library(n);
  for (size_t i = 0; i < n; i += 7) s.known.push_back(track_object_json(s.lib, i));
  s.ctx = pbk_create();
  if (s.ctx == nullptr || pbk_set_tracks_json(s.ctx, s.lib.json.c_str(), 0, 7) != 0) return 1;
  long early = 0;
  double t0 = now_sec();
  for (long i = 0; i < calls; i++) {
    if (!soak_step(&s)) {
      fprintf(stderr, "pbk_bench: soak call %ld failed: %s\n", i, pbk_last_error());
      return 1;
    }
    if (i + 1 == calls / 10) early = status_bytes("VmRSS");
  }
  double secs = now_sec() - t0;
  printf("%ld %ld %ld %.3f\n", calls, early, status_bytes("VmRSS"), secs);
  pbk_free(s.record);
  pbk_destroy(s.ctx);
  return 0;
}

std::string self_path() {
  char buf[4096];
  ssize_t len = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (len <= 0) return std::string();
  return std::string(buf, static_cast<size_t>(len));
}

/* Runs this binary with args (already quoted for the shell) and returns
 * its first line of output, or "" when it failed. */
std::string run_child(const std::string& args) {
  std::string exe = self_path();
  if (exe.empty() || exe.find('\'') != std::string::npos) return std::string();
  std::string cmd = "'" + exe + "' --child " + args;
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return std::string();
  char line[256] = {0};
  bool got = fgets(line, sizeof line, p) != nullptr;
  int status = pclose(p);
  return got && status == 0 ? std::string(line) : std::string();
}

}  // namespace

rss_result fresh_rss(const std::string& json) {
  rss_result r;
  const char* dir = getenv("TMPDIR");
  std::string tmpl = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/pbk_bench_XXXXXX";
  std::vector<char> path(tmpl.begin(), tmpl.end());
  path.push_back('\0');
  int fd = mkstemp(path.data());
  if (fd < 0) return r;
  bool written = write(fd, json.data(), json.size()) == static_cast<ssize_t>(json.size());
  close(fd);
  std::string file(path.data());
  bool quotable = file.find('\'') == std::string::npos;
  std::string out = written && quotable ? run_child("rss '" + file + "'") : std::string();
  unlink(path.data());
  r.ok = sscanf(out.c_str(), "%zu %ld %ld %ld %ld", &r.text, &r.before, &r.after_load,
                &r.peak_load, &r.after_toggles) == 5;
  return r;
}

soak_result fresh_soak(size_t n, long calls) {
  soak_result r;
  std::string out = run_child("soak " + std::to_string(n) + " " + std::to_string(calls));
  r.ok = sscanf(out.c_str(), "%ld %ld %ld %lf", &r.calls, &r.rss_early, &r.rss_end, &r.seconds) == 4;
  return r;
}

int fresh_child_main(int argc, char** argv) {
  if (argc < 3 || strcmp(argv[1], "--child") != 0) return -1;
  if (strcmp(argv[2], "rss") == 0 && argc == 4) return child_rss(argv[3]);
  if (strcmp(argv[2], "soak") == 0 && argc == 5)
    return child_soak(strtoull(argv[3], nullptr, 10), strtol(argv[4], nullptr, 10));
  fprintf(stderr, "pbk_bench: unknown child run\n");
  return 2;
}
