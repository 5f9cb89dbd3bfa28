// Who may write a file or folder whose contents decide what runs with the
// program's rights (a certificate, an installer, a course's list, a folder
// of wheels, pip's machine-wide configuration, a directory on Path): the
// one rule for all of them. An allow-list: only SYSTEM, Administrators,
// TrustedInstaller and the account that runs the program may.
#pragma once

#include "platform/file_security.h"

#include <windows.h>

#include <string>
#include <vector>

// What the location is to the program, which decides which of its
// entries' rights count.
enum class LocationKind {
    File,        // a file read whole: replacing it matters, adding beside it does not
    Program,     // a program that is started: also what is put beside it in its folder
    ReadFolder,  // a folder every file of which is read (wheels, pip's configuration, a Path directory)
};

// What one descriptor lets others do.
struct AccessVerdict {
    bool safe = false;
    std::vector<BYTE> account;  // the SID that may write; empty when unsafe because nothing could be read
};

// The verdict on the entry at `place` for a location of `kind`, from its
// owner and DACL (`descriptor`; nullptr when they could not be read), with
// `runner` the account that runs the program. Safe when the owner and every
// allowing ACE that grants a right that counts there are SYSTEM,
// Administrators, TrustedInstaller or `runner`. For the entry itself:
// writing, appending, deleting or renaming it, changing its DACL or owner;
// for a folder read whole also adding files or folders, deleting its
// children, and those rights on the files it will hold; for a folder above,
// deleting, renaming or replacing what it holds, changing its DACL or owner.
AccessVerdict JudgeEntry(PSECURITY_DESCRIPTOR descriptor, LocationKind kind, platform::Place place, PSID runner);

struct WriteVerdict {
    bool safe = true;
    std::wstring location;  // the first entry that is not safe
    std::string account;    // who may write there (GBK), or why its security cannot be read
};

// Whether `path` (made absolute), of `kind`, is safe: the location, for a
// folder each file in it, and every folder above it up to the root of its
// drive or share, as the system reports their security. What cannot be
// read is not safe.
WriteVerdict JudgeLocation(const std::wstring& path, LocationKind kind);

// The line that names an unsafe verdict: `what`, the location, the account
// in brackets (GBK), e.g. "...普通用户可写: C:\\certs（BUILTIN\\Users）".
std::string UnsafeLocationLine(const std::string& what, const WriteVerdict& verdict);
