#pragma once
// WebView2.h includes "EventToken.h"; mingw-w64 ships the same declarations
// (EventRegistrationToken) as <eventtoken.h>, and file names are case
// sensitive on the build machine. This forwards to it.
#include_next <eventtoken.h>
