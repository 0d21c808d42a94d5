// Preloaded into a Qt program under X11 (LD_PRELOAD): at the first image the program puts on
// the X server (its first painted frame, through MIT-SHM or a plain PutImage), writes the
// monotonic clock to standard error as "first-paint <nanoseconds>" and ends the process at once.
// bench/startup_ratio.py starts the client and a bare Qt window with it, so both are timed to
// the same event without changing either program. Linux only (clock_gettime, _exit).

#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

namespace {

struct Cookie {
  unsigned int sequence;
};

[[noreturn]] void report_and_exit() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  std::fprintf(stderr, "first-paint %lld\n",
               static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
  std::fflush(stderr);
  _exit(0);
}

}  // namespace

extern "C" {

// The signatures of libxcb-shm's and libxcb's calls, spelled out so that no X header is needed.
Cookie xcb_shm_put_image(void*, std::uint32_t, std::uint32_t, std::uint16_t, std::uint16_t,
                         std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t, std::int16_t,
                         std::int16_t, std::uint8_t, std::uint8_t, std::uint8_t, std::uint32_t,
                         std::uint32_t) {
  report_and_exit();
}

Cookie xcb_put_image(void*, std::uint8_t, std::uint32_t, std::uint32_t, std::uint16_t,
                     std::uint16_t, std::int16_t, std::int16_t, std::uint8_t, std::uint8_t,
                     std::uint32_t, const std::uint8_t*) {
  report_and_exit();
}

}  // extern "C"
