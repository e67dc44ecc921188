/*
 * Loads the plug-in's X11 UI binary and opens its editor inside a host-owned X window, giving the
 * editor direct access to a running instance. The constructor creates the window, finds the UI the
 * bundle describes, instantiates it with map, parent, instance-access, idle and resize features,
 * and then polls through the idle interface until the editor's window is viewable. After that,
 * tests drive the editor with XTest clicks and keys, calling idle so that it handles them.
 * XWindows stays behind a pointer so Xlib's names stay inside this file.
 */
#include "tests/host/lv2_editor_host.h"

#include <lv2/instance-access/instance-access.h>
#include <lv2/urid/urid.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>

namespace qvl::test
{
namespace
{
// The UI's URI, plus the local paths of its shared object and its bundle folder.
struct UiBinary
{
    std::string uri, binary, bundle;
};

std::string pathOf (const LilvNode* fileUri)
{
    // A URI that cannot be parsed gives an empty path.
    char* path = lilv_file_uri_parse (lilv_node_as_uri (fileUri), nullptr);
    const std::string result = path != nullptr ? path : "";
    lilv_free (path);
    return result;
}

UiBinary x11Ui (LilvWorld* world, const LilvPlugin* plugin)
{
    LilvNode* x11Class = lilv_new_uri (world, LV2_UI__X11UI);
    LilvUIs* uis = lilv_plugin_get_uis (plugin);
    UiBinary found;
    LILV_FOREACH (uis, i, uis)
    {
        const LilvUI* ui = lilv_uis_get (uis, i);
        // When the plug-in lists several X11 UIs, the last one wins.
        if (lilv_ui_is_a (ui, x11Class))
            found = { lilv_node_as_uri (lilv_ui_get_uri (ui)), pathOf (lilv_ui_get_binary_uri (ui)), pathOf (lilv_ui_get_bundle_uri (ui)) };
    }
    lilv_uis_free (uis);
    lilv_node_free (x11Class);
    if (found.binary.empty())
        throw std::runtime_error ("the bundle describes no X11 UI");
    return found;
}

const LV2UI_Descriptor* descriptorFor (void* library, const std::string& uri)
{
    const auto entry = reinterpret_cast<LV2UI_DescriptorFunction> (dlsym (library, "lv2ui_descriptor"));
    if (entry == nullptr)
        throw std::runtime_error ("the UI binary exports no lv2ui_descriptor");
    // Descriptors are read from index 0 until the entry returns null, which ends the search with
    // an error.
    for (uint32_t index = 0;; ++index)
    {
        const LV2UI_Descriptor* descriptor = entry (index);
        if (descriptor == nullptr)
            throw std::runtime_error ("the UI binary has no UI " + uri);
        if (uri == descriptor->URI)
            return descriptor;
    }
}
} // namespace

// Owns the display connection and the host's parent window. The editor's window belongs to the UI
// and is only recorded here.
struct Lv2EditorWindow::XWindows
{
    XWindows()
        : display (XOpenDisplay (nullptr))
    {
        if (display == nullptr)
            throw std::runtime_error ("needs an X display (run under xvfb-run)");
        // The host's window; the editor asks for its size through the resize feature.
        parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1200, 700, 0, 0, 0);
        XMapWindow (display, parent);
        // The sync ensures the parent exists on the server before its identifier is given to the
        // UI.
        XSync (display, False);
    }

    ~XWindows()
    {
        XDestroyWindow (display, parent);
        XCloseDisplay (display);
    }

    XWindows (const XWindows&) = delete;
    XWindows& operator= (const XWindows&) = delete;

    Display* const display;
    Window parent = 0;
    Window editor = 0;
};

