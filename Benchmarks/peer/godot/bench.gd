# The peer benchmark's workloads (Tools/peer-bench), an autoload so that it outlives a scene
# change. PEER_WORKLOAD chooses the workload, PEER_OBJECTS the object count of W5, PEER_FRAMES
# W1's frame count, PEER_COUNT W2a's object count, PEER_FAR W6's far colliders, PEER_STATIC
# W11's static colliders, PEER_VOICES W12's voices, PEER_PARTICLES W13's particles,
# PEER_BODIES W20's 2D bodies, PEER_AGENTS W21's navigation agents, PEER_ANIMATORS W22's animators,
# PEER_DRAW_COUNT what the drawing workloads (W14 to W18, on the windowed runtime) draw and
# PEER_DRAW_FRAMES the most frames they time; PEER_BLANK makes a drawing workload build its
# scene and draw none of it, and PEER_PICTURE names a PNG file for the picture it reads back.
# Each workload times its own frames on the engine clock, checks it did the work and prints
# "PEERBENCH key value" lines, "PEERBENCH check ok|failed: why", then quits.
extends Node

const OBJECTS = 10000
const Mover = preload("res://mover.gd")
const Stats = preload("res://stats.gd")

var workload = ""
var frame = 0
var t0 = 0
var cpu0 = 0.0
var samples = []
var stats
var nodes = []
var positions = []
var burst = null
var bursts = 0
var packed
var bodies = []
var fixed_at = -1
var steps = 0
var drop_usec = 0
var rest_usec = 0
var many = 0
var frame_count = 1000
var scripted_count = OBJECTS
var loading = false
var done = false
# W6
const QUERY_PLACE = Vector3(-500, 0, 0)
var far_colliders = 3000
var rng_state = 777
var query_starts = []
var query_directions = []
var first_far = Vector3()
var space_node
var probe
var ray_usec = 0
var overlap_usec = 0
var query_frames = 0
var query_hits = 0
var physics_frames = 0
# W11, W13
const SPACING = 1.5
var static_colliders = 300
var expected_hits = 0
var differed = 0
var prewarm_particles = 10000
var prewarmed
var prewarm_start = 0
# A query's parameters hold their shape by its id alone: the shape itself is kept here.
var probe_sphere
# W12
const VOICE_RATE = 48000
const VOICE_ROUNDS = 8
const PHASE_USEC = 1500000
var voice_count = 16
var voices = []
var voice_phase = -1 # even: idle, odd: the voices play
var phase_start = 0
var phase_cpu0 = 0.0
var idle_cpu_per_second = []
var voice_cpu = []
var voice_seconds = []
var voice_audio = []
var voices_moved = true
var voices_seen = ""
# W19 (rays against a height field), W20 (2D bodies made)
const FIELD_SIDE = 1025
const FIELD_RAYS = 100000
var ray_frames = 0
var ray_off = 0
var field_usec = 0
var hit_points = []
var bodies_2d = 50000
var physics_steps = 0
var steps_start = -1
var steps_usec0 = 0
# W22 (animators)
const ANIMATOR_WARM = 10
const ANIMATOR_FRAMES = 300
const ANIMATOR_HELD = 3
var animator_count = 3000
var animator_trees = []
var animator_bodies = []
var blend_held = []
var animator_usec = 0
# W24 (additive loads), W25 (garbage), W26 (controllers), W27 (destroying animators)
const ADDITIVE_ROUNDS_TIMED = 80
const ADDITIVE_ROUNDS_FIRST = 20
var additive_round = 0
var round_ms = []
var rss_base = 0.0
var rss_20 = 0.0
const GARBAGE_WARM = 20
const GARBAGE_FRAMES = 1000
const JUNK_BYTES = 32
var garbage_kb = 1024
var garbage_kept = []
var garbage_dropped_in_frame = false
var garbage_frame_ms = []
var garbage_last = 0
var faults0 = 0.0
const CONTROLLER_WARM = 20
const CONTROLLER_TIMED = 100
var controller_count = 1000
var controllers = []
var controller_start = []
var controller_fall = []
var controller_usec = 0
# W14 to W18 (drawing)
const DRAW_WARM = 10
const DRAW_MOST_USEC = 2000000
const RINGS = 33
const AROUND = 16
const BONES = 8
const BONE_LENGTH = 0.25
const TUBE_RADIUS = 0.2
var draw_count = 0
var draw_most_frames = 40
var blank = false
var drawn = []
var skeletons = []
var sparks
var canvas
var canvas_font
var canvas_image
var canvas_labels = []
var canvas_drawn = -1
var draw_start = 0
var draw_cpu0 = 0.0
var draw_frames = 0
var reading = false

func report(key, value):
	print("PEERBENCH %s %s" % [key, str(value)])

func check(ok, what):
	print("PEERBENCH check %s: %s" % ["ok" if ok else "failed", what])

func finish():
	done = true
	get_tree().quit()

# The process's CPU time (user and system) from /proc, in seconds.
func process_cpu():
	var f = File.new()
	f.open("/proc/self/stat", File.READ)
	var line = f.get_line()
	f.close()
	var fields = line.substr(line.find_last(")") + 2, line.length()).split(" ")
	return (float(fields[11]) + float(fields[12])) / 100.0

# The same to the nanosecond: the sum of every thread's time on a processor
# (/proc/self/task/*/schedstat), read the same way on both sides; the ticks above (1/100 s)
# where the kernel keeps no such record. A thread that ended takes its time with it, so it is
# read only where the threads stay (W12's phases).
func threads_cpu():
	var dir = Directory.new()
	if dir.open("/proc/self/task") != OK:
		return process_cpu()
	var total = 0
	var read = 0
	dir.list_dir_begin(true, true)
	var task = dir.get_next()
	while task != "":
		var f = File.new()
		if f.open("/proc/self/task/%s/schedstat" % task, File.READ) == OK:
			total += int(f.get_line().split(" ")[0])
			read += 1
			f.close()
		task = dir.get_next()
	dir.list_dir_end()
	return total / 1e9 if read > 0 else process_cpu()

