# What the movers of W2a share: their Updates and the time from the first to the last of a frame.
extends Reference

var count = 0
var per_frame = 1
var first = 0
var measuring = false
var script_usec = 0
var measured = 0
