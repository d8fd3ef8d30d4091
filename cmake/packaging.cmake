# The release package of a Windows build: a zip of the two programs and the usage text,
# and an NSIS installer of the same files with a Start-menu entry for the program; the
# 64-bit build's installer is a 64-bit program that installs into the 64-bit Program
# Files and offers Orvaldin under "Open with" for .exe and .dll files.
# `cpack -G "ZIP;NSIS"` in the build folder makes both; scripts/package.sh is the one
# command for it.

# The programs sit side by side at the top of the package, as the user runs them.
install(TARGETS Orvaldin orvaldin-dump RUNTIME DESTINATION .)
# The usage text: docs/USAGE.txt.in in both languages, then the dump's option reference
# as docs/dump.md holds it, which a test keeps equal to what `orvaldin-dump --help`
# prints; with Windows line ends, which every Notepad shows as lines. Made again when
# either document changes.
set(dump_doc ${PROJECT_SOURCE_DIR}/docs/dump.md)
file(READ ${dump_doc} dump_text)
set(help_fence "```text\nusage: orvaldin-dump")
string(FIND "${dump_text}" "${help_fence}" help_start)
if(help_start EQUAL -1)
  message(FATAL_ERROR "${dump_doc} has no block that begins with ${help_fence}")
endif()
# Past the fence's own line.
string(LENGTH "```text\n" fence_line)
math(EXPR help_start "${help_start} + ${fence_line}")
string(SUBSTRING "${dump_text}" ${help_start} -1 help_text)
# Up to the end of the block's last line, which configure_file ends as the template's.
string(FIND "${help_text}" "\n```" help_end)
string(SUBSTRING "${help_text}" 0 ${help_end} help_text)
# configure_file ends the template's lines as asked, but not those inside a value.
string(REPLACE "\n" "\r\n" ORVALDIN_DUMP_HELP "${help_text}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${dump_doc})
set(ORVALDIN_USAGE_TEXT ${PROJECT_BINARY_DIR}/USAGE.txt)
configure_file(${PROJECT_SOURCE_DIR}/docs/USAGE.txt.in ${ORVALDIN_USAGE_TEXT} @ONLY
               NEWLINE_STYLE WIN32)
install(FILES ${ORVALDIN_USAGE_TEXT} DESTINATION .)

# Values reach CPack as written here, backslashes and quotes of the installer's commands
# included, with no second round of escaping.
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_PACKAGE_NAME Orvaldin)
set(CPACK_PACKAGE_VENDOR example.org)
set(CPACK_PACKAGE_CONTACT "orvaldin@example.org")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://orvaldin.example.org/")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Inspects PE32 and PE32+ images and lists processes")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(ORVALDIN_PACKAGE_ARCH win64)
else()
  set(ORVALDIN_PACKAGE_ARCH win32)
endif()
# CPack's module reuses CPACK_PACKAGE_FILE_NAME for the source package, so the test takes
# the name from here.
set(ORVALDIN_PACKAGE_NAME Orvaldin-${PROJECT_VERSION}-${ORVALDIN_PACKAGE_ARCH})
set(CPACK_PACKAGE_FILE_NAME ${ORVALDIN_PACKAGE_NAME})
set(CPACK_PACKAGE_INSTALL_DIRECTORY Orvaldin)
# One key for every version, so that a newer installer finds and removes an older one.
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Orvaldin)
set(CPACK_RESOURCE_FILE_README ${ORVALDIN_USAGE_TEXT})
# The build is not stripped (the static runtime brings its debug sections); the package is.
set(CPACK_STRIP_FILES ON)
# Strip writes the time into the image header; one time for the whole cpack run keeps the
# zip's programs and the installer's the same bytes.
set(ORVALDIN_PACKAGE_TIME ${PROJECT_BINARY_DIR}/CPackPackageTime.cmake)
file(WRITE ${ORVALDIN_PACKAGE_TIME} [[
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  string(TIMESTAMP now "%s" UTC)
  set(ENV{SOURCE_DATE_EPOCH} ${now})
endif()
]])
set(CPACK_PROJECT_CONFIG_FILE ${ORVALDIN_PACKAGE_TIME})
set(CPACK_GENERATOR "ZIP;NSIS")