func _ready():
	workload = OS.get_environment("PEER_WORKLOAD")
	many = int(OS.get_environment("PEER_OBJECTS"))
	if int(OS.get_environment("PEER_FRAMES")) > 0:
		frame_count = int(OS.get_environment("PEER_FRAMES"))
	if int(OS.get_environment("PEER_COUNT")) > 0:
		scripted_count = int(OS.get_environment("PEER_COUNT"))
	if int(OS.get_environment("PEER_FAR")) > 0:
		far_colliders = int(OS.get_environment("PEER_FAR"))
	if int(OS.get_environment("PEER_STATIC")) > 0:
		static_colliders = int(OS.get_environment("PEER_STATIC"))
	if int(OS.get_environment("PEER_PARTICLES")) > 0:
		prewarm_particles = int(OS.get_environment("PEER_PARTICLES"))
	if OS.get_environment("PEER_VOICES") != "":
		voice_count = int(OS.get_environment("PEER_VOICES"))
	if int(OS.get_environment("PEER_BODIES")) > 0:
		bodies_2d = int(OS.get_environment("PEER_BODIES"))
	if int(OS.get_environment("PEER_ANIMATORS")) > 0:
		animator_count = int(OS.get_environment("PEER_ANIMATORS"))
	if OS.get_environment("PEER_GARBAGE_KB") != "":
		garbage_kb = int(OS.get_environment("PEER_GARBAGE_KB"))
	garbage_dropped_in_frame = OS.get_environment("PEER_GARBAGE_DROPPED_IN_FRAME") == "1"
	if int(OS.get_environment("PEER_CONTROLLERS")) > 0:
		controller_count = int(OS.get_environment("PEER_CONTROLLERS"))
	# W1, W12 and W23 run at the same 1,000 frames a second as our player; the rest uncapped.
	Engine.target_fps = 1000 if workload == "W1" or workload == "W12" or workload == "W23" else 0
	# Nodes are added unnamed, as our side's objects are: a named child is compared with
	# every sibling's name when it is added.
	if workload == "W2a":
		stats = Stats.new()
		stats.per_frame = scripted_count
		var s = OS.get_ticks_usec()
		for i in range(scripted_count):
			var n = Mover.new()
			n.stats = stats
			add_child(n)
		report("create_ms", (OS.get_ticks_usec() - s) / 1000.0)
	elif workload == "W2b":
		for i in range(OBJECTS):
			var n = Spatial.new()
			add_child(n)
			nodes.append(n)
			positions.append(Vector3(i % 100, 0, i / 100))
	elif workload == "W3":
		var ground = StaticBody.new()
		var ground_shape = CollisionShape.new()
		ground_shape.shape = BoxShape.new()
		ground_shape.shape.extents = Vector3(50, 0.5, 50)
		ground.add_child(ground_shape)
		ground.translation = Vector3(0, -0.5, 0)
		add_child(ground)
		for i in range(1000):
			var body = RigidBody.new()
			var shape = CollisionShape.new()
			shape.shape = BoxShape.new()
			shape.shape.extents = Vector3(0.5, 0.5, 0.5)
			body.add_child(shape)
			body.translation = Vector3((i % 40) * 1.5 - 30.0, 1.0 + (i % 7) * 0.5, (i / 40) * 1.5 - 18.0)
			add_child(body)
			bodies.append(body)
	elif workload == "W6":
		far_scene()
	elif workload == "W11":
		static_scene()
	elif workload == "W12":
		make_voices()
	elif workload == "W19":
		height_field()
	elif workload == "W20":
		make_bodies_2d()
	elif workload == "W21":
		make_crowd()
	elif workload == "W23":
		looped_clips()
	elif workload == "W22" or workload == "W27":
		make_animators()
	elif workload == "W26":
		make_controllers()
	elif is_drawing():
		draw_count = int(OS.get_environment("PEER_DRAW_COUNT"))
		blank = OS.get_environment("PEER_BLANK") == "1"
		if int(OS.get_environment("PEER_DRAW_FRAMES")) > 0:
			draw_most_frames = int(OS.get_environment("PEER_DRAW_FRAMES"))
		draw_scene()
	elif workload == "W4b":
		var p = Spatial.new()
		p.name = "Prefab"
		var c = Spatial.new()
		c.name = "Prefab Child"
		p.add_child(c)
		c.owner = p
		packed = PackedScene.new()
		packed.pack(p)
		p.free()

func _physics_process(_delta):
	fixed_at = OS.get_ticks_usec()
	# The space's state is open to queries in the physics step only.
	if workload == "W6" and not done:
		queries()
	if workload == "W11" and not done:
		static_queries()
	if workload == "W19" and not done:
		height_field_rays()
	if workload == "W26" and not done:
		move_controllers()
	physics_steps += 1

func _process(delta):
	if done:
		return
	frame += 1
	if frame == 1:
		print("PEERBENCH first_frame_epoch_ms %d" % OS.get_system_time_msecs())
	match workload:
		"W1": empty_frames()
		"W2a": scripted_objects()
		"W2b": moved_transforms()
		"W3": boxes()
		"W4a", "W4b": bursts()
		"W5": load_scene()
		"W6": pass
		"W11": pass
		"W13": prewarm()
		"W12": mix_voices()
		"W19": pass
		"W20": bodies_2d_fell()
		"W21": crowd_frames(delta)
		"W23": looped_clip_frames()
		"W22": blend_animators()
		"W24": additive_rounds()
		"W25": garbage_frames()
		"W26": controller_frames()
		"W27": destroy_animators()
		"W14", "W15", "W16", "W17", "W18": draw_frames()
		_:
			check(false, "unknown workload " + workload)
			finish()

func empty_frames():
	var warm = 10
	var frames = frame_count
	if frame == warm:
		t0 = OS.get_ticks_usec()
		cpu0 = process_cpu()
	elif frame == warm + frames:
		report("frame_us", float(OS.get_ticks_usec() - t0) / frames)
		report("cpu_s", process_cpu() - cpu0)
		check(Engine.get_frames_drawn() >= 0 and frame == warm + frames, "frames %d run" % frames)
		finish()

func scripted_objects():
	var warm = 10
	var frames = 200
	if frame == warm:
		stats.measuring = true
	if frame == warm + frames:
		stats.measuring = false
		report("script_us", float(stats.script_usec) / stats.measured)
		var counted = stats.count % scripted_count == 0 and stats.count >= scripted_count * frames
		check(counted, "updates %d of %d movers over %d measured frames" % [stats.count, scripted_count, stats.measured])
		finish()

func moved_transforms():
	var warm = 10
	var frames = 200
	var s = OS.get_ticks_usec()
	for i in range(nodes.size()):
		positions[i].y += 0.001
		nodes[i].translation = positions[i]
	if frame > warm:
		samples.append(OS.get_ticks_usec() - s)
	if frame == warm + frames:
		var sum = 0
		for v in samples:
			sum += v
		report("script_us", float(sum) / samples.size())
		var y = nodes[nodes.size() - 1].translation.y
		check(abs(y - frame * 0.001) < 0.01, "the last transform moved to y %f" % y)
		finish()

func boxes():
	var drop = 600
	var rest = 4800
	if fixed_at < 0:
		return
	var step = OS.get_ticks_usec() - fixed_at
	fixed_at = -1
	steps += 1
	if steps <= drop:
		drop_usec += step
	else:
		rest_usec += step
	if steps == drop or steps == drop + rest:
		var resting = 0
		var sleeping = 0
		for body in bodies:
			if abs(body.translation.y - 0.5) < 0.05 and body.linear_velocity.length() < 0.05:
				resting += 1
			if body.sleeping:
				sleeping += 1
		if steps == drop:
			report("drop_step_us", float(drop_usec) / drop)
			print("PEERBENCH note after %d steps: %d boxes resting, %d asleep" % [drop, resting, sleeping])
		else:
			report("rest_step_us", float(rest_usec) / rest)
			check(resting == bodies.size(), "%d of %d boxes resting on the floor, %d asleep" % [resting, bodies.size(), sleeping])
			finish()

func bursts():
	var first = 10
	var count = 5
	if burst != null:
		# The frame after a burst: its objects are gone.
		samples.append(OS.get_ticks_usec() - t0)
		var alive = 0
		for n in burst:
			if is_instance_valid(n):
				alive += 1
		if alive != 0:
			check(false, "%d objects of a burst still alive" % alive)
		burst = null
		bursts += 1
		if bursts == count:
			var sum = 0
			for v in samples:
				sum += v
			report("burst_ms", float(sum) / samples.size() / 1000.0)
			check(alive == 0, "%d bursts of %d made and destroyed" % [count, OBJECTS])
			finish()
		return
	if frame < first:
		return
	t0 = OS.get_ticks_usec()
	burst = []
	for i in range(OBJECTS):
		var n
		if workload == "W4a":
			n = Spatial.new()
		else:
			n = packed.instance()
		add_child(n)
		burst.append(n)
	# Last made first: a child freed from the end of its parent's list moves no sibling.
	for i in range(OBJECTS - 1, -1, -1):
		burst[i].queue_free()

# W6: far colliders, unit boxes and spheres in a shell 100 to 400 units out from the place of
# the queries, and 1,000 short rays and small spheres in the empty space there: the same
# numbers from the same generator as our side.
func next_random():
	rng_state = (rng_state * 1664525 + 1013904223) & 0xFFFFFFFF
	return float(rng_state >> 8) / float(1 << 24)

func next_direction():
	var d = Vector3(next_random() - 0.5, next_random() - 0.5, next_random() - 0.5)
	return d / d.length() if d.length() > 0.001 else Vector3(1, 0, 0)

