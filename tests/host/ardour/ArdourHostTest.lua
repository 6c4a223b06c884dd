AudioEngine:set_backend ("None (Dummy)", "", "")
local dir = os.getenv ("HLC_ARDOUR_DIR")
assert (dir, "HLC_ARDOUR_DIR is not set")
local s = create_session (dir .. "/session", "hlc", 48000)
assert (s, "no session")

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
local plugin = fx:to_insert ():plugin (0)
print ("HLC_FX_NAME=" .. plugin:name ())
print ("HLC_PARAM0=" .. plugin:parameter_label (0))
-- Monitor Gain is the first parameter; its bottom is -24 dB.
ARDOUR.LuaAPI.set_processor_param (fx, 0, 0.0)

local inst = ARDOUR.LuaAPI.new_plugin (Session, "Halcyra", ARDOUR.PluginType.VST3, "")
assert (not inst:isnil (), "Halcyra did not load")
print ("HLC_INSTRUMENT_NAME=" .. inst:to_insert ():plugin (0):name ())

Session:save_state ("", false, false, false, false, false)

local e = Session:simple_export ()
e:set_preset ("75969a1c-3133-4694-864b-a1fa50e43348")
e:set_folder (dir .. "/export")
e:set_name ("hlc")
e:set_range (0, 2 * 48000)
local ok = e:run_export ()
print ("HLC_EXPORT=" .. tostring (ok))
os.exit (0)
