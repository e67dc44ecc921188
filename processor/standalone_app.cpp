// The standalone program's application object: the framework's standalone
// window, plug-in holder, audio device and settings file, as its own
// application object sets them up, with these differences:
// - The framework stores the state block in the settings only when the window's
//   close button is pressed or the system asks the program to quit; Ctrl-C in a
//   terminal (SIGINT) ends its message loop directly and lost every change since
//   start-up. Here the state is stored whenever the program shuts down.
// - A JACK server that stops closes the audio device under the framework, and
//   nothing opened it again. Here a device found closed is reopened with the
//   same setup, once a second until it opens.
// - The panel comes back at the size it was left ("panelWidth" in the
//   settings); without one it starts scaled to a high-density screen
//   (GDK_SCALE or Xft.dpi) unless the framework already scales the window.
//   The panel's look-and-feel colours the window's frame.

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_plugin_client/utility/juce_CreatePluginFilter.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "panel/editor.h"
#include "panel/look_and_feel.h"
#include "panel/screen_scale.h"

#include <cstdlib>
#include <optional>

#include <X11/Xlib.h>  // last: its macros (None, KeyPress, ...) would break the headers above

namespace
{
constexpr const char* panelWidthKey = "panelWidth";

// The X resource database of the display the program opens (empty without one).
juce::String xResources()
{
    juce::String resources;
    if (auto* display = XOpenDisplay (nullptr))
    {
        if (const char* text = XResourceManagerString (display))
            resources = text;
        XCloseDisplay (display);
    }
    return resources;
}

// The framework scales windows itself on screens its desktop settings call
// dense; the panel is scaled only where it does not.
double panelScale()
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    if (display != nullptr && display->scale > 1.0)
        return 1.0;
    return qvl::panel::screenScale (std::getenv ("GDK_SCALE"), xResources());
}

class StandaloneApp : public juce::JUCEApplication,
                      private juce::Timer
{
public:
    StandaloneApp()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
        options.folderName = "~/.config";
        settings.setStorageParameters (options);
    }

    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        window = std::make_unique<juce::StandaloneFilterWindow> (getApplicationName(), qvl::panelColour,
                                                                 settings.getUserSettings(), false);
        sizePanel();
        window->setVisible (true);
        startTimer (1000);
    }

    void shutdown() override
    {
        stopTimer();
        if (window != nullptr)
        {
            window->pluginHolder->savePluginState();
            if (auto* editor = panel())
                settings.getUserSettings()->setValue (panelWidthKey, editor->getWidth());
        }
        window = nullptr;
        settings.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
            juce::Timer::callAfterDelay (100, [] {
                if (auto* app = juce::JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit();
            });
        else
            quit();
    }

private:
    QuorvanelEditor* panel() const
    {
        return dynamic_cast<QuorvanelEditor*> (window->pluginHolder->processor->getActiveEditor());
    }

    void sizePanel()
    {
        auto* editor = panel();
        if (editor == nullptr)
            return;

        const int storedWidth = settings.getUserSettings()->getIntValue (panelWidthKey, 0);
        if (storedWidth > 0)
            editor->setPanelWidth (storedWidth);
        else if (const double scale = panelScale(); scale > 1.0)
            editor->setPanelWidth (QuorvanelEditor::widthForScale (scale));
    }

    // Only a device that was open and closed by itself is reopened, with the
    // setup it had: a device the user turned off stays off.
    void timerCallback() override
    {
        auto& devices = window->getDeviceManager();
        if (auto* device = devices.getCurrentAudioDevice())
        {
            if (device->isOpen())
                return;
            lostSetup = devices.getAudioDeviceSetup();
            devices.closeAudioDevice();
        }

        if (lostSetup.has_value() && devices.setAudioDeviceSetup (*lostSetup, true).isEmpty())
            lostSetup.reset();
    }

    juce::ApplicationProperties settings;
    std::unique_ptr<juce::StandaloneFilterWindow> window;
    std::optional<juce::AudioDeviceManager::AudioDeviceSetup> lostSetup;
};
} // namespace

JUCE_CREATE_APPLICATION_DEFINE (StandaloneApp)
