#include "processor.h"

// placeholder: being written
void QuorvanelProcessor::loadPromFilesImpl (const juce::Array<juce::File>&, juce::String&) {}
juce::PropertiesFile& QuorvanelProcessor::getPromSettings() { std::abort(); }
void QuorvanelProcessor::updatePromStatus() {}
void QuorvanelProcessor::restorePromSet (const juce::File&) { updatePromStatus(); }