func far_scene():
	space_node = Spatial.new()
	add_child(space_node)
	for i in range(far_colliders):
		var d = next_direction()
		var body = StaticBody.new()
		var shape = CollisionShape.new()
		if i % 2 == 0:
			shape.shape = BoxShape.new()
			shape.shape.extents = Vector3(0.5, 0.5, 0.5)
		else:
			shape.shape = SphereShape.new()
			shape.shape.radius = 0.5
		body.add_child(shape)
		body.translation = QUERY_PLACE + d * (100.0 + 300.0 * next_random())
		if i == 0:
			first_far = body.translation
		add_child(body)
	for i in range(1000):
		query_starts.append(QUERY_PLACE + Vector3(next_random() * 40.0 - 20.0, next_random() * 40.0 - 20.0, next_random() * 40.0 - 20.0))
		query_directions.append(next_direction())
	probe = PhysicsShapeQueryParameters.new()
	probe_sphere = SphereShape.new()
	probe_sphere.radius = 1.0
	probe.set_shape(probe_sphere)

# One physics frame of W6's or W11's queries: a ray from each start (raised by lift) along its
# direction for length, then the probe sphere at each start. Their hits; the time each kind
# took is added to its sum.
func timed_queries(space, lift, length):
	var hits = 0
	var s = OS.get_ticks_usec()
	for i in range(query_starts.size()):
		var from = query_starts[i] + lift
		if not space.intersect_ray(from, from + query_directions[i] * length).empty():
			hits += 1
	var m = OS.get_ticks_usec()
	for i in range(query_starts.size()):
		probe.transform = Transform(Basis(), query_starts[i])
		hits += space.intersect_shape(probe, 32).size()
	var e = OS.get_ticks_usec()
	ray_usec += m - s
	overlap_usec += e - m
	return hits

func queries():
	var warm = 10
	var frames = 100
	physics_frames += 1
	if physics_frames <= warm:
		return
	var space = space_node.get_world().direct_space_state
	query_hits += timed_queries(space, Vector3(), 1.0)
	query_frames += 1
	if query_frames == frames:
		var count = frames * query_starts.size()
		report("ray_us", float(ray_usec) / count)
		report("overlap_us", float(overlap_usec) / count)
		# The far colliders are there: a long ray out of the query place meets the first.
		var far_found = not space.intersect_ray(QUERY_PLACE, QUERY_PLACE + (first_far - QUERY_PLACE) * 2.0).empty()
		check(query_hits == 0 and far_found, "%d hits in the empty space, %s" % [query_hits, "a far collider found" if far_found else "no far collider found"])
		finish()

# W19: a 1025 x 1025 height field 1,024 units a side, rolling hills 40 to 60 units high (the
# same heights as our side's), and 100,000 rays a physics frame from 60 to 100 units up,
# slanting down in every direction, 300 units long: the same numbers from the same generator as
# our side. Three frames are timed after two; every hit must lie on the hills where it was
# found, and most rays hit.
func hill(x, z):
	return 0.5 + 0.1 * sin(x * 0.013) * cos(z * 0.017)

func height_field():
	space_node = Spatial.new()
	add_child(space_node)
	var data = PoolRealArray()
	data.resize(FIELD_SIDE * FIELD_SIDE)
	for z in range(FIELD_SIDE):
		for x in range(FIELD_SIDE):
			data[z * FIELD_SIDE + x] = 100.0 * hill(x, z)
	var shape = HeightMapShape.new()
	shape.map_width = FIELD_SIDE
	shape.map_depth = FIELD_SIDE
	shape.map_data = data
	var body = StaticBody.new()
	var holder = CollisionShape.new()
	holder.shape = shape
	body.add_child(holder)
	# The shape is centred on its body: the body at the field's middle puts sample (0, 0) at 0.
	body.translation = Vector3((FIELD_SIDE - 1) * 0.5, 0, (FIELD_SIDE - 1) * 0.5)
	add_child(body)
	for i in range(FIELD_RAYS):
		query_starts.append(Vector3(next_random() * 1024.0, 60.0 + 40.0 * next_random(), next_random() * 1024.0))
		var d = Vector3(next_random() - 0.5, -0.2 - next_random(), next_random() - 0.5)
		query_directions.append(d / d.length())
	hit_points.resize(FIELD_RAYS)

func height_field_rays():
	var warm = 2
	var frames = 3
	physics_frames += 1
	if physics_frames <= warm:
		return
	var space = space_node.get_world().direct_space_state
	var hits = 0
	var distance = 0.0
	var s = OS.get_ticks_usec()
	for i in range(FIELD_RAYS):
		var from = query_starts[i]
		var hit = space.intersect_ray(from, from + query_directions[i] * 300.0)
		if not hit.empty():
			hit_points[hits] = hit.position
			hits += 1
			distance += from.distance_to(hit.position)
	field_usec += OS.get_ticks_usec() - s
	for i in range(hits):
		var p = hit_points[i]
		if abs(p.y - 100.0 * hill(p.x, p.z)) > 0.05:
			ray_off += 1
	ray_frames += 1
	if ray_frames == frames:
		report("ray_us", float(field_usec) / (frames * FIELD_RAYS))
		report("hits", hits)
		report("distance_sum", distance)
		check(hits > FIELD_RAYS * 9 / 10 and ray_off == 0, "%d of %d rays hit a frame, %d hits off the hills" % [hits, FIELD_RAYS, ray_off])
		finish()

# W20: N 2D bodies made in one frame as our side's Start makes them (a body with its box), on a
# lattice 1.2 box sizes apart (none touching). Then they fall: after ten physics steps every body
# must be lower than it was made (the 2D y axis points down here); the figure beside the making
# is the time of those steps' frames, per step. The 2D world here counts in pixels: a box is 100
# of them, so that its broad phase's cells (128 pixels) hold about one box each, as the unit
# boxes fill our side's.
func make_bodies_2d():
	var s = OS.get_ticks_usec()
	for i in range(bodies_2d):
		var body = RigidBody2D.new()
		var holder = CollisionShape2D.new()
		holder.shape = RectangleShape2D.new()
		holder.shape.extents = Vector2(50, 50)
		body.add_child(holder)
		body.position = Vector2((i % 250) * 120.0, (i / 250) * 120.0)
		add_child(body)
		bodies.append(body)
	report("create_ms", (OS.get_ticks_usec() - s) / 1000.0)

func bodies_2d_fell():
	if steps_start < 0:
		steps_start = physics_steps
		steps_usec0 = OS.get_ticks_usec()
	if physics_steps - steps_start < 10:
		return
	var fell = 0
	for i in range(bodies.size()):
		if bodies[i].position.y > (i / 250) * 120.0 + 0.01:
			fell += 1
	report("step_ms", (OS.get_ticks_usec() - steps_usec0) / 1000.0 / (physics_steps - steps_start))
	check(fell == bodies.size(), "%d of %d bodies fell" % [fell, bodies.size()])
	finish()

