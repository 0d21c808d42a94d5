#include <gtest/gtest.h>

#include "core/console.hpp"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

namespace {

using client::core::prepare_standard_streams;

// On Windows the C runtime starts both streams in text mode, which writes "\n" as CR LF, and a
// console shows bytes in its own code page: the UTF-8 lines would arrive changed.
TEST(StandardStreams, CarryTheUtf8BytesAsWritten) {
#ifdef _WIN32
  prepare_standard_streams();
  // _setmode gives the mode it replaces: binary already.
  EXPECT_EQ(_setmode(_fileno(stdout), _O_BINARY), _O_BINARY);
  EXPECT_EQ(_setmode(_fileno(stderr), _O_BINARY), _O_BINARY);
  if (GetConsoleOutputCP() != 0) {  // a console is attached
    EXPECT_EQ(GetConsoleOutputCP(), static_cast<UINT>(CP_UTF8));
  }
#else
  GTEST_SKIP() << "the standard streams need no preparing here";
#endif
}

}  // namespace
