// A NUL-terminated text of up to 4 GiB and more that takes 1 MiB of memory:
// one 1 MiB file of 'a' in memory (memfd), mapped read-only again and again
// into one reserved range, and a page of zeros after it. So the tests can
// hand the library a text too long for a track.
#ifndef PBK_TEST_HUGE_TEXT_H
#define PBK_TEST_HUGE_TEXT_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#define PBK_TEST_HUGE_TEXT 1
#endif

namespace pbk_test {

class huge_text {
 public:
  // n bytes of 'a' and a NUL; ok() is false where that cannot be mapped
  // (not Linux, an address space too small, a kernel without memfd_create).
  explicit huge_text(size_t n) {
#ifdef PBK_TEST_HUGE_TEXT
    if (n > SIZE_MAX - 2 * k_chunk) return;
    const size_t chunks = (n + k_chunk - 1) / k_chunk;
    size_ = (chunks + 1) * k_chunk;
    void* range =
        mmap(nullptr, size_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (range == MAP_FAILED) return;
    base_ = static_cast<char*>(range);
    const int fd = memfd_create("pbk-huge-text", 0);
    if (fd < 0) return;
    bool ok = ftruncate(fd, static_cast<off_t>(k_chunk)) == 0;
    void* w = ok ? mmap(nullptr, k_chunk, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
    if (w != MAP_FAILED) {
      std::memset(w, 'a', k_chunk);
      munmap(w, k_chunk);
    }
    ok = w != MAP_FAILED;
    for (size_t i = 0; ok && i < chunks; i++)
      ok = mmap(base_ + i * k_chunk, k_chunk, PROT_READ, MAP_SHARED | MAP_FIXED, fd, 0) !=
           MAP_FAILED;
    close(fd);
    ok = ok && mmap(base_ + chunks * k_chunk, k_chunk, PROT_READ,
                    MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED;
    if (ok) text_ = base_ + chunks * k_chunk - n;
#else
    (void)n;
#endif
  }
  ~huge_text() {
#ifdef PBK_TEST_HUGE_TEXT
    if (base_ != nullptr) munmap(base_, size_);
#endif
  }
  huge_text(const huge_text&) = delete;
  huge_text& operator=(const huge_text&) = delete;

  bool ok() const { return text_ != nullptr; }
  const char* c_str() const { return text_; }

 private:
  static constexpr size_t k_chunk = size_t{1} << 20;
  char* base_ = nullptr;
  size_t size_ = 0;
  const char* text_ = nullptr;
};

}  // namespace pbk_test

#endif