# The installer: per machine under Program Files, one Start-menu folder with the program
# and the usage text, and an uninstaller that removes what it installed. The package name
# is also the name of that folder.
set(CPACK_NSIS_PACKAGE_NAME Orvaldin)
set(CPACK_NSIS_DISPLAY_NAME "Orvaldin ${PROJECT_VERSION}")
set(CPACK_NSIS_INSTALLED_ICON_NAME Orvaldin.exe)
set(CPACK_NSIS_CONTACT ${CPACK_PACKAGE_CONTACT})
set(CPACK_NSIS_URL_INFO_ABOUT ${CPACK_PACKAGE_HOMEPAGE_URL})
set(CPACK_PACKAGE_EXECUTABLES Orvaldin Orvaldin)
# The programs stand at the top of the installation, not in bin/ where the shortcut and
# the finish page would otherwise look for them.
set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
set(CPACK_NSIS_MENU_LINKS USAGE.txt Usage)
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_NSIS_UNINSTALL_NAME Uninstall)
set(CPACK_NSIS_MUI_FINISHPAGE_RUN Orvaldin.exe)
# The project states no licence, so the installer asks the user to accept none.
set(CPACK_NSIS_IGNORE_LICENSE_PAGE ON)
# The program's own icon, drawn into the build folder by res/.
set(CPACK_NSIS_MUI_ICON ${PROJECT_BINARY_DIR}/res/orvaldin.ico)
set(CPACK_NSIS_MUI_UNIICON ${PROJECT_BINARY_DIR}/res/orvaldin.ico)

if(ORVALDIN_PACKAGE_ARCH STREQUAL win64)
  # A 64-bit installer sees the 64-bit Program Files and registry as they are, with no
  # redirection to their 32-bit views.
  # In a 64-bit installer $PROGRAMFILES is the 64-bit folder; this NSIS's $PROGRAMFILES64
  # gives the 32-bit one there.
  set(CPACK_NSIS_DEFINES "Target amd64-unicode")
  set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES")
  set(CPACK_NSIS_DISPLAY_NAME "Orvaldin ${PROJECT_VERSION} (64-bit)")
  # "Open with": the program as an application for .exe and .dll files, which the shell
  # starts with the file's path as its one argument. The shell is told that the
  # associations changed; the uninstaller removes the entries again.
  set(open_with "Software\\Classes\\Applications\\Orvaldin.exe")
  set(CPACK_NSIS_EXTRA_INSTALL_COMMANDS "
    WriteRegStr HKLM '${open_with}' 'FriendlyAppName' 'Orvaldin'
    WriteRegStr HKLM '${open_with}\\shell\\open\\command' '' '\"$INSTDIR\\Orvaldin.exe\" \"%1\"'
    WriteRegStr HKLM '${open_with}\\SupportedTypes' '.exe' ''
    WriteRegStr HKLM '${open_with}\\SupportedTypes' '.dll' ''
    WriteRegStr HKLM 'Software\\Classes\\.exe\\OpenWithList\\Orvaldin.exe' '' ''
    WriteRegStr HKLM 'Software\\Classes\\.dll\\OpenWithList\\Orvaldin.exe' '' ''
    System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'")
  set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS "
    DeleteRegKey HKLM '${open_with}'
    DeleteRegKey HKLM 'Software\\Classes\\.exe\\OpenWithList\\Orvaldin.exe'
    DeleteRegKey HKLM 'Software\\Classes\\.dll\\OpenWithList\\Orvaldin.exe'
    System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'")
endif()

include(CPack)

if(BUILD_TESTING)
  add_subdirectory(${PROJECT_SOURCE_DIR}/tests/package ${PROJECT_BINARY_DIR}/tests/package)
endif()
