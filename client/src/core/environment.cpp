#include "core/environment.hpp"

#include <algorithm>
#include <cstdlib>
#include <unordered_map>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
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

// The environment is kept in UTF-16 there; the ANSI calls would turn UTF-8 into the code page.
std::wstring wide(std::string_view text) {
  if (text.empty()) return {};
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

std::string narrow(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                      nullptr, nullptr);
  return out;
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
    visit(narrow(text.substr(0, equals)), narrow(text.substr(equals + 1)));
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
  std::string key(name);
#ifdef _WIN32
  std::transform(key.begin(), key.end(), key.begin(),
                 [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
#endif
  return key;
}

std::optional<std::string> environment_value(const std::string& name) {
  if (!is_variable_name(name)) return std::nullopt;
#ifdef _WIN32
  const std::wstring wide_name = wide(name);
  // The size with its terminator: 1 for a variable that is set and empty, 0 when unset.
  const DWORD size = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
  if (size == 0) return std::nullopt;
  std::wstring value(size, L'\0');
  const DWORD length = GetEnvironmentVariableW(wide_name.c_str(), value.data(), size);
  if (length >= size) return std::nullopt;  // changed meanwhile
  value.resize(length);
  return narrow(value);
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
    // The C runtime removes a variable whose value is empty; the system keeps it set and empty,
    // and every reader here asks the system.
    if (value.empty())
      SetEnvironmentVariableW(wide(name).c_str(), L"");
    else
      _wputenv_s(wide(name).c_str(), wide(value).c_str());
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
