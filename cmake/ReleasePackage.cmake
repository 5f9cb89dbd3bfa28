# The release: `cmake --build build --target package` makes
# pysetup-<version>-win32.zip with the folder pysetup-<version>-win32:
# pysetup.exe, the README and SHA256SUMS,
# the exe's digest in the format `sha256sum -c` reads.

install(TARGETS pysetup RUNTIME DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)
# Hashed where it was installed, so the digest is that of the copy packed.
install(CODE [[
    set(staged "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
    file(SHA256 "${staged}/pysetup.exe" digest)
    file(WRITE "${staged}/SHA256SUMS" "${digest}  pysetup.exe\n")
]])

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME pysetup)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME pysetup-${PROJECT_VERSION}-win32)
# The three files in one folder named as the archive, the folder that
# unpacking gives and the playbook's pysetup_release names; SHA256SUMS
# names the exe beside it.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
include(CPack)
