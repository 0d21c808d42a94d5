#pragma once

// Setting and restoring environment variables in tests, on POSIX and on Windows alike. Values are
// read the way the client reads them (core::environment_value): on Windows from the system's wide
// environment, where the C runtime's getenv would miss empty values and text outside the ANSI
// code page.

#include <cstdlib>
#include <optional>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace client::testing {

#ifdef _WIN32
// UTF-8 to UTF-16; a byte that is not part of UTF-8 becomes a lone surrogate (U+DC80 to U+DCFF),
// the one thing a Windows environment holds that is not text, so tests can store "not text".
inline std::wstring to_environment_text(const std::string& bytes) {
  std::wstring wide;
  for (std::size_t i = 0; i < bytes.size();) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    const std::size_t length = byte < 0x80         ? 1
                               : (byte >> 5) == 6  ? 2
                               : (byte >> 4) == 14 ? 3
                               : (byte >> 3) == 30 ? 4
                                                   : 0;
    const int converted = length == 0 || i + length > bytes.size()
                              ? 0
                              : MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data() + i,
                                                    static_cast<int>(length), nullptr, 0);
    if (converted <= 0) {
      wide.push_back(static_cast<wchar_t>(0xDC00 + byte));
      ++i;
      continue;
    }
    std::wstring part(static_cast<std::size_t>(converted), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, bytes.data() + i, static_cast<int>(length), part.data(),
                        converted);
    wide += part;
    i += length;
  }
  return wide;
}
#endif

// Sets `name` to `value`, or removes it when there is no value.
inline void set_env(const std::string& name, const std::optional<std::string>& value) {
#ifdef _WIN32
  const std::wstring wide_name = to_environment_text(name);
  SetEnvironmentVariableW(wide_name.c_str(), value ? to_environment_text(*value).c_str() : nullptr);
#else
  if (value) {
    setenv(name.c_str(), value->c_str(), 1);
  } else {
    unsetenv(name.c_str());
  }
#endif
}

// The value as the system holds it (on Windows: UTF-16, given back as UTF-8 with each lone
// surrogate from to_environment_text turned back into its byte), so a test can put it back.
inline std::optional<std::string> get_env(const std::string& name) {
#ifdef _WIN32
  const std::wstring wide_name = to_environment_text(name);
  SetLastError(ERROR_SUCCESS);
  const DWORD size = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
  if (size == 0) return std::nullopt;
  std::wstring wide(size, L'\0');
  wide.resize(GetEnvironmentVariableW(wide_name.c_str(), wide.data(), size));
  std::string bytes;
  for (std::size_t i = 0; i < wide.size();) {
    if (wide[i] >= 0xDC80 && wide[i] <= 0xDCFF) {
      bytes.push_back(static_cast<char>(wide[i] - 0xDC00));
      ++i;
      continue;
    }
    const std::size_t units = wide[i] >= 0xD800 && wide[i] <= 0xDBFF ? 2 : 1;
    char part[8];
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data() + i, static_cast<int>(units),
                                           part, sizeof part, nullptr, nullptr);
    bytes.append(part, static_cast<std::size_t>(length > 0 ? length : 0));
    i += units;
  }
  return bytes;
#else
  const char* value = std::getenv(name.c_str());
  return value ? std::optional<std::string>(value) : std::nullopt;
#endif
}

// Sets a variable for the life of the object and puts the old value back afterwards.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value)
      : name_(std::move(name)), old_(get_env(name_)) {
    set_env(name_, value);
  }
  ~ScopedEnv() { set_env(name_, old_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace client::testing
