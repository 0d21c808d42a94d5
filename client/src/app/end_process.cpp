#include "app/end_process.hpp"

#include <cstdlib>

#include "app/own_console.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

namespace client::app {

void end_process(int status) {
  hold_own_console_after_failure(status);
#ifdef _WIN32
  // _Exit goes through ExitProcess, which stops the other threads wherever they are and then
  // runs every DLL's detach code on this one; a lock or wait left behind by a stopped thread
  // can hold the process there for ever. TerminateProcess runs none of it.
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
#endif
  std::_Exit(status);
}

}  // namespace client::app
