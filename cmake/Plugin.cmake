# The plug-in: one processor, built as the standalone program, VST3 and LV2.

set(QVL_FONT_FILE ${CMAKE_SOURCE_DIR}/node_modules/@expo-google-fonts/vt323/400Regular/VT323_400Regular.ttf)
if(NOT EXISTS ${QVL_FONT_FILE})
    message(FATAL_ERROR "The VT323 panel font is missing: run scripts/setup.sh (it installs the npm package).")
endif()

juce_add_binary_data(qvl_resources NAMESPACE QvlBinary SOURCES ${QVL_FONT_FILE})
set_target_properties(qvl_resources PROPERTIES POSITION_INDEPENDENT_CODE ON)

juce_add_plugin(Quorvanel
    PRODUCT_NAME "Quorvanel"
    COMPANY_NAME "Quorvanel"
    BUNDLE_ID org.quorvanel.Quorvanel
    PLUGIN_MANUFACTURER_CODE Qvnl
    PLUGIN_CODE Qvl1
    FORMATS Standalone VST3 LV2
    LV2URI "https://quorvanel.org/plugins/quorvanel"
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    COPY_PLUGIN_AFTER_BUILD FALSE
    VST3_CATEGORIES Fx Delay Reverb
    DESCRIPTION "Delay, echo and reverb unit modelled frame by frame from its PROMs")

# Debian's JUCE defines the LV2 URI as the product name before the value given
# above is seen: a relative URI, which hosts resolve against the bundle's path.
# The LV2 wrapper gets the URI given above.
get_target_property(QVL_LV2_URI Quorvanel JUCE_LV2URI)
target_compile_definitions(Quorvanel_LV2 PRIVATE JucePlugin_LV2URI="${QVL_LV2_URI}")

# The standalone program's own application object: the framework's, storing the
# state on every way out (processor/standalone_app.cpp).
target_sources(Quorvanel_Standalone PRIVATE processor/standalone_app.cpp)
target_compile_definitions(Quorvanel_Standalone PRIVATE JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP=1)
# It reads the X resources (Xft.dpi) to start scaled on a high-density screen.
find_package(X11 REQUIRED)
target_link_libraries(Quorvanel_Standalone PRIVATE X11::X11)

target_sources(Quorvanel PRIVATE
    panel/accessibility.cpp
    panel/content_layout.cpp
    panel/drag_speed.cpp
    panel/editor.cpp
    panel/look_and_feel.cpp
    panel/screen_scale.cpp
    panel/stepped_control.cpp
    panel/value_entry.cpp
    panel/widgets_displays.cpp
    panel/widgets_indicators.cpp
    panel/widgets_keys.cpp
    panel/widgets_knobs.cpp
    params/layout.cpp
    params/memory_bank.cpp
    params/state_block.cpp
    params/value_texts.cpp
    processor/audio_callback.cpp
    processor/memory_recall.cpp
    processor/prom_loading.cpp
    processor/processor.cpp
    processor/state.cpp
    proms/prom_image_parser.cpp
    proms/prom_load_pass.cpp
    proms/prom_settings.cpp
    proms/prom_status.cpp)

target_include_directories(Quorvanel PUBLIC ${PROJECT_SOURCE_DIR})

# ZIP archives of PROM images are read through libzip, which checks every entry
# against its stored CRC-32 and size.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)

target_compile_definitions(Quorvanel PUBLIC
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_USE_MP3AUDIOFORMAT=0
    JUCE_ALSA=1
    JUCE_JACK=1
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_MODAL_LOOPS_PERMITTED=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1)

target_link_libraries(Quorvanel
    PRIVATE
        qvl_resources
        juce::juce_audio_utils
        juce::juce_audio_processors
    PUBLIC
        qvl_engine
        PkgConfig::LIBZIP
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags)

# Licences travel with the program.
set(QVL_LICENCES ${CMAKE_SOURCE_DIR}/LICENSE ${CMAKE_SOURCE_DIR}/licenses/VT323-OFL.txt)
add_custom_command(TARGET Quorvanel_Standalone POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${QVL_LICENCES} $<TARGET_FILE_DIR:Quorvanel_Standalone>)
add_custom_command(TARGET Quorvanel_VST3 POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory $<TARGET_FILE_DIR:Quorvanel_VST3>/../Resources
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${QVL_LICENCES} $<TARGET_FILE_DIR:Quorvanel_VST3>/../Resources)
add_custom_command(TARGET Quorvanel_LV2 POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${QVL_LICENCES} $<TARGET_FILE_DIR:Quorvanel_LV2>)

# The reference PROM set travels with the program, where the start-up search
# finds it: next to the standalone program, in the VST3 bundle folder (the
# search walks up from the module to the ".vst3" folder) and next to the LV2
# module. The bundle install rules below carry it along.
set(QVL_SHIPPED_PROMS "Quorvanel Reference PROMs")
foreach(format Standalone VST3 LV2)
    add_dependencies(Quorvanel_${format} qvl_reference_proms)
endforeach()
add_custom_command(TARGET Quorvanel_Standalone POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_directory "${QVL_REFERENCE_PROMS_DIR}" "$<TARGET_FILE_DIR:Quorvanel_Standalone>/${QVL_SHIPPED_PROMS}"
    VERBATIM)
add_custom_command(TARGET Quorvanel_VST3 POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_directory "${QVL_REFERENCE_PROMS_DIR}" "$<TARGET_FILE_DIR:Quorvanel_VST3>/../../${QVL_SHIPPED_PROMS}"
    VERBATIM)
add_custom_command(TARGET Quorvanel_LV2 POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_directory "${QVL_REFERENCE_PROMS_DIR}" "$<TARGET_FILE_DIR:Quorvanel_LV2>/${QVL_SHIPPED_PROMS}"
    VERBATIM)

# What code built on the plug-in's shared code uses: the library, its include
# folders (JUCE's modules among them) and its definitions, in one target that
# tests, tools, fuzzers and benchmarks link.
add_library(qvl_shell INTERFACE)
target_link_libraries(qvl_shell INTERFACE Quorvanel)
target_include_directories(qvl_shell INTERFACE $<TARGET_PROPERTY:Quorvanel,INCLUDE_DIRECTORIES>)
target_compile_definitions(qvl_shell INTERFACE $<TARGET_PROPERTY:Quorvanel,COMPILE_DEFINITIONS>)
