// The standalone program's application object: the framework's standalone
// window, plug-in holder, audio device and settings file, as its own
// application object sets them up, with two differences:
// - The framework stores the state block in the settings only when the window's
//   close button is pressed or the system asks the program to quit; Ctrl-C in a
//   terminal (SIGINT) ends its message loop directly and lost every change since
//   start-up. Here the state is stored whenever the program shuts down.
// - A JACK server that stops closes the audio device under the framework, and
//   nothing opened it again. Here a device found closed is reopened with the
//   same setup, once a second until it opens.

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_plugin_client/utility/juce_CreatePluginFilter.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <optional>

namespace
{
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
        const auto background = juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
        window = std::make_unique<juce::StandaloneFilterWindow> (getApplicationName(), background,
                                                                 settings.getUserSettings(), false);
        window->setVisible (true);
        startTimer (1000);
    }

    void shutdown() override
    {
        stopTimer();
        if (window != nullptr)
            window->pluginHolder->savePluginState();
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