Lv2EditorWindow::Lv2EditorWindow (Lv2World& world, const LilvPlugin* plugin, Lv2Instance& instance)
    : windows (std::make_unique<XWindows>())
{
    const UiBinary binary = x11Ui (world.world, plugin);
    // RTLD_NOW resolves every symbol at load time, so a missing dependency fails here rather than
    // in the middle of a test.
    library.reset (dlopen (binary.binary.c_str(), RTLD_NOW | RTLD_LOCAL));
    if (library == nullptr)
        throw std::runtime_error (std::string ("cannot load the UI binary: ") + dlerror());
    descriptor = descriptorFor (library.get(), binary.uri);
    idleInterface = static_cast<const LV2UI_Idle_Interface*> (descriptor->extension_data (LV2_UI__idleInterface));
    if (idleInterface == nullptr)
        throw std::runtime_error ("the UI has no idle interface");

    resizeFeature.handle = this;
    // A lambda without captures converts to the C function pointer the feature needs; the handle
    // carries this object.
    resizeFeature.ui_resize = [] (LV2UI_Feature_Handle handle, int width, int height)
    {
        auto* self = static_cast<Lv2EditorWindow*> (handle);
        XResizeWindow (self->windows->display, self->windows->parent, (unsigned) width, (unsigned) height);
        XSync (self->windows->display, False);
        return 0;
    };

    const LV2_Feature map { LV2_URID__map, &world.urids.mapFeature };
    // The parent feature carries the X window identifier in a pointer-sized value.
    const LV2_Feature parentWindow { LV2_UI__parent, reinterpret_cast<void*> (static_cast<uintptr_t> (windows->parent)) };
    const LV2_Feature instanceAccess { LV2_INSTANCE_ACCESS_URI, instance.handle() };
    const LV2_Feature idleFeature { LV2_UI__idleInterface, nullptr };
    const LV2_Feature resize { LV2_UI__resize, &resizeFeature };
    const LV2_Feature* features[] { &map, &parentWindow, &instanceAccess, &idleFeature, &resize, nullptr };

    // The editor works on the instance directly and never writes to the host.
    const LV2UI_Write_Function ignoreWrites = [] (LV2UI_Controller, uint32_t, uint32_t, uint32_t, const void*) {};
    LV2UI_Widget widget = nullptr;
    ui = descriptor->instantiate (descriptor, lilv_node_as_uri (lilv_plugin_get_uri (plugin)), binary.bundle.c_str(),
                                  ignoreWrites, nullptr, &widget, features);
    if (ui == nullptr || widget == nullptr)
        throw std::runtime_error ("the UI did not instantiate");
    // For an X11 UI, the widget is the editor's window identifier.
    windows->editor = static_cast<Window> (reinterpret_cast<uintptr_t> (widget));
    try
    {
        waitUntilShown();
    }
    catch (...)
    {
        // A throwing constructor never runs the destructor, so the UI must be cleaned up here. The
        // library and window members still release themselves.
        descriptor->cleanup (ui);
        throw;
    }
}

Lv2EditorWindow::~Lv2EditorWindow()
{
    // This runs before the members are destroyed, so the UI is cleaned up while its library is
    // still loaded and the display is still open.
    descriptor->cleanup (ui);
}

void Lv2EditorWindow::idle()
{
    idleInterface->idle (ui);
}

void Lv2EditorWindow::waitUntilShown()
{
    // Polls every 20 ms for up to 10 seconds. Each pass calls idle so the UI can map its window. A
    // window only reaches IsViewable once its parent is mapped as well.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);
    for (;;)
    {
        idle();
        XWindowAttributes attributes {};
        if (XGetWindowAttributes (windows->display, windows->editor, &attributes) != 0 && attributes.map_state == IsViewable)
        {
            editorWidth = attributes.width;
            return;
        }
        if (std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error ("the editor's window was never shown");
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }
}

void Lv2EditorWindow::click (int x, int y)
{
    int rootX = 0, rootY = 0;
    Window child = 0;
    Display* const display = windows->display;
    // XTest moves the pointer in screen coordinates, so the editor-relative point is translated to
    // the root window first.
    XTranslateCoordinates (display, windows->editor, DefaultRootWindow (display), x, y, &rootX, &rootY, &child);
    XTestFakeMotionEvent (display, DefaultScreen (display), rootX, rootY, CurrentTime);
    XTestFakeButtonEvent (display, Button1, True, CurrentTime);
    XTestFakeButtonEvent (display, Button1, False, CurrentTime);
    // The sync ensures the press and release have reached the server before the caller calls idle.
    XSync (display, False);
}

void Lv2EditorWindow::sendKey (const char* name, bool down)
{
    const KeySym symbol = XStringToKeysym (name);
    // Both an unknown name and a keysym missing from the current keyboard mapping end as code 0,
    // which throws.
    const KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode (windows->display, symbol);
    if (code == 0)
        throw std::runtime_error (std::string ("no key for ") + name);
    XTestFakeKeyEvent (windows->display, code, down ? True : False, CurrentTime);
}

void Lv2EditorWindow::pressKeys (const std::vector<const char*>& keys, const char* modifier)
{
    // The modifier goes down before the first key and up after the last, so it stays held for the
    // whole sequence.
    if (modifier != nullptr)
        sendKey (modifier, true);
    for (const char* key : keys)
    {
        sendKey (key, true);
        sendKey (key, false);
    }
    if (modifier != nullptr)
        sendKey (modifier, false);
    // One sync flushes all the key events together.
    XSync (windows->display, False);
}
} // namespace qvl::test
