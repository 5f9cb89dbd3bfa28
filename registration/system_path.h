// The installation's entries in the machine-wide Path: adding them, taking
// them out again, and what stands in front of them.
#pragma once

#include <string>

// Appends `directory` (ANSI) to the machine-wide Path unless it is already
// an entry, announces the change and writes one console line saying what
// happened, then a warning when ordinary users may write to the directory.
// With `whatIf` the same lines are written but nothing is changed. Returns
// true when the directory is (or would be) an entry of Path afterwards.
// Raises ERegistryException when Path has another type than a string, or
// cannot be read or written.
bool AddToSystemPath(const std::string& directory, bool whatIf);

// Takes every entry that is `directory` out of the machine-wide Path and
// announces the change, or says that there is none; nothing is written when
// there is none, nor with `whatIf`. Returns true when the directory is not
// (or would not be) an entry afterwards. Raises ERegistryException.
bool RemoveFromSystemPath(const std::string& directory, bool whatIf);

// Writes a note when an entry of the machine-wide Path that stands before
// `directory` holds a python.exe: new consoles would run that one. Nothing
// when `directory` is not an entry. Raises ERegistryException.
void WarnAboutEarlierPython(const std::string& directory);

// True when `directory` (ANSI) is an entry of the machine-wide Path, by the
// rule AddToSystemPath judges it; false when the environment cannot be
// opened for reading. Changes nothing. Raises ERegistryException as
// AddToSystemPath does.
bool SystemPathHasEntry(const std::string& directory);
