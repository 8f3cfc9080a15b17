#!/usr/bin/env python3
"""Damaged data folders against the real player.

    damage_campaign.py RUNNER BUILDER ENGINE_DLL MONO_RUNTIME WORK (--repeats | --campaign N)
                       [--seed S] [--jobs J] [--sanitized]

Writes the sample-game builder's sample and showcase data folders once, then runs the player
in batch mode over damaged copies of them, each for a short run ended by SIGTERM as a session's
end does. Every run must end without a signal, without a sanitizer report in the engine's code
and without hanging. A damaged managed assembly that crashes inside the system Mono runtime is
counted and listed, not failed.

--repeats   the one-byte changes of mainData found so far, each a named case that must play
            on and log the repair's warning; and the deleted or emptied files the folder
            names, each logged by one clear error line.
--campaign  N seeded cases (truncations, bit flips, deletions and swaps of each file): the
            first ones cover every kind of damage on every file of both folders, the rest are
            bit flips of the files the player reads most.
--fields    N field-level cases of mainData: one 32-bit field set to 0x7FFFFFFF, 0xFFFFFFFF,
            NaN and +inf in turn (a float of the time manager or the quality settings also to
            -inf, the largest float, 0 and -1). First the damaged settings that hung the
            player or flooded its log, then every field of the time manager and the quality
            settings, then a seeded sample of the other objects' words (--words per object);
            0 takes them all (a smaller N: the repeats and a seeded pick of the rest). Each must
            quit cleanly within a second of one SIGTERM (--quit-within), within 12 s of its
            start, without flooding the log. --only REGEX keeps the cases whose
            name it matches.
--sweep     every word of every object of mainData in both folders, each value in turn (the
            long run: about 31,000 words).
"""

import argparse
import os
import random
import resource
import re
import shutil
import signal
import struct
import subprocess
import sys
import threading
import time
from concurrent.futures import ThreadPoolExecutor

SOURCE_DIR = os.path.realpath(os.path.join(os.path.dirname(__file__), "..", ".."))

# Lines after which the run has loaded both scenes and run frames: the quit is asked for then.
FRAMES_RAN = re.compile(r"^(SampleSceneLoader: the second scene is loaded|SamplePlayer: Update 6)$", re.M)
# What the system Mono runtime prints when it fails inside itself.
MONO_CRASH = re.compile(r"(Native Crash Reporting|Got a SIG[A-Z]+ while executing native code|"
                        r"^\* Assertion at |Error: MONO_)", re.M)
SANITIZER = re.compile(r"(==\d+==ERROR: (Address|Leak)Sanitizer|runtime error: |==\d+==WARNING: AddressSanitizer)")


class Timing:
    def __init__(self, sanitized):
        # Until the frames ran (the sample's scripts say so) or the output has been quiet this
        # long (a run whose scripts are lost says nothing per frame), at most the first; then
        # until the quit is done: a run past that hangs.
        self.frames = 60.0 if sanitized else 15.0
        self.quiet = 6.0 if sanitized else 1.5
        self.quit = 90.0 if sanitized else 30.0
        # A damaged setting's run: the quit must follow one SIGTERM within this, and the run
        # end within the whole (the sanitizers' players are several times slower).
        self.strict_quit = 5.0 if sanitized else 1.0
        self.strict_run = 60.0 if sanitized else 12.0
        self.strict_frames = 45.0 if sanitized else 9.0


# ---- the serialized files' object table --------------------------------------------------

def object_table(data):
    """(local ID, absolute start, size, class ID) of each object of a serialized file of the
    builder's format (version 15, little-endian metadata after the big-endian header)."""
    metadata_size, file_size, version, data_offset = struct.unpack(">IIII", data[:16])
    if version != 15 or data[16] != 0:
        raise ValueError("not a version 15 little-endian file")
    p = data.index(0, 20) + 1
    p += 4  # target platform
    trees = data[p]
    p += 1
    (types,) = struct.unpack_from("<i", data, p)
    p += 4
    for _ in range(types):
        (type_id,) = struct.unpack_from("<i", data, p)
        p += 4 + (16 if type_id < 0 else 0) + 16
        if trees:
            nodes, strings = struct.unpack_from("<II", data, p)
            p += 8 + 24 * nodes + strings
    (count,) = struct.unpack_from("<i", data, p)
    p += 4
    objects = []
    for _ in range(count):
        p = 20 + (p - 20 + 3) // 4 * 4
        local_id, start, size, _type, class_id, _script = struct.unpack_from("<qIIihh", data, p)
        p += 25
        objects.append((local_id, data_offset + start, size, class_id))
    return objects


class Scene:
    """The objects of a file and the fields the one-byte repeats change."""

    def __init__(self, path):
        with open(path, "rb") as f:
            self.data = f.read()
        self.objects = object_table(self.data)
        self.ids = {o[0] for o in self.objects}

    def of_class(self, class_id):
        return [o for o in self.objects if o[3] == class_id]

    def components(self, game_object):
        """(entry offset, class ID, path ID) of each component entry of a game object."""
        _, start, _, _ = game_object
        (count,) = struct.unpack_from("<i", self.data, start)
        entries = []
        for i in range(count):
            at = start + 4 + 16 * i
            class_id, _file, path = struct.unpack_from("<iiq", self.data, at)
            entries.append((at, class_id, path))
        return entries

    def layer_offset(self, game_object):
        return game_object[1] + 4 + 16 * len(self.components(game_object))

    def game_object_of(self, path_id):
        for o in self.of_class(1):
            if any(p == path_id for _, _, p in self.components(o)):
                return o
        return None

    def unused_low_byte(self, path_id):
        """A low byte that turns path_id into an ID no object of the file has."""
        for low in range(255, -1, -1):
            candidate = (path_id & ~0xFF) | low
            if candidate not in self.ids and candidate != 0:
                return low
        raise ValueError("no unused ID")


# ---- the fields of the time manager and the quality settings --------------------------

# A quality level's fields after its name, in file order: (name, kind); "flags" is the word
# of its four bools.
QUALITY_LEVEL_FIELDS = [
    ("pixelLightCount", "int"), ("shadows", "int"), ("shadowResolution", "int"), ("shadowProjection", "int"),
    ("shadowCascades", "int"), ("shadowDistance", "float"), ("shadowNearPlaneOffset", "float"),
    ("shadowCascade2Split", "float"), ("shadowCascade4Split.x", "float"), ("shadowCascade4Split.y", "float"),
    ("shadowCascade4Split.z", "float"), ("blendWeights", "int"), ("textureQuality", "int"),
    ("anisotropicTextures", "int"), ("antiAliasing", "int"), ("flags", "int"), ("vSyncCount", "int"),
    ("lodBias", "float"), ("maximumLODLevel", "int"), ("particleRaycastBudget", "int"),
]
TIME_MANAGER_FIELDS = [("FixedTimestep", "float"), ("MaximumAllowedTimestep", "float"), ("TimeScale", "float")]


