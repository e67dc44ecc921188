#!/usr/bin/env python3
"""Writes the fuzzers' seed corpora into fuzz/corpus: a few valid inputs and
near misses for the PROM image parser, the archive load pass and the state
block. The files are kept in the repository; run this again only to change them.
Files named regression_* are inputs a fuzzer once failed on, kept so that every
run tries them again; this script leaves them alone."""

import io
import pathlib
import struct
import zipfile

CORPUS = pathlib.Path(__file__).resolve().parent / "corpus"

SOCKETS = [(72, 256), (73, 256), (74, 256), (75, 256), (76, 256), (3, 256), (4, 256),
           (81, 32), (77, 8192), (101, 4096)]
REQUIRED = SOCKETS[:7]


def pattern(socket, size, variant=0):
    """A deterministic image with no line feed in it, so a name split never cuts it."""
    data = bytearray((k * 7 + (k >> 8) + socket * 31 + variant * 101 + 1) & 0xFF for k in range(size))
    return bytes(b if b != 0x0A else 0x0B for b in data)


def text_dump(image, skip=None, short_line=None):
    lines = []
    for address, word in enumerate(image):
        if address == skip:
            continue
        groups = [str((word >> bit) & 1) for bit in range(8)]
        if address == short_line:
            groups = groups[:7]
        lines.append("Address: %d [%s]" % (address, " ".join(groups)))
    return ("\n".join(lines) + "\n").encode()


def write(folder, name, data):
    path = CORPUS / folder / name
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(data)


def image_seeds():
    named = lambda name, data: name.encode() + b"\n" + data
    write("prom_image", "raw_ic72", named("IC72.bin", pattern(72, 256)))
    write("prom_image", "raw_ic77", named("IC77.bin", pattern(77, 8192)))
    write("prom_image", "raw_ic101_lower_case", named("ic101.rom", pattern(101, 4096)))
    write("prom_image", "raw_ic81_by_length", pattern(81, 32))
    write("prom_image", "dump_ic3", named("IC3.txt", text_dump(pattern(3, 256))))
    write("prom_image", "dump_ic4_missing_address", named("roms/IC4.txt", text_dump(pattern(4, 256), skip=17)))
    write("prom_image", "dump_ic73_short_line", named("IC73.txt", text_dump(pattern(73, 256), short_line=40)))
    write("prom_image", "dump_negative_address", named("I75", b"Address: -1 [1 0 1 0 1 0 1 0]\n"))
    write("prom_image", "raw_ic74_one_short", named("IC74.bin", pattern(74, 255)))
    write("prom_image", "unknown_socket", named("IC999.bin", pattern(1, 256)))
    write("prom_image", "name_overlong_zero", b"\xe0\x80\x80IC73.bin\n" + pattern(73, 256))


def archive(entries, compression=zipfile.ZIP_DEFLATED):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", compression) as z:
        for name, data in entries:
            z.writestr(zipfile.ZipInfo(name, (1980, 1, 1, 0, 0, 0)), data, compress_type=compression)
    return buffer.getvalue()


