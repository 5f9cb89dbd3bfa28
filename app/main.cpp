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
        const bool complete = RunSetup();
        platform::FlushOutput();
        // 2: the run reached its end but left something undone, so that a
        // deployment tool does not count the machine as ready.
        return complete ? 0 : 2;
    } catch (const platform::Exception& failure) {
        platform::ReportUncaughtFailure(failure);
    } catch (const std::bad_alloc&) {
        platform::ReportUncaughtFailure("EOutOfMemory", "Out of memory");
    } catch (const std::exception& failure) {
        platform::ReportUncaughtFailure("Exception", failure.what());
    }
    return 1;
}
