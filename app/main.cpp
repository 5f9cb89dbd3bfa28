#include "app/setup_sequence.h"
#include "platform/console.h"
#include "platform/errors.h"
#include "platform/failure_report.h"
#include "platform/library_search.h"

#include <exception>
#include <new>

int main()
{
    // Before anything can load a DLL by name on our behalf.
    platform::RestrictLibrarySearchToSystem();
    try {
        RunSetup();
        platform::FlushOutput();
        return 0;
    } catch (const platform::Exception& failure) {
        platform::ReportUncaughtFailure(failure);
    } catch (const std::bad_alloc&) {
        platform::ReportUncaughtFailure("EOutOfMemory", "Out of memory");
    } catch (const std::exception& failure) {
        platform::ReportUncaughtFailure("Exception", failure.what());
    }
    return 1;
}
