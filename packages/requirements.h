// A requirements file that names a course's packages: the form pip's own
// files use, restricted to what can be checked after the batch and to what
// leaves the package source to the command line.
#pragma once

#include "packages/marker.h"
#include "packages/package_set.h"

#include <string>
#include <string_view>
#include <vector>

// The largest file accepted, in bytes.
constexpr size_t kLargestRequirementsFile = 64 * 1024;

// The largest list pip is given, all files included, in bytes of the copy.
constexpr size_t kLargestRequirementsList = 1024 * 1024;

// The most levels of files included below the one the command line names.
constexpr size_t kDeepestInclude = 10;

// One line of a file that counts: a requirement, or a file to read in its
// place.
struct RequirementsLine {
    size_t number = 0;        // in its file, from 1
    std::string text;         // the line without comment and outer blanks, as pip reads it
    std::string include;      // the file that "-r" names, as written; "" for a requirement
    Requirement requirement;  // a requirement's project and what it asks for
    std::string marker;       // its environment marker, after ";" and without outer blanks; "" for none
};

struct RequirementsFileLines {
    std::vector<RequirementsLine> lines;  // in the file's order
    std::string refusal;                  // why the file cannot be used (GBK); "" when it can
};

// The refusal of line `number` for `reason`: "第 N 行: <reason>".
std::string LineFault(size_t number, const std::string& reason);

// The lines of the bytes of one file: UTF-8 (a BOM allowed) or ASCII,
// lines ended by LF or CR LF, at most kLargestRequirementsFile bytes; blank
// lines and comments ("#" at a line's start or after a blank) skipped; each
// other line either "-r FILE", "--requirement FILE" or "--requirement=FILE",
// or a project name, optionally extras ("[a,b]") and version clauses ("==",
// "!=", ">=", "<=", ">", "<", "~=", "===" and a version, "==" and "!=" also
// with a final ".*") joined by ",", and optionally ";" and an environment
// marker that some installation can decide. A refusal names the first line that
// breaks a rule ("第 N 行: ...") or the file's own fault; the lines are then
// not to be used. A file without any line is no fault here: it may be one
// that another includes.
RequirementsFileLines ParseRequirementsFile(std::string_view bytes);

// The requirements of the lines, for the check of an installation in
// `environment`: those whose marker does not apply to it left out, one
// for each project in the order of its first line, named as that line
// names it, with the extras and clauses of all its lines together, as pip
// takes them. A marker not decided there (a Python whose version is not
// known) counts as applying: the check then looks for the project.
std::vector<Requirement> CheckedRequirements(const std::vector<RequirementsLine>& lines,
                                             const MarkerEnvironment& environment);
