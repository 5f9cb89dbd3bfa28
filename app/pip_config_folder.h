// pip's machine-wide configuration folder, %ProgramData%\pip: pip reads the
// pip.ini there on every line of the batch, whatever account runs it, and
// ordinary users may create folders in C:\ProgramData.
#pragma once

#include <string>

// The access list the folder is made with when it is missing: owned by
// Administrators, inheriting nothing, full control for SYSTEM and
// Administrators, read for Users, passed on to what is made inside.
extern const wchar_t kPipConfigFolderAccess[];

struct PipConfigFolder {
    std::wstring path;     // the folder, absolute
    bool missing = false;  // to be made before the batch is written
    std::string refusal;   // the line that refuses the run (GBK); "" when it may go on
};

// The folder as it stands: missing, safe by the rule of who may write (it,
// each file in it, every folder above), or refused.
PipConfigFolder JudgePipConfigFolder();

// Makes `folder` with kPipConfigFolderAccess when it is still missing;
// when someone made it meanwhile, judges it again. Returns the line that
// refuses it (GBK), or "". Raises EInOutError when it cannot be made.
std::string MakePipConfigFolder(const std::wstring& folder);