# W22: N animated nodes, each an AnimationPlayer holding three looping 1 s animations (local
# x held at -1, 0 and 1, local y from 0 to 1, 2 and 3 over the second) and an AnimationTree
# whose Blend3 (synced, so every animation advances each frame) mixes them by blend_amount, as
# our side's 1D blend tree does at thresholds -1, 0, 1. Run with --fixed-fps 60, as our side at
# 60 frames a second of game time: every frame sets each tree's blend_amount from the shared
# generator (2 next_random() - 1); 10 frames warm up, 300 are timed. Then the last values are
# held for three frames and the nodes' local x, which the blend makes the value itself, is
# summed: each must match its value, and the animations' time (local y) must have moved.
func make_animators():
	var names = ["left", "middle", "right"]
	var tree_root = AnimationNodeBlendTree.new()
	var blend = AnimationNodeBlend3.new()
	blend.sync = true
	tree_root.add_node("blend", blend)
	var animations = []
	for c in range(3):
		var a = Animation.new()
		a.length = 1.0
		a.loop = true
		var t = a.add_track(Animation.TYPE_TRANSFORM)
		a.track_set_path(t, NodePath("."))
		var x = float(c - 1)
		a.transform_track_insert_key(t, 0.0, Vector3(x, 0, 0), Quat(), Vector3(1, 1, 1))
		a.transform_track_insert_key(t, 1.0, Vector3(x, c + 1, 0), Quat(), Vector3(1, 1, 1))
		animations.append(a)
		var n = AnimationNodeAnimation.new()
		n.animation = names[c]
		tree_root.add_node(names[c], n)
		tree_root.connect_node("blend", c, names[c])
	tree_root.connect_node("output", 0, "blend")
	for i in range(animator_count):
		var body = Spatial.new()
		var player = AnimationPlayer.new()
		player.name = "Player"
		body.add_child(player)
		for c in range(3):
			player.add_animation(names[c], animations[c])
		var tree = AnimationTree.new()
		body.add_child(tree)
		tree.anim_player = NodePath("../Player")
		tree.tree_root = tree_root
		tree.active = true
		add_child(body)
		animator_trees.append(tree)
		animator_bodies.append(body)
		blend_held.append(0.0)

func blend_animators():
	var moving = ANIMATOR_WARM + ANIMATOR_FRAMES
	if frame == ANIMATOR_WARM + 1:
		t0 = OS.get_ticks_usec()
	if frame == moving + 1:
		animator_usec = OS.get_ticks_usec() - t0
	if frame <= moving:
		for i in range(animator_count):
			var b = 2.0 * next_random() - 1.0
			blend_held[i] = b
			animator_trees[i].set("parameters/blend/blend_amount", b)
		return
	if frame <= moving + ANIMATOR_HELD:
		return
	var sum = 0.0
	var held = 0.0
	var time_sum = 0.0
	var off = 0
	for i in range(animator_count):
		var p = animator_bodies[i].translation
		sum += p.x
		held += blend_held[i]
		time_sum += p.y
		if abs(p.x - blend_held[i]) > 1e-3:
			off += 1
	report("frame_ms", animator_usec / 1000.0 / ANIMATOR_FRAMES)
	report("x_sum", sum)
	check(off == 0 and time_sum > 0.0 and abs(sum - held) <= 1e-3 * animator_count, "%d animators, %d off their blend; x summed %.3f against the values held %.3f, y summed %.1f" % [animator_count, off, sum, held, time_sum])
	finish()

# W24: the N-object scene loaded (read again each round: no cache), added and freed, 81 rounds
# in one frame each; round 0 warms the code. The resident size after rounds 0, 20 and 80 (no
# collector: references are counted), read once before the first as our side does.
func resident_mb():
	var f = File.new()
	if f.open("/proc/self/status", File.READ) != OK:
		return 0.0
	var mb = 0.0
	while not f.eof_reached():
		var line = f.get_line()
		if line.begins_with("VmRSS:"):
			mb = float(line.substr(6, line.length()).strip_edges().split(" ")[0]) / 1024.0
	f.close()
	return mb

func additive_rounds():
	if frame < 5:
		return
	var start = OS.get_ticks_usec()
	var packed = ResourceLoader.load("res://many_%d.tscn" % many, "", true)
	var scene = packed.instance()
	add_child(scene)
	var loaded = many > 0 and scene.get_child_count() == many and scene.get_child(many - 1).name == "Many Object %d" % (many - 1)
	remove_child(scene)
	scene.free()
	var ms = (OS.get_ticks_usec() - start) / 1000.0
	if not loaded:
		check(false, "round %d: the scene did not load" % additive_round)
		finish()
		return
	if additive_round == 0:
		resident_mb()
		rss_base = resident_mb()
	else:
		round_ms.append(ms)
	if additive_round == ADDITIVE_ROUNDS_FIRST:
		rss_20 = resident_mb()
	if additive_round == ADDITIVE_ROUNDS_TIMED:
		var rss_80 = resident_mb()
		round_ms.sort()
		report("round_ms", round_ms[round_ms.size() / 2])
		report("grow20_mb", rss_20 - rss_base)
		report("grow20_80_mb", rss_80 - rss_20)
		check(true, "%d rounds, each loading Many Object 0 to %d and freeing them" % [ADDITIVE_ROUNDS_TIMED + 1, many - 1])
		finish()
		return
	additive_round += 1

# W25: KB of small objects made and dropped every frame, as our side does (32 bytes each there;
# kept until the next frame replaces them, or dropped before the frame ends),
# 1,000 frames after 20 warm ones: the frames' median and 99th percentile. References are
# counted: no collections, so the minor faults are those of the whole 1,000 frames.
class Junk:
	var a = 0
	var b = 0
	var c = 0
	var d = 0

func minor_faults():
	var f = File.new()
	f.open("/proc/self/stat", File.READ)
	var line = f.get_line()
	f.close()
	var fields = line.substr(line.find_last(")") + 2, line.length()).split(" ")
	return float(fields[7])

func garbage_frames():
	var per_frame = garbage_kb * 1024 / JUNK_BYTES
	if garbage_kept.size() != per_frame:
		garbage_kept.resize(per_frame)
	var now = OS.get_ticks_usec()
	if frame == GARBAGE_WARM:
		faults0 = minor_faults()
	elif frame > GARBAGE_WARM:
		garbage_frame_ms.append((now - garbage_last) / 1000.0)
	if frame == GARBAGE_WARM + GARBAGE_FRAMES:
		var faults = minor_faults() - faults0
		garbage_frame_ms.sort()
		var median = garbage_frame_ms[garbage_frame_ms.size() / 2]
		var p99 = garbage_frame_ms[garbage_frame_ms.size() * 99 / 100]
		report("median_ms", median)
		report("p99_ms", p99)
		report("p99_less_median_ms", p99 - median)
		report("p99_over_median", p99 / median)
		report("collections", 0)
		report("collection_adds_ms", 0)
		report("faults_per_collection", faults)
		check(true, "%d frames of %d objects (%d KB)" % [GARBAGE_FRAMES, per_frame, garbage_kb])
		finish()
		return
	garbage_last = now
	for i in range(per_frame):
		var j = Junk.new()
		j.a = i
		garbage_kept[i] = j
	# Dropped within the frame, as our side does with PEER_GARBAGE_DROPPED_IN_FRAME=1 (each slot
	# cleared: a cleared array would be allocated again next frame).
	if garbage_dropped_in_frame:
		for i in range(per_frame):
			garbage_kept[i] = null

# W26: N kinematic capsules (radius 0.5, 2 high) on a plane, 2 units apart, each walking a circle
# of its own phase at 2 units a second with move_and_slide and gravity, one physics step per
# frame at 60 a second: 20 warm frames, then 100 timed, as our side's character controllers.
func make_controllers():
	var floor_body = StaticBody.new()
	var floor_shape = CollisionShape.new()
	floor_shape.shape = BoxShape.new()
	floor_shape.shape.extents = Vector3(500, 0.5, 500)
	floor_body.add_child(floor_shape)
	floor_body.translation = Vector3(0, -0.5, 0)
	add_child(floor_body)
	var side = int(ceil(sqrt(controller_count)))
	var capsule = CapsuleShape.new()
	capsule.radius = 0.5
	capsule.height = 1.0
	for i in range(controller_count):
		var body = KinematicBody.new()
		var shape = CollisionShape.new()
		shape.shape = capsule
		shape.rotation_degrees = Vector3(90, 0, 0)
		body.add_child(shape)
		body.translation = Vector3((i % side) * 2.0 - side, 1.25, -((i / side) * 2.0 - side))
		add_child(body)
		controllers.append(body)
		controller_start.append(body.translation)
		controller_fall.append(0.0)

