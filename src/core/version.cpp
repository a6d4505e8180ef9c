// The program's version as the update check and the installed-version marker read it. It is the
// only definition in its object, built on its own: the build names the version
// (BOOTHDESK_RELEASE_VERSION), and a program linked with another object of this file in front of the
// libraries (the tests' next release of the booth) carries that object's version.
#include "core/auto_update.h"
#include "core/install.h"

#ifndef BOOTHDESK_RELEASE_VERSION
#error "BOOTHDESK_RELEASE_VERSION names the version this file is built for"
#endif

namespace install {
const std::string_view kVersion = BOOTHDESK_RELEASE_VERSION;
}

namespace auto_update {
const std::string_view kCurrentVersion = BOOTHDESK_RELEASE_VERSION;
}
