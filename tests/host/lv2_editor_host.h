#pragma once

#include "tests/host/lilv_host.h"

#include <lv2/ui/ui.h>

#include <dlfcn.h>

#include <memory>
#include <vector>

// The plug-in's own editor as a Linux host shows it: the UI binary that the
// bundle's description names, instantiated with direct access to a running
// instance inside a window of the host's, and given time through its idle
// interface; and real mouse and key events (XTest) to work it with.

namespace qvl::test
{
class Lv2EditorWindow
{
public:
    /** Opens the editor of the plug-in's X11 UI on the display named by DISPLAY.
        On a bare X server, intern the window manager's atoms before the plug-in
        is instantiated: it opens its own connection then. */
    Lv2EditorWindow (Lv2World&, const LilvPlugin*, Lv2Instance&);
    ~Lv2EditorWindow();

    Lv2EditorWindow (const Lv2EditorWindow&) = delete;
    Lv2EditorWindow& operator= (const Lv2EditorWindow&) = delete;

    /** Lets the UI handle the events waiting for it, as a host does from its own loop. */
    void idle();

    /** A left click at a point of the editor's window, in its pixels. */
    void click (int x, int y);
    /** Presses and releases each key in turn (X keysym names: "6", "Return"); with
        modifier held throughout when it is given ("Control_L"). */
    void pressKeys (const std::vector<const char*>& keys, const char* modifier = nullptr);

    /** The editor's width in pixels, as it was shown. */
    int width() const { return editorWidth; }

private:
    void waitUntilShown();
    void sendKey (const char* name, bool down);

    struct XWindows;  // Xlib's names stay out of the tests that include this
    std::unique_ptr<XWindows> windows;
    int editorWidth = 0;

    std::unique_ptr<void, int (*) (void*)> library { nullptr, dlclose };
    const LV2UI_Descriptor* descriptor = nullptr;
    LV2UI_Handle ui = nullptr;
    const LV2UI_Idle_Interface* idleInterface = nullptr;
    LV2UI_Resize resizeFeature {};
};
} // namespace qvl::test
