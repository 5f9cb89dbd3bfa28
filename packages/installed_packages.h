// What an installation holds: the distributions in its site-packages, found
// as Python's own importlib.metadata finds them there by name.
#pragma once

#include "packages/package_set.h"
#include "platform/folder_reading.h"

#include <string>
#include <string_view>
#include <vector>

// One installed distribution, name and version as its metadata writes them
// (UTF-8).
struct Distribution {
    std::string name;
    std::string version;
    std::vector<std::string> requires = {};  // its Requires-Dist values, in order
};

// What the header of a metadata file (RFC 822 fields up to the first empty
// line) says so far.
struct MetadataHeader {
    std::string name;     // the first Name field, trimmed; "" when none
    std::string version;  // the first Version field, trimmed; "" when none
    std::vector<std::string> requires;  // every Requires-Dist field, trimmed, its continuation lines joined by a blank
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

// The requirements of an egg-info's requires.txt as importlib.metadata
// gives them: each line of a "[extra]" section with '; extra == "extra"'
// after it, of a "[extra:marker]" or "[:marker]" section with the marker
// (in parentheses when an extra goes with it) and that; blank lines and
// "#" comments passed over.
std::vector<std::string> EggRequirements(std::string_view text);

// Where distributions are found by project.
class DistributionSource {
public:
    // The distributions of `project` (as CanonicalName gives it); the
    // reference holds as long as the source does.
    virtual const std::vector<Distribution>& Find(const std::string& project) = 0;

protected:
    ~DistributionSource() = default;
};

// A site-packages folder, listed once and looked up by project; the
// metadata of a project's entries is read when the project is first asked
// for, and only then, each file once.
class TSitePackages : public DistributionSource {
public:
    // A folder that is not there holds nothing. `reader` lists it and opens
    // its files, and must outlive this object.
    explicit TSitePackages(const std::wstring& folder, platform::FolderReader& reader = platform::FileSystem());

    // The distributions of `project` (as CanonicalName gives it), in the
    // order the folder lists them, as importlib.metadata finds them by name:
    // an entry whose metadata file is missing or unreadable, or whose header
    // lacks Name or Version, is passed over. With their requirements: the
    // Requires-Dist fields; for an egg-info folder whose PKG-INFO has none,
    // the requires.txt beside it.
    const std::vector<Distribution>& Find(const std::string& project) override;

private:
    struct Entry {
        std::string project;
        std::wstring name;
        bool directory;
        size_t listed;  // its place in the folder's order
    };
    // The entries of one project, read or not yet.
    struct Project {
        size_t first;  // in entries_
        size_t end;
        bool read = false;
        std::vector<Distribution> found;
    };
    std::wstring folder_;
    platform::FolderReader& reader_;
    std::vector<Entry> entries_;    // by project, each project's in the folder's order
    std::vector<Project> projects_;  // in the order of entries_
};
