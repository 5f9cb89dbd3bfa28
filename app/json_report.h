// The outcome of /check and /list as one JSON object, for fleet tools that
// read a structure rather than Chinese lines in a code page they do not know.
#pragma once

#include "app/python_choice.h"
#include "app/setup_sequence.h"

#include <string>
#include <vector>

// The object of a check: {"schema": 1, "ready", "exit_code", "python":
// {"dir", "version"} or null, "path": [{"dir", "entry"}], "packages":
// [{"name", "requested", "version", "state"}], "dependencies": [{"of",
// "requirement", "state", "version"}], "lines": [...]}, keys in that order;
// `lines` are the check's lines in UTF-8.
std::string CheckJson(const CheckReport& report, int exitCode, const std::vector<std::string>& lines);

// The object of a listing: {"schema": 1, "registrations": [{"place",
// "tag", "dir", "taken", "remark"}]}.
std::string ListJson(const std::vector<RegistrationRow>& rows);
