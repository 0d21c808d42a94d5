# The licence texts of everything shipped in the Windows zip and installer, in licenses/: Debian's
# copyright file of each source package the Windows build is made from (as the Linux build's
# binary packages of the same source install it on this machine), the common licence texts those
# name, Boost's licence, and a note on which is which with the LGPL's note on replacing Qt's DLLs.
set(chat_license_dir licenses)
set(chat_copyright_of
    "Qt=libqt6core6" "Qt-imageformats=qt6-image-formats-plugins" "libwebp=libwebp7"
    "OpenSSL=libssl3" "curl=libcurl4" "simdjson=libsimdjson-dev" "RE2=libre2-dev"
    "GCC-runtime=gcc-mingw-w64-base" "MinGW-w64-runtime=mingw-w64-common")
foreach(pair IN LISTS chat_copyright_of)
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 part)
  list(GET pair 1 package)
  set(file /usr/share/doc/${package}/copyright)
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "${file} is missing: the Windows packages need the copyright file of "
                        "${part} (scripts/bootstrap windows installs ${package})")
  endif()
  install(FILES ${file} DESTINATION ${chat_license_dir} RENAME ${part}.copyright)
endforeach()
foreach(license IN ITEMS Apache-2.0 GPL-2 GPL-3 LGPL-2.1 LGPL-3)
  install(FILES /usr/share/common-licenses/${license} DESTINATION ${chat_license_dir}
          RENAME ${license}.txt)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/packaging/licenses/BSL-1.0.txt DESTINATION ${chat_license_dir})

set(CHAT_QT_VERSION ${Qt6_VERSION})
set(CHAT_WINDOWS_LICENSES_NOTE ${PROJECT_BINARY_DIR}/packaging/third-party-licenses.txt)
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/third-party-licenses.txt.in
               ${CHAT_WINDOWS_LICENSES_NOTE} @ONLY)
install(FILES ${CHAT_WINDOWS_LICENSES_NOTE} DESTINATION ${chat_license_dir}
        RENAME README.txt)
