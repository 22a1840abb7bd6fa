#!/usr/bin/env python3
"""Puts an audio file on the "Reverb" track of a saved Ardour 7 session, as a
region from the session's start, and sets the session range to the file plus
a tail: what importing the file and dragging it onto the track would do.
Ardour 7.3's Lua has no way to import audio, so the saved session file is
edited instead. Positions are written in samples, which Ardour reads as such.

usage: place_region.py SESSION_FOLDER AUDIO_FILE TAIL_SECONDS
"""
import os
import shutil
import struct
import sys
import xml.etree.ElementTree as ET


def wav_frames_and_channels(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        sys.exit(f"{path} is not a WAV file")
    pos, channels, frame_bytes, frames = 12, None, None, None
    while pos + 8 <= len(data):
        chunk, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        if chunk == b"fmt ":
            channels = struct.unpack("<H", data[pos + 10:pos + 12])[0]
            frame_bytes = struct.unpack("<H", data[pos + 20:pos + 22])[0]
        elif chunk == b"data":
            frames = size // frame_bytes
        pos += 8 + size + (size & 1)
    return frames, channels


def main():
    folder, audio, tail_seconds = sys.argv[1], sys.argv[2], float(sys.argv[3])
    name = os.path.basename(os.path.normpath(folder))
    session_file = os.path.join(folder, name + ".ardour")
    tree = ET.parse(session_file)
    session = tree.getroot()
    rate = int(session.get("sample-rate"))

    audio_name = os.path.basename(audio)
    shutil.copy(audio, os.path.join(folder, "interchange", name, "audiofiles", audio_name))
    frames, channels = wav_frames_and_channels(audio)

    next_id = int(session.get("id-counter"))

    def new_id():
        nonlocal next_id
        next_id += 1
        return str(next_id)

    sources = session.find("Sources")
    source_ids = []
    for channel in range(channels):
        source_ids.append(new_id())
        ET.SubElement(sources, "Source", {
            "name": audio_name, "type": "audio", "flags": "", "id": source_ids[-1],
            "captured-for": "", "channel": str(channel), "origin": "", "gain": "1"})

    track = next(r for r in session.iter("Route") if r.get("name") == "Reverb")
    playlist = next(p for p in session.iter("Playlist") if p.get("id") == track.get("audio-playlist"))
    region = {
        "name": os.path.splitext(audio_name)[0], "id": new_id(), "type": "audio",
        "position": "0", "start": "0", "length": str(frames), "sync-position": "0",
        "ancestral-start": "0", "ancestral-length": "0", "stretch": "1", "shift": "1",
        "muted": "0", "opaque": "1", "locked": "0", "automatic": "0", "whole-file": "0",
        "import": "0", "external": "0", "hidden": "0", "layering-index": "0",
        "scale-amplitude": "1", "envelope-active": "0", "default-fade-in": "0",
        "default-fade-out": "0", "fade-in-active": "0", "fade-out-active": "0",
        "channels": str(channels)}
    for channel, source in enumerate(source_ids):
        region[f"source-{channel}"] = source
        region[f"master-source-{channel}"] = source
    ET.SubElement(playlist, "Region", region)

    locations = session.find("Locations")
    ET.SubElement(locations, "Location", {
        "id": new_id(), "name": "session", "start": "0",
        "end": str(frames + int(tail_seconds * rate)), "flags": "IsSessionRange",
        "locked": "0", "timestamp": "0", "cue": "0"})

    session.set("id-counter", str(next_id + 1))
    tree.write(session_file, encoding="UTF-8", xml_declaration=True)


if __name__ == "__main__":
    main()