def settings_fields(scene):
    """(name, absolute offset, kind) of every 32-bit field of the time manager (class 5) and
    the quality settings (class 47), the name length of each quality level included."""
    fields = []
    for _, start, _, _ in scene.of_class(5):
        fields += [("TimeManager." + name, start + 4 * i, kind) for i, (name, kind) in enumerate(TIME_MANAGER_FIELDS)]
    for _, start, size, _ in scene.of_class(47):
        fields.append(("QualitySettings.m_CurrentQuality", start, "int"))
        fields.append(("QualitySettings.levelCount", start + 4, "int"))
        (count,) = struct.unpack_from("<i", scene.data, start + 4)
        at = start + 8
        for level in range(count):
            (length,) = struct.unpack_from("<i", scene.data, at)
            name = scene.data[at + 4:at + 4 + length].decode("ascii", "replace")
            fields.append(("QualitySettings.%s.nameLength" % name, at, "int"))
            at += 4 + (length + 3) // 4 * 4
            for field, kind in QUALITY_LEVEL_FIELDS:
                fields.append(("QualitySettings.%s.%s" % (name, field), at, kind))
                at += 4
        fields.append(("QualitySettings.m_StrippedMaximumLODLevel", at, "int"))
        if at + 4 != start + size:
            raise ValueError("the quality settings end at %d, not %d" % (at + 4, start + size))
    return fields


# The values a field is set to, as little-endian words.
WORD_VALUES = [("0x7FFFFFFF", struct.pack("<I", 0x7FFFFFFF)), ("0xFFFFFFFF", struct.pack("<I", 0xFFFFFFFF)),
               ("NaN", struct.pack("<f", float("nan"))), ("+inf", struct.pack("<f", float("inf")))]
FLOAT_VALUES = [("-inf", struct.pack("<f", float("-inf"))), ("FLT_MAX", struct.pack("<f", 3.4028234663852886e38)),
                ("0", struct.pack("<f", 0.0)), ("-1", struct.pack("<f", -1.0))]

# The damaged settings found so far, each the first case of the field-level damage:
# (name, the field, the new bytes, or None and a byte offset in the field and an XOR mask).
SETTINGS_REPEATS = [
    # The high byte of the fourth level's name length: the level's fields are read 24 bytes
    # late, its vertical-sync count became 1055846128 and the frame-rate wait slept 203 days.
    ("QualityLevelNameLengthHighByte", "QualitySettings.Good.nameLength", None, (3, 0x10)),
    # A NaN, largest or infinite time scale made every frame time NaN or infinite: the fixed
    # steps never caught up.
    ("TimeScaleNaN", "TimeManager.TimeScale", struct.pack("<f", float("nan")), None),
    ("TimeScaleLargestFloat", "TimeManager.TimeScale", struct.pack("<f", 3.4028234663852886e38), None),
    ("TimeScaleInfinite", "TimeManager.TimeScale", struct.pack("<f", float("inf")), None),
    # A fixed step of NaN, -1 or 0 reached the physics kit at every step, which refused it
    # with an error line each time.
    ("FixedTimestepNaN", "TimeManager.FixedTimestep", struct.pack("<f", float("nan")), None),
    ("FixedTimestepMinusOne", "TimeManager.FixedTimestep", struct.pack("<f", -1.0), None),
    ("FixedTimestepZero", "TimeManager.FixedTimestep", struct.pack("<f", 0.0), None),
]


