# JUCE's modules, compiled once into one static library that the shared code, both plug-ins and the tests
# link. Compiling them per plug-in target would double the build.
add_library(hlc_juce STATIC)

target_link_libraries(hlc_juce
    PRIVATE
        juce::juce_audio_utils
        juce::juce_audio_processors
        juce::juce_audio_formats
        juce::juce_audio_devices
        juce::juce_dsp
        juce::juce_gui_extra
    PUBLIC
        juce::juce_recommended_config_flags
        # Debian's JUCE links libpng/libjpeg through this target; without it the link misses libpng.
        juce::pkgconfig_JUCE_IMG_LINUX_DEPS
        PkgConfig::SYSTEM_CODECS)

target_compile_definitions(hlc_juce
    PUBLIC
        # juce_gui_extra would otherwise need the GTK/WebKit headers for its web browser component.
        JUCE_WEB_BROWSER=0
        # URL streams (the update checker) go through libcurl on Linux.
        JUCE_USE_CURL=1
        # macOS decodes MP3 in the platform; on Linux JUCE's own decoder has to be switched on.
        JUCE_USE_MP3AUDIOFORMAT=1
        # Otherwise the VST3 class identifiers would be derived from a VST2 identifier.
        JUCE_VST3_CAN_REPLACE_VST2=0
        # Allowed under the GPL; the plug-in window shows no framework banner.
        JUCE_DISPLAY_SPLASH_SCREEN=0
        # Tests pump the message loop with runDispatchLoopUntil.
        JUCE_MODAL_LOOPS_PERMITTED=1
        JUCE_STRICT_REFCOUNTEDPOINTER=1
        JUCE_SILENCE_XCODE_15_LINKER_WARNING=1
    INTERFACE
        $<TARGET_PROPERTY:hlc_juce,COMPILE_DEFINITIONS>)

target_include_directories(hlc_juce INTERFACE $<TARGET_PROPERTY:hlc_juce,INCLUDE_DIRECTORIES>)

find_package(CURL REQUIRED)
target_link_libraries(hlc_juce PUBLIC CURL::libcurl)

# juce::dsp::FFT runs on FFTW (Debian's libfftw3-dev, linked as a shared library) instead of its own much
# slower fallback transform. Only the dsp module's own source reads the switch, so it is set there alone.
pkg_check_modules(FFTW3F REQUIRED IMPORTED_TARGET fftw3f)
target_link_libraries(hlc_juce PUBLIC PkgConfig::FFTW3F)
get_target_property(hlc_juce_modules_path juce_dsp INTERFACE_JUCE_MODULE_PATH)
set_source_files_properties("${hlc_juce_modules_path}/juce_dsp/juce_dsp.cpp"
    PROPERTIES COMPILE_DEFINITIONS JUCE_DSP_USE_STATIC_FFTW=1)

set_target_properties(hlc_juce PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    VISIBILITY_INLINES_HIDDEN ON
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden)
