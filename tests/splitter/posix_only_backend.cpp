// The POSIX backend on the calls that every POSIX system has, as it builds beyond Linux. The
// Linux-only names are poisoned before the backend is compiled, so that a use of one outside
// the backend's Linux branches fails this build instead of a user's on another system.

#include "splitter/platform.h"

#include "splitter/error.h"
#include "splitter/text.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#undef RENAME_NOREPLACE
#pragma GCC poison renameat2 RENAME_NOREPLACE

#define DOCSPLITTER_POSIX_ONLY 1
#include "splitter/platform/posix.cpp"
