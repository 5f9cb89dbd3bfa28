# Writes the SHA-256 of FILE into OUTPUT as 64 lower-case hex digits: the
# digest the installer tests pin, worked out by CMake, apart from Windows.
file(SHA256 "${FILE}" digest)
file(WRITE "${OUTPUT}" "${digest}")