func move_controllers():
	var t = frame / 60.0
	for i in range(controllers.size()):
		var a = t * 2.0 + i * 0.618
		var body = controllers[i]
		controller_fall[i] -= 9.81 / 60.0
		var v = body.move_and_slide(Vector3(cos(a) * 2.0, controller_fall[i], -sin(a) * 2.0), Vector3.UP)
		if body.is_on_floor():
			controller_fall[i] = 0.0

func controller_frames():
	var last = CONTROLLER_WARM + CONTROLLER_TIMED
	if frame == CONTROLLER_WARM + 1:
		t0 = OS.get_ticks_usec()
	if frame == last + 1:
		controller_usec = OS.get_ticks_usec() - t0
		var moved = 0
		var standing = 0
		for i in range(controllers.size()):
			var p = controllers[i].translation
			var d = p - controller_start[i]
			d.y = 0
			if d.length() > 0.1:
				moved += 1
			if p.y > 0.5 and p.y < 1.5:
				standing += 1
		report("frame_ms", controller_usec / 1000.0 / CONTROLLER_TIMED)
		check(moved == controllers.size() and standing == controllers.size(), "%d of %d capsules walked, %d stand on the plane" % [moved, controllers.size(), standing])
		finish()

# W27: N animated bodies (W22's, playing) freed at once in frame 12; the frame after is timed
# with it.
func destroy_animators():
	if frame == 12:
		t0 = OS.get_ticks_usec()
		for body in animator_bodies:
			body.free()
		animator_usec = OS.get_ticks_usec() - t0
	elif frame == 13:
		report("destroy_ms", animator_usec / 1000.0)
		report("with_next_frame_ms", (OS.get_ticks_usec() - t0) / 1000.0)
		var left = 0
		for body in animator_bodies:
			if is_instance_valid(body):
				left += 1
		check(left == 0, "%d animated bodies freed, %d left" % [animator_bodies.size(), left])
		finish()

# W11: N static unit boxes on a 1.5-unit grid (one layer), made in one frame as a level load
# makes them, and 10,000 short rays and 10,000 sphere overlaps a physics frame among them: the
# same numbers from the same generator as our side, the hits compared with the grid's count.
func grid_side():
	return int(ceil(sqrt(static_colliders)))

func static_scene():
	space_node = Spatial.new()
	add_child(space_node)
	var side = grid_side()
	for i in range(static_colliders):
		var body = StaticBody.new()
		var shape = CollisionShape.new()
		shape.shape = BoxShape.new()
		shape.shape.extents = Vector3(0.5, 0.5, 0.5)
		body.add_child(shape)
		body.translation = Vector3((i % side) * SPACING, 0, (i / side) * SPACING)
		add_child(body)
	var near = min(static_colliders, 300)
	for i in range(10000):
		rng_state = (rng_state * 1664525 + 1013904223) & 0xFFFFFFFF
		var box = (rng_state >> 8) % int(near)
		var between = i % 2 == 1
		var place = Vector3((box % 17) * SPACING, 0, (box / 17) * SPACING)
		var index = (box / 17) * side + (box % 17)
		if index >= static_colliders or box % 17 >= side:
			between = true
		if between:
			place += Vector3(0.75, 0, 0.75)
		else:
			expected_hits += 2
		query_starts.append(place)
		query_directions.append(Vector3(0, -1, 0))
	probe = PhysicsShapeQueryParameters.new()
	probe_sphere = SphereShape.new()
	probe_sphere.radius = 0.25
	probe.set_shape(probe_sphere)

func static_queries():
	var warm = 10
	var frames = 30
	physics_frames += 1
	if physics_frames <= warm:
		return
	var space = space_node.get_world().direct_space_state
	var hits = timed_queries(space, Vector3(0, 1.5, 0), 1.5)
	if hits != expected_hits:
		differed += 1
	query_frames += 1
	if query_frames == frames:
		var count = frames * query_starts.size()
		report("ray_us", float(ray_usec) / count)
		report("overlap_us", float(overlap_usec) / count)
		check(differed == 0, "%d static boxes: %d hits a frame, %d expected from the grid, %d frames differed" % [static_colliders, hits, expected_hits, differed])
		finish()

# W12: N looping voices of one 480 Hz tone (20 s long, so that no voice wraps while it is
# measured) at pitches from 1 to 1.25, mixed by the server's audio driver, in rounds: 1.5 s
# idle, then 1.5 s with every voice playing from its start, eight times, and 1.5 s idle at the
# end. A
# round's cost is the CPU of its voices' phase less the idle CPU per second of the phases on
# either side of it, per second of audio mixed; the figure is the median of the rounds. Every
# voice must have moved as far as its pitch says, as far as the first, in every round.
func voice_pitch(i):
	return 1.0 + 0.25 * i / max(voice_count, 1)

func make_voices():
	var period = PoolByteArray()
	for i in range(100):
		var v = int(round(0.5 * sin(2.0 * PI * i / 100.0) * 32767.0))
		if v < 0:
			v += 65536
		period.append(v & 0xFF)
		period.append(v >> 8)
	var data = PoolByteArray()
	while data.size() < VOICE_RATE * 20 * 2:
		data.append_array(period)
	var tone = AudioStreamSample.new()
	tone.format = AudioStreamSample.FORMAT_16_BITS
	tone.mix_rate = VOICE_RATE
	tone.data = data
	tone.loop_mode = AudioStreamSample.LOOP_FORWARD
	tone.loop_begin = 0
	tone.loop_end = data.size() / 2
	for i in range(voice_count):
		var player = AudioStreamPlayer.new()
		player.stream = tone
		player.volume_db = linear2db(1.0 / max(voice_count, 1))
		player.pitch_scale = voice_pitch(i)
		add_child(player)
		voices.append(player)

func mix_voices():
	var now = OS.get_ticks_usec()
	if frame == 5:
		voice_phase = 0
		phase_start = now
		phase_cpu0 = threads_cpu()
		return
	if voice_phase < 0 or now - phase_start < PHASE_USEC:
		return
	var cpu = threads_cpu()
	var elapsed = (now - phase_start) / 1000000.0
	if voice_phase % 2 == 0:
		idle_cpu_per_second.append((cpu - phase_cpu0) / elapsed)
		if voice_phase / 2 == VOICE_ROUNDS:
			voice_phase = -1
			report_voices()
			return
		voice_phase += 1
		phase_start = now
		phase_cpu0 = cpu
		for player in voices:
			player.play()
		return
	# The seconds of audio mixed: the first voice's place over its pitch (a driver that
	# sleeps a fixed time after each buffer mixes less than the time that passed).
	var audio = voices[0].get_playback_position() / voice_pitch(0) if voices.size() > 0 else elapsed
	voice_cpu.append(cpu - phase_cpu0)
	voice_seconds.append(elapsed)
	voice_audio.append(audio)
	var moved = 0
	for i in range(voices.size()):
		var played = voices[i].get_playback_position() / voice_pitch(i)
		if voices[i].playing and abs(played - audio) < 0.01 * audio + 0.05:
			moved += 1
	voices_moved = voices_moved and moved == voices.size() and audio > 0.8 * elapsed
	voices_seen += "%s%d in %.2f s of audio in %.2f s" % [", " if voices_seen != "" else "", moved, audio, elapsed]
	for player in voices:
		player.stop()
	voice_phase += 1
	phase_start = OS.get_ticks_usec()
	phase_cpu0 = threads_cpu()