def field_cases(scene, folder_name, seed, words_per_object, sweep):
    """(name, folder, offset, bytes, description, whether it is a setting) of the field-level
    damage of one folder's mainData: the repeats (sample only), every settings field with
    every value, then the other objects' words (all of them for the sweep, else a seeded
    sample per object)."""
    fields = settings_fields(scene)
    by_name = {name: (at, kind) for name, at, kind in fields}
    cases = []
    if folder_name == "sample" and not sweep:
        for name, field, value, flip in SETTINGS_REPEATS:
            at, _ = by_name[field]
            if value is None:
                at += flip[0]
                value = bytes([scene.data[at] ^ flip[1]])
            cases.append((name, folder_name, at, value, "%s = %s" % (field, value.hex()), True))
    for name, at, kind in fields:
        for label, value in WORD_VALUES + (FLOAT_VALUES if kind == "float" else []):
            cases.append(("%s=%s" % (name, label), folder_name, at, value, "%s set to %s" % (name, label), True))
    settings = {at for _, at, _ in fields}
    rng = random.Random(seed)
    for local_id, start, size, class_id in scene.objects:
        if class_id in (5, 47) and not sweep:
            continue
        words = [start + 4 * i for i in range(size // 4) if start + 4 * i not in settings]
        if not sweep:
            words = sorted(rng.sample(words, min(words_per_object, len(words))))
        for at in words:
            for label, value in WORD_VALUES:
                cases.append(("object%d-class%d+%d=%s" % (local_id, class_id, at - start, label), folder_name, at, value,
                              "object %d (class %d) +%d set to %s" % (local_id, class_id, at - start, label),
                              False))
    return cases


def check_field_run(result, clean):
    """A damaged field's run logs at most a line or two per damaged value and per object it
    spoils: no line repeats more than 200 times (a flood), the log stays under 1 MB. A
    damaged setting (clean) also plays to a clean quit; damage elsewhere in mainData may stop
    the player with its error."""
    if result.verdict != "ok":
        return
    if clean and result.returncode != 0:
        result.verdict, result.why = "fail", "no clean quit: exit code %s" % result.returncode
        return
    if "Forced exit" in result.output:
        result.verdict, result.why = "fail", "ended by the second-signal watchdog"
        return
    counts = {}
    for line in result.output.splitlines():
        if line.strip() and not line.startswith("(Filename:"):
            counts[line] = counts.get(line, 0) + 1
    # One line per object of the data (a script missing from each of its behaviours) is no
    # flood; a line per step or per frame is.
    flood = [(n, line) for line, n in counts.items() if n > 200]
    if flood or len(result.output) > 1 << 20:
        n, line = max(flood) if flood else (0, "")
        result.verdict, result.why = "fail", "the log floods (%d bytes; %d times: %s)" % (len(result.output), n,
                                                                                         line[:120])


# ---- the one-byte repeats ---------------------------------------------------------------

def terrain_game_object(scene):
    for o in scene.of_class(1):
        classes = [c for _, c, _ in scene.components(o)]
        if 218 in classes and 114 in classes:
            return o
    raise ValueError("no terrain game object with a script")


def component_reference(scene):
    """The terrain's game object lists its script through a reference that does not resolve."""
    o = terrain_game_object(scene)
    at, _, path = next(e for e in scene.components(o) if e[1] == 114)
    return at + 8, scene.unused_low_byte(path)


def component_class(scene):
    """The terrain's game object lists its script under the Transform's class."""
    o = terrain_game_object(scene)
    at, _, _ = next(e for e in scene.components(o) if e[1] == 114)
    return at, 4


def transform_entry_of_another_class(scene):
    """A game object's Transform entry resolves to another game object's script."""
    classes = {o[0]: o[3] for o in scene.objects}
    for o in scene.of_class(1):
        at, class_id, path = scene.components(o)[0]
        if class_id != 4:
            continue
        for low in range(256):
            candidate = (path & ~0xFF) | low
            if classes.get(candidate) == 114 and scene.game_object_of(candidate) != o:
                return at + 8, low
    raise ValueError("no transform entry one byte away from another game object's script")


def transform_child_reference(scene):
    """A transform names a child that does not exist."""
    for o in scene.of_class(4):
        (children,) = struct.unpack_from("<i", scene.data, o[1] + 52)
        if children > 0:
            (path,) = struct.unpack_from("<q", scene.data, o[1] + 56 + 4)
            return o[1] + 56 + 4, scene.unused_low_byte(path)
    raise ValueError("no transform with children")


def rigidbody2d_game_object_reference(scene):
    """A Rigidbody2D names a game object that does not exist."""
    o = scene.of_class(50)[0]
    (path,) = struct.unpack_from("<q", scene.data, o[1] + 4)
    return o[1] + 4, scene.unused_low_byte(path)


def terrain_layer(scene):
    """The terrain's game object is in layer 96."""
    return scene.layer_offset(terrain_game_object(scene)), 96


# name, folder, locator, a line the repair logs (a regular expression)
REPEATS = [
    ("ComponentReferenceThatDoesNotResolve", "sample", component_reference,
     r"The game object '.+' lists a MonoBehaviour component that could not be loaded|"
     r"The game object '.+' had a damaged reference to its MonoBehaviour"),
    ("ComponentEntryNamingAnotherClass", "sample", component_class,
     r"The game object '.+' lists its MonoBehaviour as a Transform \(damaged data\); the entry is corrected\."),
    ("TransformEntryResolvingToAnotherClass", "sample", transform_entry_of_another_class,
     r"The game object '.+' lists a Transform component that belongs to another game object \(damaged data\); "
     r"the entry is dropped\.\n(.|\n)*The game object '.+' does not list its Transform \(damaged data\); it is "
     r"listed again\."),
    ("TransformChildThatDoesNotExist", "sample", transform_child_reference,
     r"The transform of '.+' had a damaged reference to its child '.+'; the child is listed again\."),
    ("Rigidbody2DGameObjectThatDoesNotExist", "sample", rigidbody2d_game_object_reference,
     r"The Rigidbody2D of '.+' lost its game object \(damaged data\); it is linked back\."),
    # Windowed: the terrain's layer is read where cameras draw it.
    ("GameObjectLayerPast31", "showcase", terrain_layer, None, True),
]

# name, folder, change, the one error line (a regular expression)
MISSING_FILES = [
    ("DeletedSharedAssets", "sample", ("delete", "sharedassets0.assets"),
     r"^The data file 'sharedassets0\.assets' .*is missing"),
    ("EmptiedSharedAssets", "sample", ("empty", "sharedassets1.assets"),
     r"^The data file 'sharedassets1\.assets' .*is empty"),
    ("DeletedLevel0", "showcase", ("delete", "level0"), r"^The data file 'level0' .*is missing"),
]


# ---- the surroundings: options, environment, preferences, script threads and limits ------
#
# Damage from outside the data folder: a log or cleaned-log option naming a file that is no log
# or a pipe, a bridged window's quit, a script's own thread, a thread-pool work item, a timer
# callback and a finalizer that throw (one 1000 calls deep), a script's threads and finalizers
# that call the engine for 30 s, a preferences file that is a pipe, a device or huge, stored or
# given screen sizes no display has, a WAV output that is a pipe, a screenshot that names a pipe,
# a movie whose header claims a huge coded frame, and (outside the sanitizers) address-space and
# file-size limits. Each run must end within SURROUNDINGS_QUIT s of one SIGTERM by an exit status
# (or, where the case says so, by itself with its exit code), leave no crash folder, stay under
# SURROUNDINGS_RSS bytes resident and say what it must; the file a log option names is left as
# it was (unless it is an earlier log of the player).

SURROUNDINGS_QUIT = 3.0
SURROUNDINGS_RSS = 1 << 30
PLAYER_LOG_FIRST_LINE = b"Zelva player log\n"
PREFERENCES_KEY = os.path.join("zelva-registry", "HKEY_CURRENT_USER", "Software", "Zelva Samples", "Zelva Sample")
WIDTH_NAME = b"Screenmanager Resolution Width_h182942802"
HEIGHT_NAME = b"Screenmanager Resolution Height_h2627697771"
FULLSCREEN_NAME = b"Screenmanager Is Fullscreen mode_h3981298716"
PLAYS_ON = r"^SamplePlayer: still playing at frame 60$"


def preferences_file(values):
    """A value file of the store's format holding the (name, type, bytes) values."""
    data = b"ZREG0001"
    for name, kind, value in values:
        data += struct.pack("<I", len(name)) + name + struct.pack("<II", kind, len(value)) + value
    return data


def stored_size(width, height):
    dword = lambda n: struct.pack("<i", n)
    return preferences_file([(WIDTH_NAME, 4, dword(width)), (HEIGHT_NAME, 4, dword(height)),
                             (FULLSCREEN_NAME, 4, dword(0))])


class Surrounding:
    """One case: make(slot, data) prepares the slot and answers (arguments, environment, kept),
    kept being the paths whose bytes (or link target) must be left as they were; said lists the
    lines the output must hold once (a pattern) or at least once ((pattern, "some"))."""

    def __init__(self, name, folder, make, said=(), windowed=False, ready=None, within=None, limits=(),
                 exits=None):
        self.name, self.folder, self.make, self.said, self.windowed = name, folder, make, said, windowed
        self.ready = re.compile(ready, re.M) if ready else FRAMES_RAN
        # Seconds the run may take to be ready (more than the timing's when the case plays long),
        # the resource limits it runs under ((resource, bytes) pairs), and, for a run that must
        # end by itself before any frame, its exit code.
        self.within, self.limits, self.exits = within, limits, exits


def snapshot(path):
    if os.path.islink(path):
        return ("link", os.readlink(path))
    if os.path.isdir(path):
        return ("folder", sorted(os.listdir(path)))
    if os.path.isfile(path):
        with open(path, "rb") as f:
            return ("file", f.read())
    return ("other", os.stat(path).st_mode) if os.path.exists(path) else ("missing", None)


def screenshot_pipe(slot, data):
    path = os.path.join(data, "shot.png")
    if os.path.exists(path):
        os.remove(path)
    os.mkfifo(path)
    return ["-batchmode", "-nolog"], {}, [path]


def surroundings_cases(sanitized):
    def log_option(where, how, before=None):
        def make(slot, data):
            path = where(slot, data)
            if before == "folder":
                os.makedirs(path, exist_ok=True)
            elif before == "link":
                with open(os.path.join(slot, "target.txt"), "wb") as f:
                    f.write(b"the link's target\n")
                os.symlink(os.path.join(slot, "target.txt"), path)
            elif before is not None:
                with open(path, "wb") as f:
                    f.write(before)
            kept = [] if before in (b"", PLAYER_LOG_FIRST_LINE + b"an earlier run\n") else [path]
            if before == "link":
                kept.append(os.path.join(slot, "target.txt"))
            if how == "option":
                return ["-batchmode", "-logfile", path], {}, kept
            return ["-batchmode"], {"ZELVA_LOG_FILE": path}, kept
        return make

    refused = r"^The log file \".+\" is (a file of other contents|a folder|a symbolic link), not a log of this player"
    cases = [
        Surrounding("LogOptionNamesTheDataFile", "sample",
                    log_option(lambda slot, data: os.path.join(data, "mainData"), "option"), [refused]),
        Surrounding("LogEnvironmentNamesThePlayer", "sample",
                    log_option(lambda slot, data: os.path.join(slot, "zelva_runner"), "environment"), [refused]),
        Surrounding("LogOptionNamesAFolder", "sample",
                    log_option(lambda slot, data: os.path.join(slot, "logs.d"), "option", "folder"), [refused]),
        Surrounding("LogOptionNamesALink", "sample",
                    log_option(lambda slot, data: os.path.join(slot, "link.log"), "option", "link"), [refused]),
        Surrounding("LogOptionNamesAnEarlierLog", "sample",
                    log_option(lambda slot, data: os.path.join(slot, "earlier.log"), "option",
                               PLAYER_LOG_FIRST_LINE + b"an earlier run\n")),
        Surrounding("LogOptionNamesAnEmptyFile", "sample",
                    log_option(lambda slot, data: os.path.join(slot, "empty.log"), "option", b"")),
        Surrounding("BridgedWindowQuits", "sample",
                    lambda slot, data: (["-nolog", "-nscreenid", "7"], {}, []), windowed=True),
        Surrounding("ScriptThreadAndFinalizerThrow", "script-threads",
                    lambda slot, data: (["-batchmode", "-nolog"], {}, []),
                    [r"^InvalidOperationException: thrown on a script's own thread\nSamplePlayer:ThrowOnThisThread \(\)",
                     # One for each collected object.
                     (r"^InvalidOperationException: thrown by a finalizer\nSamplePlayer\+Doomed:Finalize \(\)", "some"),
                     r"^InvalidOperationException: thrown by a thread-pool work item\nSamplePlayer:<Start>",
                     r"^InvalidOperationException: thrown by a timer callback\nSamplePlayer:<Start>",
                     # The recursion's first 64 frames, then the count of the rest.
                     r"^InvalidOperationException: thrown 1000 calls deep\n(SamplePlayer:Recurse \(\)\n){64}"
                     r"\.\.\. \d+ more frames\n",
                     PLAYS_ON], ready=PLAYS_ON),
    ]

    def cleaned_log(where, before=None):
        def make(slot, data):
            path = where(slot, data)
            if before == "fifo":
                os.mkfifo(path)
            elif before == "hard link":
                os.link(os.path.join(data, "mainData"), path)
            return ["-batchmode", "-nolog", "-cleanedLogFile", path], {}, [path]
        return make

    cleaned_refused = r"^The cleaned log file \".+\" is a file of other contents, not a log of this player"
    cases += [
        Surrounding("CleanedLogNamesTheDataFile", "sample",
                    cleaned_log(lambda slot, data: os.path.join(data, "mainData")), [cleaned_refused]),
        Surrounding("CleanedLogIsAHardLinkToTheDataFile", "sample",
                    cleaned_log(lambda slot, data: os.path.join(slot, "cleaned.log"), "hard link"), [cleaned_refused]),
        Surrounding("CleanedLogIsAPipeWithoutReader", "sample",
                    cleaned_log(lambda slot, data: os.path.join(slot, "cleaned.fifo"), "fifo"),
                    [r"^The cleaned log file \".+\" cannot be opened \(No such device or address\)"]),
        # Thirty seconds of engine calls from a script's threads and finalizers: refused, each
        # finalizer's exception and each thread's last one logged, nothing made, no crash.
        Surrounding("ScriptThreadsCallTheEngine", "engine-calls",
                    lambda slot, data: (["-batchmode", "-nolog"], {}, []),
                    [(r"^InvalidOperationException: ZelvaEngine\.GameObject::Internal_CreateGameObject can only be called from "
                      r"the main thread\.\n(.+\n)?SamplePlayer:Loop \(\)", "some"),
                     (r"^InvalidOperationException: ZelvaEngine\.GameObject::Internal_CreateGameObject can only be called from "
                      r"the main thread\.\n(.+\n)?SamplePlayer\+Finalized:Finalize \(\)", "some"),
                     r"^SamplePlayer: engine calls from threads refused over 30 s$"],
                    ready=r"^SamplePlayer: engine calls from threads \w+ over 30 s$", within=90.0),
        # The sample's screenshot names a pipe: the store is refused and the quit does not wait.
        Surrounding("ScreenshotIsAPipe", "sample", screenshot_pipe,
                    [r"^Failed to store screen shot$"]),
    ]
    if not sanitized:
        # Address space and file size; the sanitizers' shadow memory cannot live under a limit.
        cases += [
            Surrounding("AddressSpaceOf1GiB", "sample", lambda slot, data: (["-batchmode", "-nolog"], {}, []),
                        limits=[(resource.RLIMIT_AS, 1 << 30)]),
            Surrounding("AddressSpaceOf256MiB", "sample", lambda slot, data: (["-batchmode", "-nolog"], {}, []),
                        [r"^The address-space limit \(256 MiB\) is below the \d+ MiB the player needs"],
                        limits=[(resource.RLIMIT_AS, 256 << 20)], exits=1),
            Surrounding("FileSizeOf1KiBForTheLog", "sample",
                        lambda slot, data: (["-batchmode", "-logfile", os.path.join(slot, "limited.log")], {}, []),
                        [r"^Writing the log file .+ failed \(File too large\): the rest of the log goes to the "
                         r"standard error$"],
                        limits=[(resource.RLIMIT_FSIZE, 1024)]),
            Surrounding("FileSizeOf1MiBForTheWavOutput", "sample",
                        lambda slot, data: (["-batchmode", "-nolog"],
                                            {"ZELVA_AUDIO_OUTPUT": "wav:" + os.path.join(slot, "sound.wav")}, []),
                        # Five seconds of frames: the mixer's output passes 1 MiB in about three.
                        limits=[(resource.RLIMIT_FSIZE, 1 << 20)], ready=r"^SamplePlayer: Update 300$"),
        ]

    def preferences(content):
        def make(slot, data):
            folder = os.path.join(slot, "config", PREFERENCES_KEY)
            os.makedirs(folder, exist_ok=True)
            path = os.path.join(folder, ".values")
            content(path)
            # The player stores its screen size at every start: that write replaces the file.
            return ["-nolog"], {}, []
        return make

    def write(data):
        def content(path):
            with open(path, "wb") as f:
                f.write(data)
        return content

    not_read = r"^registry: the preferences file '.+' is not a regular file: its values are not read$"
    cases += [
        Surrounding("PreferencesFileIsAPipe", "sample", preferences(lambda path: os.mkfifo(path)), [not_read],
                    windowed=True),
        Surrounding("PreferencesFileLinksToDevZero", "sample", preferences(lambda path: os.symlink("/dev/zero", path)),
                    [not_read], windowed=True),
        Surrounding("PreferencesFileHolds64MiB", "sample",
                    preferences(write(preferences_file([(b"huge_h1", 3, bytes(64 << 20))]))),
                    [r"^registry: the preferences file '.+' is larger than \d+ bytes"], windowed=True),
        Surrounding("StoredScreenSizeLargest", "sample", preferences(write(stored_size(0x7FFFFFFF, 0x7FFFFFFF))),
                    windowed=True),
        Surrounding("StoredScreenSizeSmallest", "sample", preferences(write(stored_size(-2 ** 31, -2 ** 31))),
                    windowed=True),
        Surrounding("GivenScreenWidthLargest", "sample",
                    lambda slot, data: (["-nolog", "-screen-width", "2147483647"], {}, []), windowed=True),
    ]

    def wav_pipe(slot, data):
        path = os.path.join(slot, "sound.wav")
        os.mkfifo(path)
        return ["-batchmode", "-nolog"], {"ZELVA_AUDIO_OUTPUT": "wav:" + path}, [path]

    cases.append(Surrounding("WavOutputIsAPipeWithoutReader", "sample", wav_pipe,
                             [r"^The WAV file output \".+\" cannot be opened \(No such device or address\)"]))
    # The movie scene's movie with a coded frame of 1024 x 1024 blocks around its 16 x 16 picture:
    # refused before the decoder starts, at each load of the movie, and the scene plays on.
    cases.append(Surrounding("MovieClaimsAHugeCodedFrame", "movie-coded-frame",
                             lambda slot, data: (["-batchmode", "-nolog"], {"ZELVA_AUDIO_OUTPUT": "none"}, []),
                             [(r"^The movie's frame of 16 x 16 pixels \(coded as 16384 x 16384\) is refused", "some")],
                             ready=r"^SampleMovie: frame 60 "))
    return cases


def ogg_page_crc(page):
    """The CRC of an Ogg page (its CRC field zeroed): polynomial 0x04C11DB7, not reflected."""
    crc = 0
    for byte in page:
        crc ^= byte << 24
        for _ in range(8):
            crc = ((crc << 1) ^ 0x04C11DB7) if crc & 0x80000000 else crc << 1
            crc &= 0xFFFFFFFF
    return crc


def claim_coded_frame(path, blocks_wide, blocks_high):
    """Makes the Theora identification header in the file claim a coded frame of the given
    macroblocks (its picture unchanged), and puts its Ogg page's CRC right."""
    with open(path, "rb") as f:
        data = bytearray(f.read())
    at = data.find(b"\x80theora")
    page = data.rfind(b"OggS", 0, at)
    if at < 0 or page < 0:
        sys.exit("no Theora header in " + path)
    segments = data[page + 26]
    size = 27 + segments + sum(data[page + 27:page + 27 + segments])
    struct.pack_into(">HH", data, at + 10, blocks_wide, blocks_high)
    struct.pack_into("<I", data, page + 22, 0)
    struct.pack_into("<I", data, page + 22, ogg_page_crc(bytes(data[page:page + size])))
    with open(path, "wb") as f:
        f.write(data)


def prepare_surroundings(folders, args):
    """The script-threads folder (the builder's plain scene with the campaign's own script) and
    the movie scene with a movie that claims a huge coded frame."""
    mcs = shutil.which("mcs")
    if mcs is None:
        sys.exit("mcs is needed for the script-threads cases")
    for name, script in (("script-threads", "ScriptThreadsThrow.cs"), ("engine-calls", "ScriptThreadsCallTheEngine.cs")):
        work = os.path.join(folders.root, name + "-build")
        os.makedirs(work, exist_ok=True)
        dll = os.path.join(work, "Assembly-CSharp.dll")
        source = os.path.join(os.path.dirname(os.path.abspath(__file__)), script)
        done = subprocess.run([mcs, "-nologo", "-target:library", "-out:" + dll, "-r:" + args.engine, source],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        if done.returncode != 0:
            sys.exit("the %s script does not compile:\n%s" % (name, done.stdout.decode("utf-8", "replace")))
        folder = os.path.join(folders.root, "pristine-" + name, "zelva_runner_Data")
        command = [args.builder, folder, "--engine-assembly", args.engine, "--mono-runtime", args.mono,
                   "--plain-scene", "--game-assembly", dll]
        done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        if done.returncode != 0:
            sys.exit("the builder failed: %s\n%s" % (" ".join(command), done.stdout.decode("utf-8", "replace")))
        folders.pristine[name] = folder
    folder = os.path.join(folders.root, "pristine-movie-coded-frame", "zelva_runner_Data")
    command = [args.builder, folder, "--engine-assembly", args.engine, "--mono-runtime", args.mono, "--movie-scene"]
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if done.returncode != 0:
        sys.exit("the builder failed: %s\n%s" % (" ".join(command), done.stdout.decode("utf-8", "replace")))
    claim_coded_frame(os.path.join(folder, "mainData"), 1024, 1024)
    folders.pristine["movie-coded-frame"] = folder


def resident_peak(pid):
    """The process's peak resident size in bytes (0 once it is gone)."""
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1]) * 1024
    except OSError:
        pass
    return 0


def run_surrounding(folders, timing, case, sanitized):
    slot = folders.take_slot()
    try:
        data = folders.prepare(slot, case.folder)
        for entry in os.listdir(slot):
            path = os.path.join(slot, entry)
            if entry.startswith("Crash_") or entry in ("logs.d", "link.log", "target.txt", "earlier.log",
                                                       "empty.log", "sound.wav", "cleaned.log", "cleaned.fifo",
                                                       "limited.log"):
                if os.path.isdir(path) and not os.path.islink(path):
                    shutil.rmtree(path, ignore_errors=True)
                else:
                    os.remove(path)
        arguments, extra, kept = case.make(slot, data)
        before = {path: snapshot(path) for path in kept}
        result = Result(case.name, "")
        result.description = "%s: %s %s" % (case.folder, " ".join(arguments),
                                            " ".join("%s=%s" % item for item in extra.items()))
        env = dict(os.environ)
        for variable, folder in (("XDG_CONFIG_HOME", "config"), ("XDG_DATA_HOME", "data"),
                                 ("XDG_CACHE_HOME", "cache")):
            env[variable] = os.path.join(slot, folder)
        asan = env.get("ASAN_OPTIONS", "")
        env["ASAN_OPTIONS"] = asan + (":" if asan else "") + "detect_leaks=0"
        if case.windowed:
            env["SDL_VIDEODRIVER"] = "offscreen"
        env.update(extra)
        log = os.path.join(slot, "out.txt")
        start = time.monotonic()
        reader = None
        if case.limits:
            # A limited run's output goes through a pipe to this process, which the limits do not
            # bind: a file that the player wrote itself would be cut by a file-size limit.
            def apply_limits(limits=case.limits):
                for which, value in limits:
                    resource.setrlimit(which, (value, value))

            def pump(source, path):
                with open(path, "wb") as out:
                    while True:
                        chunk = os.read(source.fileno(), 65536)
                        if not chunk:
                            break
                        out.write(chunk)
                        out.flush()
            process = subprocess.Popen([os.path.join(slot, "zelva_runner")] + arguments, cwd=slot,
                                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                                       env=env, start_new_session=True, preexec_fn=apply_limits)
            open(log, "wb").close()
            reader = threading.Thread(target=pump, args=(process.stdout, log))
            reader.start()
        else:
            with open(log, "wb") as out:
                process = subprocess.Popen([os.path.join(slot, "zelva_runner")] + arguments, cwd=slot, stdout=out,
                                           stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, env=env,
                                           start_new_session=True)
        asked_at = None
        peak = 0
        logged = env.get("ZELVA_LOG_FILE") or (arguments[arguments.index("-logfile") + 1]
                                               if "-logfile" in arguments else None)
        while process.poll() is None:
            peak = max(peak, resident_peak(process.pid))
            now = time.monotonic()
            # A run that reads without end is stopped before it takes the machine's memory.
            if peak >= 2 * SURROUNDINGS_RSS and not sanitized:
                os.killpg(process.pid, signal.SIGKILL)
                process.wait()
                result.verdict, result.why = "fail", "stopped at %.0f MiB resident" % (peak / 2.0 ** 20)
                break
            if asked_at is None:
                with open(log, "rb") as f:
                    text = f.read().decode("utf-8", "replace")
                # A log that goes to a file says its frames there.
                for other in (logged, os.path.join(data, "output_log.txt")):
                    if other and os.path.isfile(other) and other not in kept:
                        with open(other, "rb") as f:
                            text += f.read().decode("utf-8", "replace")
                if case.exits is not None:
                    # The run must end by itself: it is asked to quit only when it is late.
                    if now - start > timing.frames:
                        process.send_signal(signal.SIGTERM)
                        asked_at = time.monotonic()
                elif case.ready.search(text) or now - start > max(timing.frames, case.within or 0):
                    process.send_signal(signal.SIGTERM)
                    asked_at = time.monotonic()
            elif now - asked_at > timing.quit:
                os.killpg(process.pid, signal.SIGKILL)
                process.wait()
                result.verdict, result.why = "fail", "hang: no end within %.0f s of SIGTERM" % timing.quit
                break
            time.sleep(0.02)
        ended = time.monotonic()
        if reader is not None:
            reader.join()
            process.stdout.close()
        result.seconds = ended - start
        result.returncode = process.returncode
        with open(log, "rb") as f:
            result.output = f.read().decode("utf-8", "replace")
        # The console and each log file: a line said before the log file opens is in both.
        parts = [result.output]
        for other in (logged, os.path.join(data, "output_log.txt")):
            if other and os.path.isfile(other) and other not in kept:
                with open(other, "rb") as f:
                    parts.append(f.read().decode("utf-8", "replace"))
                result.output += "\n---- %s ----\n" % other + parts[-1]
        if result.verdict == "fail":
            return result
        problems = []
        quit_limit = SURROUNDINGS_QUIT * (10 if sanitized else 1)
        if case.exits is not None:
            if asked_at is not None:
                problems.append("did not end by itself")
            elif process.returncode != case.exits:
                problems.append("exit code %s, expected %d" % (process.returncode, case.exits))
        elif asked_at is None:
            problems.append("ended before the quit was asked for (exit %s)" % process.returncode)
        elif ended - asked_at > quit_limit:
            problems.append("slow quit: %.2f s after one SIGTERM" % (ended - asked_at))
        if process.returncode is None or process.returncode < 0:
            problems.append("ended by a signal (%s)" % process.returncode)
        if case.exits is None and not case.ready.search(result.output):
            problems.append("never ready: /%s/" % case.ready.pattern)
        if [entry for entry in os.listdir(slot) if entry.startswith("Crash_")]:
            problems.append("a crash folder was written")
        if peak >= SURROUNDINGS_RSS and not sanitized:
            problems.append("%.0f MiB resident" % (peak / 2.0 ** 20))
        for said in case.said:
            # A pattern alone is said once (on the console, in a log file, or in both when it came
            # before the log file opened); (pattern, "some") at least once.
            pattern, some = (said, False) if isinstance(said, str) else (said[0], True)
            found = max(len(re.findall(pattern, part, re.M)) for part in parts)
            if found != 1 and not (some and found):
                problems.append("%d lines /%s/, expected %s" % (found, pattern, "some" if some else "one"))
        for path, was in before.items():
            if snapshot(path) != was:
                problems.append("%s was changed" % path)
        if case.exits is None and not re.search(r"^Player clean-up done\.$", result.output, re.M):
            problems.append("no clean-up line")
        sanitizer = [l for l in result.output.splitlines() if SANITIZER.search(l)]
        if sanitizer:
            problems.append("sanitizer report: " + sanitizer[0].strip())
        result.description += "  (%.0f MiB peak, quit %.2f s after SIGTERM)" % (
            peak / 2.0 ** 20, (ended - asked_at) if asked_at is not None else -1)
        if problems:
            result.verdict, result.why = "fail", "; ".join(problems)
        return result
    finally:
        folders.give_slot(slot)


# ---- runs ---------------------------------------------------------------------------------

class Result:
    def __init__(self, name, damaged_file):
        self.name = name
        self.damaged_file = damaged_file
        self.verdict = "ok"  # ok, mono (a crash inside Mono), fail
        self.why = ""
        self.output = ""
        self.seconds = 0.0
        self.returncode = None


def catches_sigterm(pid):
    """Whether the process has a handler for SIGTERM (its caught-signals mask in /proc); true
    where that cannot be read."""
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("SigCgt:"):
                    return (int(line.split()[1], 16) >> (signal.SIGTERM - 1)) & 1 == 1
    except (OSError, ValueError):
        pass
    return True


def run_player(slot, timing, result, sanitized, windowed=False, strict=False):
    """Runs the player of the slot folder (in batch mode, or windowed over SDL's offscreen
    driver, where cameras draw); fills the result's verdict. A strict run must end within
    timing.strict_quit of its SIGTERM and timing.strict_run of its start."""
    runner = os.path.join(slot, "zelva_runner")
    for entry in os.listdir(slot):
        if entry.startswith("Crash_"):
            shutil.rmtree(os.path.join(slot, entry), ignore_errors=True)
    env = dict(os.environ)
    # Preferences, persistent data and caches stay in the slot: the runs share no state with
    # each other or with other tests.
    for variable, folder in (("XDG_CONFIG_HOME", "config"), ("XDG_DATA_HOME", "data"), ("XDG_CACHE_HOME", "cache")):
        env[variable] = os.path.join(slot, folder)
    # As for the other runs of the player over the sample (sample_run_common.sh): the managed
    # runtime's own blocks at the end of a run are no finding; every other report is.
    asan = env.get("ASAN_OPTIONS", "")
    env["ASAN_OPTIONS"] = asan + (":" if asan else "") + "detect_leaks=0"
    if windowed:
        env["SDL_VIDEODRIVER"] = "offscreen"
    log = os.path.join(slot, "out.txt")
    start = time.monotonic()
    with open(log, "wb") as out:
        process = subprocess.Popen([runner, "-nolog"] if windowed else [runner, "-batchmode", "-nolog"], cwd=slot, stdout=out, stderr=subprocess.STDOUT,
                                   stdin=subprocess.DEVNULL, env=env, start_new_session=True)
    hung = False
    asked = False
    asked_at = None
    size = 0
    changed = start
    while process.poll() is None:
        now = time.monotonic()
        if not asked:
            with open(log, "rb") as f:
                text = f.read().decode("utf-8", "replace")
            if len(text) != size:
                size, changed = len(text), now
            limit = now - start > (timing.strict_frames if strict else timing.frames)
            # The quit is asked once the player can take it (it catches SIGTERM from the set-up
            # of its window on): on a busy machine a run can be quiet for a while before that,
            # and a SIGTERM then ends it as the signal's default does, which is no finding.
            if limit or ((FRAMES_RAN.search(text) or now - changed > timing.quiet) and
                         catches_sigterm(process.pid)):
                process.send_signal(signal.SIGTERM)
                asked = True
                asked_at = time.monotonic()
        elif time.monotonic() - asked_at > timing.quit:
            hung = True
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()
            break
        time.sleep(0.05)
    ended = time.monotonic()
    result.seconds = ended - start
    result.returncode = process.returncode
    with open(log, "rb") as f:
        result.output = f.read().decode("utf-8", "replace")
    crash_logs = ""
    for entry in os.listdir(slot):
        error_log = os.path.join(slot, entry, "error.log")
        if entry.startswith("Crash_") and os.path.exists(error_log):
            with open(error_log, "rb") as f:
                crash_logs += f.read().decode("utf-8", "replace")
    rc = process.returncode
    in_managed = result.damaged_file.startswith("Managed/")
    if hung:
        result.verdict, result.why = "fail", "hang: no end within %.0f s of SIGTERM" % timing.quit
        return
    if strict and asked and ended - asked_at > timing.strict_quit:
        result.verdict, result.why = "fail", "slow quit: %.2f s after one SIGTERM" % (ended - asked_at)
        return
    if strict and result.seconds > timing.strict_run:
        result.verdict, result.why = "fail", "slow run: %.1f s" % result.seconds
        return
    sanitizer = [l for l in result.output.splitlines() if SANITIZER.search(l)]
    # A fault AddressSanitizer caught whose first frame lies in the Mono runtime or in code it
    # compiled is the runtime's own crash over a damaged assembly, as a signal is without it.
    fault = re.search(r"ERROR: AddressSanitizer: (SEGV|BUS|FPE|ILL|deadly signal)[^\n]*\n(.*\n)*?\s*#0 0x[0-9a-f]+ (.*)",
                      result.output)
    if in_managed and fault and len(sanitizer) == 1 and re.search(r"libmono|<unknown module>", fault.group(3)):
        result.verdict, result.why = "mono", "%s inside the Mono runtime (AddressSanitizer's report)" % fault.group(1)
        return
    engine_report = bool(sanitizer) and SOURCE_DIR in result.output
    if engine_report:
        result.verdict, result.why = "fail", "sanitizer report: " + sanitizer[0].strip()
        return
    if rc is not None and rc < 0:
        name = signal.Signals(-rc).name
        module = re.search(r"in module (\S+) at", crash_logs)
        report = "crash report: in module %s" % module.group(1) if module else "no crash report"
        # The crash report names the module of the faulting instruction: the runtime's library,
        # or none for code it compiled.
        in_mono = module is not None and re.search(r"mono|^Unknown$", module.group(1)) is not None
        if in_managed and (MONO_CRASH.search(result.output) or in_mono):
            result.verdict, result.why = "mono", "%s inside the Mono runtime (%s)" % (name, report)
        else:
            result.verdict, result.why = "fail", "ended by %s (%s)" % (name, report)
        return
    if sanitizer:
        result.verdict, result.why = "fail", "sanitizer report: " + sanitizer[0].strip()


class Folders:
    """The pristine sample and showcase folders and the player's slots."""

    def __init__(self, args):
        self.args = args
        self.root = os.path.abspath(args.work)
        shutil.rmtree(self.root, ignore_errors=True)
        os.makedirs(self.root)
        self.pristine = {}
        for name, options in (("sample", []), ("showcase", ["--showcase-scene"])):
            folder = os.path.join(self.root, "pristine-" + name, "zelva_runner_Data")
            command = [args.builder, folder, "--engine-assembly", args.engine, "--mono-runtime", args.mono] + options
            done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
            if done.returncode != 0:
                sys.exit("the builder failed: %s\n%s" % (" ".join(command), done.stdout.decode("utf-8", "replace")))
            self.pristine[name] = folder
        # Every slot's copy of the player is made here, before any thread starts a player: a
        # child forked while a copy is being written holds its write handle until it execs, and
        # starting that copy then fails with "Text file busy".
        self.slots = []
        for made in range(1, args.jobs + 1):
            slot = os.path.join(self.root, "slot%d" % made)
            os.makedirs(slot)
            shutil.copy2(args.runner, os.path.join(slot, "zelva_runner"))
            self.slots.append(slot)
        self.lock = threading.Lock()

    def files(self, name):
        """The folder's regular files (not links), relative: its data and its assemblies. The
        runtime layer's own library (machine code, not data) is left alone."""
        folder = self.pristine[name]
        found = []
        for directory, _, names in os.walk(folder):
            for entry in names:
                path = os.path.join(directory, entry)
                relative = os.path.relpath(path, folder)
                if os.path.islink(path) or not os.path.isfile(path) or relative.endswith(".so"):
                    continue
                found.append(relative)
        return sorted(found)

    def take_slot(self):
        """A free slot. The pool runs at most args.jobs cases at once, one slot each."""
        with self.lock:
            return self.slots.pop()

    def give_slot(self, slot):
        with self.lock:
            self.slots.append(slot)

    def prepare(self, slot, folder_name):
        """A fresh copy of the named folder in the slot (links kept as links)."""
        data = os.path.join(slot, "zelva_runner_Data")
        for folder in (data, os.path.join(slot, "config"), os.path.join(slot, "data"), os.path.join(slot, "cache")):
            shutil.rmtree(folder, ignore_errors=True)
        shutil.copytree(self.pristine[folder_name], data, symlinks=True)
        return data


def damage(data, other, kind, relative, rng):
    """Applies one damage to data/relative; answers its description."""
    path = os.path.join(data, relative)
    size = os.path.getsize(path)
    if kind == "delete":
        os.remove(path)
        return "deleted"
    if kind == "empty":
        open(path, "wb").close()
        return "emptied"
    if kind == "truncate":
        keep = rng.randrange(size) if size > 0 else 0
        with open(path, "r+b") as f:
            f.truncate(keep)
        return "truncated to %d of %d bytes" % (keep, size)
    if kind == "swap":
        shutil.copyfile(os.path.join(data, other), path)
        return "replaced by %s" % other
    if kind == "flip":
        if size == 0:
            return "empty already"
        with open(path, "r+b") as f:
            flips = []
            for _ in range(rng.randint(1, 4)):
                at = rng.randrange(size)
                bit = rng.randrange(8)
                f.seek(at)
                byte = f.read(1)[0] ^ (1 << bit)
                f.seek(at)
                f.write(bytes([byte]))
                flips.append("%d.%d" % (at, bit))
        return "bits flipped at " + ", ".join(flips)
    raise ValueError(kind)


def campaign_cases(folders, count, seed):
    """(name, folder, kind, file, other file, seed) of count cases."""
    rng = random.Random(seed)
    base = []
    for name in ("sample", "showcase"):
        files = folders.files(name)
        for relative in files:
            for kind in ("truncate", "flip", "delete", "swap"):
                others = [f for f in files if f != relative]
                base.append((name, kind, relative, rng.choice(others)))
    rng.shuffle(base)
    cases = base[:count]
    # Past every kind on every file: bit flips of what the player reads most.
    heavy = ["mainData", "level0", "sharedassets0.assets", "sharedassets1.assets", "Managed/Assembly-CSharp.dll",
             "Resources/zelva default resources"]
    while len(cases) < count:
        cases.append((rng.choice(["sample", "showcase"]), "flip", rng.choice(heavy), None))
    return [("%03d-%s-%s-%s" % (i, c[0], c[1], c[2].replace("/", "_").replace(" ", "_")), c[0], c[1], c[2], c[3],
             seed * 1000 + i) for i, c in enumerate(cases)]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("runner")
    parser.add_argument("builder")
    parser.add_argument("engine")
    parser.add_argument("mono")
    parser.add_argument("work")
    parser.add_argument("--repeats", action="store_true")
    parser.add_argument("--campaign", type=int, default=0)
    parser.add_argument("--fields", type=int, default=None)
    parser.add_argument("--words", type=int, default=2)
    parser.add_argument("--quit-within", type=float, default=None,
                        help="seconds a field case may take to quit after its SIGTERM (default 1, 5 sanitized)")
    parser.add_argument("--sweep", action="store_true")
    parser.add_argument("--surroundings", action="store_true",
                        help="the damage from outside the data folder (options, environment, preferences, "
                             "script threads, audio output)")
    parser.add_argument("--folders", default="sample,showcase")
    parser.add_argument("--only", help="runs only the cases whose name matches this regular expression")
    parser.add_argument("--seed", type=int, default=144)
    parser.add_argument("--jobs", type=int, default=max(2, min(6, (os.cpu_count() or 2) // 2)))
    parser.add_argument("--sanitized", action="store_true")
    args = parser.parse_args()
    timing = Timing(args.sanitized)
    if args.quit_within is not None:
        timing.strict_quit = args.quit_within
    folders = Folders(args)

    def run_case(case):
        name, folder_name, change, check, windowed, *strict = case
        slot = folders.take_slot()
        try:
            data = folders.prepare(slot, folder_name)
            what, relative, description = change(data)
            result = Result(name, relative)
            result.description = "%s: %s %s" % (folder_name, relative, description)
            run_player(slot, timing, result, args.sanitized, windowed, bool(strict and strict[0]))
            if result.verdict == "ok" and check is not None:
                check(result)
            return result
        finally:
            folders.give_slot(slot)

    cases = []
    if args.repeats:
        for name, folder_name, locate, expected, *windowed in REPEATS:
            def change(data, locate=locate):
                path = os.path.join(data, "mainData")
                at, value = locate(Scene(path))
                with open(path, "r+b") as f:
                    f.seek(at)
                    before = f.read(1)[0]
                    f.seek(at)
                    f.write(bytes([value]))
                return "byte", "mainData", "byte %d changed from 0x%02x to 0x%02x" % (at, before, value)

            def check(result, expected=expected):
                if expected is not None and not re.search(expected, result.output, re.M):
                    result.verdict, result.why = "fail", "the repair's warning is missing: /%s/" % expected
            cases.append((name, folder_name, change, check, bool(windowed)))
        for name, folder_name, (kind, relative), expected in MISSING_FILES:
            def change(data, kind=kind, relative=relative):
                return kind, relative, damage(data, None, kind, relative, None)

            def check(result, expected=expected):
                found = re.findall(expected, result.output, re.M)
                if len(found) != 1:
                    result.verdict = "fail"
                    result.why = "%d error lines /%s/, expected one" % (len(found), expected)
            cases.append((name, folder_name, change, check, False))
    for name, folder_name, kind, relative, other, seed in campaign_cases(folders, args.campaign, args.seed):
        def change(data, kind=kind, relative=relative, other=other, seed=seed):
            return kind, relative, damage(data, other, kind, relative, random.Random(seed))
        cases.append((name, folder_name, change, None, False))
    if args.fields is not None or args.sweep:
        fields = []
        for folder_name in args.folders.split(","):
            scene = Scene(os.path.join(folders.pristine[folder_name], "mainData"))
            fields += field_cases(scene, folder_name, args.seed, args.words, args.sweep)
        if not args.sweep and args.fields:
            # The repeats, then a seeded pick of the rest.
            repeats = {r[0] for r in SETTINGS_REPEATS}
            first = [f for f in fields if f[1] == "sample" and f[0] in repeats]
            rest = [f for f in fields if f not in first]
            picked = random.Random(args.seed).sample(rest, max(0, min(len(rest), args.fields - len(first))))
            fields = first[:args.fields] + sorted(picked, key=rest.index)
        for name, folder_name, at, value, description, setting in fields:
            def change(data, at=at, value=value, description=description):
                with open(os.path.join(data, "mainData"), "r+b") as f:
                    f.seek(at)
                    f.write(value)
                return "field", "mainData", description

            def check(result, setting=setting):
                check_field_run(result, setting)
            cases.append(("%s-%s" % (folder_name, name), folder_name, change, check, False, True))

    surroundings = surroundings_cases(args.sanitized) if args.surroundings else []
    if surroundings:
        prepare_surroundings(folders, args)
    if args.only:
        cases = [c for c in cases if re.search(args.only, c[0])]
        surroundings = [c for c in surroundings if re.search(args.only, c.name)]
    started = time.monotonic()
    with ThreadPoolExecutor(max_workers=args.jobs) as pool:
        results = list(pool.map(run_case, cases))
        results += list(pool.map(lambda case: run_surrounding(folders, timing, case, args.sanitized), surroundings))
    logs = os.path.join(folders.root, "logs")
    os.makedirs(logs, exist_ok=True)
    for r in results:
        with open(os.path.join(logs, r.name + ".txt"), "w") as f:
            f.write(r.output)
    failed = [r for r in results if r.verdict == "fail"]
    mono = [r for r in results if r.verdict == "mono"]
    for r in results:
        print("%-4s %-60s %5.1fs  %s%s" % (r.verdict, r.name, r.seconds, r.description,
                                         "  -- " + r.why if r.why else ""))
    print("%d cases in %.0f s on %d slots: %d passed, %d crashed inside the Mono runtime (listed, not failed), "
          "%d failed" % (len(results), time.monotonic() - started, args.jobs, len(results) - len(failed) - len(mono),
                          len(mono), len(failed)))
    for r in failed:
        print("\n==== FAILED %s (%s): %s" % (r.name, r.description, r.why))
        lines = r.output.splitlines()
        print("\n".join(lines[-60:]))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
