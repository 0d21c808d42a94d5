# Install layout and packages. The executable is installed under a name of its own, since a
# system folder of programs cannot hold one called "client"; in the build tree it stays "client".
include(GNUInstallDirs)

set(CHAT_EXECUTABLE_NAME chat-desktop-client)
set(CHAT_PACKAGE_NAME ${CHAT_EXECUTABLE_NAME})

configure_file(${PROJECT_SOURCE_DIR}/packaging/chat-desktop-client.desktop.in
               ${PROJECT_BINARY_DIR}/packaging/${CHAT_EXECUTABLE_NAME}.desktop @ONLY)

if(WIN32 AND MINGW)
  # Built on Debian (scripts/windows), where Qt's deployment tool does not exist: one folder with
  # client.exe, the plugins the client loads in the folders Qt looks for them in beside it, and
  # every DLL these need, found by reading their import tables.
  install(TARGETS client RUNTIME DESTINATION .)
  # The WebP plugin is built apart from qtbase (scripts/windows: Qt's image formats in a prefix
  # of their own), so Qt6Gui, which looks only in its own folder, does not bring it in.
  if(NOT TARGET Qt6::QWebpPlugin)
    foreach(prefix IN LISTS CMAKE_PREFIX_PATH)
      if(EXISTS ${prefix}/lib/cmake/Qt6Gui/Qt6QWebpPluginConfig.cmake)
        set(Qt6QWebpPlugin_DIR ${prefix}/lib/cmake/Qt6Gui)
        find_package(Qt6QWebpPlugin CONFIG QUIET)
        break()
      endif()
    endforeach()
  endif()
  set(chat_plugins)
  foreach(plugin IN ITEMS platforms/QWindowsIntegrationPlugin imageformats/QGifPlugin
                          imageformats/QICOPlugin imageformats/QJpegPlugin
                          imageformats/QWebpPlugin styles/QWindowsVistaStylePlugin)
    cmake_path(GET plugin PARENT_PATH plugin_dir)
    cmake_path(GET plugin FILENAME plugin_name)
    if(TARGET Qt6::${plugin_name})
      install(FILES $<TARGET_FILE:Qt6::${plugin_name}> DESTINATION ${plugin_dir})
      list(APPEND chat_plugins $<TARGET_FILE:Qt6::${plugin_name}>)
    elseif(plugin_name STREQUAL "QWindowsIntegrationPlugin")
      message(FATAL_ERROR "Qt has no windows platform plugin: the client could not start")
    endif()
  endforeach()
  if(NOT CHAT_WINDOWS_DLL_DIRS)
    # Qt's DLLs and the compiler's runtime; scripts/windows names every dependency's folder.
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++-6.dll
                    OUTPUT_VARIABLE runtime_dll OUTPUT_STRIP_TRAILING_WHITESPACE)
    cmake_path(GET runtime_dll PARENT_PATH runtime_dir)
    set(CHAT_WINDOWS_DLL_DIRS "${QT6_INSTALL_PREFIX}/${QT6_INSTALL_BINS};${runtime_dir}")
  endif()
  set(CHAT_WINDOWS_DLL_DIRS "${CHAT_WINDOWS_DLL_DIRS}" CACHE STRING
      "Folders holding the DLLs that client.exe and its plugins load")
  cmake_path(GET CMAKE_CXX_COMPILER PARENT_PATH compiler_dir)
  find_program(CHAT_OBJDUMP NAMES ${CMAKE_OBJDUMP} x86_64-w64-mingw32-objdump
                                  objdump HINTS ${compiler_dir} REQUIRED)
  install(CODE "
    set(CHAT_OBJDUMP [[${CHAT_OBJDUMP}]])
    set(CHAT_STRIP [[${CMAKE_STRIP}]])
    set(CHAT_EXECUTABLE [[$<TARGET_FILE:client>]])
    set(CHAT_PLUGINS [[${chat_plugins}]])
    set(CHAT_DLL_DIRS [[${CHAT_WINDOWS_DLL_DIRS}]])
  ")
  install(SCRIPT ${PROJECT_SOURCE_DIR}/cmake/windows_runtime_dlls.cmake)
  install(FILES ${PROJECT_SOURCE_DIR}/client/assets/loading_image.png DESTINATION assets)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)
  include(${PROJECT_SOURCE_DIR}/cmake/windows_licenses.cmake)
