#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz target into fuzz/corpus/<target>/.

The seeds follow the input layout that the targets read (fuzz/harness.h and
fuzz/scripted_device.h): the target's own selector bytes, the run header, the
send plan and the answer records. Each protocol gets the answers of a run that
succeeds, runs that miss or refuse each judged answer, failed sends and the
odd placements of the boot device, so that the replay exercises every road.
Run it again after changing the layout; the fuzzer adds its own inputs only
in build-fuzz.
"""
import os
import shutil
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")

# Boot placements (BootShow).
ALREADY_BOOT, AFTER_COMMAND, NEVER, STALE = 0, 1, 2, 3


def fail():
    return bytes([0x00])


def explicit(data, count=0):
    data = bytes(data)
    return bytes([0x01 | count << 2, len(data)]) + data


def patched(kind, patches, count=0):
    out = bytes([kind | count << 2, len(patches)])
    for i, v in patches.items():
        out += bytes([i, v])
    return out


def zeros(patches=None, count=0):
    return patched(3, patches or {}, count)


def echo(patches=None, count=0):
    return patched(2, patches or {}, count)


def sends(failing=()):
    out = bytes([len(failing)])
    for index, short in failing:
        out += struct.pack("<H", index | (0x8000 if short else 0))
    return out


def world(boot=AFTER_COMMAND, dev_id=0x12345678, failing=(), answers=b""):
    return bytes([boot]) + struct.pack("<I", dev_id) + sends(failing) + answers


def routine(data_len=100, short=False, too_long=False, ranged=False, seed=7, delay=5, **kw):
    flags = (1 if short else 0) | (2 if too_long else 0) | (4 if ranged else 0)
    return bytes([flags]) + struct.pack("<H", data_len) + bytes([seed, delay]) + world(**kw)


def write(target, seeds):
    folder = os.path.join(CORPUS, target)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


def ota_seeds(prefix=b"", handshake=False, end_ok=None, end_bad=None):
    """Seeds of the OTA family: entry (with the BA FF handshake for some), start, packets, end."""
    end_ok = end_ok or zeros({4: 0x55})
    end_bad = end_bad or zeros({4: 0x54})
    hs = zeros({0: 0xAB, 1: 0xFF}) if handshake else b""
    start = zeros()
    s = {}
    s["success"] = prefix + routine(answers=hs + start + end_ok)
    s["success_ranged_boot_mode"] = prefix + routine(ranged=True, boot=ALREADY_BOOT, answers=start + end_ok)
    s["success_stale_boot"] = prefix + routine(boot=STALE, answers=hs + start + end_ok)
    s["success_empty_data"] = prefix + routine(data_len=0, answers=hs + start + end_ok)
    s["success_answers_cut_short"] = prefix + routine(answers=hs + explicit([0] * 3, count=1) + explicit([0, 0, 0, 0, 0x55], count=2) +
                                                      explicit([0xAB, 0, 0, 0, 0x55] + [0] * 200, count=3))
    s["end_refused"] = prefix + routine(answers=hs + start + end_bad)
    s["end_missing"] = prefix + routine(answers=hs + start + fail())
    s["start_never_answered"] = prefix + routine(answers=hs + fail() * 10)
    s["start_late_answer"] = prefix + routine(answers=hs + fail() * 9 + start + end_ok)
    s["no_answers"] = prefix + routine()
    s["boot_never_shows"] = prefix + routine(boot=NEVER, answers=start + end_ok)
    s["entry_send_fails"] = prefix + routine(failing=[(0, False)], answers=hs + start + end_ok)
    s["packet_send_fails"] = prefix + routine(failing=[(3, False)], answers=hs + start + end_ok)
    s["packet_send_short"] = prefix + routine(failing=[(4, True)], answers=hs + start + end_ok)
    s["firmware_too_short"] = prefix + routine(short=True, data_len=1000, answers=hs + start + end_ok)
    s["echo_everything"] = prefix + routine(answers=echo() * 30)
    if handshake:
        s["handshake_refused"] = prefix + routine(answers=zeros({0: 0xAB, 1: 0x00}) * 10 + start + end_ok)
        s["handshake_late"] = prefix + routine(answers=fail() * 9 + hs + start + end_ok)
    return s


def main():
    # Protocol families.
    write("kpx", ota_seeds(end_ok=zeros({0: 0xAB, 4: 0x55}), end_bad=zeros({0: 0xBA, 4: 0x55})))
    write("kpx24", ota_seeds())
    mouse = {}
    for sel, name in ((0, "mouse"), (1, "dangle1k"), (2, "pan108")):
        for k, v in ota_seeds(bytes([sel]), handshake=True).items():
            mouse[f"{name}_{k}"] = v
    write("mouse", mouse)
    pan = ota_seeds(handshake=True)
    pan["success_padded_data"] = routine(data_len=1000, answers=zeros({0: 0xAB, 1: 0xFF}) + zeros() + zeros({4: 0x55}))
    write("pan101", pan)
    yc = ota_seeds(end_ok=zeros({0: 0xBA, 2: 0x55}), end_bad=zeros({0: 0xBA, 2: 0xA5}))
    yc["end_wrong_head"] = routine(answers=zeros() + zeros({0: 0xAB, 2: 0x55}))
    write("yc3123", yc)
    write("nordic_dangle", ota_seeds())

    ok = zeros({0: 0x01})
    bad = zeros({0: 0x02})
    yc3016a = {
        "success_one_block": routine(data_len=100, answers=ok * 4),
        "success_two_blocks": routine(data_len=4097, answers=ok * 6),
        "success_empty": routine(data_len=0, answers=ok * 2),
        "success_late_confirmations": routine(data_len=100, answers=(bad * 4 + ok) * 4),
        "opening_refused": routine(answers=bad * 5 + ok * 5),
        "header_refused": routine(answers=ok + bad * 5 + ok * 5),
        "check_refused": routine(answers=ok * 2 + fail() * 5 + ok * 5),
        "closing_refused": routine(answers=ok * 3 + bad * 5),
        "packet_send_fails": routine(failing=[(5, False)], answers=ok * 6),
        "boot_mode": routine(boot=ALREADY_BOOT, answers=ok * 4),
        "boot_never_shows": routine(boot=NEVER, answers=ok * 4),
        "firmware_too_short": routine(short=True, data_len=5000, answers=ok * 4),
        "no_answers": routine(),
        "echo_everything": routine(answers=echo() * 20),
    }
    write("yc3016a", yc3016a)

    for fam, final_status in (("mouse8k", True), ("dangle4k", True), ("keyboard8k", False)):
        s = {}
        for k, v in ota_seeds().items():
            s["usb_" + k] = bytes([0]) + v
        s["usb_firmware_too_long"] = bytes([0]) + routine(too_long=True, answers=zeros() + zeros({4: 0x55}))
        boot = zeros({7: 1, 8: 1})
        normal = zeros({7: 0, 8: 0})
        tail = normal if final_status else b""
        s["rf_success"] = bytes([1]) + routine(answers=boot + zeros() + zeros({4: 0x55}) + tail)
        s["rf_success_after_polls"] = bytes([1]) + routine(dev_id=0xFFFFFFFF, answers=fail() + zeros({7: 1}) * 3 + boot + zeros() + zeros({4: 0x55}) + zeros({7: 1, 8: 1}) * 2 + tail)
        s["rf_never_boots"] = bytes([1]) + routine(answers=zeros({7: 1, 8: 0}) * 11)
        s["rf_end_refused"] = bytes([1]) + routine(answers=boot + zeros() + zeros({4: 0x00}) + tail)
        s["rf_never_normal"] = bytes([1]) + routine(answers=boot + zeros() + zeros({4: 0x55}) + boot * 10)
        s["rf_firmware_too_short"] = bytes([1]) + routine(short=True, data_len=60000, answers=boot + zeros() + zeros({4: 0x55}) + tail)
        s["rf_packet_send_fails"] = bytes([1]) + routine(failing=[(10, False)], answers=boot + zeros() + zeros({4: 0x55}) + tail)
        write(fam, s)

    lc_ok = zeros({1: 0x01})
    write("bk100", {
        "success": routine(answers=lc_ok),
        "success_empty": routine(data_len=0, answers=lc_ok),
        "success_boot_mode": routine(boot=ALREADY_BOOT, ranged=True, answers=lc_ok),
        "length_check_refused": routine(answers=zeros({1: 0x02})),
        "length_check_missing": routine(answers=fail()),
        "boot_start_send_fails": routine(failing=[(1, False)], answers=lc_ok),
        "download_send_fails": routine(failing=[(2, True)], answers=lc_ok),
        "packet_send_fails": routine(failing=[(4, False)], answers=lc_ok),
        "boot_never_shows": routine(boot=NEVER, answers=lc_ok),
        "firmware_too_short": routine(short=True, data_len=30000, answers=lc_ok),
        "echo": routine(answers=echo({1: 1})),
    })

    write("flash", {
        "success": routine(answers=zeros({0: 0xB2, 1: 0x01})),
        "success_no_answer": routine(answers=fail()),
        "success_empty": routine(data_len=0, answers=zeros({0: 0xB2, 1: 0x01})),
        "success_spent_script": routine(),
        "start_refused": routine(answers=zeros({0: 0xB2, 1: 0x00})),
        "start_wrong_head": routine(answers=echo()),
        "start_send_fails": routine(failing=[(0, False)]),
        "packet_send_fails": routine(failing=[(2, False)], answers=zeros({0: 0xB2, 1: 0x01})),
        "long_image": routine(data_len=3000, ranged=True, answers=zeros({0: 0xB2, 1: 0x01})),
    })

    inplace = {}
    for sel, name in ((0, "mled"), (1, "nordic_keyboard"), (2, "oled"), (3, "touch_screen")):
        probe_ok = echo({1: 0x01})
        end_ok = zeros({1: 0x55})
        p = bytes([sel])
        inplace[f"{name}_success"] = p + routine(answers=probe_ok + end_ok)
        inplace[f"{name}_success_late_probe"] = p + routine(answers=fail() * 2 + zeros({0: 0x11}) * 2 + probe_ok + end_ok)
        inplace[f"{name}_probe_not_boot"] = p + routine(answers=echo({1: 0x00}) + probe_ok + end_ok)
        inplace[f"{name}_probe_never"] = p + routine(answers=fail() * 5 + probe_ok + end_ok)
        inplace[f"{name}_end_refused"] = p + routine(answers=probe_ok + zeros({1: 0x54}) * 5)
        inplace[f"{name}_end_late"] = p + routine(answers=probe_ok + fail() * 4 + end_ok)
        inplace[f"{name}_entry_send_fails"] = p + routine(failing=[(0, False)], answers=probe_ok + end_ok)
        inplace[f"{name}_packet_send_fails"] = p + routine(failing=[(3, False)], answers=probe_ok + end_ok)
        inplace[f"{name}_firmware_too_short"] = p + routine(short=True, data_len=100, answers=probe_ok + end_ok)
        inplace[f"{name}_empty"] = p + routine(data_len=0, answers=probe_ok + end_ok)
    write("inplace", inplace)

    # Device queries: the device's own method, the query list, then the world.
    vq = {}
    for own in range(23):
        vq[f"own_{own:02d}_echo"] = bytes([own, 0]) + world(answers=echo({1: 0x05, 2: 0x01}))
        vq[f"own_{own:02d}_no_answer"] = bytes([own, 0]) + world()
    vq["all_parts_echoed"] = bytes([7, 4, 8, 14, 4, 18]) + world(answers=echo({1: 1}) * 6)
    vq["rf_dongle"] = bytes([9, 2, 10, 8]) + world(answers=echo() + zeros({3: 0x12}))
    vq["oled_flash"] = bytes([0, 2, 15, 3]) + world(answers=echo() + echo({1: 2, 3: 4}))
    vq["wrong_echo"] = bytes([7, 1, 12]) + world(answers=zeros({0: 0x80, 1: 5}) * 2)
    vq["send_fails"] = bytes([7, 3, 8, 14, 4]) + world(failing=[(0, False), (2, True)], answers=echo() * 4)
    vq["short_answers"] = bytes([16, 1, 21]) + world(answers=explicit([1, 2], count=2) + explicit([], count=1))
    write("version_query", vq)

    pq = {}
    for m in range(23):
        pq[f"method_{m:02d}"] = bytes([m]) + world(answers=echo({1: 0x11, 2: 0x22, 3: 0x33, 4: 1, 5: 0}))
        pq[f"method_{m:02d}_no_answer"] = bytes([m]) + world()
    pq["yc3123_echoed"] = bytes([16]) + world(answers=zeros({0: 0xFA, 1: 1, 5: 1}))
    pq["yc3123_not_echoed"] = bytes([16]) + world(answers=zeros({0: 0xFB, 1: 1}))
    pq["boot_device"] = bytes([5]) + world(boot=ALREADY_BOOT, answers=echo())
    pq["send_fails"] = bytes([20]) + world(failing=[(0, False)], answers=echo())
    write("pair_query", pq)

    bq = {}
    for m in (0, 5, 16, 19, 20, 21, 22):
        bq[f"method_{m:02d}"] = bytes([m]) + world(answers=explicit(list(range(0x20, 0x60))))
        bq[f"method_{m:02d}_no_answer"] = bytes([m]) + world()
    bq["latin1_model"] = bytes([21]) + world(answers=explicit([0xFF] * 64))
    bq["send_fails"] = bytes([16]) + world(failing=[(0, True)], answers=echo())
    write("boot_id_query", bq)

    write("device_id", {
        "first_try": world(answers=zeros({1: 0x78, 2: 0x56, 3: 0x34, 4: 0x12})),
        "boot_id": world(answers=zeros({1: 0xFF, 2: 0xFF, 3: 0xFF, 4: 0xFF})),
        "late": world(answers=fail() + zeros() * 2 + zeros({1: 1})),
        "never": world(answers=zeros() * 4),
        "no_answers": world(),
        "sends_fail": world(failing=[(0, False), (1, True), (2, False)], answers=zeros({1: 1})),
        "already_boot": world(boot=ALREADY_BOOT, answers=zeros({2: 1})),
        "count_odd": world(answers=explicit([0, 1, 2, 3, 4], count=3)),
    })

    # Texts.
    dev = '{"vid": "3151", "pid": "4026", "usage": "1", "usage_page": "FF00", "interface_number": 2, "dongle_common": true, "method": "MOUSE8K"}'
    sc = {
        "empty_lists.json": '{"support": [], "boot": [], "vender": []}',
        "array_form.json": '[[], [], []]',
        "array_too_short.json": '[[], []]',
        "full.json": '{"support": [' + dev + '], "boot": [["3151", "4025", "1", "ff00", -1, null, "MOUSE8K"]], "vender": [{"usage": "2", "usage_page": "FF01", "interface_number": 3}]}',
        "unknown_keys.json": '{"note": {"a": [1, 2]}, "support": [{"x": 1, "vid": "+1A", "pid": "0x3151", "usage": "", "usage_page": "10000", "interface_number": 0, "method": "KPX"}], "boot": [], "vender": [["1", "2", 0]]}',
        "duplicate_key.json": '{"support": [], "support": [], "boot": [], "vender": []}',
        "missing_key.json": '{"support": [], "boot": []}',
        "null_list.json": '{"support": null, "boot": [], "vender": []}',
        "fraction.json": '{"support": [{"vid": "1", "pid": "2", "usage": "3", "usage_page": "4", "interface_number": 1.5, "method": "KPX"}], "boot": [], "vender": []}',
        "big_number.json": '{"support": [{"vid": "1", "pid": "2", "usage": "3", "usage_page": "4", "interface_number": 2147483648, "method": "KPX"}], "boot": [], "vender": []}',
        "trailing.json": '{"support": [], "boot": [], "vender": []} x',
        "empty.json": '',
        "bom.json": '\ufeff{"support": [], "boot": [], "vender": []}',
        "deep.json": '{"note": ' + '[' * 200 + ']' * 200 + ', "support": [], "boot": [], "vender": []}',
        "escapes.json": '{"support": [{"vid": "\\u0033151", "pid": "4\\u00302\\u0036", "usage": "1", "usage_page": "ff00", "interface_number": 0, "method": "MOUSE\\u0038K"}], "boot": [], "vender": []}',
    }
    write("support_config", {k: v.encode("utf-8") for k, v in sc.items()})

    ft = {
        "decode_comma": bytes([0]) + b"0A, 1B, FF, ",
        "decode_crlf": bytes([0]) + b"0a\r\n1b\r\nff\r\n",
        "decode_lf_only": bytes([0]) + b"0A\n1B\nFF\n0C\n",
        "decode_tail": bytes([0]) + b"0A, 1B",
        "decode_bom": bytes([0]) + "\ufeff0A, 1B, ".encode(),
        "decode_plus": bytes([0]) + b"+F, -1, 0x, 1 , ",
        "decode_multibyte": bytes([0]) + "0A中, 1B".encode(),
        "well_formed": bytes([1, 0]) + bytes(range(0, 256, 7)) * 2,
        "well_formed_bom": bytes([1, 1]) + bytes([0x0A, 0x11, 0xFF, 0x36]),
        "cut_zero": bytes([2, 16]) + b"0",
        "cut_plus": bytes([2, 200]) + b"+1f",
        "cut_past_end": bytes([2, 8]) + b"10",
        "cut_max": bytes([2, 0]) + b"FFFFFFFF",
        "cut_too_large": bytes([2, 0]) + b"100000000",
        "cut_leading_zeros": bytes([2, 64]) + b"0000000000000010",
        "cut_empty": bytes([2, 5]),
        "cut_prefix": bytes([2, 5]) + b"0x10",
        "cut_sign": bytes([2, 5]) + b"-1",
        "dat_ascii": bytes([3]) + b"01, 02, 03, ",
        "dat_utf8": bytes([3]) + "01, 中文".encode(),
        "dat_invalid_utf8": bytes([3]) + b"01, \xff\xfe",
        "dat_surrogate": bytes([3]) + b"\xed\xa0\x80",
        "dat_overlong": bytes([3]) + b"\xc0\xaf01, ",
        "info_yc3123": bytes([4, 0]) + struct.pack("<H", 0x4000) + b"MODEL-YC3123" + struct.pack("<I", 12345),
        "info_yc3123_short": bytes([4, 0]) + struct.pack("<H", 0x4000) + b"MODEL-YC3123",
        "info_pan101": bytes([4, 1]) + struct.pack("<H", 0x2000) + b"PAN101\x00\x80\xff\x01\x02\x03",
        "info_pan101_short": bytes([4, 1]) + struct.pack("<H", 0x2000) + b"PAN101",
        "info_pan108": bytes([4, 2]) + struct.pack("<H", 0xC0B0) + b"PAN108-MODEL",
        "info_other": bytes([4, 3]) + struct.pack("<H", 0x100) + b"x" * 64,
    }
    write("firmware_text", ft)


if __name__ == "__main__":
    main()
