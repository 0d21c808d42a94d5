#include "core/environment.hpp"

#include <algorithm>
#include <cstdlib>
#include <unordered_map>

#ifdef _WIN32
#include <stdlib.h>  // _wputenv_s
#include <windows.h>
#else
#include <unistd.h>
#endif
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace client::core {
namespace {

#ifdef _WIN32

// Windows keeps the environment in UTF-16. It is read and written wide, as UTF-8 here: the C
// runtime's narrow copy uses the ANSI code page (text outside it is lost) and cannot hold an
// empty value. Nothing when the text cannot be converted.
std::optional<std::wstring> widen(std::string_view text) {
  if (text.empty()) return std::wstring();
  const int size = static_cast<int>(text.size());
  const int length =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  if (length <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), length);
  return wide;
}

std::optional<std::string> narrow(std::wstring_view wide) {
  if (wide.empty()) return std::string();
  const int size = static_cast<int>(wide.size());
  const int length = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), size, nullptr,
                                         0, nullptr, nullptr);
  if (length <= 0) return std::nullopt;
  std::string text(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), size, text.data(), length,
                      nullptr, nullptr);
  return text;
}

template <class Visit>
void each_variable(Visit visit) {
  wchar_t* block = GetEnvironmentStringsW();
  if (block == nullptr) return;
  for (const wchar_t* entry = block; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
    const std::wstring_view text(entry);
    // Entries such as "=C:=C:\\" keep the current folder of each drive: no variables.
    const auto equals = text.find(L'=', 1);
    if (equals == std::wstring_view::npos) continue;
    auto name = narrow(text.substr(0, equals));
    auto value = narrow(text.substr(equals + 1));
    if (name && value) visit(std::move(*name), std::move(*value));
  }
  FreeEnvironmentStringsW(block);
}

#else

template <class Visit>
void each_variable(Visit visit) {
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const auto equals = text.find('=');
    if (equals == std::string_view::npos) continue;
    visit(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
  }
}

// Tells the leak checker that `memory` stays with the environment on purpose: a later setenv
// moves the environment to a table of glibc's own, and unsetenv drops texts without freeing.
void never_freed([[maybe_unused]] const void* memory) {
#if defined(__SANITIZE_ADDRESS__)
  __lsan_ignore_object(memory);
#endif
}

#endif

}  // namespace

bool is_variable_name(std::string_view name) {
  return !name.empty() && name.find_first_of(std::string_view("=\0", 2)) == std::string::npos;
}

std::string variable_key(std::string_view name) {
#ifdef _WIN32
  // Compared as the system compares them: in upper case.
  const auto wide_name = widen(name);
  if (!wide_name || wide_name->empty()) return std::string(name);
  std::wstring upper(wide_name->size(), L'\0');
  const int length = static_cast<int>(wide_name->size());
  if (LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide_name->data(), length, upper.data(),
                    length, nullptr, nullptr, 0) != length)
    return std::string(name);
  return narrow(upper).value_or(std::string(name));
#else
  return std::string(name);
#endif
}

std::optional<std::string> environment_value(const std::string& name) {
  if (!is_variable_name(name)) return std::nullopt;
#ifdef _WIN32
  const auto wide_name = widen(name);
  if (!wide_name) return std::nullopt;
  std::wstring value(256, L'\0');
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    const DWORD length =
        GetEnvironmentVariableW(wide_name->c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (length == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    if (length < value.size()) {  // fitted: `length` characters, an empty value included
      value.resize(length);
      break;
    }
    value.resize(length);  // too small: `length` is the size it needs
  }
  return narrow(value);  // a lone surrogate is no text: as good as unset
#else
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
#endif
}

EnvironmentSnapshot::EnvironmentSnapshot() {
  std::unordered_map<std::string, std::pair<std::string, std::string>> seen;
  each_variable([&](std::string name, std::string value) {
    // The first entry of a name is the one the system's own lookup finds.
    seen.try_emplace(variable_key(name), std::move(name), std::move(value));
  });
  sorted_.reserve(seen.size());
  for (auto& [key, entry] : seen)
    sorted_.emplace_back(key, std::move(entry.second));
  std::sort(sorted_.begin(), sorted_.end());
}

std::optional<std::string> EnvironmentSnapshot::value(const std::string& name) const {
  const std::string key = variable_key(name);
  const auto found = std::lower_bound(sorted_.begin(), sorted_.end(), key,
                                      [](const std::pair<std::string, std::string>& entry,
                                         const std::string& k) { return entry.first < k; });
  if (found == sorted_.end() || found->first != key) return std::nullopt;
  return found->second;
}

#ifdef _WIN32

void add_environment_variables(const std::vector<std::pair<std::string, std::string>>& fresh) {
  for (const auto& [name, value] : fresh) {
    const auto wide_name = widen(name);
    const auto wide_value = widen(value);
    if (!wide_name || !wide_value) continue;  // not UTF-8: no such text in a Windows environment
    SetEnvironmentVariableW(wide_name->c_str(), wide_value->c_str());
    // The C runtime's copy too (other libraries read that one), where it can hold the value: it
    // would remove a variable set empty.
    if (!wide_value->empty()) _wputenv_s(wide_name->c_str(), wide_value->c_str());
  }
}

#else

// Adds every fresh variable at once: a new table of "NAME=value" entries in place of `environ`.
// Setting them one by one costs a walk of the whole environment each (100 000 variables took
// 22 s). The table and its texts are never freed, as the environment refers to them until the
// process ends; setenv and unsetenv go on working on it.
void add_environment_variables(const std::vector<std::pair<std::string, std::string>>& fresh) {
  if (fresh.empty()) return;
  std::size_t count = 0;
  while (environ != nullptr && environ[count] != nullptr)
    ++count;
  auto* table = new char*[count + fresh.size() + 1];
  never_freed(table);
  std::copy(environ, environ + count, table);
  for (const auto& [name, value] : fresh) {
    const std::string text = name + "=" + value;
    auto* copy = new char[text.size() + 1];
    never_freed(copy);
    std::copy(text.c_str(), text.c_str() + text.size() + 1, copy);
    table[count++] = copy;
  }
  table[count] = nullptr;
  environ = table;
}

#endif

}  // namespace client::core
