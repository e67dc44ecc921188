#include "tests/support/window_manager_atoms.h"

#include <X11/Xlib.h>

#include <initializer_list>

namespace qvl::test
{
// The connection stays open for the life of the process: Xvfb forgets its atoms
// when its last client leaves.
void internWindowManagerAtoms()
{
    static Display* const display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return;

    for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING",
                              "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE",
                              "_NET_WM_STATE_HIDDEN" })
        XInternAtom (display, name, False);
    XSync (display, False);
}
} // namespace qvl::test
