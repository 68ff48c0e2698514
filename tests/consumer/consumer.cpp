// Uses the installed C++ wrapper: load, advance, read the snapshot back.
#include <cstdio>
#include <string>

#include <pbk.hpp>

int main() {
  pbk::queue q;
  bool ok = q.valid() &&
            q.set_tracks_json(R"([{"streamURL":"x1"},{"streamURL":"x2"}])", 1, 0) == 0 &&
            q.previous(0.5) == pbk::outcome::moved;
  std::optional<std::string> state = q.state_json();
  ok = ok && state && state->find(R"("currentTrack":{"streamURL":"x1")") != std::string::npos;
  std::printf("consumer_cxx %s: %s\n", pbk::version(), ok ? "ok" : "FAILED");
  return ok ? 0 : 1;
}
