// What an installation holds: the distributions in its site-packages, found
// as Python's own importlib.metadata finds them there by name.
#pragma once

#include "packages/package_set.h"

#include <string>
#include <string_view>
#include <vector>

// One installed distribution, name and version as its metadata writes them
// (UTF-8).
struct Distribution {
    std::string name;
    std::string version;
};

// What the header of a metadata file (RFC 822 fields up to the first empty
// line) says so far.
struct MetadataHeader {
    std::string name;     // the first Name field, trimmed; "" when none
    std::string version;  // the first Version field, trimmed; "" when none
    bool ended = false;   // the header ends within the text read
};

// Reads the header from `text`, the start of the file (`whole` when it is
// all of it). Field names are compared letter case aside; a line that
// begins with a blank continues the field before it; an empty line, or one
// that is no field, ends the header. The last line counts only when it is
// ended by LF or the file ends there.
MetadataHeader ReadMetadataHeader(std::string_view text, bool whole);

// The metadata file of the site-packages entry `name`, relative to
// site-packages: METADATA in a *.dist-info directory, PKG-INFO in a
// *.egg-info directory, a *.egg-info file itself (suffixes letter case
// aside). "" for every other entry, and for a name beginning with "~"
// (pip's leftover of an interrupted uninstall).
std::wstring MetadataFileOf(const std::wstring& name, bool directory);

// The project a metadata entry is named after, as CanonicalName gives it:
// its name up to the first "-" ("Twisted-21.2.0-py3.9.egg-info": "twisted";
// "zope_interface-6.1.dist-info": "zope-interface"). Characters outside
// ASCII become "?", which no project name holds.
std::string EntryProject(const std::wstring& name);

// The distributions in `sitePackages` of the projects `wanted` names, in
// the order the folder lists them. As importlib.metadata's lookup by name,
// only entries named after one of them are read (a site-packages may hold
// thousands); an entry whose metadata file is missing or unreadable, or
// whose header lacks Name or Version, is passed over; a folder that is not
// there holds none. Only the header of each file is read.
std::vector<Distribution> InstalledDistributions(const std::wstring& sitePackages,
                                                 const std::vector<Requirement>& wanted);
