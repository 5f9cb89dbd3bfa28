// A requirements file that names a course's packages: the form pip's own
// files use, restricted to what can be checked after the batch and
// written into a batch file safely.
#pragma once

#include "packages/package_set.h"

#include <string>
#include <string_view>
#include <vector>

// The largest file accepted, in bytes.
constexpr size_t kLargestRequirementsFile = 64 * 1024;

struct RequirementsList {
    std::vector<std::string> written;       // each requirement as the file writes it, without comment and outer blanks
    std::vector<Requirement> requirements;  // the same ones in the same order, as the check reads them
    std::string refusal;                    // why the file cannot be used (GBK); "" when it can
};

// The requirements in the bytes of a file: UTF-8 (a BOM allowed) or ASCII,
// lines ended by LF or CR LF, at most kLargestRequirementsFile bytes; blank
// lines and comments ("#" at a line's start or after a blank) skipped; each
// other line a project name, optionally extras ("[a,b]") and version
// clauses ("==", ">=", "<=", ">", "<", "~=" and a version, "==" also with a
// final ".*") joined by ",". A refusal names the first line that breaks a
// rule ("第 N 行: ...") or the file's own fault; the lists are then not
// to be used.
RequirementsList ParseRequirements(std::string_view bytes);
