# A W2a object: moves itself a little every frame.
extends Spatial

var stats

func _process(_delta):
	if stats.count % stats.per_frame == 0:
		stats.first = OS.get_ticks_usec()
	translation.y += 0.001
	stats.count += 1
	if stats.count % stats.per_frame == 0 and stats.measuring:
		stats.script_usec += OS.get_ticks_usec() - stats.first
		stats.measured += 1
