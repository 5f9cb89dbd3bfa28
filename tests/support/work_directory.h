// A directory of a test's own, made new for each test and removed name by
// name afterwards. Under Wine a Unix symbolic link is an ordinary file name
// to Windows programs: deleting it deletes what it leads to and leaves the
// link, which then leads nowhere and is no longer listed, so its directory
// cannot be removed. Renaming another file over the name replaces the link
// itself; that is how every file name here is removed.
#pragma once

#include <string>
#include <vector>

namespace test_support {

// Creates `parent` + `stem` + "-N" for the smallest N that is not taken and
// returns it, so that nothing an earlier test left behind is in it. Throws
// std::runtime_error when it cannot.
std::string CreateNewDirectory(const std::string& parent, const std::string& stem);

// Puts an empty file of our own in place of the file name `path` (a file, a
// hard or symbolic link, also one that leads nowhere) and deletes it; what
// a link led to is left alone. Returns "" when the name is gone, else why not.
std::string RemoveFileName(const std::string& path);

// Removes `directory` and everything in it, links as names, never entering
// a link to a directory. Returns what is left, one line each with the
// reason; empty when `directory` no longer exists.
std::vector<std::string> RemoveTree(const std::string& directory);

}  // namespace test_support