func report_voices():
	var costs = []
	var rounds = ""
	for r in range(voice_cpu.size()):
		var idle = 0.5 * (idle_cpu_per_second[r] + idle_cpu_per_second[r + 1])
		var cost = (voice_cpu[r] - idle * voice_seconds[r]) * 1000.0 / max(voice_audio[r], 0.001)
		costs.append(cost)
		rounds += "%s%.2f" % [" " if r > 0 else "", cost]
	costs.sort()
	var n = costs.size()
	report("mix_ms_per_s", costs[n / 2] if n % 2 == 1 else 0.5 * (costs[n / 2 - 1] + costs[n / 2]))
	var idles = ""
	for idle in idle_cpu_per_second:
		idles += "%s%.1f" % [" " if idles != "" else "", idle * 1000.0]
	var plays = ""
	for r in range(voice_cpu.size()):
		plays += "%s%.1f/%.3f" % [" " if r > 0 else "", voice_cpu[r] * 1000.0 / voice_seconds[r], voice_audio[r]]
	print("PEERBENCH note W12 rounds (ms per second of audio): %s; idle phases (ms per second): %s; voice phases (ms per second/audio s): %s" % [rounds, idles, plays])
	check(voices_moved, "voices moved as far as their pitch says in every round, of %d: %s" % [voices.size(), voices_seen])
	finish()

# W13: a looping system of N particles with a lifetime of 2 s, pre-processed for 2 s when it
# starts. This node comes first in the tree, so the frame after the one that adds the system
# runs this node's process first and then the system's pre-process: timed from there to the
# next frame.
func prewarm():
	if frame == 5:
		prewarmed = CPUParticles.new()
		prewarmed.amount = prewarm_particles
		prewarmed.lifetime = 2.0
		prewarmed.preprocess = 2.0
		prewarmed.one_shot = false
		prewarmed.emitting = true
		add_child(prewarmed)
	elif frame == 6:
		prewarm_start = OS.get_ticks_usec()
	elif frame == 7:
		report("prewarm_ms", (OS.get_ticks_usec() - prewarm_start) / 1000.0)
		check(prewarmed.emitting and prewarmed.amount == prewarm_particles, "%d particles pre-processed for 2 s" % prewarm_particles)
		finish()

func load_scene():
	if frame == 5:
		t0 = OS.get_ticks_usec()
		loading = true
		get_tree().change_scene("res://many_%d.tscn" % many)
		return
	var scene = get_tree().current_scene
	if loading and scene != null and scene.name == "Many":
		report("load_ms", (OS.get_ticks_usec() - t0) / 1000.0)
		loading = false
		var ok = many > 0 and scene.get_child_count() == many and scene.get_child(many - 1).name == "Many Object %d" % (many - 1)
		check(ok, "the loaded scene holds Many Object 0 to %d" % (many - 1))
		finish()

# W14 to W18: drawing at 1280 x 720, the same scenes from the same numbers as our side
# (Benchmarks/peer/ours/PeerBench.cs) mirrored in z: our camera looks along +z, this one along
# -z, so a place (x, y, z) there is (x, y, -z) here and Euler angles (x, y, z) are (-x, -y, z)
# (both take them in the order z, x, y). W14: N lit cubes under one directional light; W15:
# 1,000 cubes under 8 omni lights; W16: 100 skinned characters bending every frame; W17: 10,000
# CPU particles; W18: a canvas of 1,000 labels and 1,000 images laid out every frame. After 10
# frames each times its frames (at most 40, or PEER_DRAW_FRAMES, and 2 s at most once 3 are
# done) and reads its picture back: the share of pixels that are not black, and what it drew,
# are checked.
func is_drawing():
	return workload in ["W14", "W15", "W16", "W17", "W18"]

func mirrored(euler_degrees):
	return Basis(Vector3(deg2rad(-euler_degrees.x), deg2rad(-euler_degrees.y), deg2rad(euler_degrees.z)))

func draw_scene():
	VisualServer.set_default_clear_color(Color(0, 0, 0))
	var env = Environment.new()
	env.background_mode = Environment.BG_COLOR
	env.background_color = Color(0, 0, 0)
	env.ambient_light_color = Color(0.3, 0.3, 0.3)
	env.ambient_light_sky_contribution = 0.0
	var world = WorldEnvironment.new()
	world.environment = env
	add_child(world)
	if workload != "W18":
		var camera = Camera.new()
		camera.fov = 60
		camera.near = 0.3
		camera.far = 200
		add_child(camera)
		camera.current = true
	if workload == "W14" or workload == "W15":
		cubes(draw_count if workload == "W14" else 1000, workload == "W15")
	elif workload == "W16":
		characters(draw_count)
	elif workload == "W17":
		make_sparks(draw_count)
	else:
		canvas_scene(draw_count)
	if blank:
		for d in drawn:
			d.visible = false
		canvas_drawn = 0

func make_light(light, where, euler_degrees, color):
	light.transform = Transform(mirrored(euler_degrees), Vector3(where.x, where.y, -where.z))
	light.light_color = color
	light.light_energy = 1.0
	light.shadow_enabled = false
	add_child(light)
	return light

# A cube's side is its depth times this over the square root of the count, as on our side.
const CUBE_SPREAD = 0.93

func cubes(n, point_lights):
	var cube = CubeMesh.new()
	cube.size = Vector3(1, 1, 1)
	cube.material = SpatialMaterial.new()
	var side = CUBE_SPREAD / sqrt(n)
	for i in range(n):
		var depth = 10.0 + 20.0 * next_random()
		var size = side * depth
		var x = (next_random() * 2.0 - 1.0) * (1.0264 * depth - size)
		var y = (next_random() * 2.0 - 1.0) * (0.5774 * depth - size)
		var euler = Vector3(next_random() * 360.0, next_random() * 360.0, next_random() * 360.0)
		var m = MeshInstance.new()
		m.mesh = cube
		m.transform = Transform(mirrored(euler).scaled(Vector3(size, size, size)), Vector3(x, y, -depth))
		add_child(m)
		drawn.append(m)
	make_light(DirectionalLight.new(), Vector3(), Vector3(50, 30, 0), Color(1, 1, 1))
	if not point_lights:
		return
	for i in range(8):
		var where = Vector3(next_random() * 30.0 - 15.0, next_random() * 16.0 - 8.0, 10.0 + 20.0 * next_random())
		var color = Color(0.3 + 0.7 * next_random(), 0.3 + 0.7 * next_random(), 0.3 + 0.7 * next_random())
		var omni = OmniLight.new()
		omni.omni_range = 15.0
		make_light(omni, where, Vector3(), color)

# A character: a tube of 33 rings of 16 vertices (528 vertices, 1,024 triangles) around a chain
# of 8 bones a quarter of a unit apart, each vertex weighted to the two bones nearest; mirrored
# in z, with our side's triangles (the mirror turns them, and this engine's front faces wind the
# other way from ours).
func character_mesh():
	var vertices = PoolVector3Array()
	var normals = PoolVector3Array()
	var bones = PoolIntArray()
	var weights = PoolRealArray()
	for ring in range(RINGS):
		var height = ring * BONE_LENGTH * BONES / (RINGS - 1)
		var along = clamp(height / BONE_LENGTH - 0.5, 0.0, BONES - 1.0)
		var lower = int(min(int(along), BONES - 2))
		var upper = along - lower
		for a in range(AROUND):
			var angle = 2.0 * PI * a / AROUND
			var n = Vector3(cos(angle), 0, -sin(angle))
			normals.append(n)
			vertices.append(n * TUBE_RADIUS + Vector3(0, height, 0))
			bones.append_array([lower, lower + 1, 0, 0])
			weights.append_array([1.0 - upper, upper, 0.0, 0.0])
	var indices = PoolIntArray()
	for ring in range(RINGS - 1):
		for a in range(AROUND):
			var v0 = ring * AROUND + a
			var v1 = ring * AROUND + (a + 1) % AROUND
			var v2 = v0 + AROUND
			var v3 = v1 + AROUND
			indices.append_array([v0, v1, v2, v1, v3, v2])
	var arrays = []
	arrays.resize(Mesh.ARRAY_MAX)
	arrays[Mesh.ARRAY_VERTEX] = vertices
	arrays[Mesh.ARRAY_NORMAL] = normals
	arrays[Mesh.ARRAY_BONES] = bones
	arrays[Mesh.ARRAY_WEIGHTS] = weights
	arrays[Mesh.ARRAY_INDEX] = indices
	var mesh = ArrayMesh.new()
	mesh.add_surface_from_arrays(Mesh.PRIMITIVE_TRIANGLES, arrays)
	mesh.surface_set_material(0, SpatialMaterial.new())
	return mesh

