-- Loads both bundles in a headless Ardour session, plays a 1 kHz sine at -6 dBFS through "Halcyra FX" with
-- its monitor gain at the bottom of its range (-24 dB) and prints the level Ardour's own meter measured.
AudioEngine:set_backend ("None (Dummy)", "", "")
local dir = os.getenv ("HLC_ARDOUR_DIR")
assert (dir, "HLC_ARDOUR_DIR is not set")
assert (create_session (dir .. "/session", "hlc", 48000), "no session")

local tracks = Session:new_audio_track (2, 2, nil, 1, "T", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
local track = tracks:front ()

local sine = ARDOUR.LuaAPI.new_luaproc (Session, "SinGen")
assert (not sine:isnil (), "no SinGen")
track:add_processor_by_index (sine, 0, nil, true)
ARDOUR.LuaAPI.set_processor_param (sine, 0, 1000)
ARDOUR.LuaAPI.set_processor_param (sine, 1, -6)

local fx = ARDOUR.LuaAPI.new_plugin (Session, "Halcyra FX", ARDOUR.PluginType.VST3, "")
assert (not fx:isnil (), "Halcyra FX did not load")
track:add_processor_by_index (fx, 1, nil, true)
print ("HLC_FX_NAME=" .. fx:to_insert ():plugin (0):name ())
print ("HLC_PARAM0=" .. fx:to_insert ():plugin (0):parameter_label (0))
-- VST3 parameters are set normalised: 0 is the bottom of Monitor Gain's range, -24 dB.
ARDOUR.LuaAPI.set_processor_param (fx, 0, 0.0)

local inst = ARDOUR.LuaAPI.new_plugin (Session, "Halcyra", ARDOUR.PluginType.VST3, "")
assert (not inst:isnil (), "Halcyra did not load")
print ("HLC_INSTRUMENT_NAME=" .. inst:to_insert ():plugin (0):name ())

-- Let the sine generator's level smoothing settle, then measure the track's output.
Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep (2000000)
track:peak_meter ():reset_max ()
ARDOUR.LuaAPI.usleep (1000000)
print ("HLC_PEAK_DB=" .. track:peak_meter ():meter_level (0, ARDOUR.MeterType.MeterMaxPeak))

-- Closing an Ardour 7.3 session aborts now and then, so the script leaves with os.exit; the plug-in
-- instances are deleted first, as a host does before it unloads a bundle.
Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
track:remove_processor (fx, nil, true)
fx = nil
inst = nil
collectgarbage ()
ARDOUR.LuaAPI.usleep (500000)
os.exit (0)
