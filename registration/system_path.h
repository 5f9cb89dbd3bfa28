// The installation's entries in the machine-wide Path: adding them, taking
// them out again, and what stands in front of them.
#pragma once

#include "platform/registry.h"

#include <optional>
#include <string>

// The machine Path as one run changes it, step after step: each step starts
// from the value the step before left (written, or in a dry run only worked
// out), so that a dry run says what the run would do, and a run that finds
// Path changed by someone else before it writes works again from what is
// there now.
class TSystemPath {
public:
    // With `whatIf` nothing is written: the steps only work out the value.
    explicit TSystemPath(bool whatIf) noexcept;

    // Appends `directory` (ANSI) unless it is already an entry, announces the
    // change and writes one console line saying what happened, then a
    // warning when ordinary users may write to the directory. Returns true
    // when the directory is (or would be) an entry afterwards. Raises
    // ERegistryException when Path has another type than a string, or
    // cannot be written.
    bool Add(const std::string& directory);

    // Takes every entry that is `directory` out and announces the change, or
    // says that there is none (nothing written then). Returns true when the
    // directory is not (or would not be) an entry afterwards. Raises
    // ERegistryException.
    bool Remove(const std::string& directory);

    // Writes a note when an entry that stands before `directory` holds a
    // python.exe: new consoles would run that one. Nothing when `directory`
    // is not an entry. Raises ERegistryException.
    void WarnAboutEarlierPython(const std::string& directory);

private:
    bool whatIf_;
    std::optional<platform::WideStringValue> value_;  // what the last step left; none: read it
};

// True when `directory` (ANSI) is an entry of the machine-wide Path, by the
// rule TSystemPath::Add judges it; false when the environment cannot be
// opened for reading. Changes nothing. Raises ERegistryException as
// TSystemPath::Add does.
bool SystemPathHasEntry(const std::string& directory);
