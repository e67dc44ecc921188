# The LV2 bundle's Turtle files, as JUCE's helper writes them after each link of
# the LV2 module, corrected in place by tools/lv2_metadata: readable parameter
# symbols, choice labels on the values the plug-in takes, units, whole-number
# selectors, the delay and reverb classes, maintainer and homepage, and the
# UI's features. POST_BUILD commands run in order, so this one follows JUCE's.
add_subdirectory(tools/lv2_metadata)
add_dependencies(Quorvanel_LV2 quorvanel-lv2-metadata)
add_custom_command(TARGET Quorvanel_LV2 POST_BUILD
    COMMAND quorvanel-lv2-metadata "$<TARGET_FILE_DIR:Quorvanel_LV2>" "${QVL_MAINTAINER_NAME}" "${QVL_MAINTAINER_EMAIL}" "${QVL_HOMEPAGE}"
    VERBATIM)
