#include "core/environment.hpp"

#include <algorithm>
#include <cstdlib>
#include <cwchar>
#include <unordered_map>

#ifdef _WIN32
#include <stdlib.h>  // _environ, _wenviron, _wgetenv
#include <windows.h>
#include <winternl.h>  // UNICODE_STRING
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

// The functions of ntdll that own the environment block: the system replaces a block only as a
// whole, so the one way to install many variables at once is a block of its own allocator, from
// RtlCreateEnvironment, filled here and made current.
struct BlockFunctions {
  using Create = LONG(WINAPI*)(BOOLEAN, PWSTR*);
  using SetVariable = LONG(WINAPI*)(PWSTR*, UNICODE_STRING*, UNICODE_STRING*);
  using SetCurrent = void(WINAPI*)(PWSTR, PWSTR*);
  Create create = nullptr;
  SetVariable set_variable = nullptr;
  SetCurrent set_current = nullptr;
};

template <class Function>
Function ntdll_function(const char* name) {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  if (ntdll == nullptr) return nullptr;
  // (Through a function type without parameters, which GCC lets any function pointer become.)
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(ntdll, name)));
}

std::optional<BlockFunctions> block_functions() {
  BlockFunctions functions{ntdll_function<BlockFunctions::Create>("RtlCreateEnvironment"),
                           ntdll_function<BlockFunctions::SetVariable>("RtlSetEnvironmentVariable"),
                           ntdll_function<BlockFunctions::SetCurrent>("RtlSetCurrentEnvironment")};
  if (!functions.create || !functions.set_variable || !functions.set_current) return std::nullopt;
  return functions;
}

// A block from the system's allocator with room for `characters`: an empty one grown by filler
// variables of the largest size a variable may have, a few dozen steps for the largest `.env`.
PWSTR system_block_with_room(const BlockFunctions& functions, std::size_t characters) {
  PWSTR block = nullptr;
  if (functions.create(FALSE, &block) != 0 || block == nullptr) return nullptr;
  std::wstring filler(32000, L'x');
  std::size_t held = 1;  // the block's closing NUL
  for (int i = 0; held < characters; ++i) {
    std::wstring name = L"~" + std::to_wstring(i);
    UNICODE_STRING name_string{static_cast<USHORT>(name.size() * sizeof(wchar_t)),
                               static_cast<USHORT>(name.size() * sizeof(wchar_t)), name.data()};
    UNICODE_STRING value_string{static_cast<USHORT>(filler.size() * sizeof(wchar_t)),
                                static_cast<USHORT>(filler.size() * sizeof(wchar_t)),
                                filler.data()};
    if (functions.set_variable(&block, &name_string, &value_string) != 0) return nullptr;
    held += name.size() + 1 + filler.size() + 1;
  }
  return block;
}

// The system's block with `entries` ("NAME=value", names it lacks) after its own, made current
// in one step; variable by variable where ntdll offers no way.
void add_to_system_block(const std::vector<std::wstring>& entries) {
  std::wstring text;
  if (wchar_t* current = GetEnvironmentStringsW(); current != nullptr) {
    const wchar_t* end = current;
    while (*end != L'\0')
      end += std::wcslen(end) + 1;
    // "=C:=C:\\" and the like included: the system keeps them.
    text.assign(current, static_cast<std::size_t>(end - current));
    FreeEnvironmentStringsW(current);
  }
  for (const std::wstring& entry : entries) {
    text += entry;
    text += L'\0';
  }
  text += L'\0';
  const auto functions = block_functions();
  if (PWSTR block = functions ? system_block_with_room(*functions, text.size()) : nullptr) {
    std::copy(text.begin(), text.end(), block);
    PWSTR previous = nullptr;  // kept: it may live inside the process's start-up parameters
    functions->set_current(block, &previous);
    return;
  }
  for (const std::wstring& entry : entries) {
    const auto equals = entry.find(L'=');
    SetEnvironmentVariableW(entry.substr(0, equals).c_str(), entry.c_str() + equals + 1);
  }
}

// The C runtime's narrow and wide tables, each a new one of its old entries and `entries`, built
// with its own allocator (malloc, one string per entry) as its _putenv expects to find them. The
// old tables are left as they are: the first may be one block from the runtime's start-up.
template <class Char>
Char** runtime_table(Char** old, const std::vector<std::basic_string<Char>>& added) {
  std::size_t count = 0;
  while (old != nullptr && old[count] != nullptr)
    ++count;
  auto** table = static_cast<Char**>(std::malloc((count + added.size() + 1) * sizeof(Char*)));
  if (table == nullptr) return nullptr;
  const auto copy = [](const Char* text, std::size_t length) {
    auto* out = static_cast<Char*>(std::malloc((length + 1) * sizeof(Char)));
    if (out != nullptr) std::copy(text, text + length + 1, out);
    return out;
  };
  std::size_t at = 0;
  for (std::size_t i = 0; i < count; ++i)
    if (Char* entry = copy(old[i], std::char_traits<Char>::length(old[i]))) table[at++] = entry;
  for (const auto& entry : added)
    if (Char* text = copy(entry.c_str(), entry.size())) table[at++] = text;
  table[at] = nullptr;
  return table;
}

void add_to_runtime_tables(const std::vector<std::wstring>& entries) {
  // The wide table is made on first use, from the system's block once the runtime has seen
  // nothing else: made now, so it is not later made from a block that already has the entries.
  (void)_wgetenv(L"PATH");
  std::vector<std::string> narrow_entries;  // in the ANSI code page, as the runtime keeps them
  narrow_entries.reserve(entries.size());
  for (const std::wstring& entry : entries) {
    const int size = static_cast<int>(entry.size());
    const int length =
        WideCharToMultiByte(CP_ACP, 0, entry.data(), size, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(std::max(length, 0)), '\0');
    WideCharToMultiByte(CP_ACP, 0, entry.data(), size, text.data(), length, nullptr, nullptr);
    narrow_entries.push_back(std::move(text));
  }
  if (wchar_t** wide = runtime_table(_wenviron, entries)) _wenviron = wide;
  if (char** narrow = runtime_table(_environ, narrow_entries)) _environ = narrow;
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

// Adds every fresh variable at once, to both copies of the environment a Windows process has:
// the system's block (GetEnvironmentVariableW, libcurl, child processes) and the C runtime's
// tables (getenv, _wgetenv: Qt, OpenSSL). Setting them one by one costs a walk and a copy of the
// whole environment per variable in each (16 000 variables took two minutes under wine).
void add_environment_variables(const std::vector<std::pair<std::string, std::string>>& fresh) {
  std::vector<std::wstring> entries;
  entries.reserve(fresh.size());
  for (const auto& [name, value] : fresh) {
    const auto wide_name = widen(name);
    const auto wide_value = widen(value);
    if (!wide_name || !wide_value) continue;  // not UTF-8: no such text in a Windows environment
    entries.push_back(*wide_name + L'=' + *wide_value);
  }
  if (entries.empty()) return;
  add_to_system_block(entries);
  add_to_runtime_tables(entries);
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
