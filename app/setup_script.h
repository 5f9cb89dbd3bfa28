// The setup script: the fixed commands the batch file runs.
#pragma once

// The package-index mirror pip is pointed at, fixed by the build
// (an https:// address ending in "/simple/").
extern const char PackageIndexUrl[];

// Seven lines, each ended by CR LF: point pip at the mirror, upgrade pip,
// install the packages and show the pinned ones.
extern const char SetupCommands[];
