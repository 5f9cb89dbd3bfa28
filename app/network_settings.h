// How pip reaches the package index on a company network: the CA
// certificates it must trust, the proxy it goes through, how long it waits.
// Each value ends up in pip's configuration through a line of the batch.
#pragma once

#include "app/command_line.h"
#include "app/setup_script.h"

#include <string>

// Why the file `absolute` cannot be the CA certificates of /cert, in a few
// words (GBK); "" when it can: a name the batch file can carry (the rule of
// /find-links), a file that can be read, a PEM certificate block in it.
// Who may write it is judged after these, by the rule of who may write.
std::string CertRefusal(const std::wstring& absolute);

// The network settings of `line` into `source`; returns the line that
// refuses one of them (GBK), or "": a certificate file that only trusted
// accounts may write (registration/who_may_write.h). /proxy takes http:// or https:// (any
// letter case), a host name or IPv4 address and a port 1 to 65535, nothing
// else; /proxy winhttp the machine's WinHTTP proxy for https, and `notice`
// the line that names it. /timeout takes 1 to 600 seconds.
std::string ChooseNetworkSettings(const CommandLine& line, PackageSource& source, std::string& notice);