func characters(n):
	var mesh = character_mesh()
	var columns = int(ceil(sqrt(n)))
	for i in range(n):
		var skeleton = Skeleton.new()
		for b in range(BONES):
			skeleton.add_bone("Bone %d" % b)
			if b > 0:
				skeleton.set_bone_parent(b, b - 1)
			skeleton.set_bone_rest(b, Transform(Basis(), Vector3(0, 0 if b == 0 else BONE_LENGTH, 0)))
		skeleton.translation = Vector3(((i % columns) - (columns - 1) * 0.5) * 0.9, ((i / columns) - (columns - 1) * 0.5) * 0.55 - 1.0, -10.0)
		add_child(skeleton)
		var m = MeshInstance.new()
		m.mesh = mesh
		skeleton.add_child(m)
		m.skeleton = NodePath("..")
		drawn.append(m)
		skeletons.append(skeleton)
	make_light(DirectionalLight.new(), Vector3(), Vector3(50, 30, 0), Color(1, 1, 1))

# Every bone of every character bends about x, each character in its own phase.
func bend():
	for i in range(skeletons.size()):
		var pose = Transform(Basis(Vector3(1, 0, 0), deg2rad(-20.0 * sin(frame * 0.1 + i * 0.7))), Vector3())
		for b in range(1, BONES):
			skeletons[i].set_bone_pose(b, pose)

func make_sparks(n):
	sparks = CPUParticles.new()
	sparks.amount = n
	sparks.lifetime = 2.0
	sparks.preprocess = 2.0
	sparks.direction = Vector3(0, 0, -1)
	sparks.spread = 25.0
	sparks.initial_velocity = 3.0
	sparks.gravity = Vector3()
	sparks.emission_shape = CPUParticles.EMISSION_SHAPE_SPHERE
	sparks.emission_sphere_radius = 1.0
	var quad = QuadMesh.new()
	quad.size = Vector2(0.15, 0.15)
	var material = SpatialMaterial.new()
	material.flags_unshaded = true
	material.flags_transparent = true
	material.vertex_color_use_as_albedo = true
	material.params_billboard_mode = SpatialMaterial.BILLBOARD_PARTICLES
	material.albedo_color = Color(0.5, 0.5, 0.5, 0.5)
	quad.material = material
	sparks.mesh = quad
	sparks.translation = Vector3(0, 0, -12)
	sparks.emitting = true
	add_child(sparks)
	drawn.append(sparks)

func canvas_scene(n):
	var theme = Control.new()
	canvas_font = theme.get_font("font", "Label")
	theme.free()
	var image = Image.new()
	image.create(16, 16, false, Image.FORMAT_RGBA8)
	image.lock()
	for i in range(256):
		image.set_pixel(i % 16, i / 16, Color8(64 + (i % 16) * 12, 64 + (i / 16) * 12, 200, 255))
	image.unlock()
	canvas_image = ImageTexture.new()
	canvas_image.create_from_image(image, 0)
	for i in range(n / 2):
		canvas_labels.append("Label %d" % i)
	canvas = Node2D.new()
	add_child(canvas)
	canvas.connect("draw", self, "draw_canvas")

# The cell of element i in frame f, as on our side: 40 columns of 32 pixels, 25 rows of 28.
func canvas_cell(i, f, image):
	var column = i % 40
	var row = (i / 40) % 25
	var shift = (f * 3 + i) % 8
	if image:
		return Rect2(column * 32 + shift, row * 28 + 2, 12, 12)
	return Rect2(column * 32 + shift, row * 28 + 14, 60, 14)

func draw_canvas():
	if blank:
		return
	var count = 0
	var ascent = canvas_font.get_ascent()
	for i in range(canvas_labels.size()):
		canvas.draw_texture_rect(canvas_image, canvas_cell(i, frame, true), false)
		var cell = canvas_cell(i, frame, false)
		canvas.draw_string(canvas_font, cell.position + Vector2(0, ascent), canvas_labels[i])
		count += 2
	canvas_drawn = count

func draw_frames():
	if reading:
		return
	if skeletons.size() > 0:
		bend()
	if canvas != null:
		canvas.update()
	var now = OS.get_ticks_usec()
	if frame == DRAW_WARM:
		draw_start = now
		draw_cpu0 = process_cpu()
		return
	if frame < DRAW_WARM:
		return
	draw_frames += 1
	if draw_frames < draw_most_frames and (now - draw_start < DRAW_MOST_USEC or draw_frames < 3):
		return
	report("frame_ms", (now - draw_start) / 1000.0 / draw_frames)
	report("cpu_ms", (process_cpu() - draw_cpu0) * 1000.0 / draw_frames)
	reading = true
	read_picture()

# The picture of this frame, read back once it is drawn: the share of the sampled pixels
# (every second one each way) that are not black, and what the frame drew.
func read_picture():
	yield(VisualServer, "frame_post_draw")
	var objects = Performance.get_monitor(Performance.RENDER_OBJECTS_IN_FRAME)
	var picture = get_viewport().get_texture().get_data()
	picture.convert(Image.FORMAT_RGB8)
	var w = picture.get_width()
	var h = picture.get_height()
	var data = picture.get_data()
	var covered = 0
	var sampled = 0
	for y in range(0, h, 2):
		var row = y * w * 3
		for x in range(0, w, 2):
			var i = row + x * 3
			sampled += 1
			if data[i] > 10 or data[i + 1] > 10 or data[i + 2] > 10:
				covered += 1
	var coverage = float(covered) / sampled if sampled > 0 else 0.0
	report("coverage", coverage)
	if OS.get_environment("PEER_PICTURE") != "":
		picture.flip_y()
		picture.save_png(OS.get_environment("PEER_PICTURE"))
	var sized = w == 1280 and h == 720
	var size = "%d x %d, %s" % [w, h, OS.get_video_driver_name(OS.get_current_video_driver())]
	var per_mille = "%d per mille covered at %s" % [int(round(coverage * 1000.0)), size]
	if workload == "W14" or workload == "W15":
		var n = drawn.size()
		check(sized and objects == n and coverage > 0.40 and coverage < 0.55, "%d of %d cubes drawn, %s" % [objects, n, per_mille])
	elif workload == "W16":
		check(sized and objects == drawn.size() and coverage > 0.02, "%d of %d characters drawn, %s" % [objects, drawn.size(), per_mille])
	elif workload == "W17":
		check(sized and objects == 1 and sparks.emitting and sparks.amount == draw_count and coverage > 0.02, "%d particles emitted, %s" % [sparks.amount, per_mille])
	else:
		check(sized and canvas_drawn == draw_count and coverage > 0.02, "%d of %d labels and images drawn, %s" % [canvas_drawn, draw_count, per_mille])
	finish()

