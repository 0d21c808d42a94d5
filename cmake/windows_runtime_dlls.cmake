# Install-time script: copies into the install folder every DLL that client.exe and its plugins
# load, found by reading their import tables, except Windows' own.
# In: CHAT_OBJDUMP, CHAT_STRIP, CHAT_EXECUTABLE, CHAT_PLUGINS (list), CHAT_DLL_DIRS (list).
# When installing stripped (CPACK_STRIP_FILES, `cmake --install --strip`), which reaches only what
# install(TARGETS) installs, the DLLs and the plugins are stripped here.
#
# CMake looks an import up by its lower-cased name (Windows ignores case), which on Debian's
# case-sensitive disk misses Qt6Core.dll and its kind: whatever it leaves unresolved is looked up
# again here without regard to case, and the DLLs found that way are read in turn.
set(CMAKE_GET_RUNTIME_DEPENDENCIES_PLATFORM windows+pe)
set(CMAKE_GET_RUNTIME_DEPENDENCIES_TOOL objdump)
set(CMAKE_GET_RUNTIME_DEPENDENCIES_COMMAND "${CHAT_OBJDUMP}")

# Every DLL in the folders, by lower-cased name.
set(known_names)
foreach(dir IN LISTS CHAT_DLL_DIRS)
  file(GLOB candidates LIST_DIRECTORIES false "${dir}/*.dll")
  foreach(candidate IN LISTS candidates)
    cmake_path(GET candidate FILENAME name)
    string(TOLOWER "${name}" lower)
    if(NOT DEFINED "dll_${lower}")
      set("dll_${lower}" "${candidate}")
      list(APPEND known_names "${lower}")
    endif()
  endforeach()
endforeach()

set(found)
set(to_read_executables "${CHAT_EXECUTABLE}")
set(to_read_libraries ${CHAT_PLUGINS})
while(to_read_executables OR to_read_libraries)
  set(arguments)
  if(to_read_executables)
    list(APPEND arguments EXECUTABLES ${to_read_executables})
  endif()
  if(to_read_libraries)
    list(APPEND arguments LIBRARIES ${to_read_libraries})
  endif()
  file(GET_RUNTIME_DEPENDENCIES ${arguments}
    RESOLVED_DEPENDENCIES_VAR resolved
    UNRESOLVED_DEPENDENCIES_VAR unresolved
    DIRECTORIES ${CHAT_DLL_DIRS}
    PRE_EXCLUDE_REGEXES [[^(api|ext)-ms-]])
  set(to_read_executables)
  set(to_read_libraries)
  # (list(FIND), not if(IN_LIST): an install script runs under the oldest policies.)
  foreach(dll IN LISTS resolved)
    list(FIND found "${dll}" at)
    if(at EQUAL -1)
      list(APPEND found "${dll}")
    endif()
  endforeach()
  # What is still unresolved and not in the folders is Windows' own (kernel32.dll and the like).
  foreach(name IN LISTS unresolved)
    string(TOLOWER "${name}" lower)
    if(DEFINED "dll_${lower}")
      list(FIND found "${dll_${lower}}" at)
      if(at EQUAL -1)
        list(APPEND found "${dll_${lower}}")
        list(APPEND to_read_libraries "${dll_${lower}}")
      endif()
    endif()
  endforeach()
endwhile()

file(INSTALL ${found} DESTINATION "${CMAKE_INSTALL_PREFIX}")

if(CMAKE_INSTALL_DO_STRIP AND CHAT_STRIP)
  file(GLOB_RECURSE shipped LIST_DIRECTORIES false "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/*.dll")
  foreach(dll IN LISTS shipped)
    execute_process(COMMAND "${CHAT_STRIP}" --strip-unneeded "${dll}" COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
endif()
