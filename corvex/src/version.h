/*
 * Declares the functions that report the library's version and build number.
 */
#pragma once

#include <corvex/corvex_types.h>

namespace corvex {

version_s libraryVersion();
int libraryBuild();

} // namespace corvex
