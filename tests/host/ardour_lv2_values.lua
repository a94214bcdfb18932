-- What Ardour makes of the LV2's parameter values, headless:
--   LV2_PATH=<folder holding QV-Echo3.lv2> ardour7-lua ardour_lv2_values.lua <session folder> create
--   LV2_PATH=<folder holding QV-Echo3.lv2> ardour7-lua ardour_lv2_values.lua <session folder> reopen
-- (ardour_lv2_values.sh runs both for a built bundle). "create" inserts the
-- plug-in on a track, reports how many of its controls read other than the
-- declared defaults, sets two of them and saves; "reopen" opens the session
-- again and reads them back, ending with "RESULT ok" or "RESULT fail ...".
-- Two runs, because Ardour 7.3's Lua session at times crashes restarting its
-- engine for a second session in one process (ARDOUR::Graph::reset_thread_list).

local uri = "urn:qvworks:qvecho3"
local folder = arg[1] or "/tmp/qvecho3-ardour"
local mode = arg[2] or "create"
local name = "qvecho3"

-- Parameter ids and the plain values set and read back.
local settings = { { "input_level", 0.25 }, { "output_wet", 0.7 } }

-- Ardour 7's Lua bindings do not name this automation type; its value is
-- the one after PluginAutomation.
local propertyAutomation = ARDOUR.AutomationType.PluginPropertyAutomation or (ARDOUR.AutomationType.PluginAutomation + 1)

-- The property controls of the plug-in, by parameter id (Ardour names them
-- "property-" and the property's URI, which ends in the id).
local function propertyControls (plugin)
	local controls = {}
	local auto = plugin:to_automatable ()
	for param in auto:all_automatable_params ():iter () do
		if param:type () == propertyAutomation then
			local control = auto:automation_control (param, false)
			if not control:isnil () then
				controls[control:name ():match ("([%w_]+)$")] = control
			end
		end
	end
	return controls
end

local function findPlugin (session)
	for route in session:get_routes ():iter () do
		local i = 0
		while true do
			local proc = route:nth_plugin (i)
			if proc:isnil () then break end
			if proc:display_name ():find ("QV%-Echo3") then return proc end
			i = i + 1
		end
	end
	return nil
end

local function finish (result)
	print ("RESULT " .. result)
	io.stdout:flush ()
	close_session ()
end

AudioEngine:set_backend ("None (Dummy)", "", "")

if mode == "create" then
	local session = create_session (folder, name, 48000)
	if not session then print ("RESULT fail no session (does " .. folder .. " exist already?)"); return end
	local track = session:new_audio_track (2, 2, nil, 1, "QV", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
	local plugin = ARDOUR.LuaAPI.new_plugin (session, uri, ARDOUR.PluginType.LV2, "")
	if plugin:isnil () then finish ("fail the LV2 " .. uri .. " was not found (LV2_PATH)"); return end
	track:add_processor_by_index (plugin, 0, nil, true)
	ARDOUR.LuaAPI.usleep (500000)

	local controls = propertyControls (plugin)
	local count, offDefault = 0, 0
	for _, c in pairs (controls) do
		count = count + 1
		if math.abs (c:get_value () - c:normal ()) > 1e-4 then offDefault = offDefault + 1 end
	end
	print (string.format ("at insert: %d property controls, %d read other than their declared default", count, offDefault))
	for _, s in ipairs (settings) do
		local c = controls[s[1]]
		if not c then finish ("fail no control " .. s[1]); return end
		print (string.format ("at insert: %s reads %g, declared default %g", s[1], c:get_value (), c:normal ()))
		c:set_value (s[2], PBD.GroupControlDisposition.NoGroup)
	end
	ARDOUR.LuaAPI.usleep (500000)
	for _, s in ipairs (settings) do
		print (string.format ("set: %s %g reads %g", s[1], s[2], controls[s[1]]:get_value ()))
	end
	session:save_state ("", false, false, false, false, false)
	finish ("saved")
else
	local session = load_session (folder, name)
	if not session then print ("RESULT fail the session did not reopen"); return end
	ARDOUR.LuaAPI.usleep (500000)
	local plugin = findPlugin (session)
	if not plugin then finish ("fail the plug-in is gone after reopening"); return end
	local controls = propertyControls (plugin)
	local bad = {}
	for _, s in ipairs (settings) do
		local value = controls[s[1]] and controls[s[1]]:get_value () or -1
		print (string.format ("reopened: %s reads %g (set %g)", s[1], value, s[2]))
		if math.abs (value - s[2]) > 1e-4 then table.insert (bad, s[1]) end
	end
	finish (#bad > 0 and ("fail after reopening: " .. table.concat (bad, ", ")) or "ok")
end
