-- A check by hand, not in CI: Debian's Ardour 7 headless loads Tessik.lv2 by URI and exports
-- through it. With `jackd -r -d dummy -r 48000` running, Tessik installed (scripts/setup) and
-- float_wav.preset copied to ~/.config/ardour7/export/:
--   ardour7-lua tessik-lv2/manual/ardour_export.lua /tmp/tessik-ardour
--   tessik-lv2/manual/compare_exports.py build/release/tools/tessik-host/tessik-host \
--     ~/.clap/Tessik.clap /tmp/tessik-ardour
-- It makes a session with one stereo track fed by Ardour's SinGen (400 Hz: a period of 120
-- samples, so the two exports differ by a whole-sample phase), inserts Tessik with the mid band
-- crushed to 2 bits, and exports two seconds as float WAV twice: crushed, then dry (Tessik
-- deactivated). compare_exports.py then renders the dry export through Tessik.clap with the same
-- settings and compares.
local dir = arg[1] or "/tmp/tessik-ardour"
AudioEngine:set_backend("JACK", "", "")
assert(AudioEngine:start(false) == 0, "the audio engine did not start")
local s = create_session(dir .. "/sess", "sess", 48000)
assert(s, "no session")
local track = s:new_audio_track(2, 2, nil, 1, "Crush", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front()
local gen = ARDOUR.LuaAPI.new_luaproc(s, "SinGen")
assert(not gen:isnil(), "no SinGen")
assert(track:add_processor_by_index(gen, 0, nil, true) == 0, "SinGen not added")
ARDOUR.LuaAPI.set_processor_param(gen, 0, 400)  -- Hz
ARDOUR.LuaAPI.set_processor_param(gen, 1, -12)  -- dB
local tessik = ARDOUR.LuaAPI.new_plugin(s, "urn:labs.orvane.tessik", ARDOUR.PluginType.LV2, "")
assert(not tessik:isnil(), "Tessik is not installed")
assert(track:add_processor_by_index(tessik, 1, nil, true) == 0, "Tessik not added")
-- Control k (0-based) is parameter id k + 1: Mid Gain 12 dB, Mid Auto Gain off, Mid Bit Depth
-- 2, Mid Crush Mode symmetric, Mid Mix 100 %, Mix 100 %.
local settings = { [11] = 12.0, [12] = 0.0, [14] = 2.0, [16] = 1.0, [17] = 100.0, [36] = 100.0 }
for k, v in pairs(settings) do ARDOUR.LuaAPI.set_processor_param(tessik, k, v) end

-- A float WAV preset over Ardour's "BWAV 32float Export" format, in the user's export folder.
local preset = "5e8a1d2c-7b3f-4c1e-9a6d-2f0b8c4e7a11"
local function export(name)
  local ex = s:simple_export()
  ex:set_folder(dir .. "/out")
  ex:set_name(name)
  ex:set_range(0, 96000)
  ex:set_preset(preset)
  assert(ex:check_outputs(), "no outputs to export")
  assert(ex:run_export(), "export " .. name .. " failed")
  print("exported " .. name)
end
export("crushed")
tessik:deactivate()
export("dry")
close_session()
