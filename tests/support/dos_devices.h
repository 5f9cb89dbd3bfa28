// Drives and UNC shares that a test makes for the life of an object.
#pragma once

#include <string>
#include <vector>

namespace test_support {

// Wine names the drives and UNC servers in the prefix's dosdevices folder:
// "x:" is drive X:, "unc\server\share" is \\server\share. The directories
// made there for the life of the object are real ones, not links.
class DosDevices {
public:
    DosDevices();
    ~DosDevices();
    DosDevices(const DosDevices&) = delete;
    DosDevices& operator=(const DosDevices&) = delete;

    // Makes each missing directory of `relative` below dosdevices.
    bool Make(const std::wstring& relative);

    // A drive letter that names nothing yet, as dosdevices spells it.
    wchar_t FreeDrive() const;

private:
    std::wstring root_;
    std::vector<std::wstring> made_;
};

}  // namespace test_support