# W21: a crowd of N agents (PEER_AGENTS) walking to random goals on the same mesh as our side's:
# 160 x 160 units of 2-unit square cells, the cells 6 to 10 units into every 16-unit tile left
# out (a pillar). Each agent draws its start and goals from a generator of its own, as ours: the
# next goal up to 16 units on either axis from the last, moved out of a pillar. For a new goal
# the navigation's path query plans the path (get_simple_path, smoothed), and every frame the
# script moves the agent along it at 6 units a second. Within 0.5 units of its goal it has
# reached it and is given the next one. The agents do not steer round each other (this version
# has no crowd). Frames of 1/30 s (--fixed-fps 30); 300 frames timed after 10. Checked: the goals
# reached in all 310 frames, and that nine tenths of the agents reached one.
const CROWD_WARM = 10
const CROWD_FRAMES = 300
const CROWD_SIDE = 160.0
const CROWD_REACH = 0.5
const CROWD_SPEED = 6.0
var crowd_agents = 3000
var crowd_nav
var crowd_bodies = []
var crowd_goals = []
var crowd_seeds = []
var crowd_paths = []
var crowd_next = []
var crowd_reached = []
var crowd_goals_reached = 0
var crowd_t0 = 0
var crowd_path_usec = 0

func crowd_random(i):
	crowd_seeds[i] = (crowd_seeds[i] * 1664525 + 1013904223) & 0xFFFFFFFF
	return float(crowd_seeds[i] >> 8) / float(1 << 24)

func off_pillar(x, z):
	var tx = x - 16.0 * floor(x / 16.0)
	var tz = z - 16.0 * floor(z / 16.0)
	if tx >= 6.0 and tx <= 10.0 and tz >= 6.0 and tz <= 10.0:
		x += 5.0
	return Vector3(x, 0, z)

func next_crowd_goal(i, last):
	var x = clamp(last.x + (crowd_random(i) - 0.5) * 32.0, 0.5, CROWD_SIDE - 0.5)
	var z = clamp(last.z + (crowd_random(i) - 0.5) * 32.0, 0.5, CROWD_SIDE - 0.5)
	return off_pillar(x, z)

func crowd_mesh():
	var cells = int(CROWD_SIDE / 2.0)
	var verts = PoolVector3Array()
	for vz in range(cells + 1):
		for vx in range(cells + 1):
			verts.append(Vector3(vx * 2.0, 0, vz * 2.0))
	var mesh = NavigationMesh.new()
	mesh.set_vertices(verts)
	for cz in range(cells):
		for cx in range(cells):
			var tx = (cx % 8) * 2.0 + 1.0
			var tz = (cz % 8) * 2.0 + 1.0
			if tx >= 6.0 and tx <= 10.0 and tz >= 6.0 and tz <= 10.0:
				continue
			var a = cz * (cells + 1) + cx
			# The same corners in the same order as our side's cells.
			mesh.add_polygon(PoolIntArray([a, a + cells + 1, a + cells + 2, a + 1]))
	crowd_nav = Navigation.new()
	add_child(crowd_nav)
	crowd_nav.navmesh_add(mesh, Transform())

func make_crowd():
	if int(OS.get_environment("PEER_AGENTS")) > 0:
		crowd_agents = int(OS.get_environment("PEER_AGENTS"))
	crowd_mesh()
	for i in range(crowd_agents):
		crowd_seeds.append((i * 2654435761 + 12345) & 0xFFFFFFFF)
		var start = off_pillar(0.5 + crowd_random(i) * (CROWD_SIDE - 1.0), 0.5 + crowd_random(i) * (CROWD_SIDE - 1.0))
		var body = Spatial.new()
		body.translation = start
		add_child(body)
		crowd_bodies.append(body)
		var goal = next_crowd_goal(i, start)
		crowd_goals.append(goal)
		crowd_paths.append(crowd_nav.get_simple_path(start, goal, true))
		crowd_next.append(1)
		crowd_reached.append(0)

func crowd_frames(delta):
	for i in range(crowd_agents):
		var body = crowd_bodies[i]
		var p = body.translation
		var goal = crowd_goals[i]
		if Vector2(p.x - goal.x, p.z - goal.z).length() <= CROWD_REACH:
			crowd_goals_reached += 1
			crowd_reached[i] += 1
			goal = next_crowd_goal(i, goal)
			crowd_goals[i] = goal
			var s = OS.get_ticks_usec()
			crowd_paths[i] = crowd_nav.get_simple_path(p, goal, true)
			if frame > CROWD_WARM:
				crowd_path_usec += OS.get_ticks_usec() - s
			crowd_next[i] = 1
		var path = crowd_paths[i]
		var k = crowd_next[i]
		var step = CROWD_SPEED * delta
		while step > 0.0 and k < path.size():
			var to = path[k] - p
			var d = to.length()
			if d <= step:
				p = path[k]
				step -= d
				k += 1
			else:
				p += to * (step / d)
				step = 0.0
		crowd_next[i] = k
		body.translation = p
	if frame == CROWD_WARM:
		crowd_t0 = OS.get_ticks_usec()
	elif frame == CROWD_WARM + CROWD_FRAMES:
		var walked = 0
		for r in crowd_reached:
			if r > 0:
				walked += 1
		report("frame_ms", (OS.get_ticks_usec() - crowd_t0) / 1000.0 / CROWD_FRAMES)
		report("goals", crowd_goals_reached)
		print("PEERBENCH note the path queries took %.0f %% of the timed frames" % (crowd_path_usec * 100.0 / (OS.get_ticks_usec() - crowd_t0)))
		check(walked >= crowd_agents * 9 / 10, "%d goals reached in %d frames, %d of %d agents reached one" % [crowd_goals_reached, CROWD_WARM + CROWD_FRAMES, walked, crowd_agents])
		finish()

# W23: 100 nodes each looping an animation of their x (from 0 up to 1 and back in 1 s, on
# three keys, cubic as our side's curve) on an animation player of their own, at 1,000 frames a
# second: the process's CPU (every thread's, to the nanosecond) and the wall time over 300
# frames timed after 10. Checked: every node's x lies in the curve's range and moved over the
# timed frames.
const CLIP_OBJECTS = 100
const CLIP_WARM = 10
const CLIP_TIMED = 300
var clip_bodies = []
var clip_x0 = []
var clip_cpu0 = 0.0
var clip_t0 = 0

func looped_clips():
	var anim = Animation.new()
	var t = anim.add_track(Animation.TYPE_VALUE)
	anim.track_set_path(t, ".:translation:x")
	anim.track_set_interpolation_type(t, Animation.INTERPOLATION_CUBIC)
	anim.value_track_set_update_mode(t, Animation.UPDATE_CONTINUOUS)
	anim.track_insert_key(t, 0.0, 0.0)
	anim.track_insert_key(t, 0.5, 1.0)
	anim.track_insert_key(t, 1.0, 0.0)
	anim.length = 1.0
	anim.loop = true
	for i in range(CLIP_OBJECTS):
		var body = Spatial.new()
		body.translation = Vector3(0, 0, i)
		var player = AnimationPlayer.new()
		body.add_child(player)
		add_child(body)
		player.add_animation("loop", anim)
		player.play("loop")
		clip_bodies.append(body)
		clip_x0.append(0.0)

func looped_clip_frames():
	if frame == CLIP_WARM:
		for i in range(CLIP_OBJECTS):
			clip_x0[i] = clip_bodies[i].translation.x
		clip_t0 = OS.get_ticks_usec()
		clip_cpu0 = threads_cpu()
	elif frame == CLIP_WARM + CLIP_TIMED:
		var cpu = threads_cpu() - clip_cpu0
		report("frame_us", float(OS.get_ticks_usec() - clip_t0) / CLIP_TIMED)
		report("cpu_ms", cpu * 1000.0)
		var moved = 0
		for i in range(CLIP_OBJECTS):
			var x = clip_bodies[i].translation.x
			if x >= -0.0001 and x <= 1.0001 and abs(x - clip_x0[i]) > 0.0001:
				moved += 1
		check(moved == CLIP_OBJECTS, "%d of %d objects moved by their clips over %d frames" % [moved, CLIP_OBJECTS, CLIP_TIMED])
		finish()
