# The release: `cmake --build build --target package` makes
# pysetup-<version>-win32.zip with the folder pysetup-<version>-win32:
# pysetup.exe, the README with the documents it links to (docs/,
# CHANGES.md), the example course file and SHA256SUMS, the exe's digest
# in the format `sha256sum -c` reads.

# The documents, the history of figures and the example course file,
# relative to the sources and to the folder alike, so that the README's
# links resolve in the unpacked release too.
set(PYSETUP_DOCUMENTS README.md docs/deployment.md docs/reference.md docs/development.md CHANGES.md
    examples/scrapy-course.txt)
install(TARGETS pysetup RUNTIME DESTINATION .)
foreach(document IN LISTS PYSETUP_DOCUMENTS)
    get_filename_component(folder "${document}" DIRECTORY)
    install(FILES ${PROJECT_SOURCE_DIR}/${document} DESTINATION ./${folder})
endforeach()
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
# The files in one folder named as the archive, the folder that
# unpacking gives and the playbook's pysetup_release names; SHA256SUMS
# names the exe beside it.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
include(CPack)