elseif(WIN32)
  # Its own folder: the name cannot clash, and Qt's libraries and plugins go beside it.
  install(TARGETS client RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  qt_generate_deploy_app_script(TARGET client FILENAME_VARIABLE chat_deploy_script
                                NO_UNSUPPORTED_PLATFORM_ERROR)
  install(SCRIPT ${chat_deploy_script})
else()
  install(PROGRAMS $<TARGET_FILE:client> DESTINATION ${CMAKE_INSTALL_BINDIR}
          RENAME ${CHAT_EXECUTABLE_NAME})
  # install(PROGRAMS) never strips (install(TARGETS) would, but cannot rename): strip the copy
  # the same way when asked to, by `cmake --install --strip` or CPACK_STRIP_FILES. The debug
  # information stays in the build tree's program.
  if(CMAKE_STRIP)
    install(CODE "
      if(CMAKE_INSTALL_DO_STRIP)
        execute_process(COMMAND \"${CMAKE_STRIP}\"
          \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${CHAT_EXECUTABLE_NAME}\"
          COMMAND_ERROR_IS_FATAL ANY)
      endif()")
  endif()
endif()

# A desktop system's menu entry, icons and shared data; the Windows zip keeps its one folder.
if(NOT (WIN32 AND MINGW))
  # The loading picture, for a client started in this folder ("assets/loading_image.png" relative
  # to the working directory); elsewhere the copy compiled into the program is used.
  install(FILES ${PROJECT_SOURCE_DIR}/client/assets/loading_image.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/${CHAT_PACKAGE_NAME}/assets)
  install(FILES ${PROJECT_BINARY_DIR}/packaging/${CHAT_EXECUTABLE_NAME}.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  foreach(size 16 32 48 64 128 256)
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/icons/${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME ${CHAT_EXECUTABLE_NAME}.png)
  endforeach()
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/icons/chat-desktop-client.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
          RENAME ${CHAT_EXECUTABLE_NAME}.svg)
  # Debian's machine-readable copyright file, where a package keeps it.
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/copyright
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${CHAT_PACKAGE_NAME})
endif()

set(CPACK_PACKAGE_NAME ${CHAT_PACKAGE_NAME})
set(CPACK_PACKAGE_VENDOR "Chat client developers")
set(CPACK_PACKAGE_CONTACT "Chat client developers <chat-client@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${PROJECT_DESCRIPTION})
set(CPACK_PACKAGE_INSTALL_DIRECTORY "Chat client")
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  # The installer (`cpack -G NSIS`, scripts/windows): per user, from packaging/windows/cpack's
  # template.
  list(PREPEND CMAKE_MODULE_PATH ${PROJECT_SOURCE_DIR}/packaging/windows/cpack)
  set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY ${CHAT_PACKAGE_NAME})
  set(CPACK_NSIS_PACKAGE_NAME "Chat client")
  set(CPACK_NSIS_DISPLAY_NAME "Chat client")
  set(CPACK_NSIS_MUI_ICON ${CHAT_WINDOWS_ICON})
  set(CPACK_NSIS_MUI_UNIICON ${CHAT_WINDOWS_ICON})
  if(CHAT_WINDOWS_LICENSES_NOTE)
    set(CPACK_RESOURCE_FILE_LICENSE ${CHAT_WINDOWS_LICENSES_NOTE})
  endif()
else()
  set(CPACK_GENERATOR DEB TGZ)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
# Library dependencies come from dpkg-shlibdeps, but for libcurl, which the client loads when it
# first needs it (http/curl_on_demand.cpp); the rest the program needs at run time by name:
# WebP pictures, and fonts: a Latin one (Vera: DejaVu's Latin without its one-colour emoji), one
# for Chinese, Japanese and Korean, colour emoji, and further symbols (fontconfig falls back to
# them for the characters the first one lacks).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libcurl4 (>= 7.80), qt6-qpa-plugins, qt6-image-formats-plugins, fonts-dejavu-core | fonts-liberation2, ttf-bitstream-vera, fonts-wqy-microhei | fonts-noto-cjk, fonts-noto-color-emoji, ca-certificates")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-symbola")
include(CPack)
