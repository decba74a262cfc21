#include "version.h"

namespace corvex {

// The numbers come from the build (the project version and the commit count).
version_s libraryVersion()
{
    return {CORVEX_VERSION_MAJOR, CORVEX_VERSION_MINOR, CORVEX_VERSION_REVISION};
}

int libraryBuild()
{
    return CORVEX_BUILD_NUMBER;
}

} // namespace corvex
