#include "app/own_console.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

namespace client::app {

#ifdef _WIN32
namespace {

// A console that closes with the program: this process is the only one attached to it, and the
// standard streams are that console (not a file or a pipe a caller reads).
bool console_is_own(HANDLE input) {
  DWORD processes[2];
  if (GetConsoleProcessList(processes, 2) != 1) return false;
  DWORD mode = 0;
  return GetConsoleMode(input, &mode) != 0 &&
         GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0 &&
         GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

// True once a key goes down within `milliseconds`; other input (the mouse, focus, a resize) is
// read and passed over.
bool key_pressed_within(HANDLE input, DWORD milliseconds) {
  const ULONGLONG deadline = GetTickCount64() + milliseconds;
  FlushConsoleInputBuffer(input);  // keys typed before the failure do not count
  for (;;) {
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) return false;
    if (WaitForSingleObject(input, static_cast<DWORD>(deadline - now)) != WAIT_OBJECT_0)
      return false;
    INPUT_RECORD record;
    DWORD read = 0;
    if (!ReadConsoleInputW(input, &record, 1, &read)) return false;
    if (read == 1 && record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) return true;
  }
}

}  // namespace

void hold_own_console_after_failure(int status) {
  if (status == 0) return;
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (input == nullptr || input == INVALID_HANDLE_VALUE || !console_is_own(input)) return;
  key_pressed_within(input, 60'000);
}

#else

void hold_own_console_after_failure(int) {}

#endif

}  // namespace client::app
