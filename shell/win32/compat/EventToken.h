// The WebView2 SDK's header includes <EventToken.h> in the case of the Windows SDK; mingw-w64 ships
// the same header in lower case, and the cross build's file system tells the two apart.
#pragma once
#include <eventtoken.h>
