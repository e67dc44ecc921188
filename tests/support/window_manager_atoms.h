#pragma once

namespace qvl::test
{
/** JUCE looks up the window manager's atoms (WM_PROTOCOLS and others) without
    creating them, and sets WM_PROTOCOLS on every new window unchecked: on a bare
    X server with no window manager (Xvfb in CI) the first window dies with
    BadAtom. This creates them; call it before the first window. */
void internWindowManagerAtoms();
} // namespace qvl::test
