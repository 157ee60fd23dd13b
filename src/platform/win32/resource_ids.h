#pragma once
// Resource identifiers of the Windows executable, shared with its .rc file.
// Plain macros so that the resource compiler reads them too.

// The application icon (big and small images in one icon group). A build is
// re-branded by replacing icon 128, so the id stays 128. The main window
// record names the same resource (window::IDR_MAINFRAME); keep this header
// out of any file that includes window/tarnel_dlg.h, where the macro would
// rewrite that constant's name.
#define IDR_MAINFRAME 128