def archive_seeds():
    raw = [("IC%d.bin" % n, pattern(n, size, 1)) for n, size in REQUIRED]
    write("prom_archive", "required_raw_deflated", archive(raw))
    write("prom_archive", "required_in_folder_stored",
          archive([("set/" + name, data) for name, data in raw], zipfile.ZIP_STORED))
    dumps = [("IC3.txt", text_dump(pattern(3, 256, 2))), ("IC4.txt", text_dump(pattern(4, 256, 2)))]
    write("prom_archive", "dumps_and_optional", archive(dumps + [("IC81", pattern(81, 32)), ("display.rom", pattern(101, 4096))]))
    write("prom_archive", "near_misses", archive([("IC72.bin", pattern(72, 255)), ("notes.pdf", b"%PDF"),
                                                  ("folder/", b""), ("IC5.bin", pattern(5, 256)),
                                                  ("IC76.txt", text_dump(pattern(76, 256), skip=3))]))
    full = archive(raw)
    write("prom_archive", "truncated", full[: len(full) * 3 // 5])
    write("prom_archive", "empty_archive", archive([]))
    stored = bytearray(archive(raw, zipfile.ZIP_STORED))
    stored[stored.index(pattern(72, 256, 1)) + 100] ^= 1  # one data byte no longer matches its CRC-32
    write("prom_archive", "entry_damaged", bytes(stored))


def juce_base64(data):
    """MemoryBlock::toBase64Encoding: the size, a dot, then 6-bit groups taken from the least significant bit up."""
    table = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
    bits = len(data) * 8
    chars = []
    for start in range(0, bits, 6):
        value = 0
        for k in range(6):
            bit = start + k
            if bit < bits and (data[bit >> 3] >> (bit & 7)) & 1:
                value |= 1 << k
        chars.append(table[value])
    return "%d.%s" % (len(data), "".join(chars))


PARAMETERS = ([("/Quorvanel/Tap%d/Time" % t, 125.0 * t) for t in range(1, 9)]
              + [("/Quorvanel/Tap%d/Level" % t, 8.0 - 0.5 * t) for t in range(1, 9)]
              + [("/Quorvanel/Tap%d/Output" % t, 0 if t % 2 else 2) for t in range(1, 9)]
              + [("/Quorvanel/Echo/Time", 300.0), ("/Quorvanel/Slide/Position", 0.0), ("/Quorvanel/Slide/Auto", 0),
                 ("/Quorvanel/Slide/Auto_Limit", 20.0), ("/Quorvanel/Slide/Auto_Rate", 1900.0),
                 ("/Quorvanel/Mode/Delay", 1), ("/Quorvanel/Mode/Reverb", 0), ("/Quorvanel/Mode/Echo", 0),
                 ("/Quorvanel/Reverb/Memory", 7), ("/Quorvanel/Delay/Memory", 0),
                 ("/Quorvanel/Front/Input_Level", 0.0), ("/Quorvanel/Front/Feedback", 4.0),
                 ("/Quorvanel/Front/HF_Response", 10.0), ("/Quorvanel/Front/LF_Response", 10.0),
                 ("/Quorvanel/Front/Bypass_Level", 0.0), ("/Quorvanel/Front/Bypass", 0),
                 ("/Quorvanel/Plugin/Compander", 0), ("/Quorvanel/Plugin/Time_Edits", 0),
                 ("/Quorvanel/Plugin/Output_Trim", 0.0)])


def bank(size=1920):
    return bytes((0xF0 if i % 2 == 0 else (i // 24) & 0xFF) for i in range(size))


def state_block(root="PARAMS", memories=None, latched="3", skip=(), magic=0x21324356, length_delta=0, extra=""):
    memories = juce_base64(bank()) if memories is None else memories
    attributes = ' memories="%s"' % memories
    if latched is not None:
        attributes += ' latchedMemory="%s"' % latched
    attributes += ' promStatus="missing PROM: IC72 control  (direct path only)"'
    children = "".join('<PARAM id="%s" value="%s"/>' % (pid, value) for pid, value in PARAMETERS if pid not in skip) + extra
    text = ('<?xml version="1.0" encoding="UTF-8"?> <%s%s>%s</%s>' % (root, attributes, children, root)).encode()
    return struct.pack("<Ii", magic, len(text) + length_delta) + text + b"\0"


def state_seeds():
    write("state", "saved_block", state_block())
    write("state", "lower_case_root", state_block(root="params"))
    write("state", "other_processor", state_block(root="OTHER"))
    write("state", "bank_1919_bytes", state_block(memories=juce_base64(bank(1919))))
    write("state", "bank_1921_bytes", state_block(memories=juce_base64(bank(1921))))
    write("state", "bank_forged_count", state_block(memories="1920." + juce_base64(bank(64)).split(".")[1]))
    write("state", "latched_80", state_block(latched="80"))
    write("state", "latched_negative", state_block(latched="-3"))
    write("state", "latched_no_digits", state_block(latched="x"))
    write("state", "latched_missing", state_block(latched=None))
    write("state", "no_echo_time", state_block(skip=("/Quorvanel/Echo/Time",)))
    write("state", "bad_magic", state_block(magic=0x21324357))
    write("state", "length_beyond_data", state_block(length_delta=500))
    write("state", "length_zero", struct.pack("<Ii", 0x21324356, 0) + b"<PARAMS/>\0")
    write("state", "values_not_numbers", state_block(extra='<PARAM id="/Quorvanel/Plugin/Output_Trim" value="nan"/>'
                                                           '<PARAM id="/Quorvanel/Front/Feedback" value="-NaN"/>'))
    write("state", "other_element_naming_a_parameter",
          state_block(skip=("/Quorvanel/Tap4/Output",), extra='<SARAM id="/Quorvanel/Tap4/Output" value="0"/>'))
    write("state", "param_without_attributes", state_block(extra='<PARAM id=Qu/"orvanel/Mode/Echo" value="0"/>'))


if __name__ == "__main__":
    image_seeds()
    archive_seeds()
    state_seeds()
