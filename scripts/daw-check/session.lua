-- Builds or reopens an Ardour session with the plug-in on a stereo track,
-- headless (Dummy backend), and prints what Ardour's controls show.
-- Run by scripts/daw-check.sh through ardour7-lua; settings come from the
-- environment:
--   MODE     "build" (new session, plug-in inserted, hall and values set,
--            saved) or "reopen" (the saved session loaded again)
--   FORMAT   "LV2" or "VST3"
--   SESSION  the session folder (its name is the folder's name)
-- Output lines for the script: "CONTROL <stage> <label>=<value>", "CHECK ...".

local mode = os.getenv ("MODE")
local format = os.getenv ("FORMAT")
local folder = os.getenv ("SESSION")
local name = folder:match ("([^/]+)$")
local uri = "https://brackenvale.example/plugins/morrowglass-hall"
local hall = { index = 13, name = "Vocal Hall M" }

local function wait (seconds) ARDOUR.LuaAPI.usleep (math.floor (seconds * 1000000)) end

AudioEngine:set_backend ("None (Dummy)", "", "")
assert (AudioEngine:start (false) == 0, "the Dummy backend did not start")

local function theReverb ()
	for route in Session:get_routes ():iter () do
		local proc = route:nth_plugin (0)
		if not proc:isnil () then return proc end
	end
	return nil
end

-- The plug-in's own controls (not Ardour's bypass, free-wheeling and enable ports).
local function controls (proc)
	local result = {}
	local automatable = proc:to_automatable ()
	for param in automatable:all_automatable_params ():iter () do
		local control = automatable:automation_control (param, false)
		local label = control:desc ().label
		if label ~= "Free Wheeling" and label ~= "Enabled" and label ~= "Bypass" then
			result[#result + 1] = { label = label, control = control }
		end
	end
	return result
end

-- One line per control: stage, label, value and the control's range (the
-- parameter's own for LV2, 0...1 for VST3).
local function printControls (proc, stage)
	for _, c in ipairs (controls (proc)) do
		local desc = c.control:desc ()
		print (string.format ("CONTROL %s %s=%.9g %.9g %.9g", stage, c.label, c.control:get_value (), desc.lower, desc.upper))
	end
end

-- Rounds to the nearest float, as the plug-in's own arithmetic does.
local function f32 (x) return (string.unpack ("f", string.pack ("f", x))) end

-- Sets a control to a value in the parameter's own units. Ardour's LV2
-- controls take those; its VST3 controls take the 0...1 value, which the
-- plug-in works out in floats: (value - start) / (end - start).
local function set (proc, label, value, start, stop)
	for _, c in ipairs (controls (proc)) do
		if c.label == label then
			if format == "VST3" then value = f32 (f32 (value - start) / f32 (stop - start)) end
			c.control:set_value (value, PBD.GroupControlDisposition.NoGroup)
			return
		end
	end
	error ("no control " .. label)
end

if mode == "build" then
	local session = create_session (folder, name, 48000)
	assert (session, "could not create " .. folder)

	local tracks = Session:new_audio_track (2, 2, nil, 1, "Reverb", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
	local proc = format == "LV2" and ARDOUR.LuaAPI.new_plugin (Session, uri, ARDOUR.PluginType.LV2, "")
	                             or ARDOUR.LuaAPI.new_plugin (Session, "Morrowglass Hall Reverb", ARDOUR.PluginType.VST3, "")
	assert (not proc:isnil (), "Ardour does not know the " .. format .. " plug-in")
	tracks:front ():add_processor_by_index (proc, 0, nil, true)
	wait (0.5)

	-- Freshly inserted: every control at the plug-in's default, no internal one.
	local atDefault, internal, count = 0, 0, 0
	for _, c in ipairs (controls (proc)) do
		count = count + 1
		if c.control:get_value () == c.control:desc ().normal then atDefault = atDefault + 1 end
		if c.label:find ("^_i_") then internal = internal + 1 end
	end
	print (string.format ("CHECK inserted controls=%d at-default=%d internal=%d", count, atDefault, internal))
	printControls (proc, "inserted")

	-- The hall through the plug-in's hall selector. An LV2 plug-in cannot move
	-- Ardour's controls from its processing (Ardour 7.3 takes only file
	-- paths from a plug-in's patch:Set messages), so for LV2 the hall is then
	-- also chosen as the plug-in's preset of that name, which Ardour applies
	-- to its controls itself.
	local before = {}
	for _, c in ipairs (controls (proc)) do before[c.label] = c.control:get_value () end
	set (proc, "Algorithm", hall.index, 0, 23)
	wait (0.5)
	local moved = 0
	for _, c in ipairs (controls (proc)) do
		if c.label ~= "Algorithm" and c.control:get_value () ~= before[c.label] then moved = moved + 1 end
	end
	print (string.format ("CHECK hall-selector controls-moved=%d", moved))

	if format == "LV2" then
		local plugin = proc:to_insert ():plugin (0)
		local preset = plugin:preset_by_label (hall.name)
		assert (preset and preset.valid, "no preset " .. hall.name)
		plugin:load_preset (preset)
		wait (0.5)
	end

	set (proc, "Decay", 5.0, 0.1, 20.0)
	set (proc, "Mix", 40.0, 0.0, 100.0)
	wait (0.5)
	printControls (proc, "saved")

	Session:save_state ("", false, false, false, false, false)
	close_session ()
else
	local session = load_session (folder, name)
	assert (session, "could not open " .. folder)
	wait (0.5)
	local proc = theReverb ()
	assert (proc, "the reopened session has no plug-in")
	printControls (proc, "reopened")
	close_session ()
end
